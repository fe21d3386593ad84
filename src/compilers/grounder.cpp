/*
 * Replaces each lifted action by ground actions, one for each kept tuple of values of its
 * finite-domain parameters, and on request does the same to fluents and constants. Parameters with
 * other domains stay on the ground action as fresh copies. do_computation() grounds fluents and
 * constants first, because rewriting metrics, actions and statements looks their ground versions
 * up in tables. Each ground action is entered in two inverse tables: map_back uses one to restore
 * the lifted action and its full argument list, map_forward the other to find the ground action of
 * a tuple.
 */
#include "compilers/grounder.h"

#include <cstdint>
#include <sstream>
#include <unordered_set>

#include "compilers/forall_compiler.h"
#include "compilers/grounder_prune_check.h"
#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/interruption.h"
#include "core/log.h"
#include "core/undefined_value.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/named_reference.h"
#include "model/parameter.h"
#include "model/partial_order_temporal_plan.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

using ParameterList = std::vector<std::shared_ptr<ParameterImpl>>;

const char* const kGrounderPlanKindMessage = "Unknown plan kind to be converted by grounder";

// The tuples of the finite-domain parameters of one lifted object, decoded
// from their index one at a time: tuple k gives the first parameter the value
// of index k mod s1, then k becomes k div s1 for the next, so the first
// varies fastest.
class Tuples {
public:
    // `domain_of` gives the domain of a finite type.
    template <typename DomainOf>
    Tuples(const ParameterList& parameters, const std::string& owner, DomainOf&& domain_of) {
        // Keeps pointers to the domains that `domain_of` returns, not copies, so these must
        // outlive this object; in this file they live in Run::domains.
        for (const auto& p : parameters) {
            finite_.push_back(p->type()->is_finite_domain());
            if (finite_.back()) domains_.push_back(&domain_of(p->type()));
        }
        // The count is 0 when no parameter is finite, so callers ask has_finite() first and treat
        // that case apart. With finite parameters a single empty domain also makes the product 0,
        // and the lifted object then yields no ground instance.
        count_ = domains_.empty() ? 0 : 1;
        for (const auto* domain : domains_) {
            if (__builtin_mul_overflow(count_, domain->size(), &count_))
                throw InternalError("The number of ground instances of ") << owner << " does not fit 64 bits";
        }
    }

    bool has_finite() const { return !domains_.empty(); }
    std::uint64_t count() const { return count_; }
    // Per parameter in declaration order: whether its domain is finite.
    const std::vector<bool>& finite() const { return finite_; }

    // With domains of sizes 2 and 3, tuple 3 gives item 3 mod 2 = 1 of the first, then k becomes 1
    // and gives item 1 of the second; tuple 5, the last, gives items 1 and 2. `k` has to be below
    // count(), or the tuples repeat.
    void values(std::uint64_t k, std::vector<Node*>& out) const {
        out.clear();
        for (const auto* domain : domains_) {
            out.push_back(domain->item(k % domain->size()));
            k /= domain->size();
        }
    }

private:
    std::vector<bool> finite_;
    std::vector<const FiniteDomain*> domains_;
    std::uint64_t count_ = 0;
};

// Fills `full` with the values of all parameters: the next of `grounded` for
// a finite-domain parameter, the next of `remaining` for any other. False
// when the two lists do not add up to the parameters.
bool merge_values(const std::vector<bool>& finite, const std::vector<Node*>& grounded,
                  const std::vector<Node*>& remaining, std::vector<Node*>& full) {
    // For flags (finite, other, finite), grounded (a, b) and remaining (x), the result is (a, x,
    // b). The total alone is not enough: one grounded and two remaining values also add up to
    // three, but the loop would then read past the end of `grounded`. Hence the second test on the
    // number of finite flags.
    if (grounded.size() + remaining.size() != finite.size()) return false;
    std::size_t finite_count = 0;
    for (bool f : finite) finite_count += f ? 1 : 0;
    if (grounded.size() != finite_count) return false;
    full.clear();
    std::size_t g = 0, r = 0;
    for (bool f : finite) full.push_back(f ? grounded[g++] : remaining[r++]);
    return true;
}

