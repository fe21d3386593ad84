// Training memory of the simulator: samples recorded along a search of its
// own, or along the replay of given states' paths.
#include <algorithm>
#include <functional>
#include <iostream>
#include <queue>
#include <sstream>

#include "core/errors.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "core/log.h"
#include "model/environment.h"
#include "model/time_triggered_plan.h"
#include "planners/smt/smt_planner.h"
#include "planners/tp/ftp/rl_simulator.h"

namespace ruvel::tp::ftp {

namespace {

using TrainingOpenList = std::priority_queue<std::shared_ptr<StateContainer>, std::vector<std::shared_ptr<StateContainer>>,
                                     SearchStateContainerLt>;

// Runs `restore` on every exit of the scope, exceptions included, so that
// the settings a training run changes come back as they were.
class Restorer {
public:
    explicit Restorer(std::function<void()> restore) : restore_(std::move(restore)) {}
    // Runs in a destructor, where an escaping exception would end the program. Whatever the
    // callback captures by reference must be declared before the Restorer, so that it is still
    // alive here.
    ~Restorer() { restore_(); }
    // A copy would run the same restore a second time.
    Restorer(const Restorer&) = delete;
    Restorer& operator=(const Restorer&) = delete;

private:
    std::function<void()> restore_;
};

// The open lists of a recording run; owns the states still queued.
struct RecordingLists {
    std::vector<TrainingOpenList> lists;
    // Raised before it is used, so the first container gets serial 1 and no two containers of a
    // run share a serial.
    std::uint64_t made = 0;

    // One container sits in several lists. Nulling its state after the delete means that the other
    // lists, on reaching it, delete a null pointer, which does nothing.
    ~RecordingLists() {
        for (TrainingOpenList& list : lists) {
            for (; !list.empty(); list.pop()) {
                delete list.top()->state;
                list.top()->state = nullptr;
            }
        }
    }

    // Takes ownership of `s`. A single container is shared by all lists, so clearing its state
    // through one list marks it as spent in the others too.
    void push(SearchState<double>* s) {
        auto container = std::make_shared<StateContainer>(s, lists.size());
        container->serial = ++made;
        for (TrainingOpenList& list : lists) list.push(container);
    }

