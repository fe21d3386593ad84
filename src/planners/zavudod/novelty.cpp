// Novelty of states for width pruning: the tuples of (position, value) pairs
// that states have made true are kept in the planner's novelty table, each
// as its atoms in ascending position. Only pairs at written positions are
// stored (see add_all_tuple_combinations in the header). With landmarks,
// every tuple also holds an atom for the set of landmarks the state's path
// reached: a plan must reach them all, so a state is new when its tuple is
// new for what its path reached.
//
// A number may take endless values (a counter an effect raises, a simulated
// effect's result), each a new tuple, and a search at a width below the
// number of written positions would never end. There each numeric position
// gets atoms for its first kValuesPerNumber values and one shared by all
// later ones, so every such search ends; a width that reaches every written
// position tells states apart by all their values, so the last width of
// iterated width stays complete.
#include <algorithm>
#include <vector>

#include "core/interruption.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::zavudod {

namespace {

// How many tuples are handed to the table at once.
constexpr std::size_t kTuplesPerBatch = 64;
// How many values of a numeric position get atoms of their own below the
// full width, as many as the relaxations list before they read a number as
// any value.
constexpr std::size_t kValuesPerNumber = 64;

}  // namespace

bool ZAvudodPlanner::add_all_tuple_combinations(SearchState* state, std::size_t k, std::size_t position,
                                                Node* value) {
    const StateView view{*state, nullptr};
    if (value == nullptr) return register_tuples(view, k, {});
    return register_tuples(view, k, {{position, value}});
}

bool ZAvudodPlanner::novel(const StateView& successor, const std::vector<std::size_t>& modified) {
    std::vector<std::pair<std::size_t, Node*>> named;
    for (std::size_t p : modified) {
        // A position written twice is one pair.
        if (std::none_of(named.begin(), named.end(), [&](const auto& n) { return n.first == p; }))
            named.emplace_back(p, successor.value(p));
    }
    return !named.empty() && register_tuples(successor, width, named);
}

bool ZAvudodPlanner::register_tuples(const StateView& state, std::size_t k,
                                     const std::vector<std::pair<std::size_t, Node*>>& named) {
    using Atom = NoveltyTable::Atom;
    const std::size_t n = state.base.size();
    std::vector<char> excluded(n, 0);
    std::size_t written = 0;
    for (std::size_t i = 0; i < n; ++i) written += i < written_.size() && written_[i] ? 1 : 0;
    const std::size_t unwritten = n - written;
    // The landmarks the state's path reached, as an atom at a position past
    // the state's.
    std::vector<Atom> prefix;
    if (!landmarks.empty()) {
        auto [it, _] = landmark_sets_.emplace(state.base.achieved_landmarks(), landmark_sets_.size());
        prefix.push_back(tuples.atom(n + it->second, nullptr));
    }

    // Below the full width, a number's later values share one atom.
    const bool capped = k < written_positions_.size();
    auto atom_of = [&](std::size_t position, Node* value) {
        const bool numeric = capped && position < numeric_.size() && numeric_[position];
        return numeric ? tuples.atom(position, value, kValuesPerNumber) : tuples.atom(position, value);
    };

    std::vector<Atom> batch;
    std::size_t batched = 0;
    std::size_t tuple_size = 0;
    bool added = false;
    // The tuples of a state with many positions are many: the check is asked
    // between batches.
    InterruptionPoll poll(16);
    auto flush = [&] {
        poll();
        if (batched != 0) added = tuples.insert(batch.data(), tuple_size, batched) || added;
        batch.clear();
        batched = 0;
    };
    // One pass: the parts of `count` chosen candidates, with the named pair
    // at its place when there is one.
    auto pass = [&](std::size_t position, Node* value, std::size_t fewest, std::size_t most) {
        const bool with_named = value != nullptr;
        std::vector<std::size_t> candidates;
        std::vector<Atom> atoms;
        for (std::size_t i = 0; i < n; ++i) {
            if (excluded[i] || (with_named && i == position) || i >= written_.size() || !written_[i]) continue;
            candidates.push_back(i);
            atoms.push_back(atom_of(i, state.value(i)));
        }
        const Atom named_atom = with_named ? atom_of(position, value) : 0;
        // The candidates before the named position.
        const std::size_t below = static_cast<std::size_t>(
            std::lower_bound(candidates.begin(), candidates.end(), position) - candidates.begin());
        const std::size_t m = candidates.size();
        for (std::size_t count = fewest; count <= std::min(most, m); ++count) {
            flush();
            tuple_size = prefix.size() + count + (with_named ? 1 : 0);
            // The count-combinations of the candidates in lexicographic order.
            std::vector<std::size_t> chosen(count);
            for (std::size_t i = 0; i < count; ++i) chosen[i] = i;
            while (true) {
                batch.insert(batch.end(), prefix.begin(), prefix.end());
                bool placed = !with_named;
                for (std::size_t i = 0; i < count; ++i) {
                    if (!placed && chosen[i] >= below) {
                        batch.push_back(named_atom);
                        placed = true;
                    }
                    batch.push_back(atoms[chosen[i]]);
                }
                if (!placed) batch.push_back(named_atom);
                if (++batched == kTuplesPerBatch) flush();
                // The next combination: raise the rightmost entry that can
                // still grow and reset the ones after it to consecutive values.
                std::size_t i = count;
                while (i > 0 && chosen[i - 1] == m - count + (i - 1)) --i;
                if (i == 0) break;
                ++chosen[i - 1];
                for (std::size_t j = i; j < count; ++j) chosen[j] = chosen[j - 1] + 1;
            }
        }
        flush();
    };

    if (named.empty()) {
        // Parts of k pairs or fewer, as many as the unwritten positions
        // complete to k.
        if (k > written + unwritten) return false;
        pass(0, nullptr, k > unwritten ? k - unwritten : 0, k);
        return added;
    }
    // Besides the named pair, q pairs among the n - 1 other positions, of
    // which the unwritten ones complete any part.
    if (k == 0 || k > n) return false;
    const std::size_t q = k - 1;
    for (const auto& [position, value] : named) {
        const std::size_t others_unwritten = unwritten - (position < written_.size() && written_[position] ? 0 : 1);
        pass(position, value, q > others_unwritten ? q - others_unwritten : 0, q);
        excluded[position] = 1;
    }
    return added;
}

}  // namespace ruvel::zavudod