// The same flags as Tuples::finite(), worked out from the parameters alone, so that mapping a plan
// back needs no domains.
std::vector<bool> finite_flags(const ParameterList& parameters) {
    std::vector<bool> out;
    for (const auto& p : parameters) out.push_back(p->type()->is_finite_domain());
    return out;
}

// The function of a ground simulated effect: calls the lifted effect's
// function with the tuple's values merged, in declaration order, with the
// values it is given for the ground action's remaining parameters.
struct GroundSimulatedEffect {
    // Shared ownership keeps the lifted effect, and with it the function called below, alive as
    // long as the ground action's function.
    std::shared_ptr<SimulatedEffectImpl> lifted;
    std::vector<bool> finite;
    // Only the values of the finite-domain parameters, in declaration order; the others arrive as
    // `remaining` on each call.
    std::vector<Node*> values;

    std::vector<Node*> operator()(const SearchState* state, const std::unordered_map<Node*, std::size_t>& positions,
                                  const std::vector<Node*>& remaining) const {
        std::vector<Node*> full;
        if (!merge_values(finite, values, remaining, full))
            throw InternalError("Missing parameters initialization in grounder simulated effect!");
        return lifted->function(state, positions, full);
    }
};

// The kind is tested first, so get_boolean_constant is asked only about a Boolean constant.
bool is_false(ExpressionFactory& ef, Node* n) { return ef.is_boolean_constant(n) && !ef.get_boolean_constant(n); }

// `rewrite` of a statement of `action` (of the problem when null); a failure
// to ground a fluent application names the statement.
template <typename Rewrite>
Node* rewrite_statement(Node* statement, const ActionImpl* action, Rewrite&& rewrite) {
    // The error is caught by reference and passed on with a bare `throw`, so the same object
    // travels on with the added text and its own type, and handlers further out still match it.
    try {
        return rewrite(statement);
    } catch (GroundingFailedError& error) {
        error << " (in the statement " << print_expression(statement);
        if (action != nullptr) error << " of the action " << action->name();
        error << ")";
        throw;
    }
}

}  // namespace

// The working objects of one do_computation().
struct Grounder::Run {
    explicit Run(Environment& e, const GroundFluentTable& fluents, const GroundConstantTable& constants, bool ground)
        : env(e), ef(e.expression_factory), mf(*e.model_factory), simplifier(e), fun_apply(e, fluents, constants, ground) {}

    // The domain of a finite type, made once per type: a large integer range
    // costs nothing before its tuples are visited.
    const FiniteDomain& domain(const std::shared_ptr<TypeBase>& type, const ProblemInstanceImpl& problem) {
        // Tuples keeps pointers to these domains while more types are added. That works because an
        // unordered_map never moves its elements, even when it rehashes; a container that moves
        // them would leave the pointers dangling.
        auto it = domains.find(type.get());
        if (it == domains.end()) it = domains.try_emplace(type.get(), env, problem.instance_map, type).first;
        return it->second;
    }

    Environment& env;
    ExpressionFactory& ef;
    ModelFactory& mf;
    GroundingSimplifier simplifier;
    FunApplySubstituter fun_apply;
    std::unordered_map<const TypeBase*, FiniteDomain> domains;

    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    std::vector<std::shared_ptr<ConstantImpl>> constants;
    std::shared_ptr<MinimizeActionCost> cost_metric;
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> ground_costs;
    // Grounding can take long: asked every few tuples of a fluent, constant
    // or action (a kept tuple is rewritten whole) and statements.
    InterruptionPoll poll{16};
};

Grounder::Grounder(const std::shared_ptr<ProblemInstanceImpl>& problem, bool ground, bool prune,
                   ClosedWorld closed_world)
    : BasicTransformer(problem, closed_world), ground_fluents(ground), prune_actions(prune), names_(problem.get()) {}

Grounder::~Grounder() = default;

