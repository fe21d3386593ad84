// Targets that no rename can replace, and writes that the disk refuses: a
// file bind-mounted over the target is refused by name before anything is
// written; a target whose path is near the system's limit is written, since
// the file beside it is made within its open folder; a full disk and a
// read-only file system name their cause. The mount tests need root (and a system that lets it mount) and are
// skipped elsewhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/output_file.h"
#include "export/output_folder_test.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

class OutputFileMounts : public OutputFolderTest {
protected:
    OutputFileMounts() : OutputFolderTest("ruvel_output_mounts_") {}

    static void put(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    // The hidden files the writes left in the folder.
    static int left_in(const fs::path& folder) {
        return static_cast<int>(std::count_if(fs::directory_iterator(folder), fs::directory_iterator(), [](auto& e) {
            return e.path().filename().string().rfind(".ruvel-", 0) == 0;
        }));
    }
};

#define SKIP_UNLESS_MOUNTED(mount)                                                                  \
    if (!(mount).made()) GTEST_SKIP() << "mounting is not permitted here: " << (mount).why_not()

// A file bind-mounted over the target (as a container mounts one file)
// cannot be renamed over: the output is refused, naming the cause, before
// any file is made or replaced, alone, through a link or in a pair.
TEST_F(OutputFileMounts, AMountPointIsRefusedBeforeAnythingIsReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount";
    put(dir / "source", "OLD SOURCE\n");
    put(dir / "t.anml", "OLD TARGET\n");
    put(dir / "d.pddl", "OLD DOMAIN\n");
    fs::create_symlink("t.anml", dir / "link.anml");
    const Mount mount(path("source").c_str(), dir / "t.anml", nullptr, MS_BIND, nullptr);
    SKIP_UNLESS_MOUNTED(mount);
    const std::string refused = "': it is a mount point and cannot be replaced";
    EXPECT_EQ(write_text_file(path("t.anml"), "new\n"), "Unable to write to file '" + path("t.anml") + refused);
    EXPECT_EQ(write_text_file(path("link.anml"), "new\n"),
              "Unable to write to file '" + path("link.anml") + refused);
    EXPECT_EQ(write_text_files({{path("d.pddl"), "new domain\n"}, {path("t.anml"), "new problem\n"}}),
              "Unable to write to file '" + path("t.anml") + refused);
    EXPECT_EQ(write_text_files({{path("fresh.pddl"), "new domain\n"}, {path("t.anml"), "new problem\n"}}),
              "Unable to write to file '" + path("t.anml") + refused);
    bool printed = false;
    EXPECT_EQ(stream_text_file(path("t.anml"), [&printed](std::ostream&) { printed = true; }),
              "Unable to write to file '" + path("t.anml") + refused);
    EXPECT_FALSE(printed);
    EXPECT_EQ(read(dir / "t.anml"), "OLD SOURCE\n");
    EXPECT_EQ(read(dir / "d.pddl"), "OLD DOMAIN\n");
    EXPECT_FALSE(fs::exists(dir / "fresh.pddl"));
    EXPECT_EQ(left_in(dir), 0);
}

// A file system mounted read-only (a tmpfs remounted so, a writable folder
// bound read-only) refuses an existing file, a new file, either file of a
// pair and a file reached through a link, with the system's cause rather
// than the folder's permissions, which are not what keeps the file out;
// nothing is made or changed.
TEST_F(OutputFileMounts, AReadOnlyFileSystemIsRefusedWithItsCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount";
    for (const char* folder : {"ro", "writable", "bound"}) fs::create_directory(dir / folder);
    const Mount tmpfs("tmpfs", dir / "ro", "tmpfs", 0, "size=64k");
    SKIP_UNLESS_MOUNTED(tmpfs);
    put(dir / "ro" / "t.anml", "OLD\n");
    put(dir / "writable" / "t.anml", "OLD\n");
    const Mount bound(path("writable").c_str(), dir / "bound", nullptr, MS_BIND, nullptr);
    SKIP_UNLESS_MOUNTED(bound);
    ASSERT_EQ(::mount(nullptr, path("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, path("bound").c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    put(dir / "d.pddl", "OLD DOMAIN\n");
    for (const std::string folder : {"ro", "bound"}) {
        const std::string old = path(folder + "/t.anml");
        const std::string fresh = path(folder + "/new.anml");
        fs::create_symlink(old, dir / "link.anml");
        const auto refusal = [](const std::string& file) {
            return "Unable to write to file '" + file + "': Read-only file system";
        };
        EXPECT_EQ(write_text_file(old, "new\n"), refusal(old)) << folder;
        EXPECT_EQ(write_text_file(fresh, "new\n"), refusal(fresh)) << folder;
        EXPECT_EQ(write_text_file(path("link.anml"), "new\n"), refusal(path("link.anml"))) << folder;
        EXPECT_EQ(write_text_files({{old, "new domain\n"}, {path("p.pddl"), "new problem\n"}}), refusal(old))
            << folder;
        EXPECT_EQ(write_text_files({{path("d.pddl"), "new domain\n"}, {fresh, "new problem\n"}}), refusal(fresh))
            << folder;
        EXPECT_EQ(stream_text_file(old, [](std::ostream& out) { out << "new\n"; }), refusal(old)) << folder;
        EXPECT_EQ(read(old), "OLD\n") << folder;
        EXPECT_FALSE(fs::exists(fresh)) << folder;
        EXPECT_EQ(left_in(dir / folder), 0) << folder;
        fs::remove(dir / "link.anml");
    }
    EXPECT_EQ(read(dir / "d.pddl"), "OLD DOMAIN\n");
    EXPECT_FALSE(fs::exists(dir / "p.pddl"));
    EXPECT_EQ(left_in(dir), 0);
}

// A target whose absolute path is 4,087 bytes, under the system's limit of
// 4,096, while the hidden file's longer name beside it would pass it: the
// file beside it is made and renamed within the open folder, so the target
// is written, by its absolute path and by its short name from within.
TEST_F(OutputFileMounts, ATargetWhosePathIsNearTheLimitIsWritten) {
    std::string deep = dir.string();
    while (deep.size() < 4080) {
        const std::size_t room = 4080 - deep.size();
        const std::size_t segment = room > 201 ? std::min<std::size_t>(200, room - 3) : room - 1;
        deep += "/" + std::string(segment, 'e');
    }
    ASSERT_EQ(deep.size(), 4080u);
    fs::create_directories(deep);
    const std::string target = deep + "/a.anml";
    ASSERT_EQ(target.size(), 4087u);
    put(target, "OLD\n");
    EXPECT_EQ(write_text_file(target, "new text\n"), "");
    EXPECT_EQ(read(target), "new text\n");
    EXPECT_EQ(write_text_files({{target, "new domain\n"}, {deep + "/p.pddl", "new problem\n"}}), "");
    EXPECT_EQ(read(target), "new domain\n");
    EXPECT_EQ(read(deep + "/p.pddl"), "new problem\n");

    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(here, 0);
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    const std::string relative = write_text_file("a.anml", "from within\n");
    const std::string made = stream_text_file("b.anml", [](std::ostream& out) { out << "streamed\n"; });
    EXPECT_EQ(::fchdir(here), 0);
    ::close(here);
    EXPECT_EQ(relative, "");
    EXPECT_EQ(made, "");
    EXPECT_EQ(read(target), "from within\n");
    EXPECT_EQ(read(deep + "/b.anml"), "streamed\n");
    EXPECT_EQ(left_in(deep), 0);
}

// A disk too small for the new text, and one with room for the new text in
// place of the old but not for both at once (which a replacement needs):
// the refusal gives the system's cause, and the old text stays.
TEST_F(OutputFileMounts, AFullDiskIsRefusedWithItsCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system";
    fs::create_directory(dir / "small");
    const Mount mount("tmpfs", dir / "small", "tmpfs", 0, "size=64k");
    SKIP_UNLESS_MOUNTED(mount);
    const std::string target = path("small/t.anml");
    const std::string full = "Unable to write to file '" + target + "': No space left on device";
    struct Case {
        const char* what;
        std::size_t old_size;
        std::size_t new_size;
    };
    const Case cases[] = {
        {"the new text does not fit", 36000, 316000},
        {"room for the new text, not for both", 54000, 15000},
    };
    for (const Case& c : cases) {
        const std::string old(c.old_size, 'o');
        put(target, old);
        EXPECT_EQ(write_text_file(target, std::string(c.new_size, 'n')), full) << c.what;
        EXPECT_EQ(stream_text_file(target, [&c](std::ostream& out) { out << std::string(c.new_size, 'n'); }), full)
            << c.what;
        EXPECT_EQ(read(target), old) << c.what;
        EXPECT_EQ(left_in(dir / "small"), 0) << c.what;
    }
}

}  // namespace
}  // namespace ruvel
