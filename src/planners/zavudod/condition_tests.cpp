// The search's view of the actions: which positions their effects may write
// and their conditions compiled for a quick test against a state.
#include <functional>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::zavudod {

namespace {

// Whether the evaluator leaves the node as it is: an instance or a Boolean,
// integer or rational constant.
bool is_value(const model::ExpressionFactory& ef, Node* n) {
    return ef.is_instance_reference(n) || ef.is_boolean_constant(n) || ef.is_integer_constant(n) ||
           ef.is_rational_constant(n);
}

// Whether every argument of the reference is an instance: such a reference
// is its own ground form, and no argument can leave its parameter's domain.
bool has_instance_arguments(const model::ExpressionFactory& ef, Node* reference) {
    for (Node* argument : *reference) {
        if (!ef.is_instance_reference(argument)) return false;
    }
    return true;
}

}  // namespace

void ZAvudodPlanner::find_written_positions() {
    model::ExpressionFactory& ef = env().expression_factory;
    // One flag per position, reset here so that a second call does not keep marks from earlier
    // actions.
    written_.assign(interpretation.size(), 0);
    // A reference whose arguments are evaluated only when the action applies
    // may denote any reference of its fluent.
    auto mark = [&](Node* reference) {
        bool ground = true;
        for (Node* argument : *reference) ground = ground && is_value(ef, argument);
        if (ground) {
            // A ground reference that the index does not hold has no position to mark and is
            // passed over.
            if (auto it = interpretation.find(reference); it != interpretation.end()) written_[it->second] = 1;
            return;
        }
        auto fluent = ef.get_fluent_from_reference(reference);
        // Marking too many positions is the cautious side: a write to level(pos(r)) marks
        // level(l1), level(l2) and every other indexed reference of level, since pos(r) is not
        // known yet.
        for (const auto& [indexed, position] : interpretation) {
            if (ef.get_fluent_from_reference(indexed) == fluent) written_[position] = 1;
        }
    };
    for (const ClassicalAction& action : actions) {
        for (const auto& [reference, _] : action.effects()) {
            if (ef.is_fluent_reference(reference)) mark(reference);
        }
        for (const auto& simulated : action.simulated_effects()) {
            // A simulated effect computes its values when it runs, but it lists the fluents it
            // sets, and these are marked like ordinary targets.
            for (Node* reference : simulated->fluents) mark(reference);
        }
    }
    written_positions_.clear();
    // Scanning the flags gives the positions in ascending order and without repeats, however many
    // effects write them.
    for (std::size_t i = 0; i < written_.size(); ++i) {
        if (written_[i]) written_positions_.push_back(i);
    }
}

void ZAvudodPlanner::compile_condition_tests() {
    model::ExpressionFactory& ef = env().expression_factory;
    Node* true_node = ef.make_boolean_constant(true);
    Node* false_node = ef.make_boolean_constant(false);
    // kEvaluated serves as the answer for "no position": the reference has an argument that is not
    // an instance, or the index lacks it.
    auto position_of = [&](Node* reference) {
        if (!ef.is_fluent_reference(reference) || !has_instance_arguments(ef, reference))
            return ConditionTest::kEvaluated;
        auto it = interpretation.find(reference);
        return it == interpretation.end() ? ConditionTest::kEvaluated : it->second;
    };
    condition_tests_.clear();
    condition_tests_.reserve(actions.size());
    // The tests are stored in the order of `actions`, and conditions_hold uses the same index for
    // both. A change to the actions or to the interpretation therefore calls for compiling again.
    for (const ClassicalAction& action : actions) {
        std::vector<ConditionTest> tests;
        for (Node* condition : action.conditions()) {
            // Each condition starts out as one for the evaluator and is replaced only when a form
            // below fits, so an unknown form is still tested.
            ConditionTest test{ConditionTest::kEvaluated, nullptr, condition};
            if (std::size_t p = position_of(condition); p != ConditionTest::kEvaluated &&
                                                        ef.get_fluent_from_reference(condition)->type()->is_boolean()) {
                // A Boolean fluent f is tested as "the value at p is the true node"; `not f` below
                // expects the false node instead.
                test = {p, true_node, condition};
            } else if (ef.is_not(condition)) {
                Node* operand = condition->child(0);
                if (std::size_t q = position_of(operand); q != ConditionTest::kEvaluated &&
                                                          ef.get_fluent_from_reference(operand)->type()->is_boolean())
                    test = {q, false_node, condition};
            } else if (ef.is_equals(condition) && ef.is_instance_reference(condition->child(1))) {
                // Only an instance on the right is recognised: at(r) == l1 becomes a comparison of
                // one position with l1, while l1 == at(r) goes to the evaluator.
                if (std::size_t q = position_of(condition->child(0)); q != ConditionTest::kEvaluated)
                    test = {q, condition->child(1), condition};
            }
            tests.push_back(test);
        }
        condition_tests_.push_back(std::move(tests));
    }
}

bool ZAvudodPlanner::conditions_hold(std::size_t i, const SearchState& state, ExpressionEvaluator& evaluator) {
    model::ExpressionFactory& ef = env().expression_factory;
    try {
        // The first failing condition ends the loop, so later ones are not evaluated and cannot
        // raise anything.
        for (const ConditionTest& test : condition_tests_[i]) {
            if (test.position != ConditionTest::kEvaluated) {
                // This is a comparison of pointers and works because equal constants share one
                // node.
                if (state.value(test.position) != test.expected) return false;
            } else if (!ef.get_boolean_constant(evaluator(test.condition))) {
                return false;
            }
        }
    } catch (const OutOfBoundsValue&) {
        // A condition whose evaluation leaves a fluent's bounds makes the action inapplicable;
        // exceptions of unrelated types reach the caller.
        return false;
    }
    return true;
}

}  // namespace ruvel::zavudod