    // A list runs empty only when all containers pushed so far were popped from it, so the other
    // lists then hold nothing but spent ones and no queued state is lost.
    void drop_empty() {
        lists.erase(std::remove_if(lists.begin(), lists.end(), [](const TrainingOpenList& l) { return l.empty(); }),
                    lists.end());
    }
};

// Matches by kind, expression and action rather than by the event's own address. Starts of actions
// never match here; replay_moves compares those by their action.
bool replays(const Event* e, const Event* offered) {
    const EventKind kind = e->kind();
    return (kind == EventKind::CONDITION || kind == EventKind::EFFECT || kind == EventKind::SIMULATED_EFFECT) &&
           offered->kind() == kind && offered->expression() == e->expression() &&
           offered->action_ptr() == e->action_ptr();
}

}  // namespace

// Searches from the initial state and appends to both memories. A state with a goal successor puts
// its sample, then copies of its ancestors' samples, into `goal_memory`; samples of the other
// expanded states go to `other_memory`, so an ancestor's sample can be in both.
void RLSimulator::get_memory_from_a_ftp_run(std::size_t max_pops, std::size_t max_goals, TrainingMemory& goal_memory,
                                            TrainingMemory& other_memory) {
    initialize_heuristic();
    RecordingLists open;
    // At least one list is needed even without heuristics: push would have nowhere to store a
    // state.
    const std::size_t k = std::max<std::size_t>(1, heuristics.size());
    for (std::size_t i = 0; i < k; ++i) open.lists.emplace_back(SearchStateContainerLt(i));
    std::unique_ptr<SearchState<double>> s0(FtpPlanner::initial_state<double>());
    if (!s0 || !set_heuristics(s0)) return;
    open.push(s0.release());

    // Samples by the path node of their state, in the order they were made.
    // The nodes are kept alive with their samples, so that a node freed with
    // its state can never be mistaken for a new one made at its address.
    std::vector<MemorySample> samples;
    std::vector<std::shared_ptr<StatePath>> sampled_paths;
    std::unordered_map<const StatePath*, std::size_t> sample_of;
    model::ExpressionFreeVars fv(env_);
    std::size_t pops = 0;
    std::size_t goals = 0;
    while (!open.lists.empty()) {
        // The lists take turns: with two of them, pops 0, 1, 2 use lists 0, 1, 0. Spent containers
        // do not advance `pops`, so the same list is tried again until it yields a live state or
        // runs empty.
        const std::size_t idx = pops % open.lists.size();
        TrainingOpenList& list = open.lists[idx];
        std::shared_ptr<StateContainer> container = list.top();
        list.pop();
        // The state was already expanded through another list.
        if (container->state == nullptr) {
            if (list.empty()) open.lists.erase(open.lists.begin() + static_cast<long>(idx));
            continue;
        }
        std::unique_ptr<SearchState<double>> state(container->state);
        container->state = nullptr;
        ++pops;
        stop_if_interrupted();
        // The pop that reaches the limit is not expanded: a `max_pops` of 5 expands at most 4
        // states. `goals` counts expanded states with a goal successor, not the goal states
        // themselves. The samples gathered so far are still handed over after the loop.
        if (pops == max_pops || goals == max_goals) break;

        std::vector<SuccessorEntry> entries;
        bool goal_parent = false;
        for (const EventGroup& group : state->todo_groups) {
            std::unique_ptr<SearchState<double>> next(get_new_state(state.get(), group.front(), fv, true));
            // An inapplicable move leaves no entry here, whereas replay_moves records one for it.
            if (!next) continue;
            if (is_goal(*next)) {
                // Goal states are recorded but not queued, so the search goes on elsewhere.
                entries.emplace_back(1.0, get_state_as_float_vec(next.get()));
                goal_parent = true;
            } else {
                entries.emplace_back(0.0, get_state_as_float_vec(next.get()));
                open.push(next.release());
            }
        }
        for (const ActionPtr& action : action_list_) {
            std::unique_ptr<SearchState<double>> next(get_new_state(state.get(), action, fv, true));
            if (!next) continue;
            entries.emplace_back(0.0, get_state_as_float_vec(next.get()));
            open.push(next.release());
        }
        MemorySample sample(get_state_as_float_vec(state.get()), std::move(entries));
        if (!goal_parent) {
            // The index is that of the sample about to be pushed, so emplace and push_back belong
            // together. A node met again keeps its index and has its sample replaced.
            auto [it, fresh] = sample_of.emplace(state->path.get(), samples.size());
            if (fresh) {
                samples.push_back(std::move(sample));
                sampled_paths.push_back(state->path);
            } else {
                samples[it->second] = std::move(sample);
            }
        } else {
            ++goals;
            // This sample is not entered in `sample_of`, so a goal found further down will not
            // copy it again. An ancestor shared by two such states is copied twice.
            goal_memory.push_back(std::move(sample));
            // The samples of the expanded ancestors, nearest first.
            for (const StatePath* p = state->path ? state->path->parent_ptr() : nullptr; p != nullptr;
                 p = p->parent_ptr()) {
                auto it = sample_of.find(p);
                if (it != sample_of.end()) goal_memory.push_back(samples[it->second]);
            }
        }
        state.reset();
        // Must follow the pushes: the list just popped may be empty, yet has to receive the
        // successors. It also ends the use of the reference `list`, which erasing may invalidate.
        open.drop_empty();
    }
    // Moved out only now, since any later goal may still copy from `samples`.
    for (MemorySample& sample : samples) other_memory.push_back(std::move(sample));
}

// Tries all moves from `cur`, records each, and hands the one that applies `e` to `next`. If none
// does, `next` stays as it was, and get_memory takes an empty one as an error.
MemorySample RLSimulator::replay_moves(SearchState<double>* cur, Event* e,
                                       std::unique_ptr<SearchState<double>>& next, model::ExpressionFreeVars& fv) {
    std::vector<SuccessorEntry> entries;
    auto record = [&](SearchState<double>* made, bool keep) {
        std::unique_ptr<SearchState<double>> s(made);
        if (!s) {
            // A move that cannot be applied keeps its place in the entries, marked by -1.0 and an
            // empty vector.
            entries.emplace_back(-1.0, FeatureVector());
            return;
        }
        entries.emplace_back(is_goal(*s) ? 1.0 : 0.0, get_state_as_float_vec(s.get()));
        // A later match replaces (and frees) an earlier one.
        if (keep) next = std::move(s);
    };
    for (const EventGroup& group : cur->todo_groups) {
        record(get_new_state(cur, group.front(), fv, true), replays(e, group.front().first));
    }
    for (const ActionPtr& action : action_list_) {
        record(get_new_state(cur, action, fv, true),
               e->kind() == EventKind::START_ACTION && e->action_ptr() == action.get());
    }
    return MemorySample(get_state_as_float_vec(cur), std::move(entries));
}

// Takes ownership of the states, and frees the remaining ones too if a replay throws. A path of
// three events yields three samples, one for the state before each event; the final state gets
// none.
TrainingMemory RLSimulator::get_memory(std::vector<SearchState<double>*> states) {
    std::vector<std::unique_ptr<SearchState<double>>> owned;
    for (SearchState<double>* s : states) owned.emplace_back(s);
    Configuration& config = env_.configuration;
    const bool simultaneity = config.get_boolean_value("simultaneity");
    // Set up before the setting changes, so that no exit can leave it changed.
    Restorer restore([&] { config.set_value("simultaneity", simultaneity); });
    // One event per move, so that the replay meets the path's events one by
    // one.
    config.set_value("simultaneity", false);

    TrainingMemory memory;
    model::ExpressionFreeVars fv(env_);
    for (auto& s : owned) {
        std::unique_ptr<SearchState<double>> cur(FtpPlanner::initial_state<double>());
        if (!cur) throw InternalError("The replay found no initial state");
        std::vector<Event*> events;
        // The path is walked from its newest event back to its oldest, hence the reversal before
        // the replay.
        for (const StatePath* p = s->path.get(); p != nullptr; p = p->parent_ptr()) {
            events.push_back(p->event_instance().first);
        }
        std::reverse(events.begin(), events.end());
        for (Event* e : events) {
            std::unique_ptr<SearchState<double>> next;
            memory.push_back(replay_moves(cur.get(), e, next, fv));
            if (!next) throw InternalError("The replay of a path found no move applying the event ") << *e;
            cur = std::move(next);
        }
        s.reset();
    }
    return memory;
}

// Solves the problem with the SMT planner under the given horizon and replays the plan found.
// Without a plan the memory is empty.
TrainingMemory RLSimulator::get_memory_from_a_smt_run(long horizon) {
    Configuration& config = env_.configuration;
    const long old_horizon = config.get_integer_value("smt-max-horizon");
    Restorer restore_horizon([&] { config.set_value("smt-max-horizon", old_horizon); });
    config.set_value("smt-max-horizon", horizon);

    std::shared_ptr<Plan> plan;
    {
        SmtPlanner planner(env_, given_problem_);
        std::ostream* const old_stream = Log::stream_;
        const int old_level = Log::reporting_level_;
        // Declared after the planner, so the log settings are back before the planner is
        // destroyed.
        Restorer restore_log([&] {
            Log::stream_ = old_stream;
            Log::reporting_level_ = old_level;
        });
        // The planner's errors are reported on standard error while it runs.
        Log::stream_ = &std::cerr;
        Log::reporting_level_ = ERROR;
        plan = planner.solve();
    }
    if (!plan) return {};
    auto tt_plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
    if (!tt_plan) throw InternalError("The SMT planner returned a plan that is not time-triggered");
    // get_memory takes over the goal state and frees it.
    return get_memory({goal_state(tt_plan)});
}

std::string RLSimulator::dump_memory_from_a_ftp_run(std::size_t max_pops, std::size_t max_goals) {
    TrainingMemory goal_memory;
    TrainingMemory other_memory;
    get_memory_from_a_ftp_run(max_pops, max_goals, goal_memory, other_memory);
    std::ostringstream out;
    dump_memory(out, goal_memory);
    out << '|';
    dump_memory(out, other_memory);
    return out.str();
}

std::string RLSimulator::dump_memory_from_a_smt_run(long horizon) {
    std::ostringstream out;
    dump_memory(out, get_memory_from_a_smt_run(horizon));
    return out.str();
}

}  // namespace ruvel::tp::ftp
