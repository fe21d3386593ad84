#include "compilers/grounding_substituters.h"

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/parameter.h"

namespace ruvel::model {

namespace {

// A value a tuple can hold: a Boolean, numeric or set constant, or an instance.
bool is_value(const ExpressionFactory& ef, Node* n) {
    return ef.is_constant(n) || ef.is_instance_reference(n);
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

void FunApplySubstituter::split_arguments(Node* node, const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                                          std::vector<Node*>& values, std::vector<Node*>& remaining) const {
    const std::size_t n = std::min<std::size_t>(parameters.size(), node->arity);
    for (std::size_t i = 0; i < n; ++i) {
        Node* argument = node->child(i);
        if (parameters[i]->type()->is_finite_domain()) {
            Node* value = simplifier(argument);
            if (!is_value(factory, value))
                throw GroundingFailedError("To ground a functional apply its parameters must be constant");
            values.push_back(value);
        } else {
            remaining.push_back(argument);
        }
    }
    // Arguments beyond the parameters are kept, so that nothing is lost.
    for (std::size_t i = n; i < node->arity; ++i) remaining.push_back(node->child(i));
}

Node* FunApplySubstituter::walk_fluent_reference(Node* node) const {
    if (!ground_fluents || node->arity == 0) return node;
    auto fluent = factory.get_fluent_from_reference(node);
    std::vector<Node*> values, remaining;
    split_arguments(node, fluent->parameters(), values, remaining);
    auto it = fluents.find({fluent, values});
    if (it == fluents.end()) return node;
    return factory.make_fluent_reference(it->second, remaining);
}

Node* FunApplySubstituter::walk_constant_reference(Node* node) const {
    if (!ground_fluents || node->arity == 0) return node;
    auto constant = factory.get_constant_from_reference(node);
    std::vector<Node*> values, remaining;
    split_arguments(node, constant->parameters(), values, remaining);
    auto it = constants.find({constant, values});
    if (it == constants.end()) throw UndefinedConstantError("");
    return factory.make_constant_reference(it->second, remaining);
}

Node* ConstantChecker::walk_constant_reference(Node* node) const {
    auto& ef = factory();
    auto constant = ef.get_constant_from_reference(node);
    bool all_values = true;
    for (Node* argument : *node) {
        if (!is_value(ef, argument)) {
            all_values = false;
            break;
        }
    }
    if (!constant->has_parameters() || node->arity == 0 || all_values)
        throw UndefinedConstantError("No value for constant ") << print_expression(node);
    return node;
}

}  // namespace ruvel::model
