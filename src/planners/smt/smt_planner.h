// The SMT planner: finds time-triggered plans by encoding plans of h steps
// as SMT formulas for h = 2, 3, ... below the option "smt-max-horizon".
//
// Step 0 is the initial state at time 0 and step h - 1 the end of the plan;
// each step has a time, and each action an occurrence, a duration and
// parameter values per step, and each fluent a value per step (the step
// symbols). Problem and action statements are translated over these symbols
// (ToSmtWalker), frame axioms allow a value to change only where an effect
// explains it, and the first satisfiable horizon gives the plan. With
// "smt-optimal" an optimising solver receives the problem's quality metrics
// as objectives; for makespan and action-cost metrics the encoding gets an
// abstract step h after the concrete ones, which stands for every longer
// plan, and an optimum is a plan only when its concrete steps alone reach
// the goals (the concrete goal).
//
// The member operations are spread over files by concern: set-up, horizon
// loop and plan extraction (smt_planner.cpp), step symbols
// (step_symbols.cpp), frame axioms and density (state_encoding.cpp), goals
// and objectives (objectives.cpp); the translation of expressions is
// to_smt_walker.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compilers/missing_value.h"
#include "core/node.h"
#include "core/numbers.h"
#include "model/bound.h"
#include "model/planner.h"
#include "planners/smt/smt_factory.h"

namespace ruvel {
class InternalError;
class SmtSolverError;
struct Effect;
class TimeTriggeredPlan;
}  // namespace ruvel

namespace ruvel::model {
class ActionImpl;
struct PlanQualityMetric;
class ExpressionFreeVars;
class ExpressionScope;
class ExpressionSimplifier;
class FluentImpl;
class InstanceImpl;
class ParameterImpl;
class TypeBase;
}  // namespace ruvel::model

namespace ruvel::smt {

class SmtOptimizer;
class SmtSolver;
class ToSmtWalker;

// Hash of a tuple of table keys: the elements' hashes combined in order.
struct TupleHash {
    template <typename... T>
    std::size_t operator()(const std::tuple<T...>& key) const noexcept {
        std::uint64_t h = 0;
        std::apply([&h](const auto&... e) { ((h = hash_combine(h, std::hash<std::decay_t<decltype(e)>>{}(e))), ...); },
                   key);
        return static_cast<std::size_t>(h);
    }
};

// The first node of the expression, depth first from its root, that meets
// the test; null when none does. Each shared node is visited once.
Node* find_node(Node* root, const std::function<bool(Node*)>& test);

class SmtPlanner : public Planner {
public:
    using ActionPtr = std::shared_ptr<model::ActionImpl>;
    using FluentPtr = std::shared_ptr<model::FluentImpl>;

    // Applies the compiler chain, refuses continuous change and processes,
    // collects the effects of every fluent and numbers the instances.
    SmtPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem);
    ~SmtPlanner() override;

    std::string name() const override { return "SMT Planner"; }
    // A time-triggered plan over the problem given to the constructor, or
    // null when no horizon below the bound gives one.
    std::shared_ptr<Plan> solve() override;

    // Asserts the encoding of horizon h, with the abstract step or without.
    void encode(std::size_t h, std::shared_ptr<SmtSolver>& solver, model::ExpressionSimplifier& simplifier,
                bool abstract);
    // Whether the optimising encoding has the abstract step: a makespan or
    // action-cost metric, and no contains condition.
    bool has_abstract_step() const;
    // Before the first plan, what the formula of horizon h with the
    // abstract step says with exact comparisons and no objective: a model
    // whose concrete steps are a plan (HERE), only models that stand for
    // longer plans (LATER), or none, so that no horizon has a plan (NONE).
    enum class FirstPlan { HERE, LATER, NONE };
    FirstPlan first_plan_at(std::size_t h, model::ExpressionSimplifier& simplifier);
    // The plan read from the solver's model, over the compiled problem.
    std::shared_ptr<TimeTriggeredPlan> build_plan(std::size_t h, std::shared_ptr<SmtSolver>& solver);
    // Writes every symbol with its model value to standard output.
    void print_debug_information(std::shared_ptr<SmtSolver>& solver);

