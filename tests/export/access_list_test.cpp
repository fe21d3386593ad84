// What a new file that replaces another is given where the writer cannot
// give it the other's owner or group: its access control list names the
// old owner and group, so that every user keeps what they had, or, where
// the system would not read the list, the mode takes less. The system's
// own decisions on such files are checked as root in output_file_acl_test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "export/access_list.h"

namespace ruvel {
namespace {

// The list in the short form of getfacl: "u::rw-,u:5:r--,g::r--,m::r--,o::---".
std::vector<AclEntry> entries_of(const std::string& text) {
    std::vector<AclEntry> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(at, end - at);
        const std::size_t colon = entry.find(':', 2);
        const std::string id = entry.substr(2, colon - 2);
        unsigned permissions = 0;
        for (const char c : entry.substr(colon + 1))
            permissions = permissions << 1 | (c != '-' ? 1u : 0u);
        const bool named = !id.empty();
        const unsigned tag = entry[0] == 'u' ? (named ? kAclUser : kAclOwner)
                             : entry[0] == 'g' ? (named ? kAclGroup : kAclOwningGroup)
                             : entry[0] == 'm' ? kAclMask
                                               : kAclOthers;
        entries.push_back({tag, permissions, named ? static_cast<std::uint32_t>(std::stoul(id)) : 0xffffffffu});
        at = end + 1;
    }
    return entries;
}

std::string text_of(const std::vector<AclEntry>& entries) {
    std::string text;
    for (const AclEntry& entry : entries) {
        if (!text.empty()) text += ',';
        const bool named = entry.tag == kAclUser || entry.tag == kAclGroup;
        text += entry.tag == kAclOwner || entry.tag == kAclUser         ? "u:"
                : entry.tag == kAclOwningGroup || entry.tag == kAclGroup ? "g:"
                : entry.tag == kAclMask                                  ? "m:"
                                                                         : "o:";
        text += (named ? std::to_string(entry.id) : "") + ":";
        text += (entry.permissions & 4) ? 'r' : '-';
        text += (entry.permissions & 2) ? 'w' : '-';
        text += (entry.permissions & 1) ? 'x' : '-';
    }
    return text;
}

TEST(AccessList, BytesReadBackAsTheSystemOrdersThem) {
    const std::vector<char> bytes = acl_bytes(entries_of("o::r--,g:7:-w-,u::rw-,m::rw-,u:9:r--,g::r--,u:3:--x"));
    ASSERT_EQ(bytes.size(), 4u + 7 * 8);
    EXPECT_EQ(bytes[0], 2);  // the version
    EXPECT_EQ(text_of(acl_entries(bytes)), "u::rw-,u:3:--x,u:9:r--,g::r--,g:7:-w-,m::rw-,o::r--");
    EXPECT_TRUE(acl_bytes({}).empty());
    EXPECT_TRUE(acl_entries({}).empty());
}

// Owners 1 (group 10) before; the writer 100 (group 100).
TEST(AccessList, WhatAReplacementIsGivenWhereItsOwnersChange) {
    struct Case {
        const char* what;
        mode_t mode;
        const char* list;  // "" for none
        Owners was;
        Owners now;
        mode_t mode_given;
        const char* list_given;
    };
    const Case cases[] = {
        {"owner and group kept", 02640, "u::rw-,u:5:r--,g::r--,m::r--,o::---", {1, 10}, {1, 10}, 02640,
         "u::rw-,u:5:r--,g::r--,m::r--,o::---"},
        {"a user and a group kept out by name, the group not kept", 0664,
         "u::rw-,u:100:rw-,u:101:---,g::r--,g:200:---,m::rw-,o::r--", {0, 0}, {100, 100}, 0664,
         "u::rw-,u:0:rw-,u:100:rw-,u:101:---,g::---,g:0:r--,g:200:---,m::rw-,o::r--"},
        {"the new group named: it keeps what it was given", 02660, "u::rw-,g::rw-,g:100:r--,m::rw-,o::---", {1, 10},
         {1, 100}, 0660, "u::rw-,g::r--,g:10:rw-,m::rw-,o::---"},
        {"the old group named wider than its entry", 0660, "u::rw-,g::r--,g:10:rw-,m::rw-,o::---", {1, 10},
         {1, 100}, 0660, "u::rw-,g::---,g:10:rw-,m::rw-,o::---"},
        {"the old group named apart from its entry", 0660, "u::rw-,g::r--,g:10:-w-,m::rw-,o::---", {1, 10},
         {1, 100}, 0660, "u::rw-,g::---,g:10:r--,m::rw-,o::---"},
        {"entries beyond the mask cut to it", 0644, "u::rw-,u:5:rw-,g::rw-,m::r--,o::r--", {1, 10}, {1, 100}, 0644,
         "u::rw-,u:5:r--,g::r--,g:10:r--,m::r--,o::r--"},
        {"the owner not kept: named, the set-user-ID bit gone", 04764, "u::rwx,u:5:r--,g::rw-,m::rw-,o::r--",
         {1, 10}, {100, 10}, 0774, "u::rwx,u:1:rwx,u:5:r--,g::rw-,m::rwx,o::r--"},
        {"the old owner's entry made anew", 0640, "u::rw-,u:1:---,u:100:rw-,g::r--,m::rw-,o::---", {1, 10},
         {100, 10}, 0660, "u::rw-,u:1:rw-,u:100:rw-,g::r--,m::rw-,o::---"},
        {"a mask of nothing: the system reads the mode alone, the others take less", 0604,
         "u::rw-,u:5:---,g::r--,m::---,o::r--", {1, 10}, {1, 100}, 0600, "u::rw-,u:5:---,g::r--,m::---,o::---"},
        {"no list, the group not kept", 02664, "", {1, 10}, {1, 100}, 0604, ""},
        {"no list, the group kept out", 0604, "", {1, 10}, {1, 100}, 0600, ""},
        {"no list, the owner not kept", 04466, "", {1, 10}, {100, 10}, 0444, ""},
    };
    for (const Case& c : cases) {
        const FilePermissions given = permissions_for_replacement(c.mode, acl_bytes(entries_of(c.list)), c.was, c.now);
        EXPECT_EQ(given.mode, c.mode_given) << c.what;
        EXPECT_EQ(text_of(acl_entries(given.acl)), c.list_given) << c.what;
    }
}

// The rule of the mode alone, which a new file takes where the list naming
// the old owner and group does not fit: where the target's list was read
// (its mask gave something) and the new file's is not (its group bits give
// nothing), the system puts every user and group the list names among the
// others, who then get no more than each of them had. Owners 0 (group 0)
// before; the writer 100 (group 100).
TEST(AccessList, TheModeRuleKeepsOutWhomTheTargetsListKeptOut) {
    struct Case {
        const char* what;
        mode_t mode;
        const char* list;
        Owners now;
        mode_t mode_given;
        const char* list_given;
    };
    const Case cases[] = {
        {"a user named with nothing", 0666, "u::rw-,u:5:---,g::rw-,m::rw-,o::rw-", {100, 100}, 0600,
         "u::rw-,u:5:---,g::rw-,m::---,o::---"},
        {"a group named with nothing", 0666, "u::rw-,g::rw-,g:7:---,m::rw-,o::rw-", {100, 100}, 0600,
         "u::rw-,g::rw-,g:7:---,m::---,o::---"},
        {"a user named with write only", 0666, "u::rw-,u:5:-w-,g::rw-,m::rw-,o::rw-", {100, 100}, 0602,
         "u::rw-,u:5:-w-,g::rw-,m::---,o::-w-"},
        {"a user and a group named with read only", 0666, "u::rw-,u:5:r--,g::rw-,g:7:r--,m::rw-,o::rw-", {100, 100},
         0604, "u::rw-,u:5:r--,g::rw-,g:7:r--,m::---,o::r--"},
        {"users named with more than the others", 0664, "u::rw-,u:5:rw-,g::rw-,m::rw-,o::r--", {100, 100}, 0604,
         "u::rw-,u:5:rw-,g::rw-,m::---,o::r--"},
        {"the writer named, who owns the new file", 0666, "u::rw-,u:100:-w-,g::rw-,m::rw-,o::rw-", {100, 100}, 0606,
         "u::rw-,u:100:-w-,g::rw-,m::---,o::rw-"},
        {"the group kept: the list is read still", 0666, "u::rw-,u:5:---,g::rw-,m::rw-,o::rw-", {100, 0}, 0666,
         "u::rw-,u:5:---,g::rw-,m::rw-,o::rw-"},
        {"a list the target's system did not read either", 0604, "u::rw-,u:5:---,g::---,m::---,o::r--", {100, 0},
         0604, "u::rw-,u:5:---,g::---,m::---,o::r--"},
    };
    for (const Case& c : cases) {
        const FilePermissions given = permissions_by_mode(c.mode, acl_bytes(entries_of(c.list)), {0, 0}, c.now);
        EXPECT_EQ(given.mode, c.mode_given) << c.what;
        EXPECT_EQ(text_of(acl_entries(given.acl)), c.list_given) << c.what;
    }
}

}  // namespace
}  // namespace ruvel
