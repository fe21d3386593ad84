// Outputs as a shell gives them to `ruvel`: a path that names its open
// standard output or error (/dev/stdout under `>> log.txt`, /dev/stderr
// under `2>>`, /dev/fd/3, the log's own name) is written through it, after
// what the log holds; two writers of one file at once leave one whole text;
// a folder that takes no new file is refused by name, and a read-only file
// system by its cause.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using cli_test::FilesTest;
using cli_test::run_ruvel;
using cli_test::slurp;

const char* const kSmall =
    "fluent boolean p;\n"
    "action go() { duration := 1; [end] p := true; };\n"
    "[start] p := false;\n"
    "goal [end] p;\n";
const char* const kLog = "line 1 of the log\nline 2 of the log\n";

class OutputDescriptors : public FilesTest {
protected:
    OutputDescriptors() { file("small.anml", kSmall); }

    // Runs the shell command in the test's folder, `ruvel` standing for the
    // built executable; its exit status.
    int shell(const std::string& command) const {
        const std::string ruvel = std::string(RUVEL_BINARY_DIR) + "/ruvel";
        std::string expanded = command;
        for (std::size_t at = 0; (at = expanded.find("ruvel ", at)) != std::string::npos; at += ruvel.size())
            expanded.replace(at, 5, ruvel);
        const int raw = std::system(("cd " + dir.string() + " && (" + expanded + ")").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

TEST_F(OutputDescriptors, AnOpenStandardOutputIsWrittenAfterWhatItHolds) {
    const std::string anml = run_ruvel("transform " + path("small.anml")).out;
    const std::string model = run_ruvel("convert-to --target smv " + path("small.anml")).out;
    ASSERT_EQ(shell("ruvel convert-to --target pddl --output-domain d.pddl --output-problem p.pddl small.anml"), 0);
    const std::string domain = slurp(dir / "d.pddl");
    const std::string problem = slurp(dir / "p.pddl");
    ASSERT_FALSE(anml.empty() || model.empty() || domain.empty());
    struct Case {
        std::string command;
        std::string log;
    };
    const Case cases[] = {
        {"ruvel transform --output /dev/stdout small.anml >> log.txt", kLog + anml},
        {"ruvel convert-to --target pddl --output-domain /dev/stdout --output-problem new.pddl small.anml >> log.txt",
         kLog + domain},
        {"ruvel convert-to --target smv --output-model /dev/stdout small.anml >> log.txt", kLog + model},
        {"ruvel transform --output /dev/stderr small.anml 2>> log.txt", kLog + anml},
        {"ruvel transform --output /dev/fd/3 small.anml 3>> log.txt", kLog + anml},
        {"ruvel transform --output log.txt small.anml >> log.txt", kLog + anml},
        {"{ echo header; ruvel transform --output /dev/stdout small.anml; } > log.txt", "header\n" + anml},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "log.txt") << kLog;
        EXPECT_EQ(shell(c.command), 0) << c.command;
        EXPECT_EQ(slurp(dir / "log.txt"), c.log) << c.command;
    }
    EXPECT_EQ(slurp(dir / "new.pddl"), problem);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind(".ruvel-", 0), 0u) << entry.path();
}

// A descriptor named but closed, or open for reading only, is no output:
// refused, status 2, nothing written. With standard output closed, the
// input read may take its number, and /dev/stdout then names the input.
TEST_F(OutputDescriptors, ADescriptorNotOpenForWritingIsRefused) {
    file("other.txt", "OTHER\n");
    struct Case {
        std::string command;
        std::string refused;
    };
    const Case cases[] = {
        {"ruvel transform --output /dev/stdout small.anml >&-", "/dev/stdout"},
        {"ruvel transform --output /dev/fd/7 small.anml", "/dev/fd/7"},
        {"ruvel transform --output /proc/self/fd/1 small.anml 1< other.txt", "/proc/self/fd/1"},
        {"ruvel convert-to --target pddl --output-domain d.pddl --output-problem /dev/stdout small.anml >&-",
         "/dev/stdout"},
        {"ruvel convert-to --target smv --output-model /dev/fd/5 small.anml 5< other.txt", "/dev/fd/5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell(c.command + " 2> err.txt"), 2) << c.command;
        EXPECT_EQ(slurp(dir / "err.txt"),
                  "ruvel: Unable to open file '" + c.refused + "' for writing! Bad file descriptor\n")
            << c.command;
    }
    EXPECT_EQ(slurp(dir / "small.anml"), kSmall);
    EXPECT_EQ(slurp(dir / "other.txt"), "OTHER\n");
    EXPECT_FALSE(fs::exists(dir / "d.pddl"));
    // A file output is written as usual with standard output closed.
    EXPECT_EQ(shell("ruvel transform --output out.anml small.anml >&-"), 0);
    EXPECT_EQ(slurp(dir / "out.anml"), run_ruvel("transform " + path("small.anml")).out);
}

// Two `transform --output out.anml` at once: each renames its whole text
// over the file, so the file ends as one of them, whole.
TEST_F(OutputDescriptors, TwoWritersOfOneFileLeaveOneWholeText) {
    std::string larger = kSmall;
    for (int i = 0; i < 1500; ++i)
        larger += "action go" + std::to_string(i) + "() { duration := 1; [end] p := true; };\n";
    file("larger.anml", larger);
    ASSERT_EQ(shell("ruvel transform --output a.anml small.anml && ruvel transform --output b.anml larger.anml"), 0);
    const std::string a = slurp(dir / "a.anml");
    const std::string b = slurp(dir / "b.anml");
    for (int run = 0; run < 3; ++run) {
        std::ofstream(dir / "out.anml") << "OLD\n";
        EXPECT_EQ(shell("ruvel transform --output out.anml larger.anml & ruvel transform --output out.anml small.anml; "
                        "s=$?; wait $! && exit $s"),
                  0);
        const std::string out = slurp(dir / "out.anml");
        EXPECT_TRUE(out == a || out == b) << "run " << run << ": " << out.size() << " bytes";
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind(".ruvel-", 0), 0u) << entry.path();
}

// A file that may be written, or a new file, in a folder that takes no new
// file: the refusal names the folder, status 2, and nothing is written. Root writes
// into any folder, so the command runs as an ordinary user.
TEST_F(OutputDescriptors, AFolderThatTakesNoNewFileIsRefusedByName) {
    std::string as_user;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "runs as root without setpriv";
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        fs::permissions(dir, fs::perms::all);
    }
    fs::create_directory(dir / "box");
    std::ofstream(dir / "box" / "t.anml") << "OLD\n";
    fs::permissions(dir / "box" / "t.anml", fs::perms(0666));
    fs::permissions(dir / "box", fs::perms(0555));
    const std::string refusal = "ruvel: Unable to write to file 'box/t.anml': its folder 'box' takes no new file\n";
    const std::string commands[] = {
        "transform --output box/t.anml small.anml",
        "convert-to --target pddl --output-domain box/t.anml --output-problem p.pddl small.anml",
        "convert-to --target pddl --output-domain d.pddl --output-problem box/t.anml small.anml",
        "convert-to --target smv --output-model box/t.anml small.anml",
    };
    for (const std::string& command : commands) {
        EXPECT_EQ(shell(as_user + "ruvel " + command + " 2> err.txt"), 2) << command;
        EXPECT_EQ(slurp(dir / "err.txt"), refusal) << command;
        fs::remove(dir / "err.txt");
    }
    // A new file there is refused by the same words.
    EXPECT_EQ(shell(as_user + "ruvel transform --output box/new.anml small.anml 2> err.txt"), 2);
    EXPECT_EQ(slurp(dir / "err.txt"),
              "ruvel: Unable to write to file 'box/new.anml': its folder 'box' takes no new file\n");
    fs::permissions(dir / "box", fs::perms(0755));
    EXPECT_EQ(slurp(dir / "box" / "t.anml"), "OLD\n");
    EXPECT_FALSE(fs::exists(dir / "p.pddl"));
    EXPECT_FALSE(fs::exists(dir / "d.pddl"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "box"), fs::directory_iterator()), 1);
}

