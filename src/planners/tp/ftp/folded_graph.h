// Shortest-path bounds over a forward search state's temporal network, with
// the problem's timed events folded into the plan's start or end: the
// frontier of a state (state_frontier.cpp) reads its bounds through these.
// Include this header only there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "model/temporal_network.h"
#include "planners/tp/ftp/ftp_search_state.h"
#include "planners/tp/ftp/state_frontier.h"

namespace ruvel::tp::ftp {

// No point.
inline constexpr unsigned kNoPoint = std::numeric_limits<unsigned>::max();

// A network as a graph for shortest paths, t(a) - t(b) <= w being an arc
// a -> b of weight w, with the problem's timed events folded into the anchor
// (the plan's start or end) they are fixed to: such a point x lies at
// t(anchor) + position(x), so an arc x -> y of weight w becomes an arc
// anchor(x) -> anchor(y) of weight w - position(x) + position(y), and the
// bound between two points is the bound between their anchors moved by their
// positions. Hundreds of timed events thus cost a pass over their points
// rather than a place in every search. A point that is not folded is its own
// anchor at position 0; without folded points the graph is the network's.
// Nodes are numbered in the order of the network's labels, and each node's
// arcs are those of its points in list order. The arrays are kept from call
// to call. T is the number type of the network.
template <typename T>
class FoldedGraph {
public:
    using Network = TemporalNetwork<EventInstance, T>;
    using Cell = typename Network::Cell;

    // Where a point lies: on its own, or folded into an anchor.
    struct Fold {
        enum class Into : std::uint8_t { ITSELF, START, END };
        Into into = Into::ITSELF;
        T position = T(0);
    };

    // `fold` gives the Fold of a point id; `start` and `end` are the ids of
    // the two anchors.
    template <typename FoldOf>
    void build(const Network& tn, FoldOf fold, unsigned start, unsigned end, std::vector<FoldedArcs<T>>& cache) {
        tn_ = &tn;
        start_ = start;
        end_ = end;
        const std::size_t n = tn.labels.size();
        if (++stamp_ == 0) {  // wrapped: no stale mark may match
            std::fill(seen_.begin(), seen_.end(), 0);
            stamp_ = 1;
        }
        node_.resize(n);
        potential_.clear();
        std::size_t k = 0;
        for (auto it = tn.labels.begin(); it != tn.labels.end(); ++it, ++k) {
            const unsigned id = it->first;
            if (id >= place_.size()) {
                place_.resize(id + 1);
                seen_.resize(id + 1, 0);
            }
            place_[id] = static_cast<unsigned>(k);
            seen_[id] = stamp_;
            switch (fold(id).into) {
                case Fold::Into::ITSELF:
                    node_[k] = static_cast<unsigned>(potential_.size());
                    potential_.push_back(it->second);
                    break;
                case Fold::Into::START:
                    node_[k] = kIntoStart;
                    break;
                case Fold::Into::END:
                    node_[k] = kIntoEnd;
                    break;
            }
        }
        // A folded point takes its anchor's node; an anchor the network
        // lacks leaves it out, as a point it does not have.
        start_node_ = own_node(start);
        end_node_ = own_node(end);
        // Arcs by source node, in the order their points' lists give them.
        // Of parallel arcs only the lightest is kept, where the first lies:
        // folding turns the arcs of many points into arcs of one node. Lists
        // only grow in front and are shared between the states of a search,
        // so the first list met for a point is folded once, and later lists
        // are read only up to it.
        found_.clear();
        for (const auto& [from, head] : tn.neighbours) {
            const std::size_t u = node_of(from);
            if (u == nodes()) continue;
            if (from >= cache.size()) cache.resize(from + 1);
            FoldedArcs<T>& first = cache[from];
            if (!first.list) {
                first.list = head;
                fold_list(first.arcs, head.get(), nullptr, from, fold);
            }
            auto emit = [&](unsigned to, const T& weight) {
                const std::size_t v = node_of(to);
                if (v != nodes() && v != u) found_.push_back({static_cast<unsigned>(u), static_cast<unsigned>(v), weight});
            };
            if (head == first.list) {
                for (const auto& [to, weight] : first.arcs) emit(to, weight);
                continue;
            }
            // A list of another branch of the search need not end with it.
            const bool ends_with_first = fold_list(folded_, head.get(), first.list.get(), from, fold);
            for (const auto& [to, weight] : folded_) emit(to, weight);
            if (ends_with_first)
                for (const auto& [to, weight] : first.arcs) emit(to, weight);
        }
        const std::size_t nodes = potential_.size();
        first_.assign(nodes + 1, 0);
        for (const Found& f : found_) ++first_[f.from + 1];
        for (std::size_t u = 1; u <= nodes; ++u) first_[u] += first_[u - 1];
        fill_.assign(first_.begin(), first_.end() - 1);
        arcs_.resize(found_.size());
        for (const Found& f : found_) arcs_[fill_[f.from]++] = {f.to, f.weight};
        slot_.assign(nodes, 0);
        owner_.assign(nodes, kAbsent);
        std::size_t kept = 0;
        for (std::size_t u = 0; u < nodes; ++u) {
            const std::size_t begin = first_[u];
            const std::size_t end = first_[u + 1];
            first_[u] = static_cast<unsigned>(kept);
            for (std::size_t k = begin; k < end; ++k) {
                const auto [to, weight] = arcs_[k];
                if (owner_[to] == u) {
                    T& kept_weight = arcs_[slot_[to]].second;
                    if (weight < kept_weight) kept_weight = weight;
                    continue;
                }
                owner_[to] = static_cast<unsigned>(u);
                slot_[to] = static_cast<unsigned>(kept);
                arcs_[kept++] = {to, weight};
            }
        }
        first_[nodes] = static_cast<unsigned>(kept);
        arcs_.resize(kept);
    }

