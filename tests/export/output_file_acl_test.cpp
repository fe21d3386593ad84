// The new file of an output is never readable by more users than the file
// it replaces, or, for a new file, than a file an ordinary write would make
// in that folder: it takes the target's access control list, a new file
// what the folder's default list gives. These tests need a file system that
// keeps ACLs (ext4, tmpfs) and are skipped where it keeps none.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "export/output_file.h"
#include "export/output_folder_test.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAccess = "system.posix_acl_access";
constexpr const char* kDefault = "system.posix_acl_default";

// One entry of an ACL: its tag, permissions (r 4, w 2, x 1) and, for a
// named user or group, its id.
struct Entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id = 0xffffffff;
};
constexpr std::uint16_t kOwner = 0x01, kUser = 0x02, kOwningGroup = 0x04, kGroup = 0x08, kMask = 0x10,
                        kOthers = 0x20;
constexpr std::uint32_t kNobody = 65534;

// The ACL as the system stores it: version 2, then the entries,
// little-endian, sorted by tag and id as the caller gives them.
std::string acl(std::initializer_list<Entry> entries) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return bytes;
}

// The ACL attribute of the file; empty when it has none.
std::string acl_of(const fs::path& file, const char* attribute = kAccess) {
    char buffer[1024];
    const ssize_t size = ::getxattr(file.c_str(), attribute, buffer, sizeof buffer);
    return size < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(size));
}

bool set_acl(const fs::path& file, const std::string& bytes, const char* attribute = kAccess) {
    return ::setxattr(file.c_str(), attribute, bytes.data(), bytes.size(), 0) == 0;
}

mode_t mode_of(const fs::path& file) {
    struct stat status {};
    ::stat(file.c_str(), &status);
    return status.st_mode & 07777;
}

// The widest permissions anyone but the owner had on a temporary file, when
// its first chunk was written: the mode's group bits stand for the ACL's
// mask, which bounds every named user and group.
std::atomic<unsigned> acl_temporary_others{0};
fs::path acl_watched_folder;

bool record_acl_temporary(OutputStep step, std::size_t) {
    if (step != OutputStep::chunk) return true;
    for (const auto& entry : fs::directory_iterator(acl_watched_folder))
        if (entry.path().filename().string().rfind(".ruvel-", 0) == 0)
            acl_temporary_others |= mode_of(entry.path()) & 077;
    return true;
}

class OutputFileAcl : public OutputFolderTest {
protected:
    OutputFileAcl() : OutputFolderTest("ruvel_output_acl_") { fs::permissions(dir, fs::perms(0755)); }

    void SetUp() override {
        std::ofstream(dir / "probe") << "";
        const bool kept = set_acl(dir / "probe", acl({{kOwner, 6}, {kUser, 4, kNobody}, {kOwningGroup, 0},
                                                     {kMask, 4}, {kOthers, 0}}));
        const int error = errno;
        fs::remove(dir / "probe");
        if (!kept && (error == ENOTSUP || error == EPERM))
            GTEST_SKIP() << "the file system of " << dir << " keeps no ACLs";
        ASSERT_TRUE(kept) << std::strerror(error);
        acl_watched_folder = dir;
        acl_temporary_others = 0;
        set_output_step_hook(record_acl_temporary);
    }

    fs::path make(const std::string& name, mode_t mode, const std::string& list = {}) {
        std::ofstream(dir / name) << "SECRET OLD TEXT\n";
        // Without a list given, none, whatever the folder's default list gave.
        ::removexattr((dir / name).c_str(), kAccess);
        ::chmod((dir / name).c_str(), mode);
        if (!list.empty()) EXPECT_TRUE(set_acl(dir / name, list)) << name;
        return dir / name;
    }
};

