// The new file of an output keeps the extended attributes of the `user.`
// namespace that the target had (tags, checksums, notes of other tools), as
// a write into the file itself keeps them, and no others; one that cannot
// be kept refuses the write, naming it, and the target stays as it was.
// Where root, the files lie on a tmpfs of the test's own; elsewhere in the
// test's folder, and the tests are skipped where it keeps no attributes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/output_file.h"
#include "export/output_folder_test.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

using Attributes = std::map<std::string, std::string>;

// The file's extended attributes that this process sees, by name.
Attributes attributes_of(const fs::path& file) {
    Attributes found;
    char names[4096];
    const ssize_t size = ::listxattr(file.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[8192];
        const ssize_t length = ::getxattr(file.c_str(), names + at, value, sizeof value);
        if (length >= 0) found[names + at] = std::string(value, static_cast<std::size_t>(length));
    }
    return found;
}

// Those of the `user.` namespace.
Attributes user_attributes_of(const fs::path& file) {
    Attributes found = attributes_of(file);
    std::erase_if(found, [](const auto& entry) { return entry.first.rfind("user.", 0) != 0; });
    return found;
}

bool set_attribute(const fs::path& file, const std::string& name, const std::string& value) {
    return ::setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

class OutputFileAttributes : public OutputFolderTest {
protected:
    OutputFileAttributes() : OutputFolderTest("ruvel_output_attributes_") {}

    void SetUp() override {
        files = dir / "fs";
        fs::create_directory(files);
        if (::geteuid() == 0) {
            tmpfs = std::make_unique<Mount>("tmpfs", files, "tmpfs", 0, "size=1m");
            if (!tmpfs->made()) tmpfs.reset();
        }
        fs::permissions(files, fs::perms::all);
        std::ofstream(files / "probe") << "";
        const bool kept = set_attribute(files / "probe", "user.probe", "x");
        const int error = errno;
        fs::remove(files / "probe");
        if (!kept && error == ENOTSUP) GTEST_SKIP() << "the file system of " << files << " keeps no user attributes";
        ASSERT_TRUE(kept) << std::strerror(error);
    }

    fs::path make(const std::string& name, const Attributes& attributes) const {
        std::ofstream(files / name) << "OLD\n";
        for (const auto& [key, value] : attributes) EXPECT_TRUE(set_attribute(files / name, key, value)) << key;
        return files / name;
    }
    std::string at(const std::string& name) const { return (files / name).string(); }
    // The hidden files the writes left.
    int left() const {
        const auto hidden = [](const fs::directory_entry& e) {
            return e.path().filename().string().rfind(".ruvel-", 0) == 0;
        };
        return static_cast<int>(std::count_if(fs::directory_iterator(files), fs::directory_iterator(), hidden));
    }

    fs::path files;
    std::unique_ptr<Mount> tmpfs;  // undone before the folder is removed
};

// Each target keeps its own attributes, however it is written: alone,
// through a link, streamed, or in a pair whose files have different ones;
// an empty value and one with NUL bytes are kept as they are. A new file
// gets none, and a target without any gets none.
TEST_F(OutputFileAttributes, TheTargetsUserAttributesAreKept) {
    std::string binary(3000, 'b');
    binary[10] = '\0';
    const Attributes note{{"user.note", "hello"}, {"user.empty", ""}, {"user.checksum", binary}};
    const Attributes tag{{"user.xdg.tags", "red,work"}};
    make("t.anml", note);
    make("d.pddl", tag);
    make("plain.anml", {});
    fs::create_symlink("t.anml", files / "link.anml");
    EXPECT_EQ(write_text_file(at("t.anml"), "one\n"), "");
    EXPECT_EQ(user_attributes_of(files / "t.anml"), note);
    EXPECT_EQ(write_text_file(at("link.anml"), "two\n"), "");
    EXPECT_EQ(stream_text_file(at("t.anml"), [](std::ostream& out) { out << "three\n"; }), "");
    EXPECT_EQ(write_text_files({{at("d.pddl"), "domain\n"}, {at("t.anml"), "problem\n"}}), "");
    EXPECT_EQ(write_text_files({{at("plain.anml"), "plain\n"}, {at("new.anml"), "new\n"}}), "");
    EXPECT_EQ(read(files / "t.anml"), "problem\n");
    EXPECT_EQ(read(files / "d.pddl"), "domain\n");
    EXPECT_TRUE(fs::is_symlink(files / "link.anml"));
    EXPECT_EQ(user_attributes_of(files / "t.anml"), note);
    EXPECT_EQ(user_attributes_of(files / "d.pddl"), tag);
    EXPECT_EQ(user_attributes_of(files / "plain.anml"), Attributes());
    EXPECT_EQ(user_attributes_of(files / "new.anml"), Attributes());
    EXPECT_EQ(left(), 0);
}

// The attributes of other namespaces are not the writer's to copy: a
// `trusted.` one (which only root sees) and a `security.` one (where labels,
// capabilities and signatures of the old content lie) stay behind, beside a
// `user.` one that is kept.
TEST_F(OutputFileAttributes, OnlyUserAttributesAreCopied) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give trusted and security attributes";
    const fs::path target = make("t.anml", {{"user.note", "kept"}});
    const bool trusted = set_attribute(target, "trusted.note", "not kept");
    const bool security = set_attribute(target, "security.note", "not kept");
    if (!trusted && !security) GTEST_SKIP() << "the file system keeps no trusted or security attributes";
    EXPECT_EQ(write_text_file(target.string(), "new\n"), "");
    EXPECT_EQ(attributes_of(target).count("trusted.note"), 0u);
    EXPECT_EQ(attributes_of(target).count("security.note"), 0u);
    EXPECT_EQ(user_attributes_of(target), (Attributes{{"user.note", "kept"}}));
}

