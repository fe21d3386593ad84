#include "planners/tp/ftp/ftp_planner.h"

#include <algorithm>
#include <chrono>
#include <queue>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "compilers/basic_transformer.h"
#include "core/errors.h"
#include "core/free_vars.h"
#include "core/log.h"
#include "model/environment.h"
#include "model/plan_epsilon.h"
#include "model/expression_evaluator.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"

namespace ruvel::tp::ftp {

namespace {

using OpenList = std::priority_queue<std::shared_ptr<StateContainer>, std::vector<std::shared_ptr<StateContainer>>,
                                     SearchStateContainerLt>;
using ClosedSet = std::unordered_set<SearchState<double>*, SearchStateHasher, SearchStateEquality>;

// Owns the states a search holds in its open lists and closed set, so that
// every exit, exceptions included, frees them.
struct SearchMemory {
    std::vector<OpenList> open;
    ClosedSet closed;
    std::uint64_t made = 0;
    // Entries that still hold their state, and the most states held at once.
    std::size_t queued = 0;
    std::size_t peak_live = 0;

    ~SearchMemory() {
        for (SearchState<double>* s : closed) delete s;
        for (OpenList& list : open) {
            while (!list.empty()) {
                delete list.top()->state;
                list.top()->state = nullptr;
                list.pop();
            }
        }
    }

    void push(SearchState<double>* s) {
        auto container = std::make_shared<StateContainer>(s, open.size());
        container->serial = ++made;
        ++queued;
        for (OpenList& list : open) list.push(container);
    }

    // The states held now: the queued ones, the closed set and the one in hand.
    void note_live() { peak_live = std::max(peak_live, queued + closed.size() + 1); }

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
        planner_.shared_evaluator_ = std::make_unique<ExpressionEvaluator>(planner_.env_, planner_.fluent_index, s);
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
      epsilon(plan_epsilon(env.configuration)),
      end_gap_(rational(1) + epsilon),
      end_gap_value_(static_cast<double>(end_gap_)) {
    build_global_events();
    build_action_events();
    index_written_fluents();
    build_openable_sets();
}

FtpPlanner::~FtpPlanner() = default;

tp::SearchState* FtpPlanner::_initial_state() { return initial_state<double>(); }

std::shared_ptr<Plan> FtpPlanner::_solve(bool weak) {
    RUVEL_LOG(INFO) << "Start FTP";
    SearchMemory memory;
    const std::size_t lists = std::max<std::size_t>(1, heuristics.size());
    for (std::size_t i = 0; i < lists; ++i) memory.open.emplace_back(SearchStateContainerLt(i));
    std::unordered_set<std::vector<Node*>> end_states;
    model::ExpressionFreeVars fv(env_);
    model::ExpressionFactory& f = env_.expression_factory;

    expanded_states_ = 0;
    made_states_ = 0;
    peak_live_states_ = 0;
    SearchState<double>* s0 = initial_state<double>();
    if (s0 == nullptr || !set_heuristics(s0)) return nullptr;
    memory.push(s0);
    made_states_ = memory.made;

    auto t0 = std::chrono::steady_clock::now();
    unsigned long expanded = 0;
    double depth_sum = 0;
    while (!memory.open.empty()) {
        const std::size_t i = expanded % memory.open.size();
        OpenList& list = memory.open[i];
        std::shared_ptr<StateContainer> container = list.top();
        list.pop();
        if (container->state == nullptr) {  // another list took it already
            if (list.empty()) memory.open.erase(memory.open.begin() + static_cast<long>(i));
            continue;
        }
        std::unique_ptr<SearchState<double>> s(container->state);
        container->state = nullptr;
        --memory.queued;

        if (waits_for_plan_end(f, *s) && !end_states.insert(s->assignments()).second) {
            s.reset();
            memory.drop_empty_lists();
            continue;
        }
        if (memory.closed.count(s.get()) != 0) {
            s.reset();
            memory.drop_empty_lists();
            continue;
        }

        ++expanded;
        expanded_states_.store(expanded, std::memory_order_relaxed);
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

        for (const EventGroup& group : s->todo_groups)
            if (auto* r = get_new_state(s.get(), group.front(), fv, true)) memory.push(r);
        if (env_.configuration.get_integer_value("ftp-diamond") < 0) {
            StartConditionScope shared(*this, *s);
            for (const ActionPtr& a : actions)
                if (auto* r = get_new_state(s.get(), a, fv, true)) memory.push(r);
        } else {
            StartConditionScope shared(*this, *s);
            for (const ActionSet& set : openable_sets)
                if (auto* r = get_new_state(s.get(), set, fv, true)) memory.push(r);
        }
        memory.note_live();
        made_states_.store(memory.made, std::memory_order_relaxed);
        peak_live_states_.store(memory.peak_live, std::memory_order_relaxed);
        if (weak) memory.closed.insert(s.release());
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
    auto advance = [&](SearchState<rational>* next, const Event* e) {
        if (next == nullptr) throw InternalError("The plan replay rejected the event ") << *e;
        s.reset(next);
    };
    for (Event* e : events) {
        if (e->kind() == EventKind::START_ACTION) {
            auto action = problem->actions.at(e->action_ptr()->name());
            advance(get_new_state(s.get(), action, fv, false), e);
            continue;
        }
        const EventGroup* group = nullptr;
        for (const EventGroup& g : s->todo_groups) {
            const model::ActionImpl* owner = g.front().first->action_ptr();
            const bool match = e->action_ptr() == nullptr
                                   ? true
                                   : owner != nullptr && owner->name() == e->action_ptr()->name();
            if (match) {
                group = &g;
                break;
            }
        }
        if (group == nullptr) throw InternalError("The plan replay found no pending chain for the event ") << *e;
        advance(get_new_state(s.get(), group->front(), fv, false), e);
    }
    if (!s->todo_groups.empty()) {
        const EventGroup rest = s->todo_groups.front();
        for (const EventInstance& i : rest) advance(get_new_state(s.get(), i, fv, false), i.first);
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
