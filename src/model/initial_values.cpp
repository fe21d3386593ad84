#include "model/initial_values.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/problem_instance.h"
#include "model/quantified_statements.h"
#include "model/type_scope.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// The assignment of a statement that gives a value at the start: untimed, or
// at a point interval on the start anchor or on the constant 0; null for any
// other statement.
Node* assignment_at_start(ExpressionFactory& f, Node* statement) {
    Node* assignment = statement;
    if (f.is_temporal_expression(statement)) {
        Node* interval = statement->child(0);
        if (!f.is_point_interval(interval)) return nullptr;
        Node* time = interval->child(0);
        if (!f.is_start_anchor(time) && !f.is_zero(time)) return nullptr;
        assignment = statement->child(1);
    }
    return f.is_assign(assignment) ? assignment : nullptr;
}

// The same, where the assignment's target is a fluent reference.
Node* start_assignment(ExpressionFactory& f, Node* statement) {
    Node* assignment = assignment_at_start(f, statement);
    if (assignment == nullptr || !f.is_fluent_reference(assignment->child(0))) return nullptr;
    return assignment;
}

// Whether the quantified statement may give values at the start: untimed,
// or under a point at the start anchor or at 0 (its instances may carry
// times of their own only when it has none).
bool may_initialise(ExpressionFactory& f, Node* statement) {
    if (!f.is_temporal_expression(statement)) return true;
    Node* interval = statement->child(0);
    return f.is_point_interval(interval) && (f.is_start_anchor(interval->child(0)) || f.is_zero(interval->child(0)));
}

bool is_value(ExpressionFactory& f, Node* n) { return f.is_constant(n) || f.is_instance_reference(n); }

// The assignment at the start of `statement` to a member of an object
// (`r2.ready := true`), or null.
Node* start_member_assignment(ExpressionFactory& f, Node* statement) {
    Node* assignment = assignment_at_start(f, statement);
    if (assignment == nullptr || !f.is_scoping(assignment->child(0))) return nullptr;
    Node* member = assignment->child(0)->child(1);
    if (!f.is_fluent_reference(member)) return nullptr;
    for (Node* a : *member)
        if (!is_value(f, a)) return nullptr;
    return assignment;
}

bool is_ground_reference(ExpressionFactory& f, Node* reference) {
    for (Node* argument : *reference)
        if (!is_value(f, argument)) return false;
    return true;
}

// The fluent references `e` reads whose arguments are values, each once.
void ground_reads(ExpressionFactory& f, Node* e, std::vector<Node*>& into) {
    for_each_distinct_node(
        e,
        [&](Node* n) {
            if (f.is_fluent_reference(n) && is_ground_reference(f, n)) into.push_back(n);
            return NodeVisit::Descend;
        },
        ChildOrder::Reversed);
}

}  // namespace

