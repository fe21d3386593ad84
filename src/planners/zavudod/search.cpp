// The search loop of the simple temporal planner: best-first search with
// duplicate detection, goal serialisation and the progress records.
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/expression_printer.h"
#include "core/interruption.h"
#include "core/log.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/partial_order_temporal_plan.h"
#include "planners/common/compiler_steps.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::zavudod {

namespace {

// A successor not built yet: its parent and the values it changes, with the
// hash the built state would have. It reaches no landmark.
struct Probe {
    const SearchState* parent;
    const std::vector<std::pair<std::size_t, Node*>>* changes;
    std::uint64_t hash;
};

// Keys states by the hash they keep, and compares them, or a probe with a
// state, by the values at the positions the actions may write (and the
// landmarks their paths reached), as SSHasher and SSEquality do.
struct KeptHash {
    using is_transparent = void;
    std::size_t operator()(const SearchState* s) const { return s->key_hash(); }
    std::size_t operator()(const Probe& p) const { return p.hash; }
};
struct SameState {
    using is_transparent = void;
    const std::vector<std::size_t>* positions;
    // Per position, whether the probe being compared changes it.
    std::vector<char>* changed;

    bool operator()(const SearchState* a, const SearchState* b) const { return SSEquality{positions}(a, b); }
    bool operator()(const Probe& p, const SearchState* s) const {
        if (!s->achieved_landmarks().empty()) return false;
        for (const auto& [position, value] : *p.changes) {
            if (s->value(position) != value) return false;
        }
        for (const auto& change : *p.changes) (*changed)[change.first] = 1;
        bool same = true;
        const auto& x = p.parent->assignments();
        const auto& y = s->assignments();
        for (std::size_t i : *positions) {
            if (!(*changed)[i] && x[i] != y[i]) {
                same = false;
                break;
            }
        }
        for (const auto& change : *p.changes) (*changed)[change.first] = 0;
        return same;
    }
    bool operator()(const SearchState* s, const Probe& p) const { return (*this)(p, s); }
};

using StateSet = std::unordered_set<SearchState*, KeptHash, SameState>;

// The states of one search, which owns them all: the open list (a heap in
// SSLt order) with the set of its states, and the closed set. Whatever is
// left is destroyed with the search, also when an error ends it.
struct SearchSpace {
    std::vector<char> changed;
    std::vector<SearchState*> open;
    StateSet open_set;
    StateSet closed;
    std::size_t explored = 0;

    // States are told apart by the values at `positions` among `size`.
    SearchSpace(const std::vector<std::size_t>& positions, std::size_t size)
        : changed(size, 0),
          open_set(0, KeptHash{}, SameState{&positions, &changed}),
          closed(0, KeptHash{}, SameState{&positions, &changed}) {}
    SearchSpace(const SearchSpace&) = delete;
    SearchSpace& operator=(const SearchSpace&) = delete;
    ~SearchSpace() {
        clear_open();
        for (SearchState* s : closed) delete s;
    }

    void push(std::unique_ptr<SearchState> state) {
        SearchState* s = state.release();
        open.push_back(s);
        std::push_heap(open.begin(), open.end(), SSLt());
        open_set.insert(s);
    }
    std::unique_ptr<SearchState> pop() {
        std::pop_heap(open.begin(), open.end(), SSLt());
        std::unique_ptr<SearchState> s(open.back());
        open.pop_back();
        open_set.erase(s.get());
        return s;
    }
    void clear_open() {
        while (!open.empty()) pop();
    }
    bool known(SearchState* s) const { return closed.count(s) != 0 || open_set.count(s) != 0; }
    bool known(const Probe& p) const { return closed.count(p) != 0 || open_set.count(p) != 0; }
};

// ", Open size: ..., H: ..." of the progress and final records. The
// heuristic value is recovered from f; without a heuristic (w = 0) it is 0.
void write_sizes(Log& record, const SearchSpace& space, const SearchState& state, double w) {
    const double ratio = static_cast<double>(space.open.size()) / static_cast<double>(space.closed.size());
    const double h = w == 0 ? 0.0 : (state.f(0) - (1 - w) * state.g()) / w;
    record << ", Open size: " << space.open.size() << ", Closed size: " << space.closed.size()
           << ", Ratio: " << ratio << ", H: " << h;
}

}  // namespace

