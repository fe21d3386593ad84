#include "compilers/statements_before_start.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/closed_world.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/initial_values.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"
#include "model/search_state.h"

namespace ruvel::model {

namespace {

using ValueMap = ExpressionEvaluatorFromMap::ValueMap;

// A condition over an interval that starts before time 0 (or a contains
// condition at a point, whose window is that instant).
struct Window {
    const rational& time() const { return lower; }
    Node* condition;
    rational lower;
    // The end as written, and its value when it is a number.
    Node* end;
    std::optional<rational> upper;
    bool lower_closed;
    bool upper_closed;
    bool contains;
    std::string label;
    // The problem's statement.
    Node* statement;
    bool met = false;
};

// An effect or a point condition before time 0.
struct Timed {
    const rational& time() const { return at; }
    rational at;
    std::shared_ptr<Effect> effect;  // null for a condition
    Node* condition = nullptr;
};

// Whether the window holds an instant: its end after its start, or at it
// when it holds its start.
bool holds_an_instant(const Window& w) {
    if (!w.upper) return true;
    return w.lower < *w.upper || (w.lower == *w.upper && w.lower_closed);
}

class Prefix {
public:
    explicit Prefix(Environment& env) : env_(env), f_(env.expression_factory) {}

    // The value of e in the current state; none when it reads a fluent
    // without a value.
    std::optional<Node*> evaluate(Node* e) const {
        try {
            return ExpressionEvaluatorFromMap(env_, state_)(e);
        } catch (const UndefinedValue&) {
            return std::nullopt;
        }
    }

    // Whether a condition holds in the current state: one that reads a
    // fluent without a value does not.
    bool holds(Node* condition) const {
        auto value = evaluate(condition);
        return value && f_.is_boolean_constant(*value) && f_.get_boolean_constant(*value);
    }

    // The ground reference an effect writes; none when an argument reads a
    // fluent without a value.
    std::optional<Node*> target(const Effect& effect) const {
        std::vector<Node*> arguments;
        for (Node* a : effect.arguments) {
            auto value = evaluate(a);
            if (!value) return std::nullopt;
            arguments.push_back(*value);
        }
        return f_.make_fluent_reference(effect.fluent, arguments);
    }

    // Applies the effects of one instant, each computed in the state before
    // it, and lists the references they write; false when one cannot be
    // applied.
    bool apply(const std::vector<const Effect*>& effects, std::vector<Node*>& written_references) {
        std::vector<std::pair<Node*, Node*>> writes;
        std::unordered_set<Node*> written;
        for (const Effect* effect : effects) {
            auto reference = target(*effect);
            auto value = evaluate(effect->value);
            if (!reference || !value || !written.insert(*reference).second) return false;
            if (!check_domain(f_, *value, effect->fluent->type())) return false;
            writes.emplace_back(*reference, *value);
        }
        for (const auto& [reference, value] : writes) {
            if (state_.count(reference) == 0) order_.push_back(reference);
            state_[reference] = value;
            written_references.push_back(reference);
        }
        return true;
    }

    // Gives a fluent its initial value, as written.
    void give(Node* reference, Node* value) {
        if (state_.count(reference) == 0) order_.push_back(reference);
        state_[reference] = value;
    }

