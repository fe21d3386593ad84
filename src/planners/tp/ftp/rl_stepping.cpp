// The simulator as an environment: episodes, steps, rewards, termination and
// the replay of a plan into a state.
#include <algorithm>
#include <map>
#include <sstream>

#include "compilers/basic_transformer.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "planners/tp/ftp/rl_simulator.h"

namespace ruvel::tp::ftp {

namespace {

// The state a shared pointer holds; an empty pointer (a step that had no
// successor) is refused.
const SearchState<double>& held(const StatePtr& state) {
    // Callers that only need the check use this as a bare statement and drop the result; it must
    // come before the first dereference of the state.
    if (!state) throw InvalidParameterError("The simulator was given an empty state");
    return *state;
}

}  // namespace

// Goal conjuncts are not evaluated here: a state counts as a goal once no event group is pending
// and no durative condition is open.
bool RLSimulator::is_goal(const SearchState<double>& state) const {
    return state.todo_groups.empty() && state.active_conditions.empty();
}

// The first event of a group tells which action it belongs to. Groups without an action have a
// null action_ptr() and so never match. `i` must be below the action list's length, and the
// returned pointer reaches into `state`, so it lasts only as long as that state's groups stay
// unchanged.
const EventGroup* RLSimulator::running_group(const SearchState<double>& state, std::size_t i) const {
    const model::ActionImpl* action = action_list_[i].get();
    for (const EventGroup& group : state.todo_groups) {
        if (!group.empty() && group.front().first->action_ptr() == action) return &group;
    }
    return nullptr;
}

StatePtr RLSimulator::initial_state() {
    // Must run before the state is made, because the number of f slots has to agree with the
    // heuristics; step refuses to evaluate a state where it does not.
    initialize_heuristic();
    return StatePtr(FtpPlanner::initial_state<double>());
}

StatePtr RLSimulator::step(const StatePtr& state, std::size_t index, bool evaluate) {
    held(state);
    // The key holds a shared pointer, so a cached entry keeps its state alive and the address it
    // is hashed by cannot be reused by another state.
    const StepKey key(state, index);
    if (StatePtr* cached = step_cache_.find(key)) return *cached;

    const std::size_t n = action_list_.size();
    // A null event means "open the action"; it stays null only when index < n and that action has
    // no pending group.
    EventInstance event(nullptr, 0);
    if (index < n) {
        if (const EventGroup* group = running_group(*state, index)) event = group->front();
    } else {
        // With n = 3 and two pending groups, indexes 3 and 4 pick groups 0 and 1, and at() throws
        // for index 5.
        const EventGroup& group = state->todo_groups.at(index - n);
        if (group.empty()) throw InternalError("Found a pending group without events");
        event = group.front();
    }
    // A state made under another heuristic set-up has f slots for another
    // number of heuristics: evaluating its successor would write past them.
    if (evaluate && state->f_size() != std::max<std::size_t>(1, heuristics.size())) {
        throw InvalidParameterError("The state was made under another heuristic set-up; start a new episode");
    }
    model::ExpressionFreeVars fv(env_);
    SearchState<double>* next = event.first != nullptr
                                    ? get_new_state(state.get(), event, fv, evaluate)
                                    : get_new_state(state.get(), action_list_[index], fv, evaluate);
    // Takes ownership of the raw successor. A null one becomes an empty pointer that is cached
    // too, so a move without successor is not computed again while its entry lasts.
    StatePtr result(next);
    step_cache_.put(key, result);
    return result;
}

bool RLSimulator::done(const StatePtr& state) const {
    return is_goal(held(state)) || static_cast<std::size_t>(state->g()) >= max_plan_size_;
}

bool RLSimulator::is_running(const StatePtr& state, std::size_t index) const {
    held(state);
    if (index >= action_list_.size()) return true;
    return running_group(*state, index) != nullptr;
}

bool RLSimulator::is_applicable(const StatePtr& state, std::size_t index) {
    held(state);
    if (index >= action_list_.size()) return true;
    return FtpPlanner::is_applicable(state.get(), action_list_[index]);
}

bool RLSimulator::is_never_applicable(std::size_t index) const {
    if (index >= action_list_.size()) return false;
    const model::ExpressionFactory& f = env_.expression_factory;
    // The constant test comes first since only a Boolean constant has a value to read.
    auto is_false = [&](Node* x) { return f.is_boolean_constant(x) && !f.get_boolean_constant(x); };
    for (Node* x : action_list_[index]->expressions) {
        // For a temporal expression the body, child 1, is tested. Only a literal false is found,
        // not a formula that merely can never hold.
        if (is_false(x) || (f.is_temporal_expression(x) && is_false(x->child(1)))) return true;
    }
    return false;
}

double RLSimulator::reward(const StatePtr& old_state, const StatePtr& new_state) {
    held(old_state);
    // Tested before the conjuncts, so a transition into a goal state leaves rewarded_goals_
    // untouched.
    if (is_goal(held(new_state))) return 1.0;
    // Without goal conjuncts there is nothing to share out.
    if (goal_conjuncts_.empty()) return 0.0;
    const model::ExpressionFactory& f = env_.expression_factory;
    ExpressionEvaluator before(env_, fluent_index, *old_state);
    ExpressionEvaluator after(env_, fluent_index, *new_state);
    auto holds = [&](ExpressionEvaluator& evaluator, Node* conjunct) {
        Node* value = evaluator(conjunct);
        // A conjunct that does not evaluate to a Boolean constant counts as not holding.
        return f.is_boolean_constant(value) && f.get_boolean_constant(value);
    };
    const long level = env_.configuration.get_integer_value("subgoals-reward");
    double count = 0;
    for (Node* conjunct : goal_conjuncts_) {
        // Take a conjunct that goes false, true, true, false, true over four transitions. Level 1
        // counts it once until reset(), level 2 twice (each change to true), level 3 three times
        // (each new state where it holds). Any other level counts nothing.
        switch (level) {
            case 1:
                if (holds(after, conjunct) && rewarded_goals_.insert(conjunct).second) ++count;
                break;
            case 2:
                if (!holds(before, conjunct) && holds(after, conjunct)) ++count;
                break;
            case 3:
                if (holds(after, conjunct)) ++count;
                break;
            default:
                break;
        }
    }
    // One counted conjunct out of four gives 0.25 * 1e-5 = 2.5e-6; even all of them give only
    // 1e-5, far below the 1.0 of a goal.
    return count / static_cast<double>(goal_conjuncts_.size()) * 1e-5;
}

SearchState<double>* RLSimulator::goal_state(const std::shared_ptr<TimeTriggeredPlan>& plan) {
    std::shared_ptr<TimeTriggeredPlan> mapped = plan;
    // Each compiler receives the plan the previous one produced, so the order of `transformers`
    // matters.
    for (const auto& transformer : transformers) mapped = transformer->map_forward(mapped);
    return replay_compiled_plan(*mapped);
}

// Adds every plan step to the initial state's temporal network at its planned time, solves the
// network for the time of each event, then walks those times in order, updating the path, open
// conditions and values. Conditions are recorded but not evaluated; only an effect can make the
// walk fail.
SearchState<double>* RLSimulator::replay_compiled_plan(const TimeTriggeredPlan& plan) {
    model::ExpressionFactory& f = env_.expression_factory;
    // Held by a unique_ptr so that the throws below free the half-built state.
    std::unique_ptr<SearchState<double>> state(FtpPlanner::initial_state<double>());
    if (!state) throw InternalError("The plan cannot be replayed: the problem's initial situation violates a condition");
    auto& tn = *state->tn;
    const EventInstance plan_start(start_plan_event, 0);
    for (const auto& [start, steps] : plan.steps()) {
        const double t = static_cast<double>(start);
        for (const auto& step : steps) {
            auto action = problem->actions.find(step->action()->name());
            if (action == problem->actions.end()) {
                throw InvalidParameterError("The plan names the action ")
                    << step->action()->name() << ", which the compiled problem does not have";
            }
            const EventInstance opened = add_action(state.get(), action->second);
            // The two bounds together fix the start at exactly t after the plan start: for t = 5,
            // at least 5 and at most 5.
            tn.add_le(interpreter, plan_start, opened, -t);
            tn.add_le(interpreter, opened, plan_start, t);
        }
    }
    // Happenings by time, then by event and occurrence.
    std::map<rational, std::vector<EventInstance>> by_time;
    for (const auto& [key, time] : tn.get_min_makespan_solution(interpreter)) by_time[rational(time)].push_back(key);
    for (auto& [time, keys] : by_time) {
        // std::less gives pointers a total order, which a plain < does not promise for unrelated
        // objects.
        std::sort(keys.begin(), keys.end(), [](const EventInstance& a, const EventInstance& b) {
            return std::less<Event*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
        });
        // Events at one time are handled in three passes: action starts, conditions, effects.
        // Other kinds, such as action ends, get no path entry.
        for (const EventInstance& key : keys) {
            if (key.first->kind() == EventKind::START_ACTION) state->add_to_path(key);
        }
        for (const EventInstance& key : keys) {
            Event* e = key.first;
            if (e->kind() != EventKind::CONDITION) continue;
            if (e->is_durative_condition(f)) {
                // A closing event is recognised by its start_time_point() being open: it removes
                // that entry and is done. Otherwise the event is itself an opening one and is
                // inserted.
                auto opened = state->active_conditions.find(e->start_time_point());
                if (e->start_time_point() != nullptr && opened != state->active_conditions.end()) {
                    state->active_conditions.erase(opened);
                    state->add_to_path(key);
                    continue;
                }
                state->active_conditions.insert(e);
            }
            // A condition whose first time bound is a start anchor is left off the path, though a
            // durative one has already been entered in active_conditions.
            if (!f.is_start_anchor(e->expression()->child(0)->child(0))) state->add_to_path(key);
        }
        for (const EventInstance& key : keys) {
            Event* e = key.first;
            if (e->kind() != EventKind::EFFECT) continue;
            Node* effect = e->expression()->child(1);
            // Effects change the state in place, one after another in the sorted order.
            if (!apply(env_, *state, effect, fluent_index)) {
                std::ostringstream text;
                text << print_expression(e->expression());
                throw InvalidParameterError("The plan's effect ")
                    << text.str() << " cannot be applied: a value leaves its fluent's bounds";
            }
            state->add_to_path(key);
        }
    }
    return state.release();
}

}  // namespace ruvel::tp::ftp