// A taken candidate is extended, not replaced: if `move_0` is taken the next try is
// `move_0move_1`. Each try uses up one number, so in this example the counter ends at 2.
const std::string& Grounder::ground_name(const std::string& base, unsigned long& counter) {
    std::string name = base + "_" + std::to_string(counter++);
    while (names_.is_taken(name)) name += base + "_" + std::to_string(counter++);
    return names_.take(name);
}

// Runs the same loop as ground_name without taking the result, so the counter ends where it would
// if the name had been given. The two loops have to stay alike, or the names of the ground actions
// that follow would shift.
void Grounder::skip_ground_name(const std::string& base, unsigned long& counter) {
    std::string name = base + "_" + std::to_string(counter++);
    while (names_.is_taken(name)) name += base + "_" + std::to_string(counter++);
}

void Grounder::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    require_flat_problem(problem, ground_fluents ? FlatPhase::FullGrounding : FlatPhase::ActionGrounding);
    RUVEL_LOG(DEBUG) << "Grounder started!";

    // The run gets both tables before they have their entries. ground_fluents_and_constants fills
    // them, so it has to come before the first use of `fun_apply` on a metric, an action or a
    // statement.
    Run run(problem.env(), lifted_to_ground_fluents, lifted_to_ground_constants, ground_fluents);

    RUVEL_LOG(DEBUG) << "--> Re-introduce the top-level instances";
    auto instances = problem_instances(problem);

    if (!ground_fluents) {
        RUVEL_LOG(DEBUG) << "--> Re-introduce the top-level fluents and constants";
        for (const auto& [_, f] : problem.fluents) run.fluents.push_back(f);
        for (const auto& [_, c] : problem.constants) run.constants.push_back(c);
    } else {
        RUVEL_LOG(DEBUG) << "--> Ground the top-level fluents and constants";
        ground_fluents_and_constants(run);
    }

    RUVEL_LOG(DEBUG) << "--> Re-introduce the user types";
    auto user_types = problem_user_types(problem);

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    // The action cost metric is only put aside here, since its costs per ground action are not
    // known until the actions have been grounded. A second one is refused, as the run has room for
    // one.
    for (const auto& metric : problem.metrics) {
        switch (metric->kind) {
            case MINIMIZE_MAKESPAN:
                metrics.push_back(metric);
                break;
            case MINIMIZE_ACTION_COST:
                if (run.cost_metric) throw InternalError("Multiple MINIMIZE_ACTION_COST metrics");
                run.cost_metric = std::static_pointer_cast<MinimizeActionCost>(metric);
                break;
            case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
                metrics.push_back(rewrite_final_value_metric(*metric, [&](Node* e) { return run.fun_apply(e); }));
                break;
        }
    }

    RUVEL_LOG(DEBUG) << "--> Ground the actions";
    for (const auto& [_, action] : problem.actions) {
        stop_if_interrupted();
        ground_action(run, action);
    }

    // Comes after the loop over the actions because register_action fills `ground_costs` one
    // ground action at a time.
    if (run.cost_metric) add_action_cost_metric(metrics, run.ground_costs);

    RUVEL_LOG(DEBUG) << "--> Re-introduce all the expressions";
    std::vector<Node*> expressions;
    // Statements of the problem itself are rewritten but not simplified or pruned, unlike those of
    // an action; one that turns out false stays in the result.
    for (Node* e : statements(problem)) {
        run.poll();
        expressions.push_back(rewrite_statement(e, nullptr, [&](Node* s) { return run.fun_apply(s); }));
    }
    std::vector<std::pair<Node*, Node*>> orderings;
    for (const auto& [first, second] : problem.label_orderings) {
        // The first label is rewritten in a statement of its own. C++ leaves open the order in
        // which the arguments of one call are evaluated, so with both inside the call the nodes
        // could be made in either order.
        Node* a = run.fun_apply(first);
        orderings.emplace_back(a, run.fun_apply(second));
    }

    result_problem = run.mf.make_problem_instance(run.actions, run.fluents, run.constants, instances, user_types,
                                                  expressions, orderings, metrics);
    RUVEL_LOG(DEBUG) << "Grounding completed! (" << run.actions.size() << " actions resulting)";
}

