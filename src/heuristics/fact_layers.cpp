/*
 * Turns grounded actions into numbered facts, each a pair of a ground fluent reference and one
 * value, and explores relaxed reachability by counting instead of evaluating expressions. The
 * constructor compiles conditions and effects into rows of fact ids, and add_test does the same
 * for further expressions. A start overload then marks the facts of one state, next_layer applies
 * the actions that have just become applicable, and holds answers a test against the facts present
 * so far. Marks are epoch numbers shared by these steps, so a new start discards the previous
 * exploration. Whatever does not fit this form is refused, through compiled_, kNone or a false
 * result.
 */
#include "heuristics/fact_layers.h"

#include <algorithm>

#include "core/expression_factory.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/parameter.h"

namespace ruvel {

namespace {

bool is_value(model::ExpressionFactory& ef, Node* n) {
    return ef.is_boolean_constant(n) || ef.is_integer_constant(n) || ef.is_rational_constant(n) ||
           ef.is_instance_reference(n);
}

// Whether `value` survives the pruning against `type`; false also when the
// pruning refuses the value (the evaluation then reports it).
bool within(model::ExpressionFactory& ef, Node* value, const std::shared_ptr<model::TypeBase>& type) {
    ValueSet single{value};
    try {
        prune_impossible_values(ef, single, type);
    } catch (const std::exception&) {
        return false;
    }
    return !single.empty();
}

// Keeps ids distinct, which the counters in next_layer rely on: a fact listed twice in a condition
// would be counted twice in finish but lowered twice only if needed_by_ repeated it too.
void unique_push(std::vector<Id>& ids, Id id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace

void add_any_value(model::ExpressionFactory& factory, ClassicalAction& action, Node* fluent, ValueSet& values) {
    // A number whose values cannot be listed (an integer or a real without
    // both bounds) may take any number: never a dead end through it.
    auto type = factory.get_fluent_from_reference(fluent)->type();
    if ((type->is_integer() || type->is_rational()) && !type->is_finite_domain()) {
        values.insert(any_number(factory));
        return;
    }
    for (Node* value : action.any_value_of(fluent)) values.insert(value);
}

// Row a of conditions_ and of effects_ belongs to action a, so both rows are closed even when
// empty. The first action that cannot be compiled ends the work with compiled_ false and the
// counters unsized; no start may follow then.
FactLayers::FactLayers(Environment& env, std::vector<ClassicalAction>& actions, SelfAssignment rule)
    : env_(env), actions_(actions), rule_(rule) {
    std::vector<std::vector<Id>> needing;
    InterruptionPoll poll;
    for (Id a = 0; a < actions_.size(); ++a) {
        poll();
        std::vector<Id> condition;
        bool never = false;
        std::vector<Id> effects;
        if (!compile_conjunction(actions_[a].condition(), condition, never) || !compile_effects(actions_[a], effects)) {
            compiled_ = false;
            return;
        }
        for (Id fact : condition) {
            conditions_.push(fact);
            // Fact ids are handed out while the actions are compiled, so the inverse table grows
            // as larger ids turn up.
            if (needing.size() <= fact) needing.resize(fact + 1);
            needing[fact].push_back(a);
        }
        conditions_.close_row();
        condition_never_.push_back(never);
        for (Id fact : effects) effects_.push(fact);
        effects_.close_row();
    }
    // Facts that only effects mention get empty rows here, so that the row number in needed_by_
    // equals the fact id.
    needing.resize(fact_keys_.size());
    for (const auto& actions_of_fact : needing) {
        for (Id a : actions_of_fact) needed_by_.push(a);
        needed_by_.close_row();
    }
    unsatisfied_.assign(actions_.size(), 0);
    applicable_since_.assign(actions_.size(), kNever);
}

Id FactLayers::key_id(Node* key) {
    auto [it, inserted] = key_ids_.emplace(key, static_cast<Id>(keys_.size()));
    if (inserted) {
        keys_.push_back(key);
        read_.push_back(false);
        boolean_.push_back(false);
        key_facts_.emplace_back();
    }
    return it->second;
}

Id FactLayers::find_key(Node* reference) const {
    auto it = key_ids_.find(reference);
    return it == key_ids_.end() ? kNone : it->second;
}

// Ids are dense and given in order of first mention. The key is registered first, because
// find_fact indexes key_facts_ by its id.
Id FactLayers::fact_id(Node* key, Node* value) {
    Id k = key_id(key);
    Id fact = find_fact(k, value);
    if (fact != kNone) return fact;
    fact = static_cast<Id>(fact_keys_.size());
    fact_keys_.push_back(key);
    key_facts_[k].push_back({value, fact});
    return fact;
}

Id FactLayers::find_fact(Id key, Node* value) const {
    // A fluent has few values that conditions, goals or effects mention.
    for (const auto& [known, fact] : key_facts_[key]) {
        if (known == value) return fact;
    }
    return kNone;
}

// Returns false when the atom has no form as a single fact. A boolean constant succeeds with fact
// left at kNone and always or never set. The literal p and the equality p == true both become the
// fact (p, true), and not p becomes (p, false).
bool FactLayers::compile_literal(Node* atom, Id& fact, bool& always, bool& never) {
    model::ExpressionFactory& ef = env_.expression_factory;
    fact = kNone;
    always = never = false;
    if (ef.is_boolean_constant(atom)) {
        (ef.get_boolean_constant(atom) ? always : never) = true;
        return true;
    }
    // A ground reference whose arguments all lie within their parameters'
    // types (an argument outside would give the reference no value at all).
    auto ground = [&](Node* r) {
        if (!ef.is_fluent_reference(r)) return false;
        auto fluent = ef.get_fluent_from_reference(r);
        for (std::size_t i = 0; i < r->arity; ++i) {
            Node* argument = r->child(i);
            if (!ef.is_instance_reference(argument) && !ef.is_integer_constant(argument) &&
                !ef.is_rational_constant(argument) && !ef.is_boolean_constant(argument))
                return false;
            if (!within(ef, argument, fluent->parameters().at(i)->type())) return false;
        }
        return true;
    };
    Node* key = nullptr;
    Node* value = nullptr;
    bool boolean = false;
    if (ground(atom)) {
        key = atom;
        value = ef.make_boolean_constant(true);
        boolean = true;
    } else if (ef.is_not(atom) && ground(atom->child(0))) {
        key = atom->child(0);
        value = ef.make_boolean_constant(false);
        boolean = true;
    } else if (ef.is_equals(atom)) {
        Node* x = atom->child(0);
        Node* y = atom->child(1);
        // Equalities with numbers compare values across integer and rational
        // constants: they are left to the evaluation.
        auto plain = [&](Node* n) { return ef.is_instance_reference(n) || ef.is_boolean_constant(n); };
        if (ground(x) && plain(y)) {
            key = x;
            value = y;
        } else if (ground(y) && plain(x)) {
            key = y;
            value = x;
        }
    }
    if (key == nullptr) return false;
    if (boolean && !ef.get_fluent_from_reference(key)->type()->is_boolean()) return false;
    fact = fact_id(key, value);
    Id k = key_id(key);
    // A read key must have a value when an exploration starts, which finish checks. The boolean
    // mark is set by a bare literal only, and makes mark refuse a non-boolean value for the key.
    read_[k] = true;
    boolean_[k] = boolean_[k] || boolean;
    return true;
}

// Flattens nested conjunctions with a stack; the order of the facts does not matter. A disjunction
// inside is refused by compile_literal, which refuses the whole expression.
bool FactLayers::compile_conjunction(Node* expression, std::vector<Id>& facts, bool& never) {
    model::ExpressionFactory& ef = env_.expression_factory;
    std::vector<Node*> stack{expression};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (ef.is_and(n)) {
            for (Node* child : *n) stack.push_back(child);
            continue;
        }
        Id fact;
        bool always;
        bool false_literal;
        if (!compile_literal(n, fact, always, false_literal)) return false;
        // The walk goes on after a false literal, so that the remaining literals still register
        // their keys as read and can still be refused.
        never = never || false_literal;
        if (fact != kNone) unique_push(facts, fact);
    }
    return true;
}

// Collects the facts the action adds, whether or not a condition reads them, since count_ covers
// them as well. Values and arguments must be constants or instances, because the row is fixed once
// for all states.
bool FactLayers::compile_effects(ClassicalAction& action, std::vector<Id>& facts) {
    model::ExpressionFactory& ef = env_.expression_factory;
    auto add_atom_facts = [&](Node* reference) {
        ValueSet values;
        add_any_value(ef, action, reference, values);
        for (Node* value : values) unique_push(facts, fact_id(reference, value));
    };
    try {
        for (const auto& [key, effect] : action.effects()) {
            const auto& fluent = effect->fluent;
            // An effect f := f has the reference itself as its value, so it must be handled before
            // the test for constants, which would refuse the action.
            if (effect->value == key) {
                if (rule_ == SelfAssignment::AnyValue) {
                    add_atom_facts(key);
                } else {
                    // The fluent's own values: nothing new, but they are read.
                    read_[key_id(key)] = true;
                }
                continue;
            }
            if (!is_value(ef, effect->value)) return false;
            bool dropped = false;
            for (std::size_t i = 0; i < effect->arguments.size(); ++i) {
                Node* argument = effect->arguments[i];
                if (!is_value(ef, argument)) return false;
                if (rule_ == SelfAssignment::AnyValue) {
                    ValueSet kept{argument};
                    prune_impossible_values(ef, kept, fluent->parameters().at(i)->type());
                    dropped = dropped || kept.empty();
                }
            }
            // An argument outside its parameter's type names no ground fluent, so this effect adds
            // nothing, while the action's other effects still count.
            if (dropped) continue;
            ValueSet kept{effect->value};
            prune_impossible_values(ef, kept, fluent->type());
            // A value outside the fluent's bounds adds no fact: 12 assigned to an integer fluent
            // of 0..10 is pruned away and leaves the set empty.
            if (kept.empty()) continue;
            unique_push(facts, fact_id(key, effect->value));
        }
        for (const auto& simulated : action.simulated_effects()) {
            for (Node* reference : simulated->fluents) add_atom_facts(reference);
        }
    } catch (const std::exception&) {
        // The evaluation raises the error when it first applies the action.
        return false;
    }
    return true;
}

// Compiles an expression once and remembers the outcome, a refusal (kNone) included. New facts get
// their mark entries at the next start, so a test added during an exploration can be asked only
// after another start.
Id FactLayers::add_test(Node* expression) {
    if (auto it = test_ids_.find(expression); it != test_ids_.end()) return it->second;
    model::ExpressionFactory& ef = env_.expression_factory;
    Test test{{}, false, false};
    bool ok;
    if (ef.is_or(expression)) {
        test.disjunction = true;
        ok = expression->arity > 0;
        for (Node* child : *expression) {
            Id fact;
            bool always;
            bool never;
            // A constant member yields no fact, so a disjunction holding one is refused rather
            // than stored without it.
            if (!ok || !compile_literal(child, fact, always, never) || fact == kNone) {
                ok = false;
                break;
            }
            unique_push(test.facts, fact);
        }
    } else {
        ok = compile_conjunction(expression, test.facts, test.never);
    }
    Id id = kNone;
    if (ok) {
        id = static_cast<Id>(tests_.size());
        tests_.push_back(std::move(test));
    }
    test_ids_.emplace(expression, id);
    return id;
}

void FactLayers::ensure_fact_tables() {
    if (present_epoch_.size() < fact_keys_.size()) present_epoch_.resize(fact_keys_.size(), 0);
    if (key_epoch_.size() < keys_.size()) key_epoch_.resize(keys_.size(), 0);
}

void FactLayers::begin() {
    ensure_fact_tables();
    // Moving to a new epoch makes the marks of the last exploration stale at once, without
    // clearing the tables.
    ++epoch_;
    layer_ = 0;
    count_ = 0;
}

// A value that no fact mentions still marks its key as having a value, so finish does not take the
// fluent for one without any.
bool FactLayers::mark(Id key, Node* value) {
    if (value == nullptr || (boolean_[key] && !env_.expression_factory.is_boolean_constant(value))) return false;
    Id fact = find_fact(key, value);
    if (fact != kNone) present_epoch_[fact] = epoch_;
    key_epoch_[key] = epoch_;
    return true;
}

bool FactLayers::start(const PossibleValues& values) {
    begin();
    for (const auto& [key, set] : values) {
        // Values of fluents without a key are counted too: count_ is the total number of values,
        // not of facts.
        count_ += set.size();
        Id k = find_key(key);
        if (k == kNone) continue;
        for (Node* value : set) {
            if (!mark(k, value)) return false;
        }
    }
    return finish();
}

// Each pair gives a fluent's key and its position in the state. A kNone key stands for a fluent no
// fact mentions, whose value is only counted.
bool FactLayers::start(const std::vector<std::pair<Id, std::size_t>>& keys, const SearchState& state) {
    begin();
    for (const auto& [key, position] : keys) {
        Node* value = state.value(position);
        if (value == nullptr) continue;
        ++count_;
        if (key != kNone && !mark(key, value)) return false;
    }
    return finish();
}

bool FactLayers::start(const std::unordered_map<Node*, Node*>& values) {
    begin();
    for (const auto& [key, value] : values) {
        if (value == nullptr) continue;
        ++count_;
        Id k = find_key(key);
        if (k != kNone && !mark(k, value)) return false;
    }
    return finish();
}

// Fails when a fluent that is read has no value. Otherwise it sets each action's counter to the
// condition facts still missing; an action missing none, such as one without conditions, is
// applicable since layer 0 and forms the first frontier.
bool FactLayers::finish() {
    for (Id k = 0; k < keys_.size(); ++k) {
        if (read_[k] && key_epoch_[k] != epoch_) return false;
    }
    frontier_.clear();
    for (Id a = 0; a < actions_.size(); ++a) {
        applicable_since_[a] = kNever;
        if (condition_never_[a]) {
            // The marker keeps next_layer from lowering the counter, so a condition with a false
            // literal stays inapplicable even when its other facts appear.
            unsatisfied_[a] = kNone;
            continue;
        }
        Id missing = 0;
        for (Id fact : conditions_.row(a)) missing += present(fact) ? 0 : 1;
        unsatisfied_[a] = missing;
        if (missing == 0) {
            applicable_since_[a] = 0;
            frontier_.push_back(a);
        }
    }
    return true;
}

// Only the frontier is applied, since the effects are fixed and an earlier action has nothing new
// to give. Facts are gathered before any counter is lowered, so an action they enable waits for
// the next call.
void FactLayers::next_layer() {
    added_.clear();
    for (Id a : frontier_) {
        for (Id fact : effects_.row(a)) {
            if (present(fact)) continue;
            // Marking at once keeps a fact that two frontier actions give from entering added_
            // twice.
            present_epoch_[fact] = epoch_;
            added_.push_back(fact);
        }
    }
    ++layer_;
    count_ += added_.size();
    next_frontier_.clear();
    for (Id fact : added_) {
        // Facts created by add_test after construction have no row, and no action's condition
        // needs them.
        if (fact >= needed_by_.size()) continue;
        for (Id a : needed_by_.row(fact)) {
            // A condition with facts 3 and 5, of which 3 was present at the start, begins at 1;
            // when 5 is added the counter reaches 0 and the action joins the next frontier with
            // this layer's number.
            if (unsatisfied_[a] == kNone || --unsatisfied_[a] != 0) continue;
            applicable_since_[a] = layer_;
            next_frontier_.push_back(a);
        }
    }
    frontier_.swap(next_frontier_);
}

// The id must be one add_test accepted, not kNone. A conjunction without facts, such as the
// constant true, holds in every layer.
bool FactLayers::holds(Id test) const {
    const Test& t = tests_[test];
    if (t.never) return false;
    if (t.disjunction) return std::any_of(t.facts.begin(), t.facts.end(), [&](Id f) { return present(f); });
    return std::all_of(t.facts.begin(), t.facts.end(), [&](Id f) { return present(f); });
}

}  // namespace ruvel
