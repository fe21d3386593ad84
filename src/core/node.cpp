#include "core/node.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <utility>


namespace ruvel {

namespace {

// Bytes of a node with `arity` children: the header, then the children.
std::size_t node_bytes(std::size_t arity) { return sizeof(Node) + sizeof(Node*) * arity; }

// Nodes are carved out of blocks of this size, the first few of them; a
// larger node gets a block of its own.
constexpr std::size_t block_bytes = std::size_t(1) << 16;
constexpr std::size_t small_blocks = 16;
// The blocks after those: one huge page each. Blocks of this size or more
// are mapped (see zeroed_memory.h), smaller ones come from malloc.
constexpr std::size_t large_block_bytes = std::size_t(1) << 21;

char* allocate_block(std::size_t size) {
    void* block = size >= large_block_bytes ? allocate_zeroed_memory(size) : std::malloc(size);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<char*>(block);
}

void release_block(char* block, std::size_t size) {
    if (size >= large_block_bytes) {
        release_zeroed_memory(block, size);
    } else {
        std::free(block);
    }
}

// The blocks of every live manager, by their first byte. Managers live on several threads, so it has a lock of
// its own; it is made once and never freed, since managers may outlive the
// end of the program's statics.
class BlockRegistry {
public:
    void add(const char* begin, std::size_t size, const NodeManager* manager) {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        blocks_.emplace(address(begin), Entry{address(begin) + size, manager});
    }
    void remove(const char* begin) {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        blocks_.erase(address(begin));
    }
    const NodeManager* manager_of(const void* pointer) const {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        return held_by(pointer);
    }

private:
    struct Entry {
        std::uintptr_t end;
        const NodeManager* manager;
    };
    static std::uintptr_t address(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

    const NodeManager* held_by(const void* pointer) const {
        const std::uintptr_t at = address(pointer);
        auto after = blocks_.upper_bound(at);
        if (after == blocks_.begin()) return nullptr;
        const Entry& entry = std::prev(after)->second;
        return at < entry.end ? entry.manager : nullptr;
    }

    mutable std::shared_mutex mutex_;
    std::map<std::uintptr_t, Entry> blocks_;
};

BlockRegistry& block_registry() {
    static BlockRegistry* registry = new BlockRegistry();
    return *registry;
}

// Structural hash over the payload address and the children's addresses,
// mixed so that every bit of the result depends on every input.
std::uint64_t structural_hash(const Payload* payload, Node* const* children, std::size_t arity) {
    constexpr std::uint64_t multiplier = 0x9e3779b97f4a7c15ULL;
    std::uint64_t h = (reinterpret_cast<std::uintptr_t>(payload) + arity) * multiplier;
    for (std::size_t i = 0; i < arity; ++i) {
        h = (h ^ reinterpret_cast<std::uintptr_t>(children[i])) * multiplier;
        h ^= h >> 32;
    }
    return h ^ (h >> 29);
}

bool same_node(const Node* n, const Payload* payload, Node* const* children, std::size_t arity) {
    if (n->payload != payload || n->arity != arity) return false;
    return arity == 0 || std::memcmp(n->children_ptr(), children, sizeof(Node*) * arity) == 0;
}

// The slot of a node: its address below the top 16 bits, which hold the top
// 16 bits of its hash. An empty slot is 0.
constexpr unsigned address_bits = 48;
constexpr std::uint64_t address_mask = (std::uint64_t(1) << address_bits) - 1;

std::uint64_t slot_of(const Node* node, std::uint64_t hash) {
    return (hash & ~address_mask) | reinterpret_cast<std::uintptr_t>(node);
}

Node* node_in(std::uint64_t slot) { return reinterpret_cast<Node*>(slot & address_mask); }

bool same_tag(std::uint64_t slot, std::uint64_t hash) { return ((slot ^ hash) & ~address_mask) == 0; }

// The smallest table (a power of two, at least 1024 slots) that holds
// `count` nodes at most three quarters full.
std::size_t table_size_for(std::size_t count) {
    std::size_t size = 1024;
    while (4 * count > 3 * size) size *= 2;
    return size;
}

}  // namespace

NodeManager::~NodeManager() {
    for (const Block& block : blocks_) {
        block_registry().remove(block.begin);
        release_block(block.begin, block.size);
    }
}

const NodeManager* NodeManager::manager_of(const Node* node) { return block_registry().manager_of(node); }

Node* NodeManager::alloc(Payload* payload, unsigned long arity) {
    void* mem = std::malloc(node_bytes(arity));
    if (!mem) throw std::bad_alloc();
    return new (mem) Node(payload, arity);
}

Node* NodeManager::cache_node(Node* node) {
    Node* interned = intern(node->payload, node->children_ptr(), node->arity);
    std::free(node);
    return interned;
}

Node* NodeManager::place(Payload* payload, std::size_t arity) {
    const std::size_t bytes = node_bytes(arity);
    if (static_cast<std::size_t>(free_end_ - free_begin_) < bytes) {
        const std::size_t regular = blocks_.size() < small_blocks ? block_bytes : large_block_bytes;
        const std::size_t size = bytes > regular ? bytes : regular;
        blocks_.reserve(blocks_.size() + 1);
        char* block = allocate_block(size);
        // The table keeps addresses in 48 bits, as every address a process
        // is given on the systems the library runs on does.
        if ((reinterpret_cast<std::uintptr_t>(block) + size) >> address_bits != 0) {
            release_block(block, size);
            throw std::bad_alloc();
        }
        try {
            block_registry().add(block, size, this);
        } catch (...) {
            release_block(block, size);
            throw;
        }
        // A node of a block of its own leaves the current block's room as it is.
        if (size > regular) {
            blocks_.push_back(Block{block, size, bytes});
            return new (block) Node(payload, arity);
        }
        blocks_.push_back(Block{block, size, 0});
        current_ = blocks_.size() - 1;
        free_begin_ = block;
        free_end_ = block + size;
    }
    Node* node = new (free_begin_) Node(payload, arity);
    free_begin_ += bytes;
    blocks_[current_].used += bytes;
    return node;
}

void NodeManager::rehash(std::size_t size) {
    ZeroedArray<std::uint64_t> table(size);
    const std::size_t mask = size - 1;
    for (const Block& block : blocks_) {
        for (std::size_t offset = 0; offset < block.used;) {
            const Node* node = reinterpret_cast<const Node*>(block.begin + offset);
            const std::uint64_t hash = structural_hash(node->payload, node->children_ptr(), node->arity);
            std::size_t i = hash & mask;
            while (table[i] != 0) i = (i + 1) & mask;
            table[i] = slot_of(node, hash);
            offset += node_bytes(node->arity);
        }
    }
    slots_ = std::move(table);
}

void NodeManager::reserve(std::size_t count) {
    const std::size_t size = table_size_for(count_ + count);
    if (size <= slots_.size()) return;
    try {
        rehash(size);
    } catch (const std::bad_alloc&) {
        // The table grows as nodes come instead.
    }
}

Node* NodeManager::intern(Payload* payload, Node* const* children, std::size_t arity) {
    // At most three quarters of the slots are used: a probe run mostly stays
    // in one cache line.
    if (4 * (count_ + 1) > 3 * slots_.size()) rehash(table_size_for(count_ + 1));
    const std::uint64_t hash = structural_hash(payload, children, arity);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask) {
        if (same_tag(slots_[i], hash) && same_node(node_in(slots_[i]), payload, children, arity))
            return node_in(slots_[i]);
    }
    Node* node = place(payload, arity);
    if (arity > 0) std::memcpy(node->children_ptr(), children, sizeof(Node*) * arity);
    node->id = next_id_++;
    slots_[i] = slot_of(node, hash);
    ++count_;
    return node;
}

bool NodeManager::holds(const Node* node) const {
    if (node == nullptr || slots_.size() == 0) return false;
    const std::uint64_t hash = structural_hash(node->payload, node->children_ptr(), node->arity);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
        if (node_in(slots_[i]) == node) return true;
    }
    return false;
}

Node* NodeManager::make_node(Payload* payload) { return intern(payload, nullptr, 0); }

Node* NodeManager::make_node(Payload* payload, Node* c0) { return intern(payload, &c0, 1); }

Node* NodeManager::make_node(Payload* payload, Node* c0, Node* c1) {
    Node* const children[] = {c0, c1};
    return intern(payload, children, 2);
}

Node* NodeManager::make_node(Payload* payload, Node* c0, Node* c1, Node* c2) {
    Node* const children[] = {c0, c1, c2};
    return intern(payload, children, 3);
}

Node* NodeManager::make_node(Payload* payload, Node* c0, Node* c1, Node* c2, Node* c3) {
    Node* const children[] = {c0, c1, c2, c3};
    return intern(payload, children, 4);
}

Node* NodeManager::make_node(Payload* payload, const std::vector<Node*>& children) {
    return intern(payload, children.data(), children.size());
}

}  // namespace ruvel