// A file shared through an ACL comes back with the same list and mode: the
// user it was shared with still reads it, and the owning group, whose
// permission the mode's group bits (the mask) do not give, still does not.
// A file without a list gets none, even where the folder's default list
// gave the temporary file one.
TEST_F(OutputFileAcl, TheNewFileKeepsTheTargetsAcl) {
    fs::create_directory(dir / "inheriting");
    ASSERT_TRUE(set_acl(dir / "inheriting",
                        acl({{kOwner, 7}, {kUser, 6, kNobody}, {kOwningGroup, 0}, {kMask, 6}, {kOthers, 0}}),
                        kDefault));
    struct Case {
        const char* what;
        const char* name;
        mode_t mode;
        std::string list;
    };
    const Case cases[] = {
        {"shared with one user", "shared.anml", 0600,
         acl({{kOwner, 6}, {kUser, 4, kNobody}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 0}})},
        {"shared with a group, written by it", "group.anml", 0600,
         acl({{kOwner, 6}, {kOwningGroup, 4}, {kGroup, 6, kNobody}, {kMask, 6}, {kOthers, 0}})},
        {"setgid, others read", "setgid.anml", 02604,
         acl({{kOwner, 6}, {kUser, 6, kNobody}, {kOwningGroup, 0}, {kMask, 6}, {kOthers, 4}})},
        {"no ACL, in a folder whose default ACL shares new files", "inheriting/plain.anml", 0640, ""},
    };
    for (const Case& c : cases) {
        const fs::path target = make(c.name, c.mode, c.list);
        const std::string before = acl_of(target);
        const mode_t mode = mode_of(target);
        acl_temporary_others = 0;
        acl_watched_folder = target.parent_path();
        EXPECT_EQ(write_text_file(target.string(), "fluent boolean p;\n"), "") << c.what;
        EXPECT_EQ(acl_of(target), before) << c.what;
        EXPECT_EQ(mode_of(target), mode) << c.what;
        EXPECT_EQ(read(target), "fluent boolean p;\n") << c.what;
        EXPECT_EQ(acl_temporary_others.load(), 0u) << c.what << ": the temporary file was shared";
    }
}

// A writer who cannot give the new file the target's group: the list's mask
// (the mode's group bits) goes to nothing, so that neither the writer's
// group nor the users and groups named read the new file, at any step.
TEST_F(OutputFileAcl, AGroupThatCannotBeGivenTakesTheMaskAway) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write as another user";
    GTEST_FLAG_SET(death_test_style, "fast");
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    const fs::path target =
        make("open/t.anml", 0660, acl({{kOwner, 6}, {kUser, 4, 1}, {kOwningGroup, 6}, {kMask, 6}, {kOthers, 0}}));
    ASSERT_EQ(::chown(target.c_str(), kNobody, 0), 0);
    acl_watched_folder = dir / "open";
    EXPECT_EXIT(
        {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(3);
            std::_Exit(write_text_file(target.string(), "new\n").empty() && acl_temporary_others == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read(target), "new\n");
    EXPECT_EQ(acl_of(target), acl({{kOwner, 6}, {kUser, 4, 1}, {kOwningGroup, 6}, {kMask, 0}, {kOthers, 0}}));
    EXPECT_EQ(mode_of(target), 0600u);
}

// What the person may do with the file, as the system decides it: 4 to
// read, 2 to write (opened without changing it).
int access_of(const Person& person, const fs::path& file) {
    return as(person, [&file] {
        int allowed = 0;
        for (const auto& [flags, right] : {std::pair{O_RDONLY, 4}, std::pair{O_WRONLY, 2}}) {
            const int fd = ::open(file.c_str(), flags | O_NOCTTY);
            if (fd >= 0) allowed |= right;
            if (fd >= 0) ::close(fd);
        }
        return allowed;
    });
}

// A writer who owns the target but is not in its group, or who may write
// it (through the ACL, the group or the others) without owning it, owns
// the new file, with a group of its own: every other user falls into the
// class of the new file that the system then puts them in. None may do
// more with the new file than with the target: a group kept out of a file
// that others read (`group::---`) stays out, and the old owner gets no more
// than the owner had. Where the owner and group are kept, nothing changes.
TEST_F(OutputFileAcl, NoUserGainsAccessWhereTheOwnerOrTheGroupCannotBeGiven) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write and read as other users";
    constexpr uid_t kWriter = 61001, kOldOwner = 61004, kNamed = 61007;
    constexpr gid_t kWritersGroup = 61001, kKeptOut = 61002;
    const Person writer{"the writer", kWriter, kWritersGroup, {}};
    const Person writer_in_group{"the writer, in the group", kWriter, kWritersGroup, {kKeptOut}};
    const Person people[] = {
        {"a member of the target's group", 61003, 61003, {kKeptOut}},
        {"the old owner", kOldOwner, kOldOwner, {}},
        {"a member of the writer's group", 61005, 61005, {kWritersGroup}},
        {"another user", 61006, 61006, {}},
        {"the user the ACL names", kNamed, kNamed, {}},
    };
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        std::string list;
        const Person& writer;
        mode_t written_mode;  // the new file's
        uid_t written_owner;
        gid_t written_group;
    };
    const Case cases[] = {
        {"the writer's file, its group kept out, others read", kWriter, 0604, "", writer, 0600, kWriter,
         kWritersGroup},
        {"shared with the writer through the ACL, the group kept out", kOldOwner, 0664,
         acl({{kOwner, 6}, {kUser, 6, kWriter}, {kOwningGroup, 0}, {kMask, 6}, {kOthers, 4}}), writer, 0600,
         kWriter, kWritersGroup},
        {"the writer's file shared with one user, the group kept out", kWriter, 0644,
         acl({{kOwner, 6}, {kUser, 4, kNamed}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 4}}), writer, 0600,
         kWriter, kWritersGroup},
        {"shared through the group, the writer a member", kOldOwner, 0664, "", writer_in_group, 0664, kWriter,
         kKeptOut},
        {"the old owner reads only, the others write", kOldOwner, 0466, "", writer, 0404, kWriter, kWritersGroup},
    };
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    int made = 0;
    for (const Case& c : cases) {
        // With an ACL, the mode's group bits are its mask.
        const fs::path target = make("open/t" + std::to_string(made++) + ".anml", c.mode, c.list);
        ASSERT_EQ(::chown(target.c_str(), c.owner, kKeptOut), 0) << c.what;
        std::vector<int> before;
        for (const Person& person : people) before.push_back(access_of(person, target));
        acl_watched_folder = target.parent_path();
        EXPECT_EQ(as(c.writer, [&target] { return write_text_file(target.string(), "new\n").empty() ? 0 : 1; }), 0)
            << c.what;
        EXPECT_EQ(read(target), "new\n") << c.what;
        struct stat written {};
        ASSERT_EQ(::stat(target.c_str(), &written), 0) << c.what;
        EXPECT_EQ(written.st_mode & 07777, c.written_mode) << c.what;
        EXPECT_EQ(written.st_uid, c.written_owner) << c.what;
        EXPECT_EQ(written.st_gid, c.written_group) << c.what;
        for (std::size_t i = 0; i < std::size(people); ++i) {
            const int after = access_of(people[i], target);
            EXPECT_EQ(after & ~before[i], 0) << c.what << ": " << people[i].who << " could do " << before[i]
                                             << " and can do " << after;
        }
    }
}

