/*
 * Turns a planning problem into a linear temporal logic formula over clocks, running flags and
 * fluent values, and prints it as an SMV module. The constructor rewrites the problem through a
 * chain of compilers, then makes the variables and indexes the assignments by fluent name; the
 * encode methods only combine those tables. Each state of a trace carries a time, and the values
 * in it last until the time of the next state. The printed specification negates the conjunction
 * of domain, problem and frame condition, so a counterexample found by a model checker is a plan.
 */
#include "export/ltl_encoder.h"

#include <ostream>
#include <sstream>

#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/grounder.h"
#include "compilers/missing_value.h"
#include "compilers/set_compiler.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "export/compiler_chain.h"
#include "export/smv_names.h"
#include "export/variable.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/closed_world.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/initial_values.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"

namespace ruvel::ltl {

namespace {

// Looks a key up in a table of the encoder; a missing key means an
// expression foreign to the encoded problem.
template <typename Table, typename Key>
Node* lookup(const Table& table, const Key& key, const char* what, const std::string& name) {
    auto it = table.find(key);
    if (it == table.end()) throw InternalError(what) << name;
    return it->second;
}

}  // namespace

// The translators receive this encoder while its variable tables are still empty and both clocks
// are null, so nothing may be translated before the constructor has finished. The compiled problem
// replaces the caller's one in problem_, and every table below is keyed by its fluents, actions
// and instances.
LtlEncoder::LtlEncoder(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
    : env_(env),
      problem_(model::with_closed_world_written_out(problem)),
      expressions_(env.expression_factory),
      problem_translator_(env, *this, nullptr),
      time_(nullptr),
      end_of_time_(nullptr) {
    // The model of a problem every planner refuses would keep one of the two
    // values without a word.
    model::refuse_double_initialization(*problem_);
    refuse_times_read_from_state(*problem_);
    // What has no value on the constants (compilers/missing_value.h): an
    // action no step of which runs is left out, as the grounder leaves out
    // the ground steps that have none; a statement of the problem holds in
    // no plan. The chain names a refused statement and its action as the
    // caller writes them.
    problem_ = model::without_actions_missing_values(problem_);
    // Each stage overwrites problem_, so every test below looks at the result of the stage before
    // it and not at the caller's problem. The same chain has to go through all of them, since the
    // choice of the set compiler depends on it.
    CompilerChain chain;
    if (model::flattens_before_reading(*problem_))
        problem_ = apply_compiler(model::flattener_before_reading(problem_), &chain);
    if (problem_->has_forall()) problem_ = apply_compiler(std::make_shared<model::ForallCompiler>(problem_), &chain);
    // This runs after the quantifiers have been expanded, so it sees the single statements they
    // stood for.
    problem_ = model::without_statements_missing_values(problem_);
    if (problem_->has_temporal_uncertainty())
        problem_ = apply_compiler(std::make_shared<model::TemporalUncertaintyCompiler>(problem_), &chain);
    // Grounding fixes the arguments of every action. Without it, one flag, one start and one
    // duration variable could not stand for an action.
    if (!problem_->is_ground(false))
        problem_ = apply_compiler(std::make_shared<model::Grounder>(problem_, true, true), &chain);
    if (problem_->has_sets()) problem_ = apply_compiler(set_compiler_after(problem_, chain), &chain);
    refuse_continuous_change_and_processes(*problem_);
    // Fluents and actions become variables under their own names.
    check_smv_names(*problem_);

    for (const auto& [_, action] : problem_->actions)
        action_translators_[action] = std::make_shared<AnmlToLtl>(env_, *this, action);

    // Fluents take their names first: fresh_name adds a suffix to whichever variable asks for a
    // taken name later. The tables are keyed by the problem's own names, so lookups work whatever
    // suffix a variable got.
    for (const auto& [_, fluent] : problem_->fluents) make_fluent_variable(*fluent);
    auto& types = *env_.model_factory;
    for (const auto& [name, action] : problem_->actions) {
        actions_[name] = action;
        action_flags_[name] = new_variable(name, types.make_boolean_type());
        // One pair of variables serves every run of the action. Runs of the same action therefore
        // cannot overlap, but a later run may take another start and duration once the flag has
        // been false in between.
        start_variables_[action] = new_variable("start_" + name + "__", types.make_rational_type());
        duration_variables_[action] = new_variable("duration_" + name + "__", types.make_rational_type());
    }
    time_ = new_variable("t__", types.make_rational_type());
    end_of_time_ = new_variable("end_of_time__", types.make_rational_type());
    collect_assignments();
}

LtlEncoder::~LtlEncoder() = default;

// The first request for "x" gets "x", the next "x_0", then "x_1". The result is recorded too, so a
// base that happens to equal an earlier suffixed name is also moved aside.
std::string LtlEncoder::fresh_name(const std::string& base) {
    std::string name = base;
    for (unsigned long i = 0; used_names_.count(name) != 0; ++i) name = base + "_" + std::to_string(i);
    used_names_.insert(name);
    return name;
}

Node* LtlEncoder::new_variable(const std::string& base, std::shared_ptr<model::TypeBase> type) {
    return factory_.make_variable_reference(factory_.make_variable(fresh_name(base), std::move(type)));
}

void LtlEncoder::make_fluent_variable(const model::FluentImpl& fluent) {
    auto type = fluent.type();
    // The lambda below captures v by reference while it is still null, so each branch must assign
    // v before it calls bound.
    Node* v = nullptr;
    // The bounds of a numeric type become constraints on the variable.
    auto bound = [&](const auto& bounds, auto constant) {
        if (bounds.has_lower_bound()) bound_constraints_.push_back(factory_.make_ge(v, constant(bounds.lower_bound())));
        if (bounds.has_upper_bound()) bound_constraints_.push_back(factory_.make_le(v, constant(bounds.upper_bound())));
    };
    if (type->is_boolean()) {
        v = new_variable(fluent.name(), type);
    } else if (type->is_integer()) {
        v = new_variable(fluent.name(), type);
        // An integer type from 0 to 10 adds v >= 0 and v <= 10; a missing bound adds nothing. They
        // are plain state formulas here, and encode_domain makes them hold in every state.
        bound(static_cast<const model::IntegerTypeBase&>(*type),
              [&](const integer& i) { return factory_.make_integer_constant(i); });
    } else if (type->is_rational()) {
        v = new_variable(fluent.name(), type);
        bound(static_cast<const model::RationalTypeBase&>(*type),
              [&](const rational& q) { return factory_.make_rational_constant(q); });
    } else if (type->is_user_defined()) {
        // A fluent of a user type holds the number of an object.
        v = new_variable(fluent.name(), env_.model_factory->make_integer_type());
    } else {
        throw LtlEncoderError("Fluent type not supported");
    }
    fluent_variables_[fluent.name()] = v;
}

// Null means that the statement is no assignment to a fluent at a single instant; conditions and
// duration assignments end up there. An assignment without an interval counts as instantaneous.
std::shared_ptr<model::FluentImpl> LtlEncoder::assigned_fluent(Node* statement) const {
    Node* assignment = statement;
    if (expressions_.is_temporal_expression(statement)) {
        if (!expressions_.is_point_interval(statement->child(0))) return nullptr;
        assignment = statement->child(1);
    }
    if (!expressions_.is_assign(assignment) || !expressions_.is_fluent_reference(assignment->child(0))) return nullptr;
    return expressions_.get_fluent_from_reference(assignment->child(0));
}

// Must run after the compilers, because the tables hold nodes and actions of the final problem.
// The initial values, the effects and the frame condition all read these two tables, which keeps
// them in agreement on what can change a fluent.
void LtlEncoder::collect_assignments() {
    unsigned long position = 0;
    // Objects are numbered from 0 in the order of the map, so three of them become 0, 1 and 2.
    // Fluents of a user type hold these numbers.
    for (const auto& [_, instance] : problem_->instance_map)
        instance_constants_[instance] = factory_.make_integer_constant(integer(position++));
    for (Node* x : problem_->expressions)
        if (auto fluent = assigned_fluent(x)) problem_assignments_[fluent->name()].push_back(x);
    for (const auto& [_, action] : problem_->actions)
        for (Node* x : action->expressions)
            if (auto fluent = assigned_fluent(x)) action_effects_[fluent->name()].emplace_back(action, x);
}

Node* LtlEncoder::start_variable(const std::shared_ptr<model::ActionImpl>& action) const {
    return lookup(start_variables_, action, "Found an unknown action: ", action->name());
}

Node* LtlEncoder::duration_variable(const std::shared_ptr<model::ActionImpl>& action) const {
    return lookup(duration_variables_, action, "Found an unknown action: ", action->name());
}

Node* LtlEncoder::fluent_variable(const std::string& name) const {
    return lookup(fluent_variables_, name, "Found an unknown fluent: ", name);
}

Node* LtlEncoder::instance_constant(const std::shared_ptr<model::InstanceImpl>& instance) const {
    return lookup(instance_constants_, instance, "Found an unknown instance: ", instance->name());
}

// Expects a statement that assigned_fluent accepted: the first child of its interval is then the
// one instant meant. The translator must belong to the action that owns the statement, as anchors
// are relative to it.
Node* LtlEncoder::assignment_time(Node* statement, const AnmlToLtl& translator) const {
    if (expressions_.is_temporal_expression(statement)) return translator(statement->child(0)->child(0));
    return translator(expressions_.make_start_anchor());
}

namespace {

Node* assigned_value(model::ExpressionFactory& f, Node* statement) {
    return f.is_temporal_expression(statement) ? statement->child(1)->child(1) : statement->child(1);
}

}  // namespace

// Appends to domain the constraints of one action: how its flag, start and duration move together,
// then its conditions. Effects on fluents are left to encode_domain.
void LtlEncoder::encode_action(const std::shared_ptr<model::ActionImpl>& action, std::vector<Node*>& domain) {
    LtlExpressionFactory& L = factory_;
    model::ExpressionFactory& f = expressions_;
    const AnmlToLtl& w = *action_translators_.at(action);
    Node* a = action_flags_.at(action->name());
    Node* s = start_variables_.at(action);
    Node* d = duration_variables_.at(action);
    Node* t = time_;

    // Start and duration stay fixed while the action runs; it starts at the
    // time of its first running state and runs until time s + d.
    domain.push_back(L.make_g(L.make_imply(
        L.make_x(a), L.make_and({L.make_equals(L.make_next(d), d), L.make_equals(L.make_next(s), s)}))));
    // The start is seen from the state before it, where the flag is still false, hence the next
    // around each consequence. With s = 2 and d = 3 the first running state has time 2, the last
    // has time 5, and the flag is false in the state after that. The until also demands that the
    // end is really reached.
    domain.push_back(L.make_g(L.make_imply(
        L.make_and({L.make_not(a), L.make_x(a)}),
        L.make_and({L.make_x(L.make_equals(s, t)),
                    L.make_x(L.make_u(a, L.make_and({L.make_x(L.make_not(a)),
                                                     L.make_equals(t, L.make_plus(s, d))})))}))));

    // The condition holds in the state from which time reaches R.
    auto reaching = [&](Node* r, Node* c) {
        // The condition is read in the state before r is reached, because the state at r already
        // shows the effects that happen there. With states at times 3 and 5 and r = 5, it is
        // checked at 3. Asking for the flag in the next state, not the current one, lets a
        // condition at the start be checked just before the action runs.
        return L.make_g(L.make_imply(
            L.make_and({L.make_x(a), L.make_lt(t, L.make_next(r)), L.make_x(L.make_ge(t, r))}), c));
    };
    for (Node* x : action->expressions) {
        bool timed = f.is_temporal_expression(x);
        // A condition without an interval is one at the start of the action.
        Node* interval = timed ? x->child(0) : f.make_point_interval(f.make_start_anchor());
        Node* condition = timed ? x->child(1) : x;
        if (f.is_assign(condition)) {
            // Effects are encoded per fluent; a duration assignment constrains d.
            if (f.is_duration_anchor(condition->child(0))) domain.push_back(reaching(w(interval->child(0)), w(condition)));
            continue;
        }
        if (f.is_contains(interval)) throw LtlEncoderError("'contains' is not supported.");
        if (f.is_point_interval(interval)) {
            domain.push_back(reaching(w(interval->child(0)), w(condition)));
        } else if (f.is_closed_interval(interval) || f.is_right_open_interval(interval)) {
            // A closed and an open right end need the same formulas. For r = 3, r2 = 7 and states
            // at 2, 4 and 7, the condition is checked at 2, whose values last until time passes 3,
            // and at 4, whose values last until 7. The state at 7 is left out since it already
            // shows the changes made at 7.
            Node* r = w(interval->child(0));
            Node* r2 = w(interval->child(1));
            Node* c = w(condition);
            domain.push_back(reaching(r, c));
            domain.push_back(L.make_g(L.make_imply(L.make_and({a, L.make_ge(t, r), L.make_lt(t, r2)}), c)));
        } else if (f.is_open_interval(interval) || f.is_left_open_interval(interval)) {
            // An open left end skips the values held on arrival at r and starts with those that
            // last beyond it. For r = 3 and states at 2, 3 and 4, the first formula checks the
            // state at 3 and not the one at 2; with states at 2 and 4 only, it checks the one at
            // 2, whose values still hold just after 3.
            Node* r = w(interval->child(0));
            Node* r2 = w(interval->child(1));
            Node* c = w(condition);
            domain.push_back(L.make_g(L.make_imply(
                L.make_and({L.make_x(a), L.make_le(t, L.make_next(r)), L.make_x(L.make_gt(t, r))}), c)));
            domain.push_back(L.make_g(L.make_imply(L.make_and({a, L.make_gt(t, r), L.make_lt(t, r2)}), c)));
        }
    }
}

Node* LtlEncoder::encode_domain() {
    LtlExpressionFactory& L = factory_;
    Node* t = time_;
    Node* e = end_of_time_;
    Node* zero = L.make_rational_constant(rational(0));
    // Time starts at 0 and grows strictly until the end, so happenings at one instant have to
    // share one state. The end of time is an unknown that keeps its value along the trace.
    std::vector<Node*> domain{L.make_equals(t, zero), L.make_g(L.make_equals(e, L.make_next(e))), L.make_gt(e, zero),
                              L.make_g(L.make_imply(L.make_lt(t, e), L.make_lt(t, L.make_next(t))))};
    for (Node* c : bound_constraints_) domain.push_back(L.make_g(c));

    // From the end of time on nothing changes.
    std::vector<Node*> frozen;
    for (const auto& [_, v] : fluent_variables_) frozen.push_back(L.make_equals(v, L.make_next(v)));
    // A zero start also forbids actions that run into the end. Flags are false at time 0, so the
    // first running state has a time above 0, and its start value is kept as long as the action
    // runs; it can never equal the 0 demanded here. Every action must thus finish before the end.
    for (const auto& [_, action] : actions_) frozen.push_back(L.make_equals(start_variables_.at(action), zero));
    for (const auto& [_, action] : actions_) frozen.push_back(L.make_equals(duration_variables_.at(action), zero));
    frozen.push_back(L.make_equals(t, L.make_next(t)));
    domain.push_back(L.make_g(L.make_imply(L.make_ge(t, e), L.make_and(frozen))));

    // Every step before the end changes a fluent or a running flag.
    std::vector<Node*> changes;
    for (const auto& [_, v] : fluent_variables_) changes.push_back(L.make_not(L.make_equals(v, L.make_next(v))));
    for (const auto& [_, a] : action_flags_) changes.push_back(L.make_not(L.make_equals(a, L.make_next(a))));
    // The test looks at the time of the next state, so the step that arrives at the end is free to
    // change nothing. This rules out traces padded with idle states.
    domain.push_back(L.make_g(L.make_imply(L.make_x(L.make_lt(t, e)), L.make_or(changes))));

    // A start is recognised by a flag going from false to true. A flag already true in the first
    // state would escape the constraints on start, duration and effects.
    for (const auto& [_, a] : action_flags_) domain.push_back(L.make_not(a));
    for (const auto& [_, action] : actions_) encode_action(action, domain);

    // Once an action starts it runs until the time of each of its effects,
    // when the fluent has its new value.
    for (const auto& [name, effects] : action_effects_) {
        Node* v = fluent_variables_.at(name);
        for (const auto& [action, x] : effects) {
            const AnmlToLtl& w = *action_translators_.at(action);
            Node* a = action_flags_.at(action->name());
            Node* happens = L.make_and(
                {L.make_equals(t, assignment_time(x, w)), L.make_equals(v, w(assigned_value(expressions_, x)))});
            // The until demands a state whose time is exactly that of the effect, so time cannot
            // jump over it. Starting the formula at the first running state lets an effect at the
            // start happen in that very state.
            domain.push_back(L.make_g(
                L.make_imply(L.make_and({L.make_not(a), L.make_x(a)}), L.make_x(L.make_u(a, happens)))));
        }
    }
    return L.make_and(domain);
}

// Lists the reasons for which a fluent may differ between a state and the next. Each is wrapped in
// a next, because the new value first shows in the state whose time is that of the assignment. An
// effect counts only while its action is running in that state.
std::vector<Node*> LtlEncoder::causes_of(const std::string& name, bool without_problem_assignments) {
    LtlExpressionFactory& L = factory_;
    Node* t = time_;
    std::vector<Node*> causes;
    if (!without_problem_assignments) {
        if (auto it = problem_assignments_.find(name); it != problem_assignments_.end())
            for (Node* x : it->second)
                causes.push_back(L.make_x(L.make_equals(t, assignment_time(x, problem_translator_))));
    }
    if (auto it = action_effects_.find(name); it != action_effects_.end()) {
        for (const auto& [action, x] : it->second) {
            Node* a = action_flags_.at(action->name());
            Node* time = assignment_time(x, *action_translators_.at(action));
            causes.push_back(L.make_x(L.make_and(a, L.make_equals(t, time))));
        }
    }
    return causes;
}

// A fluent that changes must have exactly one cause: at least one by the or, at most one by the
// excluded pairs. Three causes give one or and three pairs. A fluent without causes gets an empty
// or, which is false, so it keeps its value for the whole trace.
Node* LtlEncoder::encode_frame_condition(bool without_problem_assignments) {
    LtlExpressionFactory& L = factory_;
    std::vector<Node*> axioms;
    for (const auto& [name, v] : fluent_variables_) {
        std::vector<Node*> causes = causes_of(name, without_problem_assignments);
        std::vector<Node*> list{L.make_or(causes)};
        for (std::size_t i = 0; i < causes.size(); ++i)
            for (std::size_t j = i + 1; j < causes.size(); ++j)
                list.push_back(L.make_not(L.make_and(causes[i], causes[j])));
        axioms.push_back(L.make_g(L.make_imply(L.make_not(L.make_equals(v, L.make_next(v))), L.make_and(list))));
    }
    return L.make_and(axioms);
}

namespace {

// Writes the operands of an and or an or as the printer of LTL expressions
// does: the neutral element for none, the operand alone for one, else the
// operands between parentheses, joined by the operator.
template <typename WriteOperand>
void write_nary(std::ostream& out, std::size_t count, const char* neutral, const char* joint, WriteOperand&& write) {
    if (count == 0) {
        out << neutral;
        return;
    }
    if (count > 1) out << "(";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out << joint;
        write(i);
    }
    if (count > 1) out << ")";
}

std::string printed(Node* n) {
    std::ostringstream text;
    text << print_ltl_expression(n);
    return text.str();
}

}  // namespace

// Writes the condition of encode_frame_condition straight to the stream, without nodes for the
// pairs, whose number grows with the square of the causes: 100 causes give 4950 pairs. A change to
// the axioms has to be made in both methods.
void LtlEncoder::write_frame_condition(std::ostream& out, bool without_problem_assignments) {
    LtlExpressionFactory& L = factory_;
    std::vector<const std::pair<const std::string, Node*>*> fluents;
    for (const auto& entry : fluent_variables_) fluents.push_back(&entry);
    // Each axiom reads G(changed -> list), the list being the or of the
    // causes and then !(ci & cj) for every pair i < j.
    write_nary(out, fluents.size(), "TRUE", " & ", [&](std::size_t f) {
        const auto& [name, v] = *fluents[f];
        std::vector<std::string> causes;
        // Each cause is printed once and its text reused, as it appears in the or and again in
        // every pair it belongs to.
        for (Node* c : causes_of(name, without_problem_assignments)) causes.push_back(printed(c));
        const std::size_t k = causes.size();
        out << "(G (" << print_ltl_expression(L.make_not(L.make_equals(v, L.make_next(v)))) << " -> ";
        // The list has one entry more than it has pairs; alone, the or
        // stands without parentheses.
        if (k > 1) out << "(";
        // Two causes give ((c0 | c1) & !(c0 & c1)), one gives c0 alone, and none gives FALSE.
        write_nary(out, k, "FALSE", " | ", [&](std::size_t i) { out << causes[i]; });
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = i + 1; j < k; ++j) out << " & !(" << causes[i] << " & " << causes[j] << ")";
        if (k > 1) out << ")";
        out << "))";
    });
}

