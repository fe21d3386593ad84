// Hash-consed expression nodes.
//
// Every expression of the library is a DAG of immutable nodes owned by a
// NodeManager. Structurally equal nodes (same payload pointer, same children in
// the same order) are one Node*, so expressions compare by pointer. A node's
// `id` is its creation serial number; hashing nodes by id keeps every
// node-keyed container independent of memory addresses.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <vector>

#include "core/zeroed_memory.h"

namespace ruvel {

// Polymorphic base of what a node carries. The owning factory allocates and
// deletes payloads; the NodeManager only uses their addresses.
class Payload {
public:
    virtual ~Payload() = default;
};

// The combining step of every structural hash of the library.
inline std::uint64_t hash_combine(std::uint64_t seed, std::uint64_t v) {
    return seed ^ (v + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

class Node {
public:
    std::uint64_t id;
    Payload* payload;
    std::uint64_t arity;
    // The `arity` children follow the header in the same allocation.

    Node(Payload* p, unsigned long n) : payload(p), arity(n) {}

    Node* child(std::size_t i) const { return children_ptr()[i]; }
    Node* const* begin() const { return children_ptr(); }
    Node* const* end() const { return children_ptr() + arity; }
    Node** children_ptr() { return reinterpret_cast<Node**>(this + 1); }
    Node* const* children_ptr() const { return reinterpret_cast<Node* const*>(this + 1); }
};

}  // namespace ruvel

// Nodes hash by serial number (0 for null): iteration orders of node-keyed
// containers then depend only on the order in which nodes were created.
template <>
struct std::hash<ruvel::Node*> {
    std::size_t operator()(ruvel::Node* n) const noexcept { return n ? n->id : 0; }
};

template <>
struct std::hash<const ruvel::Node*> {
    std::size_t operator()(const ruvel::Node* n) const noexcept { return n ? n->id : 0; }
};

// Tuples of nodes (function-value tables, grounding keys).
template <>
struct std::hash<std::vector<ruvel::Node*>> {
    std::size_t operator()(const std::vector<ruvel::Node*>& v) const noexcept {
        std::uint64_t h = 0;
        for (auto* n : v) h = ruvel::hash_combine(h, n ? n->id : 0);
        return h;
    }
};

namespace ruvel {

// Owns and interns the nodes of one factory.
//
// The interning table is open-addressed with one word per slot: the node's
// address in the low 48 bits and the top 16 bits of its structural hash
// (over the payload address and the children's addresses) above them, so
// that a lookup reads one slot and reads the node only when those bits
// match, and a table of many nodes takes half the room (and half the cache
// misses) that a slot of hash and pointer would. Nodes live in blocks that
// are released together with the manager, since nodes are never removed one
// by one: small ones first, then, for a manager of many nodes, blocks of huge
// pages, so that making nodes takes few page faults and reading them few
// address translation misses. Growing the table reads the blocks in order to
// hash the nodes again. A lookup never allocates. Every block is entered in
// one registry of the process, which tells the manager of a node by its
// address; blocks are few, so that costs nothing next to filling them.
class NodeManager {
public:
    NodeManager() = default;
    NodeManager(const NodeManager&) = delete;
    NodeManager& operator=(const NodeManager&) = delete;
    virtual ~NodeManager();

    // An uninterned node with room for `arity` children; the caller writes
    // every child, then interns it with cache_node.
    Node* alloc(Payload* payload, unsigned long arity);
    // Returns the equal node already held, or interns a copy of `node` and
    // gives it the next serial number. `node` itself is freed either way.
    Node* cache_node(Node* node);

    Node* make_node(Payload* payload);
    Node* make_node(Payload* payload, Node* c0);
    Node* make_node(Payload* payload, Node* c0, Node* c1);
    Node* make_node(Payload* payload, Node* c0, Node* c1, Node* c2);
    Node* make_node(Payload* payload, Node* c0, Node* c1, Node* c2, Node* c3);
    Node* make_node(Payload* payload, const std::vector<Node*>& children);

    // Makes room for `count` more nodes, so that making that many grows the
    // table no more. A hint: it never shrinks the table, and when memory is
    // short it does nothing.
    void reserve(std::size_t count);

    // Whether `node` is one of the nodes this manager interned (a node of
    // another live manager is not). Reads the node's payload and children.
    bool holds(const Node* node) const;

    // The live manager that interned `node`, told by the block of memory the
    // node lies in; null when no live manager holds that address. Reads
    // nothing of the node, so it may be asked about any address, on any
    // thread, also while other managers make nodes.
    static const NodeManager* manager_of(const Node* node);

    std::uint64_t next_id() const { return next_id_; }
    std::size_t size() const { return count_; }

private:
    // A block of nodes, its size and the bytes of it that nodes fill.
    struct Block {
        char* begin;
        std::size_t size;
        std::size_t used;
    };

    // The node with this payload and these children, made if none is held.
    Node* intern(Payload* payload, Node* const* children, std::size_t arity);
    // Room for a node of `arity` children in the current block.
    Node* place(Payload* payload, std::size_t arity);
    // Moves every node into a table of `size` slots (a power of two).
    void rehash(std::size_t size);

    std::uint64_t next_id_ = 0;
    ZeroedArray<std::uint64_t> slots_;
    std::size_t count_ = 0;
    std::vector<Block> blocks_;
    // The block that new nodes go to, in blocks_; none before the first.
    std::size_t current_ = 0;
    char* free_begin_ = nullptr;
    char* free_end_ = nullptr;
};

}  // namespace ruvel