    std::size_t nodes() const { return potential_.size(); }
    // The node of a point; nodes() for a point the graph lacks.
    std::size_t node_of(unsigned id) const {
        const std::size_t k = place(id);
        if (k == node_.size()) return nodes();
        switch (node_[k]) {
            case kIntoStart:
                return start_node_;
            case kIntoEnd:
                return end_node_;
            default:
                return node_[k];
        }
    }
    const T& potential(std::size_t u) const { return potential_[u]; }
    const std::pair<unsigned, T>* arcs_begin(std::size_t u) const { return arcs_.data() + first_[u]; }
    const std::pair<unsigned, T>* arcs_end(std::size_t u) const { return arcs_.data() + first_[u + 1]; }

private:
    static constexpr unsigned kAbsent = std::numeric_limits<unsigned>::max();
    static constexpr unsigned kIntoStart = kAbsent - 1;
    static constexpr unsigned kIntoEnd = kAbsent - 2;

    // The node of a point that is its own anchor; nodes() for any other.
    std::size_t own_node(unsigned id) const {
        const std::size_t k = place(id);
        return k == node_.size() || node_[k] == kIntoStart || node_[k] == kIntoEnd ? nodes() : node_[k];
    }

    // Into `arcs`, the arcs of the list from `head` up to `stop` (or its
    // end) of point `from`, by the anchor of their target, each with its
    // lightest folded weight, in the order of their first arc; arcs between
    // points of one anchor are loops and left out. Whether `stop` was met.
    template <typename FoldOf>
    bool fold_list(std::vector<std::pair<unsigned, T>>& arcs, const Cell* head, const Cell* stop, unsigned from,
                   FoldOf fold) {
        if (++list_stamp_ == 0) {  // wrapped: no stale mark may match
            std::fill(listed_.begin(), listed_.end(), 0);
            list_stamp_ = 1;
        }
        arcs.clear();
        auto anchor_of = [&](unsigned id, const Fold& f) {
            return f.into == Fold::Into::START ? start_ : f.into == Fold::Into::END ? end_ : id;
        };
        const Fold from_fold = fold(from);
        const unsigned from_anchor = anchor_of(from, from_fold);
        for (const Cell* c = head; c != nullptr; c = c->next.get()) {
            if (c == stop) return true;
            const Fold to_fold = fold(c->to);
            const unsigned to_anchor = anchor_of(c->to, to_fold);
            if (to_anchor == from_anchor || to_anchor == kNoPoint) continue;
            const bool folded = from_fold.position != T(0) || to_fold.position != T(0);
            const T weight = folded ? c->value - from_fold.position + to_fold.position : c->value;
            if (to_anchor >= listed_.size()) {
                listed_.resize(to_anchor + 1, 0);
                listed_at_.resize(to_anchor + 1);
            }
            if (listed_[to_anchor] == list_stamp_) {
                T& kept = arcs[listed_at_[to_anchor]].second;
                if (weight < kept) kept = weight;
                continue;
            }
            listed_[to_anchor] = list_stamp_;
            listed_at_[to_anchor] = static_cast<unsigned>(arcs.size());
            arcs.emplace_back(to_anchor, weight);
        }
        return false;
    }