std::shared_ptr<Plan> ZAvudodPlanner::solve() {
    RUVEL_LOG(DEBUG) << "Start Zavudod";
    RUVEL_LOG(DEBUG) << "Goals " << goals.size();
    RUVEL_LOG(DEBUG) << "Landmarks " << landmarks.size();
    const bool serialise = env().configuration.get_boolean_value("zavudod-goals-serialization");
    const bool skip_root_tuples = env().configuration.get_boolean_value("iw-disable-tuple-computation-in-initial-states");

    // A search starts with no tuple seen (a planner may solve again at
    // another width); the initial state registers its own.
    tuples.clear();
    landmark_sets_.clear();
    SearchSpace space(written_positions_, interpretation.size());
    auto root = initial_state();
    double h = 0;
    double w = 0;
    if (heuristic) {
        h = (*heuristic)(*root);
        w = heuristic->weight();
    }
    root->set_f(h * w, 0);
    RUVEL_LOG(INFO) << "Initial H=" << h;
    // A plan must start in a state that meets the problem's conditions at
    // its start and over its whole run.
    if (starts_well(*root)) space.push(std::move(root));

    SearchState* goal = nullptr;
    std::size_t generated = 0;
    bool exhaustive = true;
    Outcome outcome;
    std::size_t peak_live = space.open.size();
    // A state with tens of thousands of actions, each successor evaluated by
    // the heuristic, takes long to expand: the check is also asked while its
    // actions are run.
    InterruptionPoll action_poll;
    while (!space.open.empty()) {
        std::unique_ptr<SearchState> popped = space.pop();
        if (space.closed.count(popped.get()) != 0) continue;
        SearchState* state = popped.release();
        space.closed.insert(state);
        ++space.explored;
        stop_if_interrupted();
        if (space.explored % 1000 == 0) {
            if (Log::enabled(INFO)) {
                Log record(INFO);
                record << "Current depth: " << state->g();
                write_sizes(record, space, *state, w);
            }
            RUVEL_LOG(TRACE) << "Current state:\n"
                             << print_expression(state->as_expression(interpretation, env().expression_factory, 0));
        }
        if (check(*state)) {
            goal = state;
            break;
        }
        // Goal serialisation: a state that satisfies more goals than its
        // parent becomes the new root. Open states and seen tuples are
        // forgotten; closed states stay, so none is generated again.
        SearchState* parent = state->parent();
        if (serialise && parent != nullptr && state->achieved_goals() > parent->achieved_goals()) {
            if (!space.open.empty()) exhaustive = false;
            tuples.clear();
            space.clear_open();
            if (width != 0 && !skip_root_tuples) add_all_tuple_combinations(state, width, 0, nullptr);
        }
        ExpressionEvaluator evaluator(env(), interpretation, *state);
        for (std::size_t i = 0; i < actions.size(); ++i) {
            action_poll();
            if (!run_own(i, state, evaluator, outcome)) continue;
            // A successor that reaches no landmark and needs no state between
            // its instants is looked up before it is built: most are known.
            std::unique_ptr<SearchState> successor;
            if (outcome.built || !landmarks.empty()) successor = make_successor(outcome, state, timed_[i]);
            const StateView view = successor ? StateView{*successor, nullptr} : StateView{*state, &outcome.changes};
            auto known = [&] {
                return successor ? space.known(successor.get())
                                 : space.known(Probe{state, &outcome.changes, successor_hash(*state, outcome.changes)});
            };
            if (width != 0 && !novel(view, outcome.modified)) {
                // Pruning a duplicate loses nothing; pruning a new state
                // makes the search incomplete.
                if (exhaustive && !known()) exhaustive = false;
                continue;
            }
            ++generated;
            if (known()) continue;
            if (!successor) successor = make_successor(outcome, state, timed_[i]);
            double value = 0;
            if (heuristic) {
                value = (*heuristic)(*successor);
                stop_if_interrupted();
                if (!(value >= 0)) continue;  // a dead end
            }
            successor->set_f(value * w + (1 - w) * successor->g(), 0);
            space.push(std::move(successor));
        }
        peak_live = std::max(peak_live, space.open.size() + space.closed.size());
    }

    explored_ = space.explored;
    generated_ = generated;
    peak_live_ = peak_live;
    exhaustive_ = exhaustive;
    if (goal == nullptr) {
        RUVEL_LOG(DEBUG) << "No Plan Exists!";
        RUVEL_LOG(DEBUG) << "Explored " << space.explored << " states";
        return nullptr;
    }
    if (Log::enabled(INFO)) {
        Log record(INFO);
        record << "Final depth: " << goal->g();
        write_sizes(record, space, *goal, w);
    }
    RUVEL_LOG(DEBUG) << "Plan Found!";
    RUVEL_LOG(DEBUG) << "Explored " << space.explored << " states";
    std::shared_ptr<Plan> plan = build_plan(*goal);
    return planning::map_back_through_chain(*this, std::move(plan));
}

}  // namespace ruvel::zavudod
