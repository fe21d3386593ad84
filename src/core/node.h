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
#include <unordered_set>
#include <vector>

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
class NodeManager {
public:
    struct NodeHash {
        std::size_t operator()(const Node* n) const noexcept;
    };
    struct NodeEquality {
        bool operator()(const Node* a, const Node* b) const noexcept;
    };

    NodeManager() = default;
    NodeManager(const NodeManager&) = delete;
    NodeManager& operator=(const NodeManager&) = delete;
    virtual ~NodeManager();

    // An uninterned node with room for `arity` children; the caller writes
    // every child, then interns it with cache_node.
    Node* alloc(Payload* payload, unsigned long arity);
    // Returns the equal node already held (freeing `node`), or interns `node`
    // and gives it the next serial number.
    Node* cache_node(Node* node);

    Node* make_node(Payload* payload);
    Node* make_node(Payload* payload, Node* c0);
    Node* make_node(Payload* payload, Node* c0, Node* c1);
    Node* make_node(Payload* payload, Node* c0, Node* c1, Node* c2);
    Node* make_node(Payload* payload, Node* c0, Node* c1, Node* c2, Node* c3);
    Node* make_node(Payload* payload, const std::vector<Node*>& children);

    std::uint64_t next_id() const { return next_id_; }
    std::size_t size() const { return nodes_.size(); }

private:
    std::uint64_t next_id_ = 0;
    std::unordered_set<Node*, NodeHash, NodeEquality> nodes_;
};

}  // namespace ruvel