void Grounder::ground_fluents_and_constants(Run& run) {
    const ProblemInstanceImpl& problem = *input_problem;
    auto domain_of = [&](const std::shared_ptr<TypeBase>& t) -> const FiniteDomain& { return run.domain(t, problem); };
    std::vector<Node*> values;

    for (const auto& [_, fluent] : problem.fluents) {
        Tuples tuples(fluent->parameters(), fluent->name(), domain_of);
        // A fluent with no finite parameter goes over as the same object, so references to it need
        // no entry in the tables.
        if (!tuples.has_finite()) {
            run.fluents.push_back(fluent);
            continue;
        }
        // Numbering starts again for each fluent: `at` over three locations becomes `at_0`, `at_1`
        // and `at_2`, in the order of the tuples.
        fluent_counter = 0;
        const auto& parameters = fluent->parameters();
        for (std::uint64_t k = 0; k < tuples.count(); ++k) {
            run.poll();
            ParameterList fresh;
            for (std::size_t i = 0; i < parameters.size(); ++i) {
                if (!tuples.finite()[i])
                    fresh.push_back(std::make_shared<ParameterImpl>(parameters[i]->name(), parameters[i]->type()));
            }
            tuples.values(k, values);
            auto ground = run.mf.make_fluent(ground_name(fluent->name(), fluent_counter), fluent->type(), {}, fresh,
                                             fluent->closed_world());
            run.fluents.push_back(ground);
            lifted_to_ground_fluents[{fluent, values}] = ground;
            // The way back, from a ground reference to the lifted application it stands for.
            // in_input_terms and map_back(plan) substitute with this table.
            ground_fluent_refs[run.ef.make_fluent_reference(ground, {})] = run.ef.make_fluent_reference(fluent, values);
        }
    }

    for (const auto& [_, constant] : problem.constants) {
        if (!constant->has_parameters()) {
            run.constants.push_back(constant);
            continue;
        }
        // Checked before any tuple is made. As all parameters are finite from here on, `values` is
        // a complete argument list and can be looked up in the constant's table as it is.
        for (const auto& p : constant->parameters()) {
            if (!p->type()->is_finite_domain())
                throw InternalError("Ground all not supported for Constant with infinite formal parameters!");
        }
        Tuples tuples(constant->parameters(), constant->name(), domain_of);
        constant_counter = 0;
        // A constant without a top-level table has no value for any tuple.
        std::shared_ptr<FunctionValueImpl> table = constant->value();
        for (std::uint64_t k = 0; k < tuples.count(); ++k) {
            run.poll();
            tuples.values(k, values);
            Node* value = table ? table->assignment(values) : nullptr;
            // An entry without a value gives a ground constant without one,
            // as a fluent declared without a value: a statement that reads
            // it has no value (compilers/missing_value.h).
            auto ground_table = value == nullptr ? std::make_shared<FunctionValueImpl>()
                                                 : std::make_shared<FunctionValueImpl>(value);
            auto ground = run.mf.make_constant(ground_name(constant->name(), constant_counter), constant->type(), {},
                                               {}, {{"", ground_table}});
            run.constants.push_back(ground);
            lifted_to_ground_constants[{constant, values}] = ground;
        }
    }
}

// Needs a cost metric in the run; callers test `run.cost_metric` before they call.
Node* Grounder::lifted_cost(const Run& run, const std::shared_ptr<ActionImpl>& action) const {
    return action_cost(*run.cost_metric, action);
}

// The one place where a ground action enters the result. Both tables are written together, which
// keeps them inverse to each other as map_forward relies on. `values` holds the finite-domain
// values only and is empty for an action that has none.
void Grounder::register_action(Run& run, const std::shared_ptr<ActionImpl>& lifted,
                               const std::shared_ptr<ActionImpl>& ground, const std::vector<Node*>& values,
                               Node* cost) {
    ground_to_lifted[ground] = {lifted, values};
    lifted_to_ground[{lifted, values}] = ground;
    run.actions.push_back(ground);
    if (run.cost_metric) run.ground_costs[ground] = cost;
}

