// The forward temporal planner. It splits the compiled problem into events
// once (the plan's start and end, the problem's timed effects and conditions,
// and per action its start, end, conditions, effects and simulated effects)
// and searches over states that hold fluent values, the events still pending
// and a simple temporal network of the event occurrences. A successor applies
// the first pending event of one chain or opens an action (or, with
// "ftp-diamond", a set of compatible actions); the network, checked
// incrementally, keeps the partial plan schedulable. One open list per
// heuristic is served in turn; a state whose every continuation a state
// already expanded has (state_frontier.h) is not expanded again. A goal's
// event path is replayed with exact rational times to build the
// time-triggered plan, which is mapped back through the compiler chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "model/bound.h"
#include "planners/tp/ftp/ftp_search_state.h"
#include "planners/tp/ftp/state_frontier.h"
#include "planners/tp/tp_planner.h"

namespace ruvel {
class ExpressionEvaluator;
}

namespace ruvel::model {
class ActionRun;
class ExpressionFreeVars;
class FluentImpl;
}

namespace ruvel::tp::ftp {

// How a successor comes from its parent: one pending occurrence applied, one
// action opened, or a set of actions opened. The search queues this with the
// successor's scores and makes the successor only when it expands it.
struct SearchStep {
    enum class Kind : std::uint8_t { EVENT, ACTION, ACTION_SET };
    Kind kind = Kind::EVENT;
    EventInstance event{nullptr, 0};
    const std::shared_ptr<model::ActionImpl>* action = nullptr;
    const std::set<std::shared_ptr<model::ActionImpl>>* set = nullptr;
};

class FtpPlanner : public TpPlanner {
public:
    using ActionPtr = std::shared_ptr<model::ActionImpl>;
    using ActionSet = std::set<ActionPtr>;

    // Applies the compiler chain, reads "plan-epsilon" and builds the events
    // and the openable action sets.
    FtpPlanner(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
               CustomHeuristic custom_heuristic);
    ~FtpPlanner() override;

    std::string name() const override { return "FTP"; }

    // The first state of a search, owned by the caller; null when a condition
    // that must hold at time 0 does not.
    template <typename T>
    SearchState<T>* initial_state();

    // Successors; null when the successor does not exist. `s` is never
    // changed. With `evaluate` the new state gets its heuristic values.
    // Applies one pending occurrence.
    template <typename T>
    SearchState<T>* get_new_state(SearchState<T>* s, EventInstance instance, model::ExpressionFreeVars& fv,
                                  bool evaluate);
    // Opens one action.
    template <typename T>
    SearchState<T>* get_new_state(SearchState<T>* s, ActionPtr action, model::ExpressionFreeVars& fv,
                                  bool evaluate);
    // Opens every action of the set and applies their effects at start.
    template <typename T>
    SearchState<T>* get_new_state(SearchState<T>* s, const ActionSet& set, model::ExpressionFreeVars& fv,
                                  bool evaluate);

    // The successor of s by `step`, made in full and not scored. Its network
    // has room for `spare_points` points and lists beyond those of s, so that
    // neither the step nor the trials of the successor's own steps reallocate
    // it.
    template <typename T>
    SearchState<T>* make_successor(SearchState<T>* s, const SearchStep& step, model::ExpressionFreeVars& fv,
                                   std::size_t spare_points);
    // Scores the successor of s by `step` without making it: `scratch` becomes
    // the successor (its values, groups, path, g and f values), sharing s's
    // network, on which the successor's constraints are tried under `trial`
    // and rolled back before returning. False when the successor does not
    // exist, as get_new_state would find. The search queues what scratch holds
    // and makes the successor when it expands it.
    template <typename T>
    bool score_successor(SearchState<T>& s, const SearchStep& step, SearchState<T>& scratch,
                         model::ExpressionFreeVars& fv, typename SearchState<T>::Network::Trial& trial);

    // Queues the action's events as a new chain (none when it has no event),
    // adds its time points and inner constraints to s, and returns its start
    // occurrence. Tests nothing.
    template <typename T>
    EventInstance add_action(SearchState<T>* s, ActionPtr action);
    // The condition and effect part of applying `ev` to `n` in place; returns
    // n, or null after destroying it.
    template <typename T>
    SearchState<T>* check_and_apply(SearchState<T>* n, Event* ev);
    // Whether the action's conditions that hold from its start hold in s.
    bool is_applicable(const SearchState<double>* s, ActionPtr action);