    // The place of a point among the network's labels; their number when
    // the network has no such point.
    std::size_t place(unsigned id) const {
        if (id < seen_.size() && seen_[id] == stamp_) return place_[id];
        return tn_->labels.size();
    }

    const Network* tn_ = nullptr;
    std::vector<std::uint32_t> listed_;
    std::vector<unsigned> listed_at_;
    std::uint32_t list_stamp_ = 0;
    std::vector<unsigned> place_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t stamp_ = 0;
    unsigned start_ = 0;
    unsigned end_ = 0;
    std::size_t start_node_ = 0;
    std::size_t end_node_ = 0;
    std::vector<unsigned> node_;
    std::vector<std::pair<unsigned, T>> folded_;
    std::vector<T> potential_;
    struct Found {
        unsigned from;
        unsigned to;
        T weight;
    };
    std::vector<Found> found_;
    std::vector<unsigned> first_;
    std::vector<unsigned> fill_;
    std::vector<unsigned> slot_;
    std::vector<unsigned> owner_;
    std::vector<std::pair<unsigned, T>> arcs_;
};

// The bounds a network implies from one point: shortest paths in its folded
// graph. The labels are a schedule, so arcs reduced by them weigh no less than
// minus the network's tolerance: Dijkstra orders the nodes by reduced
// distance and sums the real weights.
template <typename T>
class BoundSearch {
public:
    // From a point that is its own anchor, or an anchor.
    void run(const FoldedGraph<T>& g, unsigned source) {
        const std::size_t n = g.nodes();
        if (bound_.size() < n) {
            bound_.resize(n);
            reached_.resize(n, 0);
            settled_.resize(n, 0);
        }
        if (++stamp_ == 0) {  // wrapped: no stale mark may match
            std::fill(reached_.begin(), reached_.end(), 0);
            std::fill(settled_.begin(), settled_.end(), 0);
            stamp_ = 1;
        }
        g_ = &g;
        heap_.clear();
        const std::size_t from = source == kNoPoint ? n : g.node_of(source);
        if (from == n) return;
        reach(from, T(0));
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
            const std::size_t a = heap_.back().second;
            heap_.pop_back();
            if (settled_[a] == stamp_) continue;
            settled_[a] = stamp_;
            for (const auto* c = g.arcs_begin(a); c != g.arcs_end(a); ++c) {
                const std::size_t b = c->first;
                if (settled_[b] == stamp_) continue;
                T through = bound_[a] + c->second;
                if (reached_[b] != stamp_ || through < bound_[b]) reach(b, std::move(through));
            }
        }
    }

    // The bound to a point at `position` from its anchor after run(); none
    // when there is none.
    FrontierBound<T> to(unsigned id, const T& position) const {
        if (id == kNoPoint) return FrontierBounds<T>::none();
        const std::size_t b = g_->node_of(id);
        if (b == g_->nodes() || reached_[b] != stamp_) return FrontierBounds<T>::none();
        return position == T(0) ? bound_[b] : bound_[b] - position;
    }

private:
    void reach(std::size_t b, T value) {
        heap_.emplace_back(value + g_->potential(b), b);
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
        bound_[b] = std::move(value);
        reached_[b] = stamp_;
    }

    const FoldedGraph<T>* g_ = nullptr;
    std::vector<T> bound_;
    std::vector<std::uint32_t> reached_;
    std::vector<std::uint32_t> settled_;
    std::uint32_t stamp_ = 0;
    std::vector<std::pair<T, std::size_t>> heap_;
};

}  // namespace ruvel::tp::ftp
