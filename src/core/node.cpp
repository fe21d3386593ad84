#include "core/node.h"

#include <cstdlib>
#include <new>

namespace ruvel {

std::size_t NodeManager::NodeHash::operator()(const Node* n) const noexcept {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(n->payload);
    for (std::uint64_t i = 0; i < n->arity; ++i) {
        const Node* c = n->children_ptr()[i];
        h = hash_combine(h, c ? c->id : 0);
    }
    return h;
}

bool NodeManager::NodeEquality::operator()(const Node* a, const Node* b) const noexcept {
    if (a == b) return true;
    if (a->payload != b->payload || a->arity != b->arity) return false;
    for (std::uint64_t i = 0; i < a->arity; ++i)
        if (a->children_ptr()[i] != b->children_ptr()[i]) return false;
    return true;
}

NodeManager::~NodeManager() {
    for (Node* n : nodes_) std::free(n);
}

Node* NodeManager::alloc(Payload* payload, unsigned long arity) {
    // Header plus `arity` child pointers in one block.
    std::size_t size = sizeof(Node) + sizeof(Node*) * arity;
    void* mem = std::malloc(size);
    if (!mem) throw std::bad_alloc();
    return new (mem) Node(payload, arity);
}

Node* NodeManager::cache_node(Node* node) {
    auto it = nodes_.find(node);
    if (it != nodes_.end()) {
        std::free(node);
        return *it;
    }
    nodes_.insert(node);
    node->id = next_id_++;
    return node;
}

Node* NodeManager::make_node(Payload* payload) { return cache_node(alloc(payload, 0)); }

Node* NodeManager::make_node(Payload* payload, Node* c0) {
    Node* n = alloc(payload, 1);
    n->children_ptr()[0] = c0;
    return cache_node(n);
}

Node* NodeManager::make_node(Payload* payload, Node* c0, Node* c1) {
    Node* n = alloc(payload, 2);
    n->children_ptr()[0] = c0;
    n->children_ptr()[1] = c1;
    return cache_node(n);
}

Node* NodeManager::make_node(Payload* payload, Node* c0, Node* c1, Node* c2) {
    Node* n = alloc(payload, 3);
    Node** c = n->children_ptr();
    c[0] = c0; c[1] = c1; c[2] = c2;
    return cache_node(n);
}

Node* NodeManager::make_node(Payload* payload, Node* c0, Node* c1, Node* c2, Node* c3) {
    Node* n = alloc(payload, 4);
    Node** c = n->children_ptr();
    c[0] = c0; c[1] = c1; c[2] = c2; c[3] = c3;
    return cache_node(n);
}

Node* NodeManager::make_node(Payload* payload, const std::vector<Node*>& children) {
    Node* n = alloc(payload, children.size());
    for (std::size_t i = 0; i < children.size(); ++i) n->children_ptr()[i] = children[i];
    return cache_node(n);
}

}  // namespace ruvel
