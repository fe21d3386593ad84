// Access control lists (ACLs) as the system keeps them in a file's extended
// attribute "system.posix_acl_access" (and a folder's default list in
// "system.posix_acl_default"): a 4-byte header, then 8-byte entries (tag,
// permissions, id), little-endian, ordered by tag and id. And the
// permissions that a new file replacing another is given, where it cannot
// have the other's owner or group.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace ruvel {

// The tags of the entries, in the order the system keeps them.
inline constexpr unsigned kAclOwner = 0x01;
inline constexpr unsigned kAclUser = 0x02;
inline constexpr unsigned kAclOwningGroup = 0x04;
inline constexpr unsigned kAclGroup = 0x08;
inline constexpr unsigned kAclMask = 0x10;
inline constexpr unsigned kAclOthers = 0x20;

struct AclEntry {
    unsigned tag;
    unsigned permissions;         // read 4, write 2, execute 1
    std::uint32_t id = 0xffffffff;  // the user or group of kAclUser and kAclGroup
};

// The entries of the list's bytes; none for no bytes.
std::vector<AclEntry> acl_entries(const std::vector<char>& bytes);

// The bytes of the list of the entries, put in the system's order; none for
// no entries.
std::vector<char> acl_bytes(std::vector<AclEntry> entries);

// Limits the entries that the mode's permission bits stand for (the owner,
// the mask or, without a mask, the owning group, and other users) to
// `mode`'s bits, as chmod and the making of a file do.
void limit_acl(std::vector<char>& acl, mode_t mode);

// The owner and group of a file.
struct Owners {
    uid_t user;
    gid_t group;
};

// A file's mode (with its set-ID and sticky bits) and ACL (none when empty).
struct FilePermissions {
    mode_t mode;
    std::vector<char> acl;
};

// What a new file owned by `now` is given to replace a file of `mode` and
// `acl` owned by `was`: the same where both owners are kept. Otherwise
// nobody but the new owner may do with it what they could not do with the
// old file:
// - With an ACL whose mask gives something, every user keeps their rights:
//   the old owner (when not kept) is named with the owner's rights, the old
//   group (when not kept) with the rights it had, and the named users and
//   groups keep theirs within the old mask. The new group gets what it was
//   named with, or else no more than the others and every group named had,
//   so that none of its members, who may be in those groups, gains.
// - Without such an ACL (a mask of nothing leaves the list unread by the
//   system, which then goes by the mode alone), the users who fall into
//   another class of the mode take less: where the owner changes, nobody
//   gets more than the owner had; where the group changes, the others get
//   no more than the group had (`group::---` keeps them out still) and the
//   new group nothing.
// The set-user-ID bit goes with the owner, the set-group-ID bit with the
// group.
FilePermissions permissions_for_replacement(mode_t mode, const std::vector<char>& acl, Owners was, Owners now);

// What permissions_for_replacement gives where the ACL is not read (the
// second rule above), for any ACL: the mode that rule gives, and the old
// list, no longer than it was, bounded by that mode. Where that mode leaves
// the list unread though the old mode did not (a mask of nothing), the
// users and groups the list names are others: the others get no more than
// each of them had but the new owner. It keeps out every user the first
// rule keeps out, and gives some less; for a new file whose list naming the
// old owner and group cannot be stored.
FilePermissions permissions_by_mode(mode_t mode, const std::vector<char>& acl, Owners was, Owners now);

}  // namespace ruvel