// Encodes the problem's own assignments, both initial values and timed changes. It only demands
// that they take place; causes_of is what permits the fluent to change at those times.
Node* LtlEncoder::encode_tils() {
    LtlExpressionFactory& L = factory_;
    model::ExpressionFactory& f = expressions_;
    const AnmlToLtl& w = problem_translator_;
    std::vector<Node*> entries;
    for (const auto& [name, assignments] : problem_assignments_) {
        Node* v = fluent_variables_.at(name);
        for (Node* x : assignments) {
            Node* value = w(assigned_value(f, x));
            Node* point = f.is_temporal_expression(x) ? x->child(0)->child(0) : nullptr;
            if (point == nullptr || f.is_zero(point) || f.is_start_anchor(point)) {
                // With no temporal operator around it, this equation speaks of the first state
                // alone, which makes it an initial value.
                entries.push_back(L.make_equals(v, value));
                continue;
            }
            Node* p = w(point);
            // The end must lie strictly after the change, since from the end on every fluent is
            // frozen and a change has to happen before that.
            entries.push_back(L.make_gt(end_of_time_, p));
            entries.push_back(L.make_f(L.make_and({L.make_equals(time_, p), L.make_equals(v, value)})));
        }
    }
    return L.make_and(entries);
}

// Encodes the conditions stated by the problem itself, which depend on no running flag.
// Assignments are skipped, as encode_tils deals with them.
Node* LtlEncoder::encode_goals() {
    LtlExpressionFactory& L = factory_;
    model::ExpressionFactory& f = expressions_;
    const AnmlToLtl& w = problem_translator_;
    Node* t = time_;
    Node* e = end_of_time_;
    Node* zero = L.make_rational_constant(rational(0));
    std::vector<Node*> entries;
    for (Node* x : problem_->expressions) {
        bool timed = f.is_temporal_expression(x);
        // A condition without an interval is one at time 0.
        Node* interval = timed ? x->child(0) : f.make_point_interval(f.make_rational_constant(rational(0)));
        Node* condition = timed ? x->child(1) : x;
        if (f.is_assign(condition)) continue;
        if (f.is_contains(interval)) throw LtlEncoderError("'contains' is not supported.");
        bool point = f.is_point_interval(interval);
        bool from_closed = f.is_closed_interval(interval) || f.is_right_open_interval(interval);
        bool from_open = f.is_open_interval(interval) || f.is_left_open_interval(interval);
        if (!point && !from_closed && !from_open) continue;
        Node* r = w(interval->child(0));
        Node* c = w(condition);
        // As for actions, the condition is read in the last state before r is reached.
        Node* reaches = L.make_g(L.make_imply(L.make_and({L.make_lt(t, r), L.make_x(L.make_ge(t, r))}), c));
        // No state comes before time 0, so for r = 0 the formula above never applies and the
        // condition would go unchecked. This one checks it in the first state, the only one with
        // time 0.
        Node* at_origin = L.make_g(L.make_imply(L.make_and({L.make_equals(t, r), L.make_equals(t, zero)}), c));
        if (point) {
            entries.insert(entries.end(), {L.make_ge(e, r), reaches, at_origin});
            continue;
        }
        Node* r2 = w(interval->child(1));
        if (from_closed) {
            entries.insert(entries.end(),
                           {L.make_ge(e, r2), reaches,
                            L.make_g(L.make_imply(L.make_and({L.make_ge(t, r), L.make_lt(t, r2)}), c)), at_origin});
        } else {
            // No case for time 0 is needed here: with r = 0 the first state has t <= r and the
            // next one t > r, so the formula for passing r already covers it.
            entries.insert(entries.end(),
                           {L.make_ge(e, r2),
                            L.make_g(L.make_imply(L.make_and({L.make_le(t, r), L.make_x(L.make_gt(t, r))}), c)),
                            L.make_g(L.make_imply(L.make_and({L.make_gt(t, r), L.make_lt(t, r2)}), c))});
        }
    }
    return L.make_and(entries);
}

