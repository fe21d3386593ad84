// Novelty of states for width pruning: the tuples of (position, value) pairs
// that states have made true are kept in the planner's trie, each as the
// path of its pairs in ascending position. Only pairs at written positions
// are stored (see add_all_tuple_combinations in the header).
#include <algorithm>
#include <vector>

#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::zavudod {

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
    for (std::size_t count = fewest; count <= most; ++count) {
        if (register_parts(*state, candidates, count, position, value)) added = true;
    }
    return added;
}

bool ZAvudodPlanner::register_parts(const SearchState& state, const std::vector<std::size_t>& candidates,
                                    std::size_t count, std::size_t position, Node* value) {
    const std::size_t m = candidates.size();
    // The count-combinations of the candidates in lexicographic order, as
    // indexes into `candidates`.
    std::vector<std::size_t> chosen(count);
    for (std::size_t i = 0; i < count; ++i) chosen[i] = i;
    bool added = false;
    while (true) {
        TupleTrie* node = tuples.get();
        bool named_pair_placed = value == nullptr;
        for (std::size_t c : chosen) {
            const std::size_t p = candidates[c];
            if (!named_pair_placed && position < p) {
                node = &node->child({position, value});
                named_pair_placed = true;
            }
            node = &node->child({p, state.value(p)});
        }
        if (!named_pair_placed) node = &node->child({position, value});
        if (!node->is_end) added = true;
        node->is_end = true;

        // The next combination: raise the rightmost entry that can still
        // grow and reset the ones after it to consecutive values.
        std::size_t i = count;
        while (i > 0 && chosen[i - 1] == m - count + (i - 1)) --i;
        if (i == 0) break;
        ++chosen[i - 1];
        for (std::size_t j = i; j < count; ++j) chosen[j] = chosen[j - 1] + 1;
    }
    return added;
}

}  // namespace ruvel::zavudod
