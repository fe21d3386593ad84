// A folder of its own for each test of the output writers: made afresh,
// emptied and removed afterwards (folders a test made unwritable included),
// with the hooks a test may have set taken back; and, for the tests that
// run as root, mounts undone however a test ends and other users to act as.
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

// A mount made for one test and undone when it ends, however it ends.
class Mount {
public:
    Mount(const char* source, const std::filesystem::path& target, const char* type, unsigned long flags,
          const char* data)
        : target_(target) {
        made_ = ::mount(source, target.c_str(), type, flags, data) == 0;
        error_ = made_ ? 0 : errno;
    }
    ~Mount() {
        if (made_) ::umount2(target_.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    bool made() const { return made_; }
    std::string why_not() const { return std::strerror(error_); }

private:
    std::filesystem::path target_;
    bool made_ = false;
    int error_ = 0;
};

// A user as the system sees one: ids alone, so that no account is made.
struct Person {
    const char* who;
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;  // the supplementary groups
};

// Runs `act` in a child process that is `person` (the caller is root); its
// exit status, or -1.
inline int as(const Person& person, const std::function<int()>& act) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(person.groups.size(), person.groups.data()) != 0 || ::setgid(person.gid) != 0 ||
            ::setuid(person.uid) != 0)
            std::_Exit(99);
        std::_Exit(act());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace ruvel
