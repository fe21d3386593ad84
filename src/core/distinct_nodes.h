// Visits each distinct node of an expression once.
//
// Expressions are DAGs: a subexpression shared by several parents is one
// node. The walk visits a node the first time it is reached, in pre-order,
// and never again, keeping its own stack, so that the depth of an expression
// is bounded by memory, not by the call stack. The visitor tells the walk
// what to do next: go on into the node's children, leave them (they are
// still visited if reached another way), or end the walk. Null roots are
// passed over. Unlike ExpressionWalker, nothing is computed bottom-up and
// nothing is stored but the set of nodes seen.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "core/node.h"

namespace ruvel {

// What the walk does after a visit.
enum class NodeVisit {
    Descend,  // visit the node's children
    Skip,     // leave the node's children
    Stop,     // end the walk
};

// The order of the children of a node, and of the roots, in the walk.
enum class ChildOrder {
    Written,   // the first child's subtree first: the order of the text
    Reversed,  // the last child's subtree first
};

// A reference to a callable NodeVisit(Node*) that the caller keeps alive
// for the call: passing it copies two pointers and allocates nothing.
class NodeVisitor {
public:
    template <typename F>
        requires(!std::same_as<std::remove_cvref_t<F>, NodeVisitor> && std::is_invocable_r_v<NodeVisit, F&, Node*>)
    NodeVisitor(F&& visit)
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(visit)))),
          call_([](void* object, Node* n) -> NodeVisit { return (*static_cast<std::remove_reference_t<F>*>(object))(n); }) {}

    NodeVisit operator()(Node* n) const { return call_(object_, n); }

private:
    void* object_;
    NodeVisit (*call_)(void*, Node*);
};

// The nodes a walk has seen. The first few stay in place and are searched
// in order, so that the many walks of small expressions allocate nothing;
// more go to an open-addressed table hashed by serial number.
class SeenNodes {
public:
    // Marks `n` seen; whether it was new.
    bool insert(const Node* n);
    bool contains(const Node* n) const;

private:
    static constexpr std::size_t kInPlace = 16;
    // Where `n` is in the table, or the free slot it goes to.
    std::size_t slot(const Node* n) const;
    void rehash(std::size_t slots);

    const Node* in_place_[kInPlace];
    std::size_t size_ = 0;
    // Empty while the nodes fit in place; a power of two of slots, null
    // marking a free one, at most half full.
    std::vector<const Node*> table_;
};

// Walks over several calls: a node seen by an earlier call is not visited
// again, for gathering over many expressions that share their nodes.
class DistinctNodeWalk {
public:
    // Visits the distinct nodes under `root` not seen before; whether the
    // visitor stopped the walk.
    bool operator()(Node* root, NodeVisitor visit, ChildOrder order = ChildOrder::Written);
    // The same under each root, the roots taken in `order` as children are.
    bool operator()(std::span<Node* const> roots, NodeVisitor visit, ChildOrder order = ChildOrder::Written);

    bool seen(const Node* n) const { return seen_.contains(n); }

private:
    SeenNodes seen_;
};

// Visits each distinct node under `root` once; whether the visitor stopped
// the walk.
bool for_each_distinct_node(Node* root, NodeVisitor visit, ChildOrder order = ChildOrder::Written);
// The same over the nodes under any of `roots`, taken in `order`.
bool for_each_distinct_node(std::span<Node* const> roots, NodeVisitor visit, ChildOrder order = ChildOrder::Written);

}  // namespace ruvel
