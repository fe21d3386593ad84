#include "export/access_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace ruvel {

namespace {

constexpr std::size_t kHeader = 4;
constexpr std::size_t kEntry = 8;
constexpr std::uint32_t kVersion = 2;

std::uint32_t little_endian(const std::vector<char>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void put_little_endian(std::vector<char>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The entry of the tag (and id), if the list has one.
std::optional<AclEntry> find(const std::vector<AclEntry>& entries, unsigned tag, std::uint32_t id = 0xffffffff) {
    for (const AclEntry& entry : entries)
        if (entry.tag == tag && (id == 0xffffffff || entry.id == id)) return entry;
    return std::nullopt;
}

// What the members of the owning group were given: the ACL's entry for
// that group within its mask (the mode's group bits), or without an ACL the
// mode's group bits.
mode_t owning_group_permissions(const std::vector<AclEntry>& entries, mode_t mode) {
    mode_t allowed = (mode >> 3) & 07;
    if (const std::optional<AclEntry> group = find(entries, kAclOwningGroup)) allowed &= group->permissions;
    return allowed;
}

// The mode of a file whose users fall into other classes of its mode where
// its owner or group changed (permissions_for_replacement, without an ACL
// that the system reads). The old owner may be among the group's members,
// the users named or the others: none of them gets more than the owner had.
// The old group's members are others now: the others get no more than the
// group had, and the new group nothing. The mode's group bits stand for
// the ACL's mask, which bounds the users and groups it names.
mode_t mode_kept(mode_t mode, mode_t group_had, bool owner_kept, bool group_kept) {
    if (!owner_kept) {
        const mode_t owner_lacked = ~(mode >> 6) & 07;
        mode &= ~(S_ISUID | owner_lacked << 3 | owner_lacked);
    }
    if (!group_kept) mode &= ~(S_ISGID | S_IRWXG | (~group_had & 07));
    return mode;
}

// The list of permissions_for_replacement where the old list has a mask
// that gives something, so that the system reads the list: every user and
// group keeps what it had, named where it lost its class.
FilePermissions named_permissions(mode_t mode, const std::vector<AclEntry>& old, unsigned mask, Owners was,
                                  Owners now) {
    const bool owner_kept = was.user == now.user;
    const bool group_kept = was.group == now.group;
    const unsigned owner = find(old, kAclOwner).value_or(AclEntry{kAclOwner, (mode >> 6) & 07}).permissions;
    const unsigned others = find(old, kAclOthers).value_or(AclEntry{kAclOthers, mode & 07}).permissions;
    unsigned owning_group = find(old, kAclOwningGroup).value_or(AclEntry{kAclOwningGroup, 0}).permissions & mask;
    std::vector<AclEntry> entries;
    // The users and groups named keep what the mask left them; an entry of
    // the old owner, or of the old or new group, is made anew below.
    for (const AclEntry& entry : old) {
        if (entry.tag == kAclUser && (owner_kept || entry.id != was.user))
            entries.push_back({kAclUser, entry.permissions & mask, entry.id});
        if (entry.tag == kAclGroup && (group_kept || (entry.id != was.group && entry.id != now.group)))
            entries.push_back({kAclGroup, entry.permissions & mask, entry.id});
    }
    if (!owner_kept) entries.push_back({kAclUser, owner, was.user});
    if (!group_kept) {
        // The old group's members had what either of its entries gave,
        // one at a time; one entry gives what the wider gave where it gives
        // all the other did, else what the owning group's entry gave.
        unsigned old_group = owning_group;
        if (const std::optional<AclEntry> named = find(old, kAclGroup, was.group)) {
            const unsigned also = named->permissions & mask;
            if ((old_group & also) == old_group) old_group = also;
        }
        entries.push_back({kAclGroup, old_group, was.group});
        if (const std::optional<AclEntry> named = find(old, kAclGroup, now.group)) {
            owning_group = named->permissions & mask;
        } else {
            // Its members were others, or in groups named, which each gave
            // at least this.
            owning_group = others;
            for (const AclEntry& entry : entries)
                if (entry.tag == kAclGroup) owning_group &= entry.permissions;
        }
    }
    // The mask keeps what the old one gave, so that the system reads the
    // list: every entry it bounds gives no more than its user had.
    unsigned new_mask = mask | owning_group;
    for (const AclEntry& entry : entries) new_mask |= entry.permissions;
    entries.push_back({kAclOwner, owner});
    entries.push_back({kAclOwningGroup, owning_group});
    entries.push_back({kAclMask, new_mask});
    entries.push_back({kAclOthers, others});
    mode_t special = mode & S_ISVTX;
    if (owner_kept) special |= mode & S_ISUID;
    if (group_kept) special |= mode & S_ISGID;
    return {special | owner << 6 | new_mask << 3 | others, acl_bytes(std::move(entries))};
}

}  // namespace

std::vector<AclEntry> acl_entries(const std::vector<char>& bytes) {
    std::vector<AclEntry> entries;
    for (std::size_t at = kHeader; at + kEntry <= bytes.size(); at += kEntry)
        entries.push_back(
            {little_endian(bytes, at, 2), little_endian(bytes, at + 2, 2), little_endian(bytes, at + 4, 4)});
    return entries;
}

std::vector<char> acl_bytes(std::vector<AclEntry> entries) {
    if (entries.empty()) return {};
    std::sort(entries.begin(), entries.end(), [](const AclEntry& a, const AclEntry& b) {
        return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    });
    std::vector<char> bytes;
    put_little_endian(bytes, kVersion, 4);
    for (const AclEntry& entry : entries) {
        const bool named = entry.tag == kAclUser || entry.tag == kAclGroup;
        put_little_endian(bytes, entry.tag, 2);
        put_little_endian(bytes, entry.permissions, 2);
        put_little_endian(bytes, named ? entry.id : 0xffffffff, 4);
    }
    return bytes;
}

void limit_acl(std::vector<char>& acl, mode_t mode) {
    const std::vector<AclEntry> entries = acl_entries(acl);
    const bool has_mask = find(entries, kAclMask).has_value();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const unsigned tag = entries[i].tag;
        unsigned allowed = 07;
        if (tag == kAclOwner) allowed = (mode >> 6) & 07;
        if (tag == kAclMask || (tag == kAclOwningGroup && !has_mask)) allowed = (mode >> 3) & 07;
        if (tag == kAclOthers) allowed = mode & 07;
        const std::size_t at = kHeader + i * kEntry + 2;
        acl[at] = static_cast<char>(static_cast<unsigned char>(acl[at]) & allowed);
    }
}

FilePermissions permissions_for_replacement(mode_t mode, const std::vector<char>& acl, Owners was, Owners now) {
    mode &= 07777;
    const bool owner_kept = was.user == now.user;
    const bool group_kept = was.group == now.group;
    const std::vector<AclEntry> entries = acl_entries(acl);
    const std::optional<AclEntry> mask = find(entries, kAclMask);
    if (!(owner_kept && group_kept) && mask && (mask->permissions & 07) != 0)
        return named_permissions(mode, entries, mask->permissions & 07, was, now);
    return permissions_by_mode(mode, acl, was, now);
}

FilePermissions permissions_by_mode(mode_t mode, const std::vector<char>& acl, Owners was, Owners now) {
    mode &= 07777;
    const std::vector<AclEntry> entries = acl_entries(acl);
    const mode_t group_had = owning_group_permissions(entries, mode);
    FilePermissions kept{mode_kept(mode, group_had, was.user == now.user, was.group == now.group), acl};
    // The system reads a list only where the mode's group bits (its mask)
    // give something. Where the target's list was read and the new file's is
    // not, the users and groups it names (but the writer, who owns it) fall
    // among the others: these get no more than each of them had
    // (`user:X:---` keeps the others out too).
    if ((mode & S_IRWXG) != 0 && (kept.mode & S_IRWXG) == 0) {
        const mode_t mask = (mode >> 3) & 07;
        for (const AclEntry& entry : entries) {
            const bool named = (entry.tag == kAclUser && entry.id != now.user) || entry.tag == kAclGroup;
            if (named) kept.mode &= ~(~(entry.permissions & mask) & 07);
        }
    }
    limit_acl(kept.acl, kept.mode);
    return kept;
}

}  // namespace ruvel