    // Orders the occurrence just applied after the path and before what is
    // pending (with "ftp-deordering", only against what it interferes with).
    template <typename T>
    void add_temporal_constraints(SearchState<T>* state, EventInstance n, model::ExpressionFreeVars& fv);
    // The same for the start occurrence of an action just opened.
    template <typename T>
    void add_temporal_constraints_in_action_opening(SearchState<T>* state, EventInstance s,
                                                    model::ExpressionFreeVars& fv);
    // True when two effects on one fluent share their earliest time and can
    // be separated in neither order.
    template <typename T>
    bool to_prune_for_temporal_reason(SearchState<T>* state, model::ExpressionFreeVars& fv);

    // The mapped-back plan of a goal state's event path; null, with
    // exact_times_ set, when a path found in doubles fails its exact replay.
    template <typename T>
    std::shared_ptr<Plan> build_plan(SearchState<T>* goal);
    // The plan of the compiled problem obtained by replaying `events`
    // exactly. An event the replay rejects raises InternalError when
    // `refuse`, and gives null otherwise.
    std::shared_ptr<Plan> get_plan_from_event_list(const std::vector<Event*>& events, bool refuse = true);

    // Whether the two actions must not be opened together: some effects of
    // both at one start-anchored offset touch a common fluent.
    bool action_mutex_relation(ActionPtr a, ActionPtr b, model::ExpressionFreeVars& fv);
    // The ground fluent references `e` reads or writes, computed once, each
    // as the fluent it names once constants are read; one whose arguments
    // read fluents stands for every reference of its fluent (and a key of
    // the whole fluent). An action's start also reads the fluents of its
    // duration constraints, and an event with a simulated effect reads every
    // fluent of the index.
    const std::set<Node*>& get_fluents(Event* e, model::ExpressionFreeVars& fv);

    TNInterpreter<EventInstance> interpreter;
    Event* start_plan_event = nullptr;
    Event* end_plan_event = nullptr;
    rational epsilon;
    std::unordered_map<Event*, std::set<Node*>> event_fluents;
    // Every reference of `fluent` that an event names or that has a
    // position: what a reference whose arguments read fluents may name.
    const std::vector<Node*>& references_of(const model::FluentImpl* fluent);
    // Static (lower, upper) duration bounds; an upper value of -1 is none.
    std::unordered_map<ActionPtr, std::pair<Bound<rational>, Bound<rational>>> duration_bounds;
    // Duration constraints evaluated in the state that opens the action.
    std::unordered_map<ActionPtr, std::vector<Node*>> duration_constraints;
    // Per action its condition, effect and simulated-effect events in
    // time-line order.
    std::unordered_map<ActionPtr, std::vector<Event*>> action_events;
    std::unordered_map<ActionPtr, std::pair<Event*, Event*>> action_start_end;
    std::vector<Event*> start_global_events;
    std::vector<Event*> end_global_events;
    std::vector<ActionSet> openable_sets;

    // Counters of the last (or the running) search: the states it expanded,
    // the states it put on its open lists (the initial state included), and
    // the most states it held at once (queued or kept). Atomic so that a
    // watchdog thread may read them while the search runs.
    unsigned long expanded_states() const { return expanded_states_.load(std::memory_order_relaxed); }
    unsigned long made_states() const { return made_states_.load(std::memory_order_relaxed); }
    unsigned long peak_live_states() const { return peak_live_states_.load(std::memory_order_relaxed); }

protected:
    std::shared_ptr<Plan> _solve(bool weak) override;
    tp::SearchState* _initial_state() override;

private:
    // The search over networks of T: double, or rational once the times of
    // the problem outgrow doubles (exact_times_). The search in doubles
    // gives up, setting exact_times_, when a network passes its precision
    // limit or the exact replay refuses the path it found.
    template <typename T>
    std::shared_ptr<Plan> search(bool weak);
    bool exact_times_ = false;

    // The instant of an event as its anchor and offset, read once.
    struct EventTime {
        Node* time = nullptr;
        bool start_anchored = true;
        rational offset;
        // The offset rounded for the double networks of the search.
        double offset_value = 0;
        // Anchored at the start with offset 0.
        bool at_start = false;
        // The event's interval is open on the left.
        bool open = false;
        // The event is the open end of an interval condition: it reads
        // nothing at its instant.
        bool open_end = false;
    };