std::vector<StartReading> read_start_values(Environment& env, const std::vector<StartValue>& values) {
    ExpressionFactory& f = env.expression_factory;
    ExpressionSimplifier simplify(env);
    const std::size_t n = values.size();
    std::vector<StartReading> result(n);
    // A value is new; queued on the stack; open, waiting there for the
    // values it reads (a value that reads an open one reads itself); read;
    // or failed.
    enum class Mark : std::uint8_t { New, Queued, Open, Read, Failed };
    std::vector<Mark> mark(n, Mark::New);
    ExpressionEvaluatorFromMap::ValueMap known;
    // Ground reference -> the values that write it; a value whose target's
    // arguments read fluents writes a reference known once it is read.
    std::unordered_map<Node*, std::vector<std::size_t>> writers;
    std::vector<Node*> targets(n, nullptr);
    std::vector<std::size_t> floating;
    for (std::size_t i = 0; i < n; ++i) {
        Node* target = values[i].target;
        if (!is_ground_reference(f, target)) target = simplify(target);
        if (!is_ground_reference(f, target)) {
            floating.push_back(i);
            continue;
        }
        targets[i] = target;
        writers[target].push_back(i);
        if (is_value(f, values[i].value)) {
            result[i] = {target, values[i].value, nullptr};
            mark[i] = Mark::Read;
            known.emplace(target, values[i].value);
        }
    }

    std::vector<std::size_t> stack;
    // Queues the values that write `reference` and may still be read; false
    // when there is none.
    auto queue_writers = [&](Node* reference) {
        bool queued = false;
        auto it = writers.find(reference);
        if (it == writers.end()) return false;
        for (std::size_t w : it->second) {
            if (mark[w] != Mark::New && mark[w] != Mark::Queued) continue;
            mark[w] = Mark::Queued;
            stack.push_back(w);
            queued = true;
        }
        return queued;
    };
    auto queue_floating = [&] {
        bool queued = false;
        std::size_t kept = 0;
        for (std::size_t w : floating) {
            if (mark[w] == Mark::Read || mark[w] == Mark::Failed) continue;
            floating[kept++] = w;
            if (mark[w] == Mark::Open) continue;
            mark[w] = Mark::Queued;
            stack.push_back(w);
            queued = true;
        }
        floating.resize(kept);
        return queued;
    };
    std::vector<Node*> reads;
    for (std::size_t root = 0; root < n; ++root) {
        if (mark[root] != Mark::New) continue;
        mark[root] = Mark::Queued;
        stack.push_back(root);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            if (mark[i] == Mark::Read || mark[i] == Mark::Failed) {
                stack.pop_back();  // queued again, and read since
                continue;
            }
            if (mark[i] == Mark::Queued) {
                // First the values it reads as written, so that a value that
                // does not need one of them (p or q) is not read without
                // the others.
                mark[i] = Mark::Open;
                reads.clear();
                ground_reads(f, simplify(values[i].value), reads);
                if (targets[i] == nullptr) ground_reads(f, simplify(values[i].target), reads);
                for (Node* r : reads)
                    if (known.count(r) == 0) queue_writers(r);
                continue;
            }
            try {
                ExpressionEvaluatorFromMap read(env, known);
                Node* reference = targets[i];
                if (reference == nullptr) {
                    std::vector<Node*> arguments;
                    for (Node* a : *values[i].target) arguments.push_back(read(a));
                    reference = f.make_fluent_reference(f.get_fluent_from_reference(values[i].target), arguments);
                }
                Node* value = read(values[i].value);
                result[i] = {reference, value, nullptr};
                mark[i] = Mark::Read;
                known.emplace(reference, value);
                stack.pop_back();
            } catch (const FluentWithoutValue& unread) {
                // Read again once what it waits for is read; a reference
                // no value can give leaves it without a value.
                if (queue_writers(unread.fluent) || queue_floating()) continue;
                result[i].unset = unread.fluent;
                mark[i] = Mark::Failed;
                stack.pop_back();
            }
        }
    }
    return result;
}

bool same_initial_value(const ExpressionFactory& f, Node* a, Node* b) {
    if (a == b) return true;
    auto first = numeric_constant(f, a);
    auto second = numeric_constant(f, b);
    return first && second && *first == *second;
}