// A writer who may write the target but not read it cannot read its
// attributes either: the write is refused, naming the attribute and the
// cause, and the target keeps its text and attribute. The same writer
// writes a target without attributes.
TEST_F(OutputFileAttributes, AnAttributeThatCannotBeKeptRefusesTheWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write as another user";
    const fs::path target = make("t.anml", {{"user.note", "hello"}});
    const fs::path plain = make("plain.anml", {});
    for (const fs::path& file : {target, plain}) fs::permissions(file, fs::perms(0622));
    const Person writer{"a user who may write the files", 65534, 65534, {}};
    const std::string refusal =
        "Unable to write to file '" + target.string() + "': its extended attribute 'user.note' cannot be kept: " +
        std::strerror(EACCES);
    // 0 when the write gave the refusal; else what it gave, on the error output.
    const auto refused = [&refusal](const std::string& given) {
        if (given == refusal) return 0;
        std::cerr << "the write gave: " << given << "\n";
        return 1;
    };
    EXPECT_EQ(as(writer, [&] { return refused(write_text_file(target.string(), "new\n")); }), 0);
    const std::vector<OutputText> pair{{plain.string(), "a\n"}, {target.string(), "b\n"}};
    EXPECT_EQ(as(writer, [&] { return refused(write_text_files(pair)); }), 0);
    EXPECT_EQ(read(target), "OLD\n");
    EXPECT_EQ(read(plain), "OLD\n");
    EXPECT_EQ(user_attributes_of(target), (Attributes{{"user.note", "hello"}}));
    EXPECT_EQ(left(), 0);
    EXPECT_EQ(as(writer, [&] { return write_text_file(plain.string(), "new\n").empty() ? 0 : 1; }), 0);
    EXPECT_EQ(read(plain), "new\n");
}

// A file without an ACL whose attributes take all the room its file system
// gives them, moved into a folder whose default ACL new files take: the
// file written in its place keeps every attribute and no ACL, as a write
// into it would; so does one with an ACL of its own, which it keeps. The
// files lie in the test's folder, whose file system bounds that room
// (ext4); the test is skipped where it bounds none or keeps no ACLs.
TEST_F(OutputFileAttributes, AttributesThatFillTheRoomAreKeptBesideADefaultAcl) {
    constexpr const char* kAccess = "system.posix_acl_access";
    // user::rwx user:65534:r-- group::r-x group:65534:r-- mask::r-x other::r-x, and
    // user::rw- user:65534:r-- group::r-- mask::r-- other::r--
    const std::string inherited("\x02\0\0\0"
                                "\x01\0\x07\0\xff\xff\xff\xff"
                                "\x02\0\x04\0\xfe\xff\0\0"
                                "\x04\0\x05\0\xff\xff\xff\xff"
                                "\x08\0\x04\0\xfe\xff\0\0"
                                "\x10\0\x05\0\xff\xff\xff\xff"
                                "\x20\0\x05\0\xff\xff\xff\xff",
                                52);
    const std::string own("\x02\0\0\0"
                          "\x01\0\x06\0\xff\xff\xff\xff"
                          "\x02\0\x04\0\xfe\xff\0\0"
                          "\x04\0\x04\0\xff\xff\xff\xff"
                          "\x10\0\x04\0\xff\xff\xff\xff"
                          "\x20\0\x04\0\xff\xff\xff\xff",
                          44);
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    if (::setxattr(shared.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
        GTEST_SKIP() << "the file system of " << dir << " keeps no ACLs: " << std::strerror(errno);
    for (const std::string& acl : {std::string(), own}) {
        const fs::path elsewhere = dir / "t.anml";
        std::ofstream(elsewhere) << "OLD\n";
        if (!acl.empty()) {
            ASSERT_EQ(::setxattr(elsewhere.c_str(), kAccess, acl.data(), acl.size(), 0), 0);
        }
        Attributes attributes;
        for (int i = 0; i < 2000; ++i) {
            const std::string name = "user.tag" + std::to_string(i);
            const std::string value(40, static_cast<char>('a' + i % 26));
            if (!set_attribute(elsewhere, name, value)) break;
            attributes[name] = value;
        }
        if (attributes.size() == 2000) GTEST_SKIP() << "the file system of " << dir << " bounds no attributes' room";
        ASSERT_FALSE(attributes.empty());
        const fs::path target = shared / "t.anml";
        fs::rename(elsewhere, target);
        EXPECT_EQ(write_text_file(target.string(), "new\n"), "") << attributes.size() << " attributes";
        EXPECT_EQ(read(target), "new\n");
        EXPECT_EQ(user_attributes_of(target), attributes);
        const Attributes all = attributes_of(target);
        EXPECT_EQ(all.count(kAccess) != 0 ? all.at(kAccess) : std::string(), acl);
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
        fs::remove(target);
    }
}

}  // namespace
}  // namespace ruvel