    // The constant duration of an action, or null when it has none.
    Node* fixed_duration(const ActionPtr& a);
    // The values an expression that reads parameters of an action, numbers
    // and constants takes, computed once: the parameters' references, each
    // value (a constant of the problem) with the tuples of the parameters'
    // values, in reference order, that give it. A tuple that divides by zero
    // gives no value: the action takes no step with it (values_with_a_value).
    // The solver divides only by numbers, so a quotient of integers (which
    // truncates) that reads parameters, and the divisor of a real quotient,
    // are encoded as a choice among such values. Null, with the reason, for
    // an expression that reads something else (a fluent, the duration) or
    // whose parameters take more than kMostQuotientValues values together.
    struct QuotientValues {
        std::vector<Node*> references;
        std::vector<std::pair<Node*, std::vector<std::vector<Node*>>>> values;
    };
    enum class Untabled { READS_MORE, TOO_MANY };
    const QuotientValues* parameter_values(Node* e, Untabled& why);
    // The refusal of a quotient the encoding cannot divide by: `text`, the
    // quotient, the statement being translated with its action, and the
    // reason.
    SmtSolverError quotient_refusal(const char* text, Node* quotient, const std::string& reason) const;
    static constexpr std::uint64_t kMostQuotientValues = 1024;
    // What the parameters of a step of `a` at step i hold when it is taken:
    // values with which its statements and its cost have a value
    // (compilers/missing_value.h: `6 / k` whatever the fold, `cap(x)` where
    // cap has an entry); null when every value has one. SmtSolverError when
    // the parameters to list take more than kMostStepValues values together.
    Node* values_with_a_value(const ActionPtr& a, std::size_t i);
    // That the parameters `references` hold one of `tuples` of values (an
    // instance, a number or a truth value each) at step i.
    Node* parameters_hold(const std::vector<Node*>& references, const std::vector<std::vector<Node*>>& tuples,
                          std::size_t i);
    static constexpr std::uint64_t kMostStepValues = 65536;
    // The argument tuples of a constant with parameters that have no value
    // (no entry, no default), computed once; empty when it has a value for
    // each, or when its tuples cannot be listed within kMostStepValues.
    const std::vector<std::vector<Node*>>& constant_gaps(const std::shared_ptr<model::ConstantImpl>& c);
    // Adds a formula that every solver receives with the range formulas
    // (once, however often it is added).
    void add_range_formula(Node* formula);
    // Step symbols, made on first request and kept for the planner's life.
    Node* t(std::size_t i);
    Node* action(const ActionPtr& a, std::size_t i);
    Node* dur(const ActionPtr& a, std::size_t i);
    Node* parameter(const std::shared_ptr<model::ParameterImpl>& p, std::size_t i);
    Node* fluent(const FluentPtr& f, std::size_t i);
    Node* fluent_function(const FluentPtr& f, const std::vector<Node*>& arguments, std::size_t i);
    // Whether the state variable of f on a tuple of argument values (empty
    // for a fluent without parameters) has a value at step i: false at step
    // 0 for a state variable without an initial value, and afterwards once
    // an effect has written it; only such state variables have the symbol.
    Node* has_value(const FluentPtr& f, const std::vector<Node*>& tuple, std::size_t i);
    Node* mod_fluent(const FluentPtr& f);
    Node* mod_fluent_function(const FluentPtr& f, const std::vector<Node*>& arguments);
    Node* instance(const std::shared_ptr<model::InstanceImpl>& o) const;
    SmtType* smt_type(const std::shared_ptr<model::TypeBase>& type);
    // The range formula of a symbol of that type, or null when it has none.
    Node* smt_type_constraints(Node* v, const std::shared_ptr<model::TypeBase>& type);

    // State-variable encoding.
    void encode_frame_axioms(std::size_t h, std::shared_ptr<SmtSolver>& solver, bool abstract);
    void encode_mod_formula(std::size_t h, std::shared_ptr<SmtSolver>& solver, bool abstract);
    void encode_density_formula(std::size_t h, std::shared_ptr<SmtSolver>& solver);
    // Without the abstract step: every step before the last starts an action
    // or carries an effect. A plan with an idle step has one step less
    // without it, found at a smaller horizon, so this only spares the
    // solver the placements of idle steps.
    void encode_busy_steps(std::size_t h, std::shared_ptr<SmtSolver>& solver);
    // f applied to the translated arguments at step i: the grounded variable
    // of a constant tuple, else a choice among the tuples that may match.
    Node* fluent_encoding(const FluentPtr& f, std::vector<Node*>& arguments, std::size_t i, bool abstract);