// A file, a new file and a PDDL pair on a read-only file system are refused
// with the system's cause, status 2, and nothing there changes. One shell
// mounts a small file system, runs the commands and unmounts it, whatever
// they give.
TEST_F(OutputDescriptors, AReadOnlyFileSystemIsRefusedWithItsCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount";
    fs::create_directory(dir / "ro");
    struct Case {
        std::string command;
        std::string refused;  // the path the refusal names
    };
    const Case cases[] = {
        {"transform --output ro/t.anml small.anml", "ro/t.anml"},
        {"transform --output ro/new.anml small.anml", "ro/new.anml"},
        {"convert-to --target pddl --output-domain ro/t.anml --output-problem p.pddl small.anml", "ro/t.anml"},
        {"convert-to --target pddl --output-domain d.pddl --output-problem ro/p.pddl small.anml", "ro/p.pddl"},
    };
    std::string script =
        "mount -t tmpfs -o size=64k tmpfs ro || exit 99; "
        "{ echo OLD > ro/t.anml && mount -o remount,ro ro; } || { umount ro; exit 99; }; ";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        script += "ruvel " + cases[i].command + " 2> err" + std::to_string(i) + ".txt; echo $? > status" +
                  std::to_string(i) + ".txt; ";
    script += "cat ro/t.anml > after.txt; ls -A ro > left.txt; umount ro";
    const int status = shell(script);
    if (status == 99) GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_EQ(status, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(slurp(dir / ("status" + n + ".txt")), "2\n") << cases[i].command;
        EXPECT_EQ(slurp(dir / ("err" + n + ".txt")),
                  "ruvel: Unable to write to file '" + cases[i].refused + "': Read-only file system\n")
            << cases[i].command;
    }
    EXPECT_EQ(slurp(dir / "after.txt"), "OLD\n");
    EXPECT_EQ(slurp(dir / "left.txt"), "t.anml\n");
    EXPECT_FALSE(fs::exists(dir / "p.pddl"));
    EXPECT_FALSE(fs::exists(dir / "d.pddl"));
}

}  // namespace
