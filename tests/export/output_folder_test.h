// A folder of its own for each test of the output writers: made afresh,
// emptied and removed afterwards (folders a test made unwritable included),
// with the hooks a test may have set taken back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/interruption.h"
#include "export/output_file.h"

namespace ruvel {

class OutputFolderTest : public ::testing::Test {
protected:
    explicit OutputFolderTest(const std::string& prefix) {
        std::random_device seed;
        do dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(seed()));
        while (!std::filesystem::create_directory(dir));
    }
    ~OutputFolderTest() override {
        set_output_step_hook(nullptr);
        set_interruption_check(nullptr, nullptr);
        namespace fs = std::filesystem;
        // Nothing here may throw: links (loops among them) are not followed.
        std::error_code error;
        for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
            if (it->symlink_status(error).type() == fs::file_type::directory)
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(dir, error);
    }

    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    static ino_t inode(const std::filesystem::path& p) {
        struct stat status {};
        ::stat(p.c_str(), &status);
        return status.st_ino;
    }

    std::filesystem::path dir;
};

}  // namespace ruvel
