// Runs the built `ruvel` executable with a command line and collects its
// exit status and output.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace cli_test {

inline const std::string kSource = RUVEL_SOURCE_DIR;
inline const std::string kMatchAndFuse = kSource + "/examples/match_and_fuse.anml";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `ruvel ARGS`; standard output goes to `output` when it is given (a
// device such as /dev/full), and `out` is then empty. `runner` goes before
// the executable (setpriv to run it as another user).
inline Outcome run_ruvel(const std::string& args, const std::string& output = "", const std::string& runner = "") {
    namespace fs = std::filesystem;
    const fs::path exe = fs::path(RUVEL_BINARY_DIR) / "ruvel";
    if (!fs::exists(exe)) {
        ADD_FAILURE() << "build the ruvel target first: " << exe;
        return {-1, "", ""};
    }
    const fs::path dir = fs::temp_directory_path() /
                         ("ruvel_cli_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "out", err = dir / "err";
    const std::string command = runner + exe.string() + " " + args + " >" + (output.empty() ? out.string() : output) +
                                " 2>" + err.string();
    const int raw = std::system(command.c_str());
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    fs::remove_all(dir);
    return r;
}

// What runs a program as an ordinary user, who may not read a file of mode
// 000 (root may): setpriv as the user nobody when the tests run as root,
// nothing otherwise; none when root has no setpriv.
inline std::optional<std::string> ordinary_user_runner() {
    if (::geteuid() != 0) return std::string();
    if (std::system("command -v setpriv >/dev/null") != 0) return std::nullopt;
    return std::string("setpriv --reuid=65534 --regid=65534 --clear-groups ");
}

// A fixture with a folder of its own for the files of one test, removed
// afterwards.
class FilesTest : public ::testing::Test {
protected:
    FilesTest() {
        std::random_device seed;
        do dir = std::filesystem::temp_directory_path() / ("ruvel_cli_files_" + std::to_string(seed()));
        while (!std::filesystem::create_directory(dir));
    }
    ~FilesTest() override { std::filesystem::remove_all(dir); }

    // Writes the text to the file of that name in the folder; its path.
    std::string file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

}  // namespace cli_test