void Grounder::ground_action(Run& run, const std::shared_ptr<ActionImpl>& action) {
    // Refused before any statement is rewritten. This also means that further down, where
    // simulated effects are carried over, the fluents are known to be still lifted.
    if (ground_fluents && !action->simulated_effects().empty())
        throw InternalError("Grounding on fluents cannot be applied to problem with simulated effects");
    ExpressionFactory& ef = run.ef;
    const auto& parameters = action->parameters();
    // Fluent and constant applications are replaced before simplifying, so that the simplifier
    // sees the values that the replacement brings in. Used for costs and by the prune check, while
    // statements go through rewrite_kept.
    auto rewrite = [&](Node* e) { return run.simplifier(run.fun_apply(e)); };
    // A statement keeps what it reads as written where folding would drop
    // it (`[start] tok(l2) or true`): the planners and validate keep apart
    // what it reads from other steps' writes.
    auto rewrite_kept = [&](Node* e) { return fold_keeping_reads(ef, run.simplifier, run.fun_apply(e)); };
    // A ground action that divides by zero on its arguments and constants
    // can take no step: it is left out (core/undefined_value.h).
    auto left_out = [&](const DivisionByZero& error, const std::vector<Node*>& values) {
        // Writes the values as an argument list such as `(l1, l2)`, and nothing at all when there
        // are none.
        std::ostringstream arguments;
        for (std::size_t i = 0; i < values.size(); ++i) arguments << (i == 0 ? "(" : ", ") << print_expression(values[i]);
        if (!values.empty()) arguments << ")";
        RUVEL_LOG(DEBUG) << "--> Leaving out action " << action->name() << arguments.str()
                         << ", which divides by zero: " << print_expression(error.quotient);
    };

    // Without parameters: one ground action of the same name.
    if (parameters.empty()) {
        std::vector<Node*> expressions;
        Node* cost = nullptr;
        try {
            for (Node* e : statements(*action)) expressions.push_back(rewrite_statement(e, action.get(), rewrite_kept));
            if (run.cost_metric) cost = rewrite(lifted_cost(run, action));
        } catch (const DivisionByZero& error) {
            // Returning here leaves the action out altogether: it is not registered, so the result
            // has no action for it and both mapping tables have no entry.
            left_out(error, {});
            return;
        }
        auto ground = run.mf.make_action(action->name(), {}, action->is_process(), {}, expressions,
                                         action->simulated_effects());
        register_action(run, action, ground, {}, cost);
        return;
    }

    const ProblemInstanceImpl& problem = *input_problem;
    Tuples tuples(parameters, action->name(),
                  [&](const std::shared_ptr<TypeBase>& t) -> const FiniteDomain& { return run.domain(t, problem); });

    // No finite-domain parameter: one ground action of the same name with
    // fresh copies of all parameters.
    if (!tuples.has_finite()) {
        // The statements name the old parameters, so each is substituted to name the fresh copies
        // before anything else is rewritten. The cost expression names the old ones too and goes
        // through the same substituter.
        auto [fresh, substitutions] = fresh_parameters(ef, parameters);
        ExpressionSubstituter substituter(run.env, substitutions, {}, false);
        std::vector<Node*> expressions;
        Node* cost = nullptr;
        try {
            for (Node* e : statements(*action)) {
                expressions.push_back(
                    rewrite_statement(e, action.get(), [&](Node* s) { return rewrite_kept(substituter(s)); }));
            }
            if (run.cost_metric) cost = rewrite(substituter(lifted_cost(run, action)));
        } catch (const DivisionByZero& error) {
            left_out(error, {});
            return;
        }
        auto ground = run.mf.make_action(action->name(), {}, action->is_process(), fresh, expressions,
                                         action->simulated_effects());
        register_action(run, action, ground, {}, cost);
        return;
    }

    // Tuples the filter discards are judged without the whole rewriting when
    // the action's shape allows it: only the nodes the rewriting would make
    // are made, in the same order (node order orders the expressions of
    // actions), and a tuple the grounder would keep takes its name. The check
    // is set up after the first ground action, whose rewriting has made the
    // nodes common to all tuples.
    const bool filtered = filter_ && !run.cost_metric && !ground_fluents && filter_->select(*action);
    // Stays null until it is set up, and also if `make` gives none; each tuple then takes the full
    // path below.
    std::unique_ptr<GrounderPruneCheck> prune_check;
    bool check_tried = false;

    // Raised only by ground_name and skip_ground_name, so within this loop a counter above 0 means
    // that a tuple has been kept. Pruned tuples use no number: if tuple 1 of `move` is pruned,
    // tuples 0 and 2 become `move_0` and `move_1`.
    action_counter = 0;
    const std::vector<Node*> action_statements = statements(*action);
    std::vector<Node*> values;
    for (std::uint64_t k = 0; k < tuples.count(); ++k) {
        run.poll();
        tuples.values(k, values);
        if (filtered && !check_tried && action_counter > 0) {
            // Set before the attempt, so that a check that cannot be made for this action is not
            // tried again on each later tuple.
            check_tried = true;
            prune_check = GrounderPruneCheck::make(run.env, *action, prune_actions,
                                                   [&](Node* e) { return ConstantChecker(run.env)(rewrite(e)); });
        }
        // Only tuples that the filter discards take this short way. An `unknown` verdict falls
        // through to the full grounding below, so such a tuple can still become an action.
        if (prune_check && filter_->discards(values)) {
            try {
                const auto outcome = (*prune_check)(values);
                if (outcome.verdict != GrounderPruneCheck::Verdict::unknown) {
                    const bool kept = outcome.verdict == GrounderPruneCheck::Verdict::kept;
                    for (std::size_t i = 0; i < outcome.rewritten; ++i) {
                        Node* x = prune_check->substitute(i, values);
                        // The result is not used; the call is here for the nodes it makes in the
                        // factory. Dropping it would change the order of nodes made later.
                        if (prune_check->simplifies(i)) run.simplifier(run.fun_apply(x));
                        Node* body = ef.is_temporal_expression(x) ? x->child(1) : x;
                        // Records what a kept but discarded tuple would have assigned. The set
                        // admits each target once, and the list keeps them in the order in which
                        // they were first met.
                        if (kept && ef.is_assign(body) && discarded_target_set_.insert(body->child(0)).second)
                            discarded_targets_.push_back(body->child(0));
                    }
                    if (kept) skip_ground_name(action->name(), action_counter);
                    continue;
                }
            } catch (const DivisionByZero& error) {
                left_out(error, values);
                continue;
            }
        }
        ParameterList fresh;
        std::unordered_map<Node*, Node*> substitutions;
        // `i` runs over all parameters and `v` only over the finite ones. For parameters (r, d, l)
        // with d not finite and values (r1, l2), r becomes r1, d becomes a reference to a fresh d,
        // and l becomes l2.
        for (std::size_t i = 0, v = 0; i < parameters.size(); ++i) {
            Node* old_reference = ef.make_parameter_reference(parameters[i]);
            if (tuples.finite()[i]) {
                substitutions[old_reference] = values[v++];
            } else {
                fresh.push_back(std::make_shared<ParameterImpl>(parameters[i]->name(), parameters[i]->type()));
                substitutions[old_reference] = ef.make_parameter_reference(fresh.back());
            }
        }
        ExpressionSubstituter substituter(run.env, substitutions, {}, false);
        ConstantChecker checker(run.env);

        bool pruned = false;
        std::vector<Node*> expressions;
        // For each time of an effect, the targets assigned there so far; made anew for each tuple.
        std::unordered_map<Node*, std::unordered_set<Node*>> assigned;
        try {
            for (Node* e : action_statements) {
                // The parameters are substituted first: the tables of ground fluents and constants
                // are keyed by values, so an application can be found only once its arguments are
                // values.
                Node* x =
                    checker(rewrite_statement(e, action.get(), [&](Node* s) { return rewrite_kept(substituter(s)); }));
                // Looks beneath the interval, so that `[start] false` is judged like a plain
                // `false`.
                Node* body = ef.is_temporal_expression(x) ? x->child(1) : x;
                if (ef.is_boolean_constant(body)) {
                    // A statement that has become true says nothing more and is dropped. One that
                    // has become false prunes the tuple if pruning is on; otherwise it stays among
                    // the expressions, and the ground action keeps a condition that cannot hold.
                    if (!is_false(ef, body)) continue;
                    expressions.push_back(x);
                    if (prune_actions) {
                        pruned = true;
                        break;
                    }
                    continue;
                }
                expressions.push_back(x);
                auto effect = get_effect(ef, x, nullptr);
                // Conditions have no effect to record; they are already in `expressions` and need
                // nothing more.
                if (!effect) continue;
                Node* target = ef.make_fluent_reference(effect->fluent, effect->arguments);
                // Two effects on one target at one time prune the tuple. Take a move that sets
                // `at(from)` to false and `at(to)` to true at the same time: with from = to = l1
                // both write `at(l1)`, and the second insertion fails. The same target at another
                // time is no clash, since the sets are kept per time.
                if (!assigned[effect->time].insert(target).second && prune_actions) {
                    pruned = true;
                    break;
                }
            }
        } catch (const UndefinedConstantError& error) {
            RUVEL_LOG(DEBUG) << "--> Pruning action " << action->name() << " because it contains a constant that "
                             << "is not initialized: " << error.message();
            // Prunes even when `prune_actions` is off, as does a division by zero: that switch
            // governs only false statements and double assignments.
            pruned = true;
        } catch (const DivisionByZero& error) {
            left_out(error, values);
            pruned = true;
        }
        // Leaves before ground_name and register_action, so a pruned tuple takes no name and has
        // no entry in either table.
        if (pruned) continue;

        // The cost is rewritten before the action is made, so that a constant
        // without a value in it prunes the tuple rather than leaving a ground
        // action without a cost.
        Node* cost = nullptr;
        // The same substituter as for the statements, so the cost refers to the fresh parameters
        // of this very ground action.
        if (run.cost_metric) {
            Node* lifted = lifted_cost(run, action);
            try {
                cost = checker(rewrite(substituter(lifted)));
            } catch (const UndefinedConstantError&) {
                continue;
            } catch (const DivisionByZero& error) {
                left_out(error, values);
                continue;
            }
        }

        // Each ground effect keeps the timing, has the values put into its fluents, and wraps the
        // lifted function together with this tuple's values. Planners can then call it with the
        // ground action's own, shorter argument list.
        std::vector<std::shared_ptr<SimulatedEffectImpl>> simulated;
        for (const auto& s : action->simulated_effects()) {
            auto ground_effect = std::make_shared<SimulatedEffectImpl>();
            ground_effect->timing = s->timing;
            for (Node* f : s->fluents) ground_effect->fluents.push_back(substituter(f));
            ground_effect->function = GroundSimulatedEffect{s, tuples.finite(), values};
            simulated.push_back(std::move(ground_effect));
        }

        auto ground = run.mf.make_action(ground_name(action->name(), action_counter), {}, action->is_process(), fresh,
                                         expressions, simulated);
        register_action(run, action, ground, values, cost);
    }
}