Node* LtlEncoder::encode_problem() {
    // The goals are built in a statement of their own because C++ leaves the order open in which
    // the arguments of a call are evaluated. This fixes the order in which nodes are made.
    Node* goals = encode_goals();
    return factory_.make_and(encode_tils(), goals);
}

void LtlEncoder::print_smv_planning_model(std::ostream& out) {
    // Both formulas are built before anything is written, so an unsupported condition throws while
    // the stream is still untouched.
    Node* domain = encode_domain();
    Node* problem = encode_problem();
    auto declare = [&](Node* reference, const char* kind) {
        out << "  " << *factory_.get_variable_from_reference(reference) << " : " << kind << ";" << std::endl;
    };
    out << "MODULE main" << std::endl;
    out << "VAR" << std::endl;
    declare(time_, "real");
    declare(end_of_time_, "real");
    for (const auto& [_, a] : action_flags_) declare(a, "boolean");
    for (const auto& [_, action] : actions_) declare(start_variables_.at(action), "real");
    for (const auto& [_, action] : actions_) declare(duration_variables_.at(action), "real");
    // Three kinds are enough, since fluents of a user type were given integer variables when they
    // were made.
    for (const auto& [_, v] : fluent_variables_) {
        auto type = factory_.get_variable_from_reference(v)->type();
        if (type->is_boolean())
            declare(v, "boolean");
        else if (type->is_integer())
            declare(v, "integer");
        else if (type->is_rational())
            declare(v, "real");
    }
    out << "LTLSPEC" << std::endl;
    // !(D & P & F) as the printer writes it.
    out << "!(" << print_ltl_expression(domain) << " & " << print_ltl_expression(problem) << " & ";
    // The problem's assignments must count as causes here. encode_tils demands their changes, and
    // a frame condition without them would forbid those that no action explains.
    write_frame_condition(out, false);
    out << ");" << std::endl;
}

}  // namespace ruvel::ltl
