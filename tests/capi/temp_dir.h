// A fresh directory for the files a test writes, removed with everything in
// it when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace capi_test {

class TempDir {
public:
    TempDir() {
        std::random_device seed;
        for (;;) {
            path_ = std::filesystem::temp_directory_path() / ("ruvel_capi_" + std::to_string(seed()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The path of `name` inside the directory.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes `text` to `name` and returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream out(file(name), std::ios::binary);
        out << text;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

// The whole content of a file; "<missing>" when it does not open.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string example_path(const std::string& name) {
    return std::string(RUVEL_SOURCE_DIR) + "/examples/" + name;
}

}  // namespace capi_test