    // The translation of a planning expression for action a (null: the
    // problem itself), reading fluents in state x, with the action started
    // at step y, fluent arguments read in state z, horizon h.
    Node* to_smt(const ActionPtr& a, Node* e, std::size_t x, std::size_t y, std::size_t z, std::size_t h,
                 bool abstract);
    ToSmtWalker* to_smt_walker(const ActionPtr& a, std::size_t x, std::size_t y, std::size_t z, std::size_t h,
                               bool abstract);
    // That every fluent e reads at the same position has a value (true when
    // every state variable has an initial value): no plan reads a fluent
    // that nothing has given a value.
    Node* reads_values(const ActionPtr& a, Node* e, std::size_t x, std::size_t y, std::size_t z, std::size_t h,
                       bool abstract);
    // That e, read as reads_values reads it, has a value: as reads_values,
    // except that an and, or or implication whose operands with a value
    // decide it has one (p or true).
    Node* has_a_value(const ActionPtr& a, Node* e, std::size_t x, std::size_t y, std::size_t z, std::size_t h,
                      bool abstract);
    // The translation of a condition, which also requires it to have a
    // value.
    Node* to_smt_condition(const ActionPtr& a, Node* e, std::size_t x, std::size_t y, std::size_t z, std::size_t h,
                           bool abstract);

    // Whether an effect of action a (null: the problem) whose time translates
    // to `time` gives the initial state its value: an effect of the problem
    // at time 0 happens at step 0 only, never at step 1, which may share
    // that time.
    bool sets_initial_state(const ActionPtr& a, Node* time) const;

    // Goals and objectives.
    bool encode_optimization_objectives(std::size_t h, std::shared_ptr<SmtOptimizer>& optimizer,
                                        model::ExpressionSimplifier& simplifier);
    void encode_concrete_goal(std::size_t h, model::ExpressionSimplifier& simplifier);

    // Separation of interfering happenings of different action occurrences
    // by "plan-epsilon" at the concrete steps of horizon h, and of writes
    // from the problem's timed conditions that read them.
    void encode_interference(std::size_t h, std::shared_ptr<SmtSolver>& solver, bool abstract);

    // The grounded argument tuples of a fluent with parameters, first
    // parameter varying fastest. A parameter of infinite domain raises
    // InternalError; an empty domain gives no tuple, or raises InternalError
    // when `refuse_empty`.
    std::vector<std::vector<Node*>> ground_tuples(const FluentPtr& f, bool refuse_empty) const;

    SmtFactory& factory() { return smt_; }
    // Null until the first encoding with the abstract step.
    Node* concrete_goal() const { return concrete_goal_; }
    // The measure of a first makespan or action-cost metric in the last
    // objectives encoded; null when the first metric is another one.
    Node* bounded_quality() const { return bounded_quality_; }
    // The measures that rank plans in the last objectives encoded, in
    // order, each to be minimised or else maximised: those of the metrics
    // up to the first makespan or action-cost metric, but for the metrics
    // that every plan ties.
    struct Measure {
        Node* term;
        bool minimise;
        const model::PlanQualityMetric* metric = nullptr;
    };
    const std::vector<Measure>& ranking() const { return ranking_; }
    // Whether every plan has the same value of the metric: an expression
    // on final values that reads only fluents that no action writes and
    // that the problem's timed effects give values read from no state.
    bool ties_every_plan(const model::PlanQualityMetric& metric) const;
    // That a model ranks better than a plan with these values of ranking().
    Node* better_than(const std::vector<rational>& values) { return better_than(ranking_, values); }
    Node* better_than(const std::vector<Measure>& measures, const std::vector<rational>& values);
    // Every range formula recorded so far, in recording order.
    const std::vector<Node*>& type_constraints() const { return type_constraints_; }

private:
    // One time point of an action (null: the timed effects of the problem)
    // with the fluent references read and written there.
    struct Happening {
        ActionPtr action;
        Node* time;
        std::vector<Node*> reads, writes;
    };
    // Two happenings (indices, first <= second) that may touch one fluent
    // where one writes it: the pairs of references (of the first, of the
    // second) that name the shared fluent.
    struct Interference {
        std::size_t first, second;
        std::vector<std::pair<Node*, Node*>> shared;
    };
    // A condition of the problem that reads the state at a fixed time after
    // 0 before that instant's effects, and a happening (index) of an action
    // that writes what it reads: the pairs of references (written, read)
    // that name the shared fluent.
    struct TimedRead {
        rational time;
        std::size_t happening;
        std::vector<std::pair<Node*, Node*>> shared;
    };