    // What opening an action needs, gathered once per action. The duration
    // limits (strict bounds moved by epsilon) are kept when they are the same
    // in every state: static bounds, or constraints that read no fluent.
    struct Opening {
        Event* start = nullptr;
        Event* end = nullptr;
        const std::vector<Event*>* events = nullptr;
        // The instant of each event of `events`, in the same order.
        std::vector<const EventTime*> times;
        bool static_limits = false;
        rational min, max;
        double min_value = 0, max_value = 0;
        bool has_max = false;
        // No duration meets the static limits: the action is never opened.
        bool never = false;
        // Some event lies at the action's end.
        bool event_at_end = false;
        // Where the action's statements fall in its run.
        std::shared_ptr<const model::ActionRun> run;
        // Why it never runs when its duration constraints allow durations
        // but its statements rule them out; empty otherwise.
        std::string never_reason;
        // The static bounds the duration constraints put on the duration,
        // before the statements narrow them.
        Bound<rational> lower{rational(0), false}, upper{rational(-1), false};
        // The bounds that keep the action's interfering happenings in their
        // order (own_order_limits); an upper value of -1 is none.
        Bound<rational> order_lower{rational(0), false}, order_upper{rational(-1), false};
    };
    const Opening& opening(const ActionPtr& action);
    // Why an event that carries a simulated effect writes one fluent twice
    // (two simulated effects, or a simulated effect and an assignment of the
    // event), a double effect that keeps its action from running; empty
    // when it does not.
    std::string simulated_double_write(Event* ev) const;
    // Sets the duration limits of `o` from bounds, narrowed to the durations
    // that keep the action's statements within its run (`run`) and to o's
    // order limits. A strict bound becomes a limit epsilon inside it, or the
    // other bound when that lies closer. Limits no duration meets get a
    // maximum below the minimum, so that a network refuses them; returns
    // whether they are such.
    bool set_limits(Opening& o, const model::ActionRun& run, Bound<rational> lower, Bound<rational> upper,
                    bool empty) const;
    // Sets o's order limits: the durations at which each effect of the
    // action lies before the later events of its chain that touch its
    // fluents, at another instant. The chain's order is the action's line at
    // its nominal duration, and the network keeps no gap between one step's
    // own events: these limits alone keep an effect at start + a and an
    // event at end - b from meeting, whatever epsilon is.
    void own_order_limits(Opening& o);

    // Whether the action's conditions that hold from its start hold in s.
    bool start_conditions_hold(const tp::SearchState& s, const ActionPtr& action);
    // The truth of a condition in s, read from s's values where the condition
    // allows it, else evaluated (through the shared evaluator when s is the
    // state of the StartConditionScope).
    bool holds(const tp::SearchState& s, Node* condition);
    // tp::apply, written without an evaluator where the effect allows it.
    bool apply_effect(tp::SearchState& s, Node* effect);
    // The compiled forms, made at first use.
    std::unordered_map<Node*, CompiledCondition> compiled_conditions_;
    std::unordered_map<Node*, CompiledEffect> compiled_effects_;
    // While the search opens the actions of one expanded state, the start
    // conditions of all of them are read through one evaluator over it,
    // made when a condition first needs it.
    class StartConditionScope;
    const tp::SearchState* shared_state_ = nullptr;
    std::unique_ptr<ExpressionEvaluator> shared_evaluator_;
    // The successor operations in place: n, a copy of the given state, is
    // turned into the successor; false when the successor does not exist (n is
    // then of no further use). `evaluate` scores n, as set_heuristics does.
    // Applies one occurrence and, with "simultaneity", those that follow it.
    template <typename T>
    bool apply_in_place(SearchState<T>& n, EventInstance instance, model::ExpressionFreeVars& fv, bool evaluate);
    // One occurrence, without the chaining of simultaneous events.
    template <typename T>
    bool apply_one(SearchState<T>& n, EventInstance instance, model::ExpressionFreeVars& fv, bool evaluate);
    // Opens an action that can_open admits.
    template <typename T>
    bool open_in_place(SearchState<T>& n, const ActionPtr& action, model::ExpressionFreeVars& fv, bool evaluate);
    // Opens the actions of the set and applies their effects at start; with
    // `first_admitted` the caller has tested the first action with can_open.
    template <typename T>
    bool open_set_in_place(SearchState<T>& n, const ActionSet& set, model::ExpressionFreeVars& fv, bool evaluate,
                           bool first_admitted);
    // The cheap tests of an opening: no pending chain of the action, and its
    // start conditions hold.
    template <typename T>
    bool can_open(const SearchState<T>& s, const ActionPtr& action);
    // check_and_apply on a state the caller keeps.
    template <typename T>
    bool check_and_apply_in_place(SearchState<T>& n, Event* ev);
    // With "simultaneity": the occurrence to apply right after `applied` in
    // `n` (same owner, same time node), else a null event.
    template <typename T>
    EventInstance simultaneous_successor(SearchState<T>* n, Event* applied) const;

