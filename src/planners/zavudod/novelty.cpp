// Novelty of states for width pruning: the tuples of (position, value) pairs
// that states have made true are kept in the planner's trie, each as the
// path of its pairs in ascending position. Only pairs at written positions
// are stored (see add_all_tuple_combinations in the header). With landmarks,
// each set of reached landmarks has a subtree of its own: a plan must reach
// them all, so a state is new when its tuple is new for what its path
// reached.
#include <algorithm>
#include <vector>

#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::zavudod {

namespace {

// How many combinations ahead the trie edge of the last pair is prefetched.
constexpr std::size_t kLookAhead = 6;

}  // namespace

bool ZAvudodPlanner::add_all_tuple_combinations(SearchState* state, std::size_t k, std::size_t position,
                                                Node* value) {
    const bool named = value != nullptr;
    if (named && k == 0) return false;
    // The pairs to choose besides the named one, among the written positions
    // (`candidates`) and the unwritten ones, which complete any part.
    const std::size_t q = named ? k - 1 : k;
    std::vector<std::size_t> candidates;
    std::size_t unwritten = 0;
    for (std::size_t i = 0; i < state->size(); ++i) {
        if (named && i == position) continue;
        if (i < written_.size() && written_[i])
            candidates.push_back(i);
        else
            ++unwritten;
    }
    if (q > candidates.size() + unwritten) return false;
    bool added = false;
    const std::size_t fewest = q > unwritten ? q - unwritten : 0;
    const std::size_t most = std::min(q, candidates.size());
    const TupleTrie::NodeId root = landmark_root(*state);
    for (std::size_t count = fewest; count <= most; ++count) {
        if (register_parts(*state, candidates, count, position, value, root)) added = true;
    }
    return added;
}

ZAvudodPlanner::TupleTrie::NodeId ZAvudodPlanner::landmark_root(const SearchState& state) {
    if (landmarks.empty()) return TupleTrie::kRoot;
    auto [it, _] = landmark_sets_.emplace(state.achieved_landmarks(), landmark_sets_.size());
    // A pseudo-position past the state's positions, one per set.
    return tuples->child(TupleTrie::kRoot, {state.size() + it->second, nullptr});
}

bool ZAvudodPlanner::register_parts(const SearchState& state, const std::vector<std::size_t>& candidates,
                                    std::size_t count, std::size_t position, Node* value, TupleTrie::NodeId root) {
    using NodeId = TupleTrie::NodeId;
    const std::size_t m = candidates.size();
    const bool named = value != nullptr;
    // The count-combinations of the candidates in lexicographic order, as
    // indexes into `candidates`.
    std::vector<std::size_t> chosen(count);
    for (std::size_t i = 0; i < count; ++i) chosen[i] = i;
    // path[d] is the trie node after the first d pairs of the current tuple
    // in position order. Consecutive combinations share their leading
    // entries, so only the pairs from the first changed entry on are walked.
    std::vector<NodeId> path(count + 2, root);
    std::size_t from = 0;
    bool added = false;
    while (true) {
        // The named pair belongs before the first chosen position above it.
        bool placed = !named || (from > 0 && position < candidates[chosen[from - 1]]);
        std::size_t depth = from + (named && placed ? 1 : 0);
        NodeId node = path[depth];
        NodeId last_parent = node;
        for (std::size_t j = from; j < count; ++j) {
            const std::size_t p = candidates[chosen[j]];
            if (!placed && position < p) {
                node = tuples->child(node, {position, value});
                path[++depth] = node;
                placed = true;
            }
            last_parent = node;
            node = tuples->child(node, {p, state.value(p)});
            path[++depth] = node;
        }
        if (!placed) node = tuples->child(node, {position, value});
        if (tuples->mark_end(node)) added = true;
        // Most next combinations differ in their last pair only: start
        // loading the edge a few combinations ahead, whose lookup would
        // otherwise wait for memory.
        if (count > 0 && chosen[count - 1] + kLookAhead < m) {
            const std::size_t p = candidates[chosen[count - 1] + kLookAhead];
            tuples->prefetch(last_parent, {p, state.value(p)});
        }

        // The next combination: raise the rightmost entry that can still
        // grow and reset the ones after it to consecutive values.
        std::size_t i = count;
        while (i > 0 && chosen[i - 1] == m - count + (i - 1)) --i;
        if (i == 0) break;
        ++chosen[i - 1];
        for (std::size_t j = i; j < count; ++j) chosen[j] = chosen[j - 1] + 1;
        from = i - 1;
    }
    return added;
}

}  // namespace ruvel::zavudod