void refuse_double_initialization(const ProblemInstanceImpl& problem) {
    Environment& env = problem.env();
    ExpressionFactory& f = env.expression_factory;
    ExpressionSimplifier simplify(env);
    // Ground fluent reference -> its first value, folded.
    std::unordered_map<Node*, Node*> values;
    // A value given through a quantifier counts as the same value written
    // out, so the statements are read as the forall compiler expands them.
    std::vector<Node*> statements;
    for (Node* statement : problem.expressions) {
        if (!is_quantified_statement(f, statement)) {
            statements.push_back(statement);
        } else if (may_initialise(f, statement)) {
            for (Node* instance : expand_forall(problem, statement)) statements.push_back(instance);
        }
    }
    std::vector<StartValue> given;
    bool floating = false;
    for (Node* statement : statements) {
        // A member written through its object (`r2.ready`, or `rr.ready`
        // with `constant R rr := r2;`) is the member of the object named.
        if (Node* member = start_member_assignment(f, statement)) {
            Node* owner = simplify(member->child(0)->child(0));
            if (!f.is_instance_reference(owner)) continue;
            Node* value = member->child(1);
            if (!is_value(f, value)) value = simplify(value);
            Node* reference = f.make_scoping(owner, member->child(0)->child(1));
            auto [it, fresh] = values.try_emplace(reference, value);
            if (fresh || same_initial_value(f, it->second, value)) continue;
            throw InvalidParameterError("Found a double-initialization of fluent: ") << print_expression(reference);
        }
        Node* assignment = start_assignment(f, statement);
        if (assignment == nullptr) continue;
        Node* reference = assignment->child(0);
        if (!is_ground_reference(f, reference)) reference = simplify(reference);
        floating = floating || !is_ground_reference(f, reference);
        given.push_back({reference, assignment->child(1)});
    }
    // A target whose arguments read fluents (`seen(pos)`) names the fluent
    // its arguments read to in the start values, as every planner and the
    // validator read it; one whose arguments cannot be read is not compared.
    std::vector<StartReading> readings;
    if (floating) readings = read_start_values(env, given);
    for (std::size_t i = 0; i < given.size(); ++i) {
        Node* reference = given[i].target;
        if (!is_ground_reference(f, reference)) reference = readings[i].reference;
        if (reference == nullptr) continue;
        // Folded, so that 1 + 1 and 2 are one value, and so is an expression
        // over fluents written twice alike; anything else is another value.
        Node* value = given[i].value;
        if (!is_value(f, value)) value = simplify(value);
        auto [it, fresh] = values.try_emplace(reference, value);
        if (fresh || same_initial_value(f, it->second, value)) continue;
        throw InvalidParameterError("Found a double-initialization of fluent: ") << print_expression(reference);
    }
}

std::unordered_map<Node*, Node*> unchanging_values(const ProblemInstanceImpl& problem) {
    Environment& env = problem.env();
    ExpressionFactory& f = env.expression_factory;
    // The fluents something writes after the start, through any operator
    // or quantifier of a statement.
    std::unordered_set<const FluentImpl*> written;
    std::unordered_set<Node*> seen;
    auto note_writes = [&](Node* statement) {
        std::vector<Node*> todo{statement};
        while (!todo.empty()) {
            Node* x = todo.back();
            todo.pop_back();
            if (x == nullptr || !seen.insert(x).second) continue;
            if ((f.is_assign(x) || f.is_increase(x) || f.is_decrease(x)) && f.is_fluent_reference(x->child(0)))
                written.insert(f.get_fluent_from_reference(x->child(0)).get());
            for (Node* c : *x) todo.push_back(c);
        }
    };
    auto note_action = [&](const ActionImpl& action) {
        for (Node* statement : action.expressions) note_writes(statement);
        for (const auto& effect : action.simulated_effects())
            for (Node* r : effect->fluents) written.insert(f.get_fluent_from_reference(r).get());
    };
    for (const auto& [name, action] : problem.actions) note_action(*action);
    walk_nested_user_types(problem, [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t) {
        for (const auto& [name, action] : type->actions) note_action(*action);
    });
    std::vector<StartValue> given;
    auto note_start_value = [&](Node* statement) {
        if (Node* assignment = start_assignment(f, statement))
            given.push_back({assignment->child(0), assignment->child(1)});
        else
            note_writes(statement);
    };
    for (Node* statement : problem.expressions) {
        if (is_quantified_statement(f, statement)) {
            if (!may_initialise(f, statement)) {
                note_writes(statement);
                continue;
            }
            for (Node* instance : expand_forall(problem, statement)) note_start_value(instance);
            continue;
        }
        note_start_value(statement);
    }
    std::unordered_map<Node*, Node*> values;
    for (const StartReading& reading : read_start_values(env, given)) {
        if (reading.reference == nullptr || !is_value(f, reading.value)) continue;
        if (written.count(f.get_fluent_from_reference(reading.reference).get()) == 0)
            values.emplace(reading.reference, reading.value);
    }
    return values;
}

}  // namespace ruvel::model