    void build_global_events();
    void build_action_events();
    void build_openable_sets();
    Event* make_event(EventKind kind, Node* expression, ActionPtr action,
                      std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, unsigned long pos,
                      bool is_start_durative, Event* start_time_point);
    // Gives every ground fluent reference an effect may write a position, after
    // the fluents with an initial value, and then every other one an event
    // reads.
    void index_written_fluents();
    const EventTime& event_time(const Event* e) const { return event_times_.at(e); }
    // The part of a pending chain that an occurrence ordered before the
    // chain's front, by 0 or epsilon, may still need ordering before: all of
    // an action's chain; of a chain of the problem's timed events, fixed at
    // their times, the front and what lies less than epsilon after it, since
    // the rest follows the front by epsilon or more already.
    std::span<const EventInstance> orderable_part(const EventGroup& group) const;
    // Where a time point lies when its event is one of the problem's timed
    // events: fixed at `position` from the plan's start or end. By
    // interpreter id, worked out once.
    struct FixedPoint {
        enum class Anchor : std::uint8_t { UNKNOWN, NONE, PLAN_START, PLAN_END };
        Anchor anchor = Anchor::UNKNOWN;
        // For the double networks, and exact.
        double position = 0;
        rational exact_position;
    };
    const FixedPoint& fixed_point(unsigned id) const {
        if (id < fixed_points_.size() && fixed_points_[id].anchor != FixedPoint::Anchor::UNKNOWN)
            return fixed_points_[id];
        return find_fixed_point(id);
    }
    const FixedPoint& find_fixed_point(unsigned id) const;
    mutable std::vector<FixedPoint> fixed_points_;
    // tn.add_le_from(source, targets), which finds at once that a target among
    // the problem's timed events anchored at the plan's start cannot lie that
    // far after the source: its instant is fixed, so the network would only
    // find so after moving the plan's start and every point after it.
    template <typename T>
    void add_orderings(TemporalNetwork<EventInstance, T>& tn, unsigned source,
                       const std::vector<std::pair<unsigned, T>>& targets) const;
    // Whether `e` reads or writes anything at its instant: every event but
    // the open end of an interval condition, which holds from just after its
    // start instant (after that instant's effects) up to just before its end
    // instant.
    bool acts_at_instant(const Event* e) const { return !event_time(e).open_end; }
    // Whether `a` and `b`, taken as happenings of different owners, must be
    // epsilon apart: one is an effect, the other a step's happening or an
    // effect, both act at their instants and they share a fluent.
    bool interfere_across_owners(Event* a, Event* b, model::ExpressionFreeVars& fv);
    // With deordering: orders the effect n just applied after the newest
    // effects on the other fluents of the conditions in force it touches.
    template <typename T>
    void follow_support_of_conditions_in_force(SearchState<T>* state, EventInstance n, model::ExpressionFreeVars& fv);
    // Whether a pending condition must come epsilon after an effect just
    // applied, rather than possibly at its instant.
    bool condition_waits_for_effect(Event* condition, Event* effect, model::ExpressionFreeVars& fv);

    // Whether `e` is a happening of a step or an effect, rather than one of
    // the problem's timed conditions or goals.
    static bool is_happening(const Event* e) { return e->action_ptr() != nullptr || e->is_effect(); }