// Without ground fluents the statements come back as they are, quantifiers included. With them
// each statement is expanded over its quantifiers first, so that every instance names definite
// arguments; the order of the statements is kept.
std::vector<Node*> Grounder::statements(const ExpressionScope& scope) const {
    if (!ground_fluents) return {scope.expressions.begin(), scope.expressions.end()};
    std::vector<Node*> out;
    for (Node* e : scope.expressions) {
        for (Node* instance : expand_forall(*input_problem, e)) out.push_back(instance);
    }
    return out;
}

// Gives a null action for one that this grounder did not make, which the callers turn into an
// error of their own. Values that do not match the lifted parameters in number are an error here:
// for a lifted action with one finite and one other parameter, `remaining` must hold exactly one
// value.
std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>> Grounder::merge(
    const std::shared_ptr<ActionImpl>& ground, const std::vector<Node*>& remaining) const {
    auto it = ground_to_lifted.find(ground);
    if (it == ground_to_lifted.end()) return {nullptr, {}};
    const auto& [lifted, grounded] = it->second;
    std::vector<Node*> full;
    if (!merge_values(finite_flags(lifted->parameters()), grounded, remaining, full))
        throw InternalError("Missing parameters initialization in grounder map-back!");
    return {lifted, full};
}

BasicTransformer::ActionTuple Grounder::map_back(std::shared_ptr<InstanceImpl> instance,
                                                 std::shared_ptr<ActionImpl> action, std::vector<Node*> params) const {
    auto [lifted, full] = merge(action, params);
    if (!lifted) throw InternalError("Found an action that is unknown to the transformer!");
    return {instance, lifted, full};
}

