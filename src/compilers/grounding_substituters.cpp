/*
 * Replaces applications of lifted fluents and constants by their ground symbols, and rejects
 * constant references that are left without a value. Both overrides of the substituter take the
 * same path: split_arguments separates a tuple of values from the arguments to keep, the lifted
 * symbol and that tuple form the key into a table, and the ground symbol found there is applied to
 * the kept arguments alone. The checker rewrites nothing: it returns the node it was given or
 * throws.
 */
#include "compilers/grounding_substituters.h"

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/numeric_constant.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/function_value.h"
#include "model/fluent.h"
#include "model/parameter.h"

namespace ruvel::model {

namespace {

// A value a tuple can hold: a Boolean, numeric or set constant, or an instance.
bool is_value(const ExpressionFactory& ef, Node* n) {
    return ef.is_constant(n) || ef.is_instance_reference(n);
}

// Also true for a node without children.
bool all_values(const ExpressionFactory& ef, Node* n) {
    for (Node* argument : *n) {
        if (!is_value(ef, argument)) return false;
    }
    return true;
}

}  // namespace

FunApplySubstituter::FunApplySubstituter(Environment& env, const GroundFluentTable& fluents_table,
                                         const GroundConstantTable& constants_table, bool ground)
    : ExpressionIdentity(env),
      factory(env.expression_factory),
      simplifier(env),
      fluents(fluents_table),
      constants(constants_table),
      ground_fluents(ground) {}

// Pairs parameters and arguments by position. For f(3, y) where only the first parameter has a
// finite domain, values receives 3 and remaining receives y. Both vectors are appended to, so
// callers pass them in empty.
void FunApplySubstituter::split_arguments(Node* node, const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                                          std::vector<Node*>& values, std::vector<Node*>& remaining) const {
    const std::size_t n = std::min<std::size_t>(parameters.size(), node->arity);
    for (std::size_t i = 0; i < n; ++i) {
        Node* argument = node->child(i);
        if (parameters[i]->type()->is_finite_domain()) {
            // Simplifies the argument as it stands in the node, not as the walk rewrote it, so a
            // nested application has to reduce to a value through the simplifier alone.
            Node* value = simplifier(argument);
            if (!is_value(factory, value))
                throw GroundingFailedError("To ground a functional apply its parameters must be constant");
            values.push_back(value);
        } else {
            // A kept argument may read lifted symbols itself: it is taken as
            // the walk rewrote it.
            remaining.push_back(child_result(node, i));
        }
    }
    // Arguments beyond the parameters are kept, so that nothing is lost.
    for (std::size_t i = n; i < node->arity; ++i) remaining.push_back(child_result(node, i));
}

Node* FunApplySubstituter::walk_fluent_reference(Node* node) const {
    if (!ground_fluents || node->arity == 0) return node;
    auto fluent = factory.get_fluent_from_reference(node);
    std::vector<Node*> values, remaining;
    split_arguments(node, fluent->parameters(), values, remaining);
    // Keys compare Node pointers, so a tuple matches only if it holds the very nodes the table was
    // filled with, in parameter order.
    auto it = fluents.find({fluent, values});
    // Without a ground fluent the application stays, its arguments rewritten.
    if (it == fluents.end()) return ExpressionIdentity::walk_fluent_reference(node);
    return factory.make_fluent_reference(it->second, remaining);
}

Node* FunApplySubstituter::walk_constant_reference(Node* node) const {
    if (!ground_fluents || node->arity == 0) return node;
    auto constant = factory.get_constant_from_reference(node);
    std::vector<Node*> values, remaining;
    split_arguments(node, constant->parameters(), values, remaining);
    // Without finite-domain parameters the tuple is empty, and an entry for the empty tuple is
    // still required, as a constant has no fallback to its lifted form.
    auto it = constants.find({constant, values});
    if (it == constants.end()) throw UndefinedConstantError("");
    return factory.make_constant_reference(it->second, remaining);
}

Node* ConstantChecker::walk_constant_reference(Node* node) const {
    auto& ef = factory();
    auto constant = ef.get_constant_from_reference(node);
    if (!constant->path().empty()) return node;
    // For a constant with parameters, c(3) throws, while c(3, x) passes as long as x is not a
    // value.
    if (!constant->has_parameters() || node->arity == 0 || all_values(ef, node))
        throw UndefinedConstantError("No value for constant ") << print_expression(node);
    return node;
}

Node* ConstantChecker::walk_dot(Node* node) const {
    if (is_instance_member_constant(factory(), node->child(0), node->child(1)))
        throw UndefinedConstantError("No value for constant ") << print_expression(node);
    return node;
}

}  // namespace ruvel::model
