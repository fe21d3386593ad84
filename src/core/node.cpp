#include "core/node.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ruvel {

namespace {

// Bytes of a node with `arity` children: the header, then the children.
std::size_t node_bytes(std::size_t arity) { return sizeof(Node) + sizeof(Node*) * arity; }

// Nodes are carved out of blocks of this size; a larger node gets a block
// of its own.
constexpr std::size_t block_bytes = std::size_t(1) << 16;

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

}  // namespace

NodeManager::~NodeManager() {
    for (void* block : blocks_) std::free(block);
}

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
        const std::size_t size = bytes > block_bytes ? bytes : block_bytes;
        blocks_.reserve(blocks_.size() + 1);
        void* block = std::malloc(size);
        if (!block) throw std::bad_alloc();
        blocks_.push_back(block);
        // A node of a block of its own leaves the current block's room as it is.
        if (size > block_bytes) return new (block) Node(payload, arity);
        free_begin_ = static_cast<char*>(block);
        free_end_ = free_begin_ + size;
    }
    Node* node = new (free_begin_) Node(payload, arity);
    free_begin_ += bytes;
    return node;
}

void NodeManager::grow() {
    ZeroedArray<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
    std::swap(old, slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.node == nullptr) continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].node != nullptr) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

Node* NodeManager::intern(Payload* payload, Node* const* children, std::size_t arity) {
    // At most three quarters of the slots are used: a probe run mostly stays
    // in one cache line, and a table of many nodes takes half the memory it
    // would at half load.
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    const std::uint64_t hash = structural_hash(payload, children, arity);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (; slots_[i].node != nullptr; i = (i + 1) & mask) {
        if (slots_[i].hash == hash && same_node(slots_[i].node, payload, children, arity)) return slots_[i].node;
    }
    Node* node = place(payload, arity);
    if (arity > 0) std::memcpy(node->children_ptr(), children, sizeof(Node*) * arity);
    node->id = next_id_++;
    slots_[i] = Slot{hash, node};
    ++count_;
    return node;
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