    ValueMap& state() { return state_; }
    // The references in the order they first got a value.
    const std::vector<Node*>& order() const { return order_; }

private:
    Environment& env_;
    ExpressionFactory& f_;
    ValueMap state_;
    std::vector<Node*> order_;
};

}  // namespace

std::shared_ptr<ProblemInstanceImpl> fold_statements_before_start(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                                                  std::unordered_map<Node*, Node*>* written_as) {
    Environment& env = problem->env();
    ExpressionFactory& f = env.expression_factory;
    ExpressionSimplifier simplify(env);
    Node* zero = f.make_rational_constant(rational(0));
    ExpressionSubstituter at_start(env, {{f.make_start_anchor(), zero}}, {}, false);
    auto negative = [&](Node* time) {
        return is_numeric_constant(f, time) && numeric_value(f, time) < rational(0);
    };

    // The initial values (statement, its effect) and the statements before
    // time 0; every other statement is kept as it is.
    std::vector<std::pair<Node*, std::shared_ptr<Effect>>> initial;
    std::vector<Timed> timed;
    std::vector<Window> windows;
    std::unordered_set<Node*> folded;
    for (Node* x : problem->expressions) {
        Node* y = simplify(at_start(as_assignment(f, x)));
        if (gives_a_value(f, y)) {
            std::shared_ptr<Effect> effect;
            try {
                effect = get_effect(f, y, nullptr);
            } catch (const InternalError&) {
                continue;  // refused where the problem is planned
            }
            if (!effect) continue;
            if (f.is_start_anchor(effect->time) || f.is_zero(effect->time)) {
                initial.emplace_back(x, effect);
            } else if (negative(effect->time)) {
                timed.push_back({numeric_value(f, effect->time), effect});
                folded.insert(x);
            }
            continue;
        }
        if (!f.is_temporal_expression(y)) continue;
        Node* interval = y->child(0);
        const bool contains = f.is_contains(interval);
        std::string label;
        if (contains) {
            if (interval->arity > 1 && interval->child(1) != nullptr) continue;  // refused where planned
            label = f.get_label_from_contains(interval);
            interval = interval->child(0);
        }
        if (!negative(interval->child(0))) continue;
        folded.insert(x);
        const rational lower = numeric_value(f, interval->child(0));
        if (f.is_point_interval(interval) && !contains) {
            timed.push_back({lower, nullptr, y->child(1)});
            continue;
        }
        Window w{y->child(1), lower, interval->child(0), lower, true, true, contains, label, x};
        if (!f.is_point_interval(interval)) {
            w.end = interval->child(1);
            w.upper.reset();
            if (is_numeric_constant(f, w.end)) w.upper = numeric_value(f, w.end);
            w.lower_closed = f.is_closed_interval(interval) || f.is_right_open_interval(interval);
            w.upper_closed = f.is_closed_interval(interval) || f.is_left_open_interval(interval);
        }
        windows.push_back(std::move(w));
    }
    // An initial value that reads a fluent is given the value it reads to,
    // and one whose target names its fluent through a fluent or a constant
    // (tok(pos), tok(c), slot(k)) is given to the reference they name, so
    // that every planner reads it as the validator does.
    ExpressionFreeVars free_vars(env);
    std::vector<StartValue> start_values;
    bool to_read = false;
    for (const auto& [x, effect] : initial) {
        start_values.push_back({f.make_fluent_reference(effect->fluent, effect->arguments), effect->value});
        to_read = to_read || !free_vars(effect->value).empty();
        for (Node* argument : effect->arguments) to_read = to_read || !free_vars(argument).empty();
        // The statement as written, before its constants were folded.
        Node* assignment = as_assignment(f, x);
        if (f.is_temporal_expression(assignment)) assignment = assignment->child(1);
        for (Node* argument : *assignment->child(0))
            to_read = to_read || !(f.is_constant(argument) || f.is_instance_reference(argument));
    }
    if (folded.empty() && !to_read) return problem;
    // What is read before time 0 reads every initial value as a statement,
    // the closed world's too.
    if (auto written_out = with_closed_world_written_out(problem); written_out != problem)
        return fold_statements_before_start(written_out, written_as);

    // The initial values, each read in the values the others give.
    Prefix prefix(env);
    bool fails = false;
    std::vector<Node*> initial_references;
    for (const StartReading& reading : read_start_values(env, start_values)) {
        if (!reading.has_value()) {
            fails = true;
            break;
        }
        initial_references.push_back(reading.reference);
        prefix.give(reading.reference, reading.value);
    }

    // The instants before 0 at which something is read or written, in
    // order; at each, the reads before its effects, the effects, then the
    // reads of the windows in force after them. A window in force is read
    // again only where a fluent it reads changed.
    auto by_time = [](const auto& a, const auto& b) { return a.time() < b.time(); };
    std::stable_sort(timed.begin(), timed.end(), by_time);
    std::stable_sort(windows.begin(), windows.end(), by_time);
    std::set<rational> instants;
    for (const Timed& t : timed) instants.insert(t.time());
    for (const Window& w : windows) instants.insert(w.time());
    std::unordered_map<const FluentImpl*, std::vector<Window*>> readers;
    std::unordered_set<Window*> active;
    // Reads a window in the current state: false when one that must hold
    // does not.
    auto read = [&](Window& w) {
        const bool holds = prefix.holds(w.condition);
        if (w.contains) w.met = w.met || holds;
        return w.contains || holds;
    };
    std::size_t next_timed = 0;
    std::size_t next_window = 0;
    for (const rational& now : instants) {
        if (fails) break;
        std::vector<const Effect*> effects;
        for (; next_timed < timed.size() && timed[next_timed].time() == now; ++next_timed) {
            if (timed[next_timed].effect)
                effects.push_back(timed[next_timed].effect.get());
            else if (!prefix.holds(timed[next_timed].condition))
                fails = true;
        }
        std::vector<Window*> opened;
        for (; next_window < windows.size() && windows[next_window].time() == now; ++next_window) {
            Window& w = windows[next_window];
            if (!holds_an_instant(w)) continue;
            if (w.lower_closed && !read(w)) fails = true;
            opened.push_back(&w);
        }
        std::vector<Node*> changed;
        if (fails || !prefix.apply(effects, changed)) {
            fails = true;
            break;
        }
        // A window reads the state each instant leaves up to, not
        // including, its end.
        std::unordered_set<Window*> due;
        for (Node* reference : changed) {
            auto found = readers.find(f.get_fluent_from_reference(reference).get());
            if (found == readers.end()) continue;
            // Windows that ended leave the list as they are met, so that a
            // fluent changed often walks only the windows still in force.
            std::vector<Window*>& in_force = found->second;
            std::size_t kept = 0;
            for (Window* w : in_force) {
                if (active.count(w) == 0) continue;
                if (w->upper && *w->upper <= now) {
                    active.erase(w);
                    continue;
                }
                in_force[kept++] = w;
                if (!(w->contains && w->met)) due.insert(w);
            }
            in_force.resize(kept);
        }
        for (Window* w : due)
            if (!read(*w)) fails = true;
        for (Window* w : opened) {
            if (w->upper && *w->upper <= now) continue;
            active.insert(w);
            std::unordered_set<const FluentImpl*> read_fluents;
            for (Node* reference : free_vars(w->condition))
                if (read_fluents.insert(f.get_fluent_from_reference(reference).get()).second)
                    readers[f.get_fluent_from_reference(reference).get()].push_back(w);
            if (!read(*w)) fails = true;
        }
    }

    // A contains condition that no state before time 0 meets and that ends
    // by then is never met.
    for (const Window& w : windows) {
        const bool goes_on = holds_an_instant(w) && (!w.upper || *w.upper > rational(0));
        if (w.contains && !w.met && !goes_on) fails = true;
    }

    std::vector<Node*> statements;
    if (fails) {
        for (Node* x : problem->expressions)
            if (folded.count(x) == 0) statements.push_back(x);
        statements.push_back(f.make_temporal_expression(f.make_point_interval(f.make_start_anchor()),
                                                        f.make_boolean_constant(false)));
    } else {
        // Every initial value becomes the value the state before time 0
        // holds; the fluents first given a value before time 0 get theirs
        // after the others.
        std::unordered_map<Node*, Node*> replaced;
        std::unordered_set<Node*> given;
        for (std::size_t i = 0; i < initial.size(); ++i) {
            Node* x = initial[i].first;
            Node* reference = initial_references[i];
            given.insert(reference);
            Node* assignment = f.make_assign(reference, prefix.state().at(reference));
            replaced[x] = f.is_temporal_expression(x) ? f.make_temporal_expression(x->child(0), assignment) : assignment;
            if (written_as != nullptr) written_as->emplace(replaced[x], x);
        }
        for (Node* x : problem->expressions) {
            if (folded.count(x) != 0) continue;
            auto r = replaced.find(x);
            statements.push_back(r != replaced.end() ? r->second : x);
        }
        Node* at_start_point = f.make_point_interval(f.make_start_anchor());
        for (Node* reference : prefix.order()) {
            if (given.count(reference) == 0)
                statements.push_back(
                    f.make_temporal_expression(at_start_point, f.make_assign(reference, prefix.state().at(reference))));
        }
        // What a condition over an interval reads from time 0 on.
        for (const Window& w : windows) {
            const bool goes_on = holds_an_instant(w) && (!w.upper || *w.upper > rational(0));
            if (!goes_on || w.met) continue;
            Node* interval = w.upper_closed ? f.make_closed_interval(zero, w.end) : f.make_right_open_interval(zero, w.end);
            if (w.contains) interval = f.make_contains(interval, nullptr, w.label);
            statements.push_back(f.make_temporal_expression(interval, w.condition));
            if (written_as != nullptr) written_as->emplace(statements.back(), w.statement);
        }
    }
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [name, action] : problem->actions) actions.push_back(action);
    return env.model_factory->make_problem_instance(
        actions, problem_fluents(*problem), problem_constants(*problem), problem_instances(*problem),
        problem_user_types(*problem), statements, problem_label_orderings(*problem), problem->metrics);
}

}  // namespace ruvel::model