    using WalkerKey = std::tuple<ActionPtr, std::size_t, std::size_t, std::size_t, std::size_t, bool>;

    // InvalidParameterError naming the first fluent that a statement or a
    // metric reads and the problem does not declare.
    void refuse_undeclared_fluents() const;
    // InternalError naming the first simulated effect of an action: the
    // encoding cannot compute what it writes.
    void refuse_simulated_effects() const;
    // InternalError naming the first increase or decrease effect of an
    // action, its statement and its action: the encoding has assignments
    // only.
    void refuse_numeric_effects() const;
    // InvalidParameterError for an effect of the problem (the statement)
    // whose time is no number: the plan's end, for one.
    void refuse_untimed_problem_effect(Node* statement, const Effect& effect,
                                       model::ExpressionSimplifier& simplifier) const;
    // Leaves out of the problem the actions that can never run (a parameter
    // of a type without instances, a statement false in every state, or no
    // duration that meets the duration constraints, with a warning): they
    // would only grow every horizon's formula, and the range formula of a
    // parameter without values would make it unsatisfiable.
    void drop_actions_that_never_run(model::ExpressionSimplifier& simplifier);
    // Whether a statement is a condition that no state meets (false, at any
    // time).
    bool never_holds(Node* statement, model::ExpressionSimplifier& simplifier) const;
    // Leaves out the metrics whose expression has no value on the problem's
    // constants (`minimize 6 / z` with z := 0, compilers/missing_value.h):
    // no plan has a value of it, so it ranks none; `-O` warns of it.
    void drop_metrics_without_value();
    // SmtSolverError for a quotient whose divisor reads a fluent, wherever a
    // statement computes it, folded away or not: the refusal its encoding
    // gives.
    void refuse_quotients_read_from_the_state();
    // Fills without_value_ from the initial values of the compiled problem.
    void find_state_variables_without_value(model::ExpressionSimplifier& simplifier);
    // Whether some statement of the problem or of an action holds a
    // contains condition.
    bool holds_contains() const;
    // Whether some duration meets the action's duration constraints that
    // read no fluent (and is not negative).
    bool has_some_duration(const ActionPtr& a, model::ExpressionSimplifier& simplifier);
    // Makes the variable of a new table entry under `name`, or under a name
    // made unique from it when another symbol took it already.
    Node* new_symbol(const std::string& name, SmtType* type);
    // The rational value of a number in the solver's model.
    rational model_value(std::shared_ptr<SmtSolver>& solver, Node* term);
    Node* model_parameter_value(std::shared_ptr<SmtSolver>& solver, const std::shared_ptr<model::ParameterImpl>& p,
                                std::size_t i);
    // The simplified expressions of the problem or of an action, in order.
    std::vector<Node*> simplified(const model::ExpressionScope& scope, model::ExpressionSimplifier& simplifier) const;
    // The time point of a problem-level temporal expression that must lie
    // before the plan's end, or null for one that ends with the plan.
    Node* bound_before_end(Node* temporal_expression) const;
    // A real variable that is at least the end of every action started at
    // any step up to h (up to h - 1 without the abstract step); minimising
    // it minimises the makespan.
    Node* latest_end(std::size_t h, SmtSolver& optimizer, bool abstract);
    // The action costs of the metric that ranks plans, in action name order
    // (none when the makespan ranks before any action cost), of the actions
    // the problem still holds.
    std::vector<std::pair<ActionPtr, Node*>> ranked_costs() const;
    // The measures of ranking() at horizon h for a solver without
    // objectives, with what defines them asserted there.
    std::vector<Measure> plain_ranking(std::size_t h, SmtSolver& solver, bool abstract,
                                       model::ExpressionSimplifier& simplifier);
    // Once a plan is in hand, what a solver without objectives says of
    // horizon h with exact comparisons, copies kept apart: a model better
    // than the plan whose concrete steps are a plan (HERE), better models
    // with the abstract step only (LATER, also whenever the formula has no
    // abstract step), or none, so that no longer plan can be better (NONE).
    // The optimiser, which takes far longer where durations are bounded, is
    // asked only where a better plan is.
    FirstPlan better_plan_at(std::size_t h, const std::vector<rational>& best, model::ExpressionSimplifier& simplifier);
    // Once better_plan_at found no better plan with copies of an action
    // kept apart: whether the formula of horizon h without that gap has a
    // model better than the plan, so that copies started closer beat it.
    bool beaten_by_copies_closer(std::size_t h, const std::vector<rational>& best,
                                 model::ExpressionSimplifier& simplifier);
    // The error for a reference or an effect whose arguments do not match
    // its fluent's parameters.
    static InternalError mismatched_arguments(const FluentPtr& f);
    // Step i starts an action or carries an effect (the timed-event markers
    // of the frame axioms).
    Node* busy(std::size_t i);
    // Two writes of one fluent by one action that may happen at one instant
    // on one reference, which no step may let them do.
    struct OwnWrites {
        const Effect* first;
        const Effect* second;
    };
    // Fills run_limits_ and own_writes_ from the compiled actions.
    void collect_own_writes(model::ExpressionSimplifier& simplifier);
    // Sets least_steps_ from the problem's timed effects at constant times.
    void count_timed_instants();
    // Warns that the horizon bound leaves no horizon with least_steps_
    // steps or more, so that the answer is "no plan" at once.
    void warn_horizon_bound_too_low(long bound);
    // The formulas that keep step i of action a from writing one reference
    // twice at one instant, and its statements within its run.
    void encode_run(const ActionPtr& a, std::size_t i, std::size_t h, bool abstract, std::vector<Node*>& formulas);
    // Lists the happenings of the compiled problem and the pairs of them
    // that interfere.
    void collect_happenings(model::ExpressionSimplifier& simplifier);
    // Lists the conditions of the problem read at fixed times after 0 with
    // the happenings of actions that write what they read (after
    // collect_happenings).
    void collect_timed_reads(model::ExpressionSimplifier& simplifier);
    // The condition that reference x of action a at step i and reference y
    // of action b at step j name one ground fluent: null when they always
    // do; `never` is set when they cannot.
    Node* same_arguments(const ActionPtr& a, Node* x, std::size_t i, const ActionPtr& b, Node* y, std::size_t j,
                         std::size_t h, bool abstract, bool& never);
    // Fills copies_apart_: the actions of which two copies with other
    // arguments may touch nothing of each other. The encoding gives an
    // action one set of arguments per step and steps increasing times, so
    // such copies never start at one instant, though a plan may need them
    // to (both inside one window) or end earlier with them.
    void collect_copies_kept_apart();
    // Keeps the starts of two copies of an action of copies_apart_ at the
    // concrete steps of horizon h the optimiser's strict gap apart. Asked of
    // the formula with exact comparisons once a plan is known, so that a
    // later round does not beat it by starting copies closer than `validate`
    // tells instants apart, which every round could do by less.
    void keep_copies_apart(std::size_t h, std::shared_ptr<SmtSolver>& solver);
    // What a run that keeps copies apart showed about its answer.
    enum class CopiesAnswer {
        // No plan was found.
        NO_PLAN,
        // The plan is the best of the metric among the plans without such
        // copies at one instant: no longer plan can be better.
        BEST,
        // A plan of the metric, not shown to be the best among them (the
        // rounds ran out, or no longer plan was asked for).
        UNPROVEN,
    };
    // Warns, once, naming the actions of copies_apart_, that the answer
    // covers only plans without such copies at one instant, saying what the
    // run showed.
    void warn_copies_kept_apart(CopiesAnswer answer);
    // Whether happening x at step i can never come after happening y at
    // step j.
    bool not_after(const Happening& x, std::size_t i, const Happening& y, std::size_t j) const;
    // The refusal naming the action and the fluent when the model of
    // horizon h runs an action at a concrete step where its cost reads a
    // fluent without a value (cost_reads_); empty when every cost is read.
    std::string unreadable_cost(std::size_t h, bool abstract, std::shared_ptr<SmtSolver>& solver);
    // The first metric of ranking() whose objective the optimiser's last
    // satisfiable check found without a best value; null when each has one.
    const model::PlanQualityMetric* metric_without_best(SmtOptimizer& optimizer) const;
    // Warns that the metric has no best value among the plans of h steps.
    void warn_no_best_value(const model::PlanQualityMetric& metric, std::size_t h);
    // Adds the objective that ranks models whose concrete goal holds first.
    void prefer_concrete_plans(std::size_t h, std::shared_ptr<SmtOptimizer>& optimizer,
                               model::ExpressionSimplifier& simplifier);