// The table stays empty when only actions were grounded, and the statement is then returned as it
// is, without a walk.
Node* Grounder::in_input_terms(Node* statement) const {
    if (ground_fluent_refs.empty()) return statement;
    return ExpressionSubstituter(input_problem->env(), ground_fluent_refs, {}, false)(statement);
}

std::shared_ptr<Plan> Grounder::map_back(std::shared_ptr<Plan> plan) const {
    ExpressionSubstituter substituter(input_problem->env(), ground_fluent_refs, {}, false);
    return map_plan(
        plan,
        [&](const PlanStepContent& step) {
            // The values of the tuple come from the table and the rest from the step, so the step
            // mapped back carries a value for every parameter of the lifted action.
            auto [lifted, full] = merge(step.action, step.parameters);
            if (!lifted) throw InternalError("Found an action that is unknown to the grounder!");
            // A post-condition may name ground fluents, which the input problem does not have, so
            // it is put back into lifted terms. A step without one stays without one.
            Node* post = step.post_condition ? substituter(step.post_condition) : nullptr;
            return PlanStepContent{lifted, full, post, nullptr};
        },
        kGrounderPlanKindMessage);
}

std::vector<BasicTransformer::ActionImage> Grounder::map_forward(std::shared_ptr<InstanceImpl>,
                                                                 std::shared_ptr<ActionImpl> action,
                                                                 std::vector<Node*> params) const {
    // The lifted-to-ground table is the exact inverse of the ground-to-lifted
    // one, so a lookup finds the one entry a scan would select.
    auto it = lifted_to_ground.find({action, params});
    if (it == lifted_to_ground.end() || it->second->has_parameters())
        throw InternalError("Grounder map forward works only with action with only finite parameters!");
    return {ActionImage{nullptr, it->second, {}, nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> Grounder::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_time_triggered_plan(
        plan,
        [&](const PlanStepContent& step) {
            const auto& parameters = step.action->parameters();
            if (step.parameters.size() < parameters.size())
                throw InternalError("Missing parameters initialization in grounder map-forward!");
            std::vector<Node*> grounded, remaining;
            // Splits the step's values by the kind of their parameter: the finite ones select the
            // ground action, the others become its arguments. A step (r1, 2.5, l2) whose second
            // parameter is not finite looks up (r1, l2) and passes on (2.5).
            for (std::size_t i = 0; i < parameters.size(); ++i) {
                (parameters[i]->type()->is_finite_domain() ? grounded : remaining).push_back(step.parameters[i]);
            }
            auto it = lifted_to_ground.find({step.action, grounded});
            // Also reached for a step whose tuple was pruned or left out: the plan uses an action
            // that has no counterpart in the result.
            if (it == lifted_to_ground.end()) throw InternalError("Found an action that is unknown to the grounder!");
            return PlanStepContent{it->second, remaining, nullptr, nullptr};
        },
        kGrounderPlanKindMessage);
}

}  // namespace ruvel::model
