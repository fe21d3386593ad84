#include "planners/tp/ftp/ftp_planner.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <queue>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "compilers/action_variant_mapping.h"
#include "compilers/basic_transformer.h"
#include "core/errors.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "core/log.h"
#include "model/action_run.h"
#include "model/environment.h"
#include "model/plan_epsilon.h"
#include "model/expression_evaluator.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "planners/common/close_timed_statements.h"
#include "planners/common/compiler_steps.h"

namespace ruvel::tp::ftp {

namespace {

// One queued successor: its parent and the step that makes it from there
// (the initial state is queued made), the path it will have, and its f
// values. It costs a few words instead of a state with its own network; the
// successor is made again from the parent when an open list serves it, and
// the parent lives as long as one of its successors is queued.
struct OpenEntry {
    std::shared_ptr<SearchState<double>> parent;
    std::shared_ptr<SearchState<double>> state;
    std::shared_ptr<StatePath> path;
    SearchStep step;
    boost::container::small_vector<double, 1> f;
    // Open lists that still hold the entry; taken once one of them served it.
    unsigned holders = 0;
    bool taken = false;
};

// The key of an entry in one open list, with what the list's order reads, so
// that heap operations never touch the entry.
struct OpenKey {
    double f;
    std::size_t groups;
    std::uint64_t serial;
    OpenEntry* entry;
};

struct OpenKeyLt {
    bool operator()(const OpenKey& a, const OpenKey& b) const {
        return served_after(a.f, a.groups, a.serial, b.f, b.groups, b.serial);
    }
};

using OpenList = std::priority_queue<OpenKey, std::vector<OpenKey>, OpenKeyLt>;
using ClosedSet = std::unordered_set<SearchState<double>*, SearchStateHasher, SearchStateEquality>;

// The entries, states and lists of one search, freed on every exit,
// exceptions included.
struct SearchMemory {
    std::uint64_t made = 0;
    // Entries not yet served, made states alive, and the most of both at once.
    std::size_t queued = 0;
    std::size_t states = 0;
    std::size_t peak_live = 0;

    std::deque<OpenEntry> entries;
    std::vector<OpenEntry*> free_entries;
    std::vector<OpenList> open;
    // The closed set points into the states kept here.
    std::vector<std::shared_ptr<SearchState<double>>> kept;
    ClosedSet closed;

    explicit SearchMemory(std::size_t lists) : open(lists) {}

    ~SearchMemory() {
        // The lists point into the entries; both go before the counters.
        closed.clear();
        kept.clear();
        open.clear();
        entries.clear();
    }

    // A made state, counted while it lives.
    std::shared_ptr<SearchState<double>> own(SearchState<double>* s) {
        ++states;
        return std::shared_ptr<SearchState<double>>(s, [this](SearchState<double>* x) {
            --states;
            delete x;
        });
    }

    // Queues an entry with the f values and pending groups of `scored`.
    OpenEntry& push(const tp::SearchState& scored) {
        OpenEntry* e;
        if (free_entries.empty()) {
            e = &entries.emplace_back();
        } else {
            e = free_entries.back();
            free_entries.pop_back();
        }
        e->f.assign(open.size(), 0.0);
        for (std::size_t i = 0; i < open.size(); ++i) e->f[i] = scored.f(i);
        e->holders = static_cast<unsigned>(open.size());
        e->taken = false;
        const std::uint64_t serial = ++made;
        const std::size_t groups = scored.open_actions();
        for (std::size_t i = 0; i < open.size(); ++i) open[i].push(OpenKey{e->f[i], groups, serial, e});
        ++queued;
        return *e;
    }

    // One list lets go of the entry; the last one frees it.
    void let_go(OpenEntry* e) {
        if (--e->holders != 0) return;
        e->parent.reset();
        e->state.reset();
        e->path.reset();
        free_entries.push_back(e);
    }

    void note_live() { peak_live = std::max(peak_live, queued + states); }