    SmtFactory smt_;
    std::unordered_map<std::size_t, Node*> times_;
    std::unordered_map<std::tuple<ActionPtr, std::size_t>, Node*, TupleHash> durations_;
    std::unordered_map<ActionPtr, Node*> fixed_durations_;
    std::unordered_map<std::tuple<FluentPtr, std::size_t>, Node*, TupleHash> fluents_;
    std::unordered_map<std::tuple<FluentPtr, std::vector<Node*>, std::size_t>, Node*, TupleHash> fluent_functions_;
    std::unordered_map<std::tuple<ActionPtr, std::shared_ptr<model::ParameterImpl>, std::size_t>, Node*, TupleHash>
        parameters_;
    std::unordered_map<std::tuple<ActionPtr, std::size_t>, Node*, TupleHash> actions_;
    std::unordered_map<std::shared_ptr<model::InstanceImpl>, Node*> instances_;
    std::unordered_map<FluentPtr, std::vector<std::shared_ptr<Effect>>> effects_;
    std::vector<Node*> type_constraints_;
    // Some statement holds a contains condition, which has no encoding
    // with the abstract step; the warning that says so is given once.
    bool has_contains_ = false;
    // A statement of the problem never holds: no horizon has a plan.
    bool no_plan_ = false;
    bool warned_contains_ = false;
    Node* concrete_goal_ = nullptr;
    Node* bounded_quality_ = nullptr;
    std::vector<Measure> ranking_;
    // The occurrences at concrete steps, in the last objectives encoded,
    // of actions whose cost reads fluents that may have no value there, and
    // the formula that says they have one.
    struct CostRead {
        ActionPtr action;
        Node* cost;
        std::size_t step;
        Node* valued;
    };
    std::vector<CostRead> cost_reads_;
    // Fluent -> the argument tuples of its state variables that no initial
    // value gives a value (the empty tuple for a fluent without parameters);
    // fluents whose state variables all have one are absent.
    std::unordered_map<FluentPtr, std::set<std::vector<Node*>>> without_value_;
    std::unordered_map<std::tuple<FluentPtr, std::vector<Node*>, std::size_t>, Node*, TupleHash> has_values_;
    std::unordered_map<FluentPtr, Node*> mod_fluents_;
    std::unordered_map<std::tuple<FluentPtr, std::vector<Node*>>, Node*, TupleHash> mod_fluent_functions_;
    std::vector<std::vector<Node*>> timed_event_markers_;
    std::unique_ptr<model::ExpressionFreeVars> free_vars_;
    std::vector<Happening> happenings_;
    // The durations that keep each action's statements within its run and
    // its contains windows holding an instant, for the actions that need
    // more than a duration of 0 or more: the least (excluded when strict)
    // and, for a window from end - b to start + a, the greatest.
    struct RunLimits {
        Bound<rational> least;
        std::optional<Bound<rational>> most;
    };
    std::unordered_map<ActionPtr, RunLimits> run_limits_;
    // The fewest steps a plan has without the abstract step: the initial
    // state, a step for each instant of the problem's timed effects after
    // it (steps have increasing times, and each such effect happens at a
    // step of its time), and the end, after all of them.
    std::size_t least_steps_ = 2;
    std::unordered_map<ActionPtr, std::vector<OwnWrites>> own_writes_;
    std::vector<ActionPtr> copies_apart_;
    bool warned_copies_ = false;
    std::vector<Interference> interferences_;
    std::vector<TimedRead> timed_reads_;
    std::unordered_map<Node*, QuotientValues> quotient_values_;
    // The statement whose translation to_smt runs, with its action, for the
    // refusals of what the encoding cannot translate; translation_depth_
    // counts the nested calls.
    Node* translated_statement_ = nullptr;
    ActionPtr translated_action_;
    std::size_t translation_depth_ = 0;
    std::unordered_map<ActionPtr, model::StepsWithoutValue> steps_without_value_;
    std::unordered_map<std::shared_ptr<model::ConstantImpl>, std::vector<std::vector<Node*>>> constant_gaps_;
    std::unordered_set<Node*> added_range_formulas_;
    // Declared last so that the walkers die first.
    std::unordered_map<WalkerKey, std::unique_ptr<ToSmtWalker>, TupleHash> walkers_;
};

}  // namespace ruvel::smt

namespace ruvel {
using smt::SmtPlanner;
}  // namespace ruvel