    // Whether a state the search expanded covers s (state_frontier.h): every
    // continuation of s continues from it. Notes s among the expanded states
    // otherwise.
    template <typename T>
    bool covered_by_expanded(const SearchState<T>& s, ExpandedFrontiers<T>& expanded, model::ExpressionFreeVars& fv);
    // A hash of the discrete part of s.
    template <typename T>
    std::uint64_t fingerprint(const SearchState<T>& s) const;
    template <typename T>
    BasicStateFrontier<T> frontier_of(const SearchState<T>& s, model::ExpressionFreeVars& fv);
    // By point id, the folded arcs of the first constraint list frontier_of
    // read for it, in the networks of the search in doubles and in those of
    // the search with exact times.
    std::vector<FoldedArcs<double>> folded_arcs_;
    std::vector<FoldedArcs<rational>> exact_folded_arcs_;
    template <typename T>
    std::vector<FoldedArcs<T>>& folded_arcs();
    // The applied occurrences (and the plan's start) that later steps order
    // new occurrences after, with their roles, by role; network ids. Fills
    // newest_start_: by interchangeable action, how far back on the path its
    // newest start lies.
    template <typename T>
    std::vector<std::pair<FrontierRole, unsigned>> role_holders(const SearchState<T>& s, model::ExpressionFreeVars& fv);
    // The actions of the search's action set that it cannot tell apart, found
    // when a search starts.
    void find_interchangeable_actions();
    InterchangeableActions interchangeable_;
    // By interchangeable action, in the state frontier_of reads: the path
    // position of its newest start (none when it never started), and the
    // member whose name it takes.
    std::vector<std::size_t> newest_start_;
    std::vector<std::size_t> renamed_;
    // The member whose name an interchangeable action's event takes: its
    // class's first (`first_member`) or, in frontier_of, renamed_.
    Event* event_as(Event* e, bool first_member) const;
    // Fills renamed_ for the state role_holders read last.
    template <typename T>
    void rank_interchangeable_actions(const SearchState<T>& s);
    static constexpr std::size_t kNeverStarted = static_cast<std::size_t>(-1);
    // The id of a key's point in s's network; the largest unsigned when s's
    // network has no such point.
    template <typename T>
    unsigned point_of(const SearchState<T>& s, const EventInstance& key) const;

    // The ground action of the caller's a compiled action runs for: the
    // actions the compilers made of one ground action (variants by its
    // duration, by the values its statements read, ...) share it, and no two
    // of its runs overlap. Itself for any other action.
    const model::ActionImpl* run_of(const model::ActionImpl* action) const {
        if (shared_runs_.empty()) return action;
        auto it = shared_runs_.find(action);
        return it == shared_runs_.end() ? action : it->second;
    }
    // Fills shared_runs_ from the compiler chain.
    void find_shared_runs();
    // Fills named_through_fluents_ from the chain's free-var-params compiler.
    void find_references_named_through_fluents();
    // Warns of each ground action of the caller's none of whose compiled
    // forms ever runs, naming it and its statements as the caller wrote
    // them.
    void warn_of_actions_that_never_run();
    // Each action made of a ground action of the caller's with others -> the
    // first of them by name.
    std::unordered_map<const model::ActionImpl*, const model::ActionImpl*> shared_runs_;
    // The variants of an action that the compilers split by its duration:
    // each keeps a part of its duration bounds.
    std::unordered_set<const model::ActionImpl*> split_by_duration_;
    // Two of the problem's timed effects write one fluent at one instant: no
    // plan can pass that instant.
    bool double_timed_effect_ = false;
    // The problem's timed effects that write, at one instant, a target whose
    // arguments read fluents beside others: two of them may name one fluent
    // in the state they happen in, a double effect no plan passes.
    std::unordered_set<const Event*> timed_effects_on_state_targets_;
    // A condition of the problem simplifies to false: no plan meets it.
    bool condition_never_holds_ = false;
    // A goal at the end that none of the values the fluents it reads may end
    // with meets: the search finds no plan without expanding a state. The
    // initial state is still made (the simulator reads it).
    bool goal_never_met_at_end_ = false;
    // Sets goal_never_met_at_end_ (end_values.cpp).
    void find_goals_never_met_at_end();
    // 1 + epsilon, the least distance from an action's end to the plan's end.
    rational end_gap_;
    double end_gap_value_ = 0;
    std::unordered_map<const model::ActionImpl*, Opening> openings_;
    // The actions of `duration_bounds` whose bounds no duration meets.
    std::unordered_set<const model::ActionImpl*> without_duration_;
    std::atomic<unsigned long> expanded_states_{0};
    std::atomic<unsigned long> made_states_{0};
    std::atomic<unsigned long> peak_live_states_{0};
    std::vector<std::unique_ptr<Event>> owned_events_;
    std::unordered_map<const Event*, EventTime> event_times_;
    // By fluent, what references_of gives, found at its first use.
    std::optional<std::unordered_map<const model::FluentImpl*, std::vector<Node*>>> references_by_fluent_;
    // Per action, the fluents its caller's action names through an
    // argument that reads a fluent (`tok(pos)`), which its ground copy names
    // through a value (`tok(l1)`): validate takes such a reference for any
    // of its fluent, and so do the events that touch it.
    std::unordered_map<const model::ActionImpl*, const std::unordered_set<const model::FluentImpl*>*>
        named_through_fluents_;
    // Per action, the bodies of its conditions that hold from its start.
    std::unordered_map<ActionPtr, std::vector<Node*>> start_conditions_;
};

}  // namespace ruvel::tp::ftp
