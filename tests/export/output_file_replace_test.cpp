// A new text is written into a private file beside its target and renamed
// over it: the new file gets the target's mode (or the umask's), never more;
// of two writers of one file the last to rename wins, whole; a folder that
// takes no new file is refused by name; and a path that names an open
// standard output or error, or /dev/fd/N, is written through that
// descriptor, at its position, never cut.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/output_file.h"
#include "export/output_folder_test.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

class OutputFileReplace : public OutputFolderTest {
protected:
    OutputFileReplace() : OutputFolderTest("ruvel_output_replace_") { fs::permissions(dir, fs::perms::all); }

    std::string write(const std::string& name, const std::string& text, mode_t mode = 0644) {
        std::ofstream(dir / name) << text;
        ::chmod((dir / name).c_str(), mode);
        return (dir / name).string();
    }
    static struct stat status_of(const fs::path& p) {
        struct stat status {};
        ::lstat(p.c_str(), &status);
        return status;
    }
    // The names the writes left beside their targets.
    std::vector<std::string> temporary_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.path().filename().string().rfind(".ruvel-", 0) == 0) names.push_back(entry.path().string());
        return names;
    }
};

// The mode of the temporary file the first chunk goes into.
std::atomic<unsigned> temporary_mode{0};
fs::path mode_folder;

bool record_temporary_mode(OutputStep step, std::size_t) {
    if (step != OutputStep::chunk || temporary_mode != 0) return true;
    for (const auto& entry : fs::directory_iterator(mode_folder)) {
        if (entry.path().filename().string().rfind(".ruvel-", 0) != 0) continue;
        struct stat status {};
        ::stat(entry.path().c_str(), &status);
        temporary_mode = status.st_mode & 07777;
    }
    return true;
}