    void drop_empty_lists() {
        open.erase(std::remove_if(open.begin(), open.end(), [](const OpenList& l) { return l.empty(); }),
                   open.end());
    }
};

// Sets boolean options for a while and gives them back their values on every
// exit.
class OptionsRestorer {
public:
    OptionsRestorer(Configuration& config, std::vector<std::string> names) : config_(config) {
        for (std::string& name : names) {
            const bool value = config.get_boolean_value(name);
            saved_.emplace_back(std::move(name), value);
        }
    }
    ~OptionsRestorer() {
        for (const auto& [name, value] : saved_) config_.set_value(name, value);
    }
    OptionsRestorer(const OptionsRestorer&) = delete;
    OptionsRestorer& operator=(const OptionsRestorer&) = delete;

private:
    Configuration& config_;
    std::vector<std::pair<std::string, bool>> saved_;
};

// A chain that only waits for the events at the very end of the plan.
bool waits_for_plan_end(model::ExpressionFactory& f, const SearchState<double>& s) {
    if (s.todo_groups.size() != 1) return false;
    const Event* e = s.todo_groups.front().front().first;
    if (e->action_ptr() != nullptr || e->expression() == nullptr) return false;
    Node* interval = e->expression()->child(0);
    return f.is_point_interval(interval) && f.is_end_anchor(interval->child(0));
}

}  // namespace

// Shares one evaluator over `s` among the start-condition tests of every
// action opened from it, until the scope ends.
class FtpPlanner::StartConditionScope {
public:
    StartConditionScope(FtpPlanner& planner, const tp::SearchState& s) : planner_(planner) {
        planner_.shared_state_ = &s;
    }
    ~StartConditionScope() {
        planner_.shared_state_ = nullptr;
        planner_.shared_evaluator_.reset();
    }
    StartConditionScope(const StartConditionScope&) = delete;
    StartConditionScope& operator=(const StartConditionScope&) = delete;

private:
    FtpPlanner& planner_;
};

FtpPlanner::FtpPlanner(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                       CustomHeuristic custom)
    : TpPlanner(env, problem, std::move(custom)),
      epsilon(interference_gap(env.configuration)),
      end_gap_(rational(1) + epsilon),
      end_gap_value_(static_cast<double>(end_gap_)) {
    find_shared_runs();
    find_references_named_through_fluents();
    planning::refuse_timed_statements_read_at_one_instant(*this, &folded_);
    build_global_events();
    build_action_events();
    index_written_fluents();
    find_goals_never_met_at_end();
    build_openable_sets();
    warn_of_actions_that_never_run();
}

void FtpPlanner::warn_of_actions_that_never_run() {
    // Per ground action, in the order of the compiled names: its first
    // compiled form, and whether every one never runs.
    std::vector<const model::ActionImpl*> order;
    std::unordered_map<const model::ActionImpl*, std::pair<ActionPtr, bool>> runs;
    InterruptionPoll poll;
    for (const auto& [name, action] : problem->actions) {
        poll();
        const bool never = opening(action).never;
        auto [it, fresh] = runs.emplace(run_of(action.get()), std::make_pair(action, never));
        if (fresh)
            order.push_back(it->first);
        else
            it->second.second = it->second.second && never;
    }
    for (const model::ActionImpl* run : order) {
        poll();
        const auto& [action, never] = runs.at(run);
        if (!never) continue;
        // The caller's statements, at the bounds the constraints put on the
        // duration once compiled (static facts read). The variants of a
        // split action each keep a part of the bounds.
        const Opening& o = opening(action);
        std::string reason;
        if (!o.never_reason.empty() && split_by_duration_.count(action.get()) == 0) {
            if (auto step = planning::caller_step(*this, action))
                reason = model::ActionRun(env_, *step->action(), step->parameters(),
                                          planning::caller_problem(*this).get())
                             .obstacle_throughout(o.lower, o.upper);
        }
        // A simulated effect that meets a write of its fluent rules out
        // every duration alike.
        for (std::size_t k = 0; reason.empty() && k < o.events->size(); ++k)
            reason = simulated_double_write((*o.events)[k]);
        if (reason.empty()) reason = "no duration meets its duration constraints";
        env_.warnings.warn("Action " + planning::caller_action_text(*this, action) + " never runs: " + reason);
    }
}

FtpPlanner::~FtpPlanner() = default;

void FtpPlanner::find_references_named_through_fluents() {
    InterruptionPoll poll;
    for (const auto& [name, action] : problem->actions) {
        poll();
        if (const auto* fluents = planning::named_through_fluents(*this, action))
            named_through_fluents_.emplace(action.get(), fluents);
    }
}

void FtpPlanner::find_shared_runs() {
    // The compilers that split an action by its duration come last in the
    // chain; each result action maps back through them to the action it
    // stands for.
    InterruptionPoll poll;
    std::unordered_map<const model::ActionImpl*, const model::ActionImpl*> source;
    for (const auto& [_, action] : problem->actions) {
        poll();
        source.emplace(action.get(), action.get());
    }
    for (auto it = transformers.rbegin(); it != transformers.rend(); ++it) {
        const auto* variants = dynamic_cast<const model::ActionVariantTransformer*>(it->get());
        if (variants == nullptr) break;
        std::unordered_map<const model::ActionImpl*, const model::ActionImpl*> back;
        for (const auto& [made, input] : variants->get_source_action()) {
            poll();
            back.emplace(made.get(), input.get());
        }
        for (auto& [action, from] : source) {
            poll();
            auto found = back.find(from);
            if (found != back.end()) from = found->second;
        }
    }
    std::unordered_map<const model::ActionImpl*, std::size_t> copies;
    for (const auto& [action, from] : source) {
        poll();
        ++copies[from];
    }
    for (const auto& [action, from] : source) {
        poll();
        if (copies.at(from) > 1) split_by_duration_.insert(action);
    }

    // Every compiler may make several actions of one: variants by duration,
    // by the values a statement reads, ... Those whose one-step plans map
    // back to one step of the caller's (action, instance and arguments) run
    // for that ground action, the first of them by name standing for it.
    using Step = std::tuple<const model::ActionImpl*, const model::InstanceImpl*, std::vector<Node*>>;
    std::map<Step, const model::ActionImpl*> first;
    for (const auto& [_, action] : problem->actions) {
        poll();
        auto step = planning::caller_step(*this, action);
        if (!step) continue;
        auto [it, fresh] = first.try_emplace(Step(step->action().get(), step->instance().get(), step->parameters()),
                                             action.get());
        if (!fresh) {
            shared_runs_.emplace(it->second, it->second);
            shared_runs_.emplace(action.get(), it->second);
        }
    }
}

tp::SearchState* FtpPlanner::_initial_state() { return initial_state<double>(); }

std::shared_ptr<Plan> FtpPlanner::_solve(bool weak) {
    RUVEL_LOG(INFO) << "Start FTP";
    SearchMemory memory(std::max<std::size_t>(1, heuristics.size()));
    // Values of the states that only wait for the plan's end, by the number
    // of end events left: the chain is taken from its front, so the number
    // tells which are left, and equal values with other end events left (an
    // effect at the end after a goal) are no duplicates.
    std::unordered_map<std::size_t, std::unordered_set<std::vector<Node*>>> end_states;
    model::ExpressionFreeVars fv(env_);
    model::ExpressionFactory& f = env_.expression_factory;
    ExpandedFrontiers expanded_frontiers;
    find_interchangeable_actions();

    expanded_states_ = 0;
    made_states_ = 0;
    peak_live_states_ = 0;
    if (goal_never_met_at_end_) return nullptr;
    {
        std::unique_ptr<SearchState<double>> s0(initial_state<double>());
        if (!s0 || !set_heuristics(s0)) return nullptr;
        auto initial = memory.own(s0.release());
        OpenEntry& e = memory.push(*initial);
        e.state = std::move(initial);
    }
    made_states_ = memory.made;

    // Successors are scored on this state, one after the other.
    SearchState<double> scratch(fluent_index.size(), memory.open.size(), epsilon);
    SearchState<double>::Network::Trial trial;
    std::vector<SearchStep> steps;
    // The most points one step adds to a network: an opening adds its start,
    // its end and a point per event (a set opening, those of its actions).
    const bool open_sets = env_.configuration.get_integer_value("ftp-diamond") >= 0;
    std::size_t step_points = 0;
    auto points_of = [&](const ActionPtr& a) {
        auto events = action_events.find(a);
        return 2 + (events == action_events.end() ? 0 : events->second.size());
    };
    // Also asked while the steps of a state are scored: a state with tens of
    // thousands of openings takes long to expand.
    InterruptionPoll poll;
    for (const ActionPtr& a : actions) {
        poll();
        step_points = std::max(step_points, points_of(a));
    }
    if (open_sets) {
        for (const ActionSet& set : openable_sets) {
            poll();
            std::size_t points = 0;
            for (const ActionPtr& a : set) points += points_of(a);
            step_points = std::max(step_points, points);
        }
    }

    auto t0 = std::chrono::steady_clock::now();
    unsigned long expanded = 0;
    double depth_sum = 0;
    while (!memory.open.empty()) {
        const std::size_t i = expanded % memory.open.size();
        OpenList& list = memory.open[i];
        OpenEntry* entry = list.top().entry;
        list.pop();
        if (entry->taken) {  // another list served it already
            memory.let_go(entry);
            if (list.empty()) memory.open.erase(memory.open.begin() + static_cast<long>(i));
            continue;
        }
        entry->taken = true;
        --memory.queued;
        std::shared_ptr<SearchState<double>> s = entry->state;
        if (!s) {
            s = memory.own(make_successor(entry->parent.get(), entry->step, fv, 2 * step_points));
            if (!s) throw InternalError("A queued successor could not be made again");
            s->path = entry->path;
            for (std::size_t k = 0; k < entry->f.size(); ++k) s->set_f(entry->f[k], k);
        }
        memory.let_go(entry);

        if (waits_for_plan_end(f, *s) &&
            !end_states[s->todo_groups.front().size()].insert(s->assignments()).second) {
            s.reset();
            memory.drop_empty_lists();
            continue;
        }
        if (memory.closed.count(s.get()) != 0 || covered_by_expanded(*s, expanded_frontiers, fv)) {
            s.reset();
            memory.drop_empty_lists();
            continue;
        }

        ++expanded;
        expanded_states_.store(expanded, std::memory_order_relaxed);
        stop_if_interrupted();
        depth_sum += s->g();
        if (expanded % 1000 == 0) {
            const auto now = std::chrono::steady_clock::now();
            const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - t0).count();
            RUVEL_LOG(INFO) << "Avg depth: " << depth_sum / 1000 << ", Open size: " << list.size()
                            << ", States expanded: " << expanded << ", Speed: " << 1000.0 / (ms / 1000.0)
                            << " states/s";
            t0 = now;
            depth_sum = 0;
        }

        if (s->todo_groups.empty() && s->active_conditions.empty()) {
            RUVEL_LOG(INFO) << "Final depth: " << s->g() << ", Open size: " << list.size()
                            << ", States expanded: " << expanded;
            return build_plan(s.get());
        }

        // The steps in the order their successors are queued: the first
        // occurrence of every chain, then the openings.
        steps.clear();
        for (const EventGroup& group : s->todo_groups)
            steps.push_back({SearchStep::Kind::EVENT, group.front(), nullptr, nullptr});
        if (env_.configuration.get_integer_value("ftp-diamond") < 0) {
            for (const ActionPtr& a : actions) steps.push_back({SearchStep::Kind::ACTION, {nullptr, 0}, &a, nullptr});
        } else {
            for (const ActionSet& set : openable_sets)
                steps.push_back({SearchStep::Kind::ACTION_SET, {nullptr, 0}, nullptr, &set});
        }
        prepare_heuristics(*s);
        s->tn->reserve(step_points);
        {
            StartConditionScope shared(*this, *s);
            for (const SearchStep& step : steps) {
                poll();
                if (!score_successor(*s, step, scratch, fv, trial)) continue;
                OpenEntry& e = memory.push(scratch);
                e.parent = s;
                e.step = step;
                e.path = std::move(scratch.path);
            }
        }
        memory.note_live();
        made_states_.store(memory.made, std::memory_order_relaxed);
        peak_live_states_.store(memory.peak_live, std::memory_order_relaxed);
        if (weak) {
            memory.closed.insert(s.get());
            memory.kept.push_back(std::move(s));
        }
        memory.drop_empty_lists();
    }
    return nullptr;
}