// A new file gets what a file made by an ordinary write (the shell's `>`:
// open with mode 0666) in the same folder gets: the folder's default list,
// limited to 0666, whatever the umask; and the umask's mode where the folder
// has no default list.
TEST_F(OutputFileAcl, ANewFileGetsWhatTheFoldersDefaultAclGives) {
    struct Case {
        const char* what;
        std::string list;  // the folder's default ACL
        mode_t umask;
    };
    const Case cases[] = {
        {"others kept out, one user shared",
         acl({{kOwner, 6}, {kUser, 6, kNobody}, {kOwningGroup, 0}, {kMask, 6}, {kOthers, 0}}), 022},
        {"executable bits, a umask that would give less",
         acl({{kOwner, 7}, {kOwningGroup, 5}, {kGroup, 7, kNobody}, {kMask, 7}, {kOthers, 5}}), 077},
        {"only the three base entries", acl({{kOwner, 7}, {kOwningGroup, 0}, {kOthers, 0}}), 0},
        {"no default ACL", "", 002},
    };
    int folder = 0;
    for (const Case& c : cases) {
        const fs::path in = dir / ("folder" + std::to_string(folder++));
        fs::create_directory(in);
        if (!c.list.empty()) ASSERT_TRUE(set_acl(in, c.list, kDefault)) << c.what;
        const mode_t saved = ::umask(c.umask);
        const int shell = ::open((in / "shell.anml").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        acl_temporary_others = 0;
        acl_watched_folder = in;
        const std::string refusal = write_text_file((in / "new.anml").string(), "fluent boolean p;\n");
        ::umask(saved);
        ASSERT_GE(shell, 0) << c.what;
        ::close(shell);
        EXPECT_EQ(refusal, "") << c.what;
        EXPECT_EQ(acl_of(in / "new.anml"), acl_of(in / "shell.anml")) << c.what;
        EXPECT_EQ(mode_of(in / "new.anml"), mode_of(in / "shell.anml")) << c.what;
        EXPECT_EQ(acl_temporary_others.load(), 0u) << c.what << ": the temporary file was shared";
    }
}

}  // namespace
}  // namespace ruvel