// Whatever the target's mode or the umask, the new text is never readable
// by more users than the target while it is written; the file that replaces
// the target has the target's mode, a new file the mode the umask gives.
TEST_F(OutputFileReplace, TheNewFileIsPrivateUntilItTakesTheTargetsMode) {
    struct Case {
        const char* what;
        mode_t old_mode;  // 0: no old file
        mode_t umask;
        mode_t mode;
    };
    const Case cases[] = {
        {"a private file", 0600, 022, 0600},
        {"a file its group reads", 0640, 022, 0640},
        {"a file everyone reads", 0644, 077, 0644},
        {"a file others may write", 0606, 022, 0606},
        {"a new file, umask 022", 0, 022, 0644},
        {"a new file, umask 077", 0, 077, 0600},
        {"a new file, umask 002", 0, 002, 0664},
    };
    mode_folder = dir;
    set_output_step_hook(record_temporary_mode);
    for (const Case& c : cases) {
        fs::remove(dir / "out.anml");
        if (c.old_mode != 0) write("out.anml", "SECRET\n", c.old_mode);
        const mode_t saved = ::umask(c.umask);
        temporary_mode = 0;
        const std::string refusal = write_text_file(path("out.anml"), "new text\n");
        ::umask(saved);
        EXPECT_EQ(refusal, "") << c.what;
        EXPECT_EQ(temporary_mode.load(), 0600u) << c.what;
        EXPECT_EQ(status_of(dir / "out.anml").st_mode & 07777, c.mode) << c.what;
        EXPECT_EQ(read(dir / "out.anml"), "new text\n") << c.what;
    }
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

// Runs `body` as an ordinary user, who may not write into a folder of mode
// 555 (root may): in a child process that gives up root when the test runs
// as root. The child's exit status tells whether `body` found what it
// expected; what it did not find goes to standard error.
void as_ordinary_user(const std::function<bool()>& body) {
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
            std::_Exit(body() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Expects the value, or says on standard error what there was instead.
bool expect(const std::string& what, const std::string& value, const std::string& expected) {
    if (value == expected) return true;
    std::cerr << what << ": got \"" << value << "\", expected \"" << expected << "\"\n";
    return false;
}

// A file that may be written in a folder that takes no new file cannot be
// replaced: the refusal names the folder, before anything is written.
TEST_F(OutputFileReplace, AFolderThatTakesNoNewFileIsRefusedByName) {
    GTEST_FLAG_SET(death_test_style, "fast");
    fs::create_directory(dir / "box");
    write("box/t.anml", "OLD\n", 0666);
    fs::create_symlink("box/t.anml", dir / "link.anml");
    fs::create_directory(dir / "sticky");
    write("sticky/s.anml", "OLD\n", 0666);
    ::chmod((dir / "box").c_str(), 0555);
    ::chmod((dir / "sticky").c_str(), 01777);
    const bool shared_sticky = ::geteuid() == 0;  // owned by another user than the child
    as_ordinary_user([&] {
        bool found = true;
        const std::string box = path("box");
        found &= expect("file", write_text_file(path("box/t.anml"), "new"),
                        "Unable to write to file '" + path("box/t.anml") + "': its folder '" + box +
                            "' takes no new file");
        found &= expect("link", write_text_file(path("link.anml"), "new"),
                        "Unable to write to file '" + path("link.anml") + "': its folder '" + box +
                            "' takes no new file");
        found &= expect("pair", write_text_files({{path("d.pddl"), "domain"}, {path("box/t.anml"), "problem"}}),
                        "Unable to write to file '" + path("box/t.anml") + "': its folder '" + box +
                            "' takes no new file");
        found &= expect("new file", write_text_file(path("box/new.anml"), "new"),
                        "Unable to write to file '" + path("box/new.anml") + "': its folder '" + box +
                            "' takes no new file");
        if (::chdir(box.c_str()) == 0)
            found &= expect("relative", write_text_file("t.anml", "new"),
                            "Unable to write to file 't.anml': its folder '.' takes no new file");
        if (shared_sticky)
            found &= expect("sticky", write_text_file(path("sticky/s.anml"), "new"),
                            "Unable to write to file '" + path("sticky/s.anml") + "': its folder '" +
                                path("sticky") + "' lets only the file's owner replace it");
        return found;
    });
    EXPECT_EQ(read(dir / "box/t.anml"), "OLD\n");
    EXPECT_EQ(read(dir / "sticky/s.anml"), "OLD\n");
    EXPECT_FALSE(fs::exists(dir / "d.pddl"));
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

// The new file gets the target's owner and group where the writer may give
// them (root may); where it may not give the group, the group gets no
// permission, so that the group the file has now cannot read what the
// target's group could.
TEST_F(OutputFileReplace, TheNewFileTakesTheTargetsGroupOrNoGroupPermissions) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs files of two users";
    GTEST_FLAG_SET(death_test_style, "fast");
    write("theirs.anml", "OLD\n", 0640);
    ASSERT_EQ(::chown(path("theirs.anml").c_str(), 65534, 65534), 0);
    ASSERT_EQ(write_text_file(path("theirs.anml"), "new\n"), "");
    const struct stat kept = status_of(dir / "theirs.anml");
    EXPECT_EQ(kept.st_uid, 65534u);
    EXPECT_EQ(kept.st_gid, 65534u);
    EXPECT_EQ(kept.st_mode & 07777, 0640u);

    // Root's file that others may write, written by another user.
    write("roots.anml", "OLD\n", 0666);
    as_ordinary_user([&] { return expect("write", write_text_file(path("roots.anml"), "new\n"), ""); });
    const struct stat replaced = status_of(dir / "roots.anml");
    EXPECT_EQ(replaced.st_uid, 65534u);
    EXPECT_EQ(replaced.st_mode & 07777, 0606u);
    EXPECT_EQ(read(dir / "roots.anml"), "new\n");
}

// Two writers of one file at once, on two threads: the first is held before
// its rename (or before its first chunk) while the second writes the file
// whole; then the first replaces it, whole. Neither sees the other's
// temporary file, and none is left.
std::mutex held_mutex;
std::condition_variable held_changed;
bool first_held = false;
bool second_done = false;
thread_local bool first_writer = false;
OutputStep hold_at = OutputStep::rename;

bool hold_first_writer(OutputStep step, std::size_t) {
    if (!first_writer || step != hold_at) return true;
    std::unique_lock lock(held_mutex);
    if (first_held) return true;
    first_held = true;
    held_changed.notify_all();
    held_changed.wait(lock, [] { return second_done; });
    return true;
}

TEST_F(OutputFileReplace, OfTwoWritersOfOneFileTheLastToRenameWinsWhole) {
    const std::string first(200000, 'a');
    const std::string second = "the second writer's text\n";
    set_output_step_hook(hold_first_writer);
    for (const OutputStep step : {OutputStep::rename, OutputStep::chunk}) {
        write("out.anml", "OLD\n");
        first_held = false;
        second_done = false;
        hold_at = step;
        std::string first_refusal = "not run";
        std::thread writer([&] {
            first_writer = true;
            first_refusal = write_text_file(path("out.anml"), first);
        });
        {
            std::unique_lock lock(held_mutex);
            held_changed.wait(lock, [] { return first_held; });
        }
        EXPECT_EQ(write_text_file(path("out.anml"), second), "");
        EXPECT_EQ(read(dir / "out.anml"), second);
        {
            std::lock_guard lock(held_mutex);
            second_done = true;
        }
        held_changed.notify_all();
        writer.join();
        EXPECT_EQ(first_refusal, "");
        EXPECT_EQ(read(dir / "out.anml"), first);
        EXPECT_EQ(temporary_files(), std::vector<std::string>{});
    }
}

// Points a descriptor of the process at a file while it lives.
class Redirected {
public:
    Redirected(int fd, const fs::path& file, int flags) : fd_(fd), saved_(::dup(fd)) {
        std::fflush(nullptr);
        const int opened = ::open(file.c_str(), flags);
        ::dup2(opened, fd);
        ::close(opened);
    }
    ~Redirected() {
        std::fflush(nullptr);
        if (saved_ < 0) {
            ::close(fd_);
            return;
        }
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

private:
    int fd_;
    int saved_;
};

// A path that names an open standard output or error, or /dev/fd/N, is
// written through that descriptor: after what is there, under O_APPEND (as
// `>> log.txt` opens it), at its position otherwise; the file is never cut
// or replaced.
TEST_F(OutputFileReplace, APathNamingAnOpenDescriptorIsWrittenThroughIt) {
    const int spare = 57;
    fs::create_symlink("/dev/stdout", dir / "out-link");
    struct Case {
        std::string path;
        int fd;
        int flags;
        std::string expected;
    };
    const std::string log = path("log.txt");
    const Case cases[] = {
        {"/dev/stdout", 1, O_WRONLY | O_APPEND, "0123456789TEXT"},
        {"/dev/fd/1", 1, O_WRONLY | O_APPEND, "0123456789TEXT"},
        {"/proc/self/fd/1", 1, O_WRONLY | O_APPEND, "0123456789TEXT"},
        {path("out-link"), 1, O_WRONLY | O_APPEND, "0123456789TEXT"},
        // The file standard output is redirected to, named as such.
        {log, 1, O_WRONLY | O_APPEND, "0123456789TEXT"},
        {"/dev/stderr", 2, O_WRONLY | O_APPEND, "0123456789TEXT"},
        {"/dev/fd/" + std::to_string(spare), spare, O_WRONLY | O_APPEND, "0123456789TEXT"},
        // Opened without O_APPEND, at offset 0: written over from there,
        // the rest kept.
        {"/dev/stdout", 1, O_WRONLY, "TEXT456789"},
    };
    for (const Case& c : cases) {
        const std::string what = c.path + " on descriptor " + std::to_string(c.fd);
        write("log.txt", "0123456789");
        const ino_t before = status_of(log).st_ino;
        std::string refusal;
        {
            Redirected redirected(c.fd, log, c.flags);
            refusal = write_text_file(c.path, "TEXT");
        }
        EXPECT_EQ(refusal, "") << what;
        EXPECT_EQ(read(log), c.expected) << what;
        EXPECT_EQ(status_of(log).st_ino, before) << what;
    }
    // Written with a file of a pair, before it.
    write("log.txt", "0123456789");
    {
        Redirected redirected(1, log, O_WRONLY | O_APPEND);
        EXPECT_EQ(write_text_files({{"/dev/stdout", "DOMAIN"}, {path("p.pddl"), "PROBLEM"}}), "");
    }
    EXPECT_EQ(read(log), "0123456789DOMAIN");
    EXPECT_EQ(read(dir / "p.pddl"), "PROBLEM");
    // A descriptor open for reading only, or closed, is no output: the
    // file its number leads to (an input the process opened, say) is kept.
    const std::string spare_path = "/dev/fd/" + std::to_string(spare);
    {
        Redirected redirected(spare, log, O_RDONLY);
        EXPECT_EQ(write_text_file(spare_path, "REPLACED"),
                  "Unable to open file '" + spare_path + "' for writing! Bad file descriptor");
        EXPECT_FALSE(can_open_for_writing("/proc/self/fd/" + std::to_string(spare)));
    }
    EXPECT_EQ(write_text_file(spare_path, "REPLACED"),
              "Unable to open file '" + spare_path + "' for writing! Bad file descriptor");
    EXPECT_EQ(read(log), "0123456789DOMAIN");
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ruvel
