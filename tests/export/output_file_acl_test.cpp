// The new file of an output is never readable by more users than the file
// it replaces, or, for a new file, than a file an ordinary write would make
// in that folder: it takes the target's access control list, a new file
// what the folder's default list gives. These tests need a file system that
// keeps ACLs (ext4, tmpfs) and are skipped where it keeps none.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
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
std::string acl(const std::vector<Entry>& entries) {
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

// The folders the table writes in.
enum class Folder { plain, set_group_id, default_acl };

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

    // The table of writes below (NoUserGainsARightByAWrite...), in a folder
    // of the kind.
    void no_user_gains_a_right_by_a_write(Folder kind);

    fs::path make(const std::string& name, mode_t mode, const std::string& list = {}) {
        std::ofstream(dir / name) << "SECRET OLD TEXT\n";
        // Without a list given, none, whatever the folder's default list gave.
        ::removexattr((dir / name).c_str(), kAccess);
        ::chmod((dir / name).c_str(), mode);
        if (!list.empty()) {
            EXPECT_TRUE(set_acl(dir / name, list)) << name;
        }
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

// A writer who cannot give the new file the target's group: the list names
// that group with what it had, and gives the writer's group no more than
// the others had, so that the users and groups named keep what they had and
// nobody else reads the new file, at any step.
TEST_F(OutputFileAcl, AGroupThatCannotBeGivenIsNamedInTheAcl) {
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
    EXPECT_EQ(acl_of(target),
              acl({{kOwner, 6}, {kUser, 4, 1}, {kOwningGroup, 0}, {kGroup, 6, 0}, {kMask, 6}, {kOthers, 0}}));
    EXPECT_EQ(mode_of(target), 0660u);
}

// Fills the room the file system gives the file's attributes (ext4: one
// block beside its ACL) with `user.*` attributes named `prefix` and a
// number: 40-byte values, then ever smaller ones, until nothing more fits.
// Returns them; none where the file system keeps no user attributes, and
// nullopt where it bounds no room.
std::optional<std::vector<std::pair<std::string, std::string>>> fill_attribute_room(
    const fs::path& file, const std::string& prefix = "user.tag") {
    std::vector<std::pair<std::string, std::string>> attributes;
    for (std::size_t size : {40, 32, 16, 8, 4, 2, 1}) {
        for (;;) {
            const std::string name = prefix + std::to_string(attributes.size());
            const std::string value(size, 'v');
            if (::setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) break;
            attributes.emplace_back(name, value);
            if (attributes.size() == 3000) return std::nullopt;
        }
    }
    return attributes;
}

// A target of root shared with a user by its ACL, whose `user.*` attributes
// fill the room its file system gives a file's attributes (ext4: one
// block), written by that user: the list naming the old owner and group (two
// entries more) does not fit beside the attributes, so the new file takes
// the rule of the mode alone with the target's own list, which fitted, as
// where the list is not read: the old group falls among the others, who get
// no more than they had, and the new group nothing. The write keeps every
// attribute, as the shell's `>` does, and says nothing of a full disk.
TEST_F(OutputFileAcl, AListThatGrowsPastTheAttributesRoomFallsBackToTheMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write as another user";
    GTEST_FLAG_SET(death_test_style, "fast");
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    const fs::path target =
        make("open/t.anml", 0664, acl({{kOwner, 6}, {kUser, 6, kNobody}, {kOwningGroup, 6}, {kMask, 6}, {kOthers, 4}}));
    ASSERT_EQ(::chown(target.c_str(), 0, 0), 0);
    const auto filled = fill_attribute_room(target);
    if (!filled) GTEST_SKIP() << "the file system of " << dir << " bounds no attributes' room";
    const std::vector<std::pair<std::string, std::string>>& attributes = *filled;
    if (attributes.empty()) GTEST_SKIP() << "the file system of " << dir << " keeps no user attributes";
    acl_watched_folder = dir / "open";
    EXPECT_EXIT(
        {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(3);
            const std::string refusal = write_text_file(target.string(), "new\n");
            if (!refusal.empty()) std::cerr << refusal << "\n";
            std::_Exit(refusal.empty() && acl_temporary_others == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read(target), "new\n");
    for (const auto& [name, value] : attributes) {
        char buffer[64];
        const ssize_t size = ::getxattr(target.c_str(), name.c_str(), buffer, sizeof buffer);
        EXPECT_EQ(size < 0 ? std::string("<missing>") : std::string(buffer, static_cast<std::size_t>(size)), value)
            << name;
    }
    EXPECT_EQ(acl_of(target),
              acl({{kOwner, 6}, {kUser, 6, kNobody}, {kOwningGroup, 6}, {kMask, 0}, {kOthers, 4}}));
    EXPECT_EQ(mode_of(target), 0604u);
}

// A target whose ACL and `user.*` attributes fill the room its file system
// gives them (ext4), made in either order: the list first (as a file that
// took its folder's default list and its tags later) or last. Whoever
// writes it, the new file takes every attribute and the target's list (a
// writer who cannot keep the owner one that names it, or none longer than
// the target's): given in the order the target holds them, they fit as
// they fit in the target. (How ext4 packs them depends on the lengths of
// the names, so the table fills the room with names of three lengths.)
TEST_F(OutputFileAcl, AListAndAttributesThatFillTheRoomAreKeptInEitherOrder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write as other users";
    GTEST_FLAG_SET(death_test_style, "fast");
    constexpr gid_t kTeam = 62100;
    const Person root{"root", 0, 0, {}};
    const Person member{"a member of the target's group", 62001, 62001, {kTeam}};
    const Person other{"another user", 62002, 62002, {}};
    const std::string list = acl({{kOwner, 6}, {kUser, 0, kNobody}, {kOwningGroup, 6}, {kMask, 6}, {kOthers, 6}});
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    acl_watched_folder = dir / "open";
    int made = 0;
    const auto write = [&](const Person& writer, const std::string& prefix, bool list_first) {
        SCOPED_TRACE(writer.who + (", " + prefix) + (list_first ? ", the list first" : ", the list last"));
        const fs::path target = make("open/t" + std::to_string(made++) + ".anml", 0666, list_first ? list : "");
        ASSERT_EQ(::chown(target.c_str(), 0, kTeam), 0);
        auto filled = fill_attribute_room(target, prefix);
        if (!filled || filled->empty()) GTEST_SKIP() << "the file system of " << dir << " bounds no attributes' room";
        while (!list_first && !set_acl(target, list)) {
            ASSERT_FALSE(filled->empty());
            ASSERT_EQ(::removexattr(target.c_str(), filled->back().first.c_str()), 0);
            filled->pop_back();
        }
        const int status = as(writer, [&target] {
            const std::string refusal = write_text_file(target.string(), "new\n");
            if (!refusal.empty()) std::cerr << refusal << "\n";
            return refusal.empty() ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read(target), "new\n");
        for (const auto& [name, value] : *filled) {
            char buffer[64];
            const ssize_t size = ::getxattr(target.c_str(), name.c_str(), buffer, sizeof buffer);
            ASSERT_EQ(size < 0 ? std::string("<missing>") : std::string(buffer, static_cast<std::size_t>(size)), value)
                << name;
        }
        if (&writer == &root) {
            EXPECT_EQ(acl_of(target), list);
        }
    };
    for (const Person* writer : {&root, &member, &other})
        for (const char* prefix : {"user.f", "user.note", "user.tag"})
            for (const bool list_first : {true, false}) write(*writer, prefix, list_first);
    EXPECT_EQ(acl_temporary_others, 0u);
}

// What this process may do with the file, as the system decides it: 4 to
// read, 2 to write (opened without changing it).
int own_rights(const fs::path& file) {
    int allowed = 0;
    for (const auto& [flags, right] : {std::pair{O_RDONLY, 4}, std::pair{O_WRONLY, 2}}) {
        const int fd = ::open(file.c_str(), flags | O_NOCTTY);
        if (fd >= 0) allowed |= right;
        if (fd >= 0) ::close(fd);
    }
    return allowed;
}

// What the person may do with the file.
int access_of(const Person& person, const fs::path& file) {
    return as(person, [&file] { return own_rights(file); });
}

// Where the list naming the old owner and group does not fit beside the
// target's attributes, the new file's list goes unread by the system (its
// mask gives nothing, the group not kept): the users and groups the
// target's list named with less than the others (`user:X:---`,
// `group:G:---`, a user with write only) would get the others' rights. The
// others take no more than each of them had, so that none gains; where even
// the target's own list does not fit, the write is refused naming the room
// and the target kept whole; where it fits after all, in the order the
// target holds its attributes, the whole list is kept.
TEST_F(OutputFileAcl, UsersNamedBelowTheOthersGainNothingWhereTheListDoesNotFit) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write and read as other users";
    constexpr uid_t kDenied = 63001, kWriteOnly = 63002, kReadOnly = 63003;
    constexpr gid_t kDeniedGroup = 63100;
    const Person writer{"the writer", kNobody, kNobody, {}};
    const Person people[] = {
        {"a user kept out by name", kDenied, kDenied, {}},
        {"a user named with write only", kWriteOnly, kWriteOnly, {}},
        {"a user named with read only", kReadOnly, kReadOnly, {}},
        {"a member of the group kept out by name", 63004, 63004, {kDeniedGroup}},
        {"another user", 63005, 63005, {}},
    };
    struct Case {
        const char* what;
        std::vector<Entry> named;
        mode_t written_mode;
    };
    const Case cases[] = {
        {"a user kept out", {{kUser, 0, kDenied}}, 0600},
        {"a group kept out", {{kGroup, 0, kDeniedGroup}}, 0600},
        {"a user with write only", {{kUser, 2, kWriteOnly}}, 0602},
        {"a user with read only", {{kUser, 4, kReadOnly}}, 0604},
        {"users and a group",
         {{kUser, 0, kDenied}, {kUser, 2, kWriteOnly}, {kUser, 4, kReadOnly}, {kGroup, 0, kDeniedGroup}},
         0600},
    };
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    acl_watched_folder = dir / "open";
    int made = 0, written = 0, narrowed = 0;
    for (const Case& c : cases) {
        std::vector<Entry> entries{{kOwner, 6}};
        for (const Entry& e : c.named)
            if (e.tag == kUser) entries.push_back(e);
        entries.push_back({kOwningGroup, 6});
        for (const Entry& e : c.named)
            if (e.tag == kGroup) entries.push_back(e);
        entries.push_back({kMask, 6});
        entries.push_back({kOthers, 6});
        const fs::path target = make("open/t" + std::to_string(made++) + ".anml", 0666, acl(entries));
        ASSERT_EQ(::chown(target.c_str(), 0, 0), 0) << c.what;
        const auto filled = fill_attribute_room(target);
        if (!filled) GTEST_SKIP() << "the file system of " << dir << " bounds no attributes' room";
        if (filled->empty()) GTEST_SKIP() << "the file system of " << dir << " keeps no user attributes";
        std::vector<int> before;
        for (const Person& person : people) before.push_back(access_of(person, target));
        // 0: written; 2: refused for the attributes' room; 1: refused else.
        const int wrote = as(writer, [&target] {
            const std::string refusal = write_text_file(target.string(), "new\n");
            if (refusal.empty()) return 0;
            const bool room = refusal.find("its access control list cannot be kept: No space left on device: the "
                                           "file's extended attributes fill the room") != std::string::npos;
            if (!room) std::cerr << refusal << "\n";
            return room ? 2 : 1;
        });
        ASSERT_NE(wrote, 1) << c.what;
        if (wrote == 0) {
            ++written;
            EXPECT_EQ(read(target), "new\n") << c.what;
            // Given in the order the target holds them, the attributes may
            // leave room for the whole list, which names the old owner
            // (root) and keeps every right as it was.
            const std::string kept = acl_of(target);
            const bool whole = kept.find(std::string("\x02\0\x06\0\0\0\0\0", 8)) != std::string::npos;
            if (!whole) ++narrowed;
            EXPECT_EQ(mode_of(target), whole ? 0666u : c.written_mode) << c.what;
        } else {
            // The list did not fit where the attributes lie on the new file:
            // the target is kept whole.
            EXPECT_EQ(read(target), "SECRET OLD TEXT\n") << c.what;
            EXPECT_EQ(mode_of(target), 0666u) << c.what;
            EXPECT_EQ(acl_of(target), acl(entries)) << c.what;
        }
        for (std::size_t i = 0; i < std::size(people); ++i) {
            const int after = access_of(people[i], target);
            EXPECT_EQ(after & ~before[i], 0) << c.what << ": " << people[i].who << " could do " << before[i]
                                             << " and can do " << after;
        }
    }
    EXPECT_GT(written, 0);
    EXPECT_GT(narrowed, 0) << "no write took the rule of the mode";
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
         acl({{kOwner, 6}, {kUser, 6, kWriter}, {kOwningGroup, 0}, {kMask, 6}, {kOthers, 4}}), writer, 0664,
         kWriter, kWritersGroup},
        {"the writer's file shared with one user, the group kept out", kWriter, 0644,
         acl({{kOwner, 6}, {kUser, 4, kNamed}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 4}}), writer, 0644,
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
        if (!c.list.empty()) {
            ASSERT_TRUE(set_acl(in, c.list, kDefault)) << c.what;
        }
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

// A child process that is one person for a whole table of writes: asked
// about a file, it tells what it may do with it, as the system decides it
// (4 to read, 2 to write, opened without changing it); or it writes the
// file's new text, telling 0 when written, 1 when refused, and 2 more when
// the temporary file was ever shared. It ends when its parent lets it go.
class Agent {
public:
    explicit Agent(const Person& person) {
        int requests[2];
        int answers[2];
        if (::pipe(requests) != 0 || ::pipe(answers) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(requests[1]);
            ::close(answers[0]);
            // The other agents' ends: each must see its parent let it go.
            for (const int end : parents_ends()) ::close(end);
            if (::setgroups(person.groups.size(), person.groups.data()) != 0 || ::setgid(person.gid) != 0 ||
                ::setuid(person.uid) != 0)
                std::_Exit(99);
            const int ready = 0;
            if (::write(answers[1], &ready, sizeof ready) != sizeof ready) std::_Exit(99);
            for (std::string request; receive(requests[0], request);) {
                const int answer = request[0] == '?' ? own_rights(request.substr(1)) : write(request.substr(1));
                if (::write(answers[1], &answer, sizeof answer) != sizeof answer) break;
            }
            std::_Exit(0);
        }
        ::close(requests[0]);
        ::close(answers[1]);
        requests_ = requests[1];
        answers_ = answers[0];
        parents_ends().insert(parents_ends().end(), {requests_, answers_});
        // It tells when it is the person; one that could not become it is gone.
        int ready = -1;
        ready_ = child_ > 0 && ::read(answers_, &ready, sizeof ready) == sizeof ready && ready == 0;
    }
    ~Agent() {
        std::erase_if(parents_ends(), [this](int end) { return end == requests_ || end == answers_; });
        ::close(requests_);
        ::close(answers_);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // What the person may do with the file; -1 when the agent is gone.
    int rights_to(const fs::path& file) { return ask('?' + file.string()); }
    // The outcome of the person's write of the file, as above.
    int writes(const fs::path& file) { return ask('!' + file.string()); }

private:
    // The ends of the pipes to the agents that live.
    static std::vector<int>& parents_ends() {
        static std::vector<int> ends;
        return ends;
    }
    int ask(const std::string& request) {
        const auto size = static_cast<std::uint32_t>(request.size());
        int answer = -1;
        if (!ready_ || ::write(requests_, &size, sizeof size) != sizeof size ||
            ::write(requests_, request.data(), size) != static_cast<ssize_t>(size) ||
            ::read(answers_, &answer, sizeof answer) != sizeof answer)
            return -1;
        return answer;
    }
    static bool receive(int from, std::string& request) {
        std::uint32_t size = 0;
        if (::read(from, &size, sizeof size) != sizeof size || size == 0) return false;
        request.resize(size);
        for (std::size_t got = 0; got < size;) {
            const ssize_t n = ::read(from, request.data() + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }
    static int write(const std::string& file) {
        acl_temporary_others = 0;
        const int outcome = write_text_file(file, "new\n").empty() ? 0 : 1;
        return outcome | (acl_temporary_others != 0 ? 2 : 0);
    }

    pid_t child_ = -1;
    int requests_ = -1;
    int answers_ = -1;
    bool ready_ = false;
};

// Every write of a table of modes, owners, ACL shapes and writers, in a
// plain folder, a set-group-ID one and one with a default ACL: for every
// user but the writer, no right after the write that was not there before,
// the users and groups an ACL keeps out by name included (the mask of a
// file whose group the writer cannot give must not let them in as others).
// Where the target's ACL counts (its mask gives something) or the writer
// gives the new file its owner and group, nobody loses a right either, but
// the members of the new file's group where it is not the target's (they
// get no more than the others and the groups named). The writer, who owns
// the new file, writes it where it could write the target.
void OutputFileAcl::no_user_gains_a_right_by_a_write(Folder kind) {
    constexpr uid_t kOwnerId = 62001, kMemberId = 62002, kNamedId = 62003, kDeniedId = 62004, kWriteOnlyId = 62005;
    constexpr gid_t kTargetGroup = 62100, kDeniedGroup = 62101, kFolderGroup = 62102;
    const std::vector<Person> people = {
        {"the owner (out of the group)", kOwnerId, kOwnerId, {}},
        {"a member of the target's group", kMemberId, kMemberId, {kTargetGroup}},
        {"the user named with read and write", kNamedId, kNamedId, {}},
        {"a user kept out by name", kDeniedId, kDeniedId, {}},
        {"a user named with write only", kWriteOnlyId, kWriteOnlyId, {}},
        {"a member of the group kept out by name", 62006, 62006, {kDeniedGroup}},
        {"a member of that group and the target's", 62010, 62010, {kDeniedGroup, kTargetGroup}},
        {"another user", 62007, 62007, {}},
        {"a member of the folder's group", 62008, 62008, {kFolderGroup}},
        {"a member of the owner's group", 62009, 62009, {kOwnerId}},
        {"a member of the named user's group", 62011, 62011, {kNamedId}},
        {"a member of the group member's group", 62012, 62012, {kMemberId}},
    };
    const Person writers[] = {
        {"root", 0, 0, {}},
        {"the owner, in the group", kOwnerId, kOwnerId, {kTargetGroup}},
        {"the owner, out of the group", kOwnerId, kOwnerId, {}},
        {"a member of the group", kMemberId, kMemberId, {kTargetGroup}},
        {"the user named with read and write", kNamedId, kNamedId, {}},
    };
    const mode_t modes[] = {0600, 0640, 0644, 0660, 0664, 0604, 0606, 0666, 04775, 02775, 0620, 0602};
    const uid_t owners[] = {0, kOwnerId};
    // The ACL's named entries; `cut`: the mask is the mode's group bits and
    // the owning group gets nothing, else the mask gives what the entries do.
    struct Shape {
        const char* what;
        std::vector<Entry> named;
        bool cut = false;

        // The list of a file of the mode (the owner's, the group's and the
        // others' bits), as setfacl makes it.
        std::string list(mode_t mode) const {
            const auto bits = [](mode_t m) { return static_cast<std::uint16_t>(m & 07); };
            std::uint16_t mask = bits(mode >> 3);
            std::vector<Entry> entries{{kOwner, bits(mode >> 6)}};
            for (const Entry& e : named) {
                if (e.tag == kUser) entries.push_back(e);
                if (!cut) mask |= e.perm;
            }
            entries.push_back({kOwningGroup, cut ? std::uint16_t{0} : bits(mode >> 3)});
            for (const Entry& e : named)
                if (e.tag == kGroup) entries.push_back(e);
            entries.push_back({kMask, mask});
            entries.push_back({kOthers, bits(mode)});
            return acl(entries);
        }
    };
    const Shape shapes[] = {
        {"no ACL", {}},
        {"shared with a user", {{kUser, 6, kNamedId}}},
        {"a user and a group kept out by name",
         {{kUser, 6, kNamedId}, {kUser, 0, kDeniedId}, {kGroup, 0, kDeniedGroup}}},
        {"a user named with write only", {{kUser, 6, kNamedId}, {kUser, 2, kWriteOnlyId}}},
        {"the group kept out, a group named, the mask cut",
         {{kUser, 6, kNamedId}, {kUser, 0, kDeniedId}, {kGroup, 4, kDeniedGroup}},
         true},
    };
    const fs::path folder = dir / "in";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);
    if (kind == Folder::set_group_id) {
        ASSERT_EQ(::chown(folder.c_str(), 0, kFolderGroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 02777), 0);
    }
    if (kind == Folder::default_acl) {
        ASSERT_TRUE(set_acl(folder,
                            acl({{kOwner, 7}, {kUser, 6, 62007}, {kOwningGroup, 5}, {kMask, 7}, {kOthers, 5}}),
                            kDefault));
    }
    acl_watched_folder = folder;
    std::vector<std::unique_ptr<Agent>> readers;
    for (const Person& person : people) readers.push_back(std::make_unique<Agent>(person));
    int made = 0;
    for (const Person& writer : writers) {
        Agent writing(writer);
        for (const mode_t mode : modes)
            for (const uid_t owner : owners)
                for (const Shape& shape : shapes) {
                    const fs::path target = make("in/t" + std::to_string(made++) + ".anml", mode);
                    if (!shape.named.empty()) {
                        ASSERT_TRUE(set_acl(target, shape.list(mode)));
                    }
                    ASSERT_EQ(::chown(target.c_str(), owner, kTargetGroup), 0);
                    // chown takes the set-ID bits away.
                    struct stat was {};
                    ASSERT_EQ(::stat(target.c_str(), &was), 0);
                    ASSERT_EQ(::chmod(target.c_str(), (was.st_mode & 0777) | (mode & 07000)), 0);
                    ASSERT_EQ(::stat(target.c_str(), &was), 0);
                    char octal[8];
                    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
                    const std::string what = std::string(shape.what) + ", mode " + octal + ", owner " +
                                             std::to_string(owner) + ", written by " + writer.who;
                    // The system reads a list whose mask gives something.
                    const bool counted_acl = !shape.named.empty() && (was.st_mode & 070) != 0;
                    std::vector<int> before;
                    for (const auto& reader : readers) before.push_back(reader->rights_to(target));
                    const int writer_had = writing.rights_to(target);
                    ASSERT_GE(writer_had, 0) << what;
                    const bool could_write = (writer_had & 2) != 0;
                    const int wrote = writing.writes(target);
                    EXPECT_EQ(wrote, could_write ? 0 : 1)
                        << what << (wrote > 0 && (wrote & 2) != 0 ? ": the temporary file was shared" : "");
                    EXPECT_EQ(read(target), could_write ? "new\n" : "SECRET OLD TEXT\n") << what;
                    struct stat now {};
                    ASSERT_EQ(::stat(target.c_str(), &now), 0) << what;
                    const bool both_kept = now.st_uid == was.st_uid && now.st_gid == was.st_gid;
                    for (std::size_t i = 0; i < people.size(); ++i) {
                        const Person& person = people[i];
                        if (person.uid == writer.uid) continue;
                        const int after = readers[i]->rights_to(target);
                        ASSERT_GE(before[i], 0) << what << ": " << person.who;
                        EXPECT_EQ(after & ~before[i], 0) << what << ": " << person.who << " could do " << before[i]
                                                         << " and can do " << after;
                        const bool in_new_group =
                            now.st_gid != was.st_gid &&
                            (person.gid == now.st_gid ||
                             std::find(person.groups.begin(), person.groups.end(), now.st_gid) != person.groups.end());
                        if ((both_kept || counted_acl) && !in_new_group) {
                            EXPECT_EQ(after, before[i]) << what << ": " << person.who << " lost a right";
                        }
                    }
                }
    }
}

TEST_F(OutputFileAcl, NoUserGainsARightByAWriteInAPlainFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write and read as other users";
    no_user_gains_a_right_by_a_write(Folder::plain);
}

TEST_F(OutputFileAcl, NoUserGainsARightByAWriteInASetGroupIdFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write and read as other users";
    no_user_gains_a_right_by_a_write(Folder::set_group_id);
}

TEST_F(OutputFileAcl, NoUserGainsARightByAWriteInAFolderWithADefaultAcl) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write and read as other users";
    no_user_gains_a_right_by_a_write(Folder::default_acl);
}

}  // namespace
}  // namespace ruvel