std::shared_ptr<Plan> FtpPlanner::build_plan(SearchState<double>* goal) {
    std::vector<Event*> events;
    for (const StatePath* p = goal->path.get(); p != nullptr; p = p->parent_ptr())
        events.push_back(p->event_instance().first);
    std::reverse(events.begin(), events.end());

    std::shared_ptr<Plan> plan;
    {
        Configuration& config = env_.configuration;
        OptionsRestorer restorer(config, {"simultaneity", "ftp-deordering"});
        config.set_value("simultaneity", false);
        if (config.get_boolean_value("ftp-deordering-plan")) config.set_value("ftp-deordering", true);
        plan = get_plan_from_event_list(events);
    }
    for (auto it = transformers.rbegin(); it != transformers.rend(); ++it) plan = (*it)->map_back(plan);
    return plan;
}

std::shared_ptr<Plan> FtpPlanner::get_plan_from_event_list(const std::vector<Event*>& events) {
    model::ExpressionFreeVars fv(env_);
    std::unique_ptr<SearchState<rational>> s(initial_state<rational>());
    if (!s) throw InternalError("The plan replay found no initial state");
    // Every step of a found path must be accepted again in exact arithmetic.
    // The replay keeps one state and changes it in place: no step needs the
    // state before it, and copying a network of hundreds of exact times per
    // step would cost more than the steps.
    auto advance = [&](bool accepted, const Event* e) {
        if (!accepted) throw InternalError("The plan replay rejected the event ") << *e;
    };
    for (Event* e : events) {
        if (e->kind() == EventKind::START_ACTION) {
            auto action = problem->actions.at(e->action_ptr()->name());
            advance(can_open(*s, action) && open_in_place(*s, action, fv, false), e);
            continue;
        }
        // The chain the event heads: one occurrence of an action runs at a
        // time, and the problem's start and end chains hold distinct events.
        const EventGroup* group = nullptr;
        for (const EventGroup& g : s->todo_groups) {
            if (g.front().first == e) {
                group = &g;
                break;
            }
        }
        if (group == nullptr) throw InternalError("The plan replay found no pending chain for the event ") << *e;
        const EventInstance front = group->front();
        advance(apply_in_place(*s, front, fv, false), e);
    }
    if (!s->todo_groups.empty()) {
        const EventGroup rest = s->todo_groups.front();
        for (const EventInstance& i : rest) advance(apply_in_place(*s, i, fv, false), i.first);
    }

    const auto solution = s->tn->get_min_makespan_solution(interpreter);
    // Openings by time, and in opening order at one time.
    std::vector<std::tuple<rational, std::size_t, Event*>> starts;
    for (const auto& [key, time] : solution)
        if (key.first->kind() == EventKind::START_ACTION) starts.emplace_back(time, key.second, key.first);
    std::sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    });
    auto plan = std::make_shared<TimeTriggeredPlan>(env_);
    for (const auto& [time, index, start] : starts) {
        auto action = start->action();
        Event* end = action_start_end.at(action).second;
        auto end_time = solution.find(EventInstance(end, index + 1));
        if (end_time == solution.end()) throw InternalError("The plan replay lost the end of ") << action->name();
        plan->add_step(std::make_shared<TimeTriggeredStep>(time, action, std::vector<Node*>(), end_time->second - time,
                                                           nullptr, nullptr));
    }
    return plan;
}

}  // namespace ruvel::tp::ftp
