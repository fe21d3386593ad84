/*
 * Turns member references into applications of lifted top-level symbols, with the object as first
 * argument. References written without an object take object_node, while a scoping supplies its
 * own left operand. Each override builds its result from operands the walk has already rewritten,
 * so nested members are lifted from the inside out. Quantifiers are handled last, over a finished
 * body, where parameters of replaced user types are exchanged.
 */
#include "compilers/instantiation_walker.h"

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_substituter.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/user_type.h"

namespace ruvel::model {

// The two member maps and the type table are kept by reference or pointer, so they must outlive
// the walker.
InstantiateWalker::InstantiateWalker(Environment& env, const FluentsMap& fluents, const ConstantsMap& constants,
                                     Node* object, const UserTypesMap* types)
    : ExpressionIdentity(env), fluents_map(fluents), constants_map(constants), object_node(object),
      user_types(types) {}

InstantiateWalker::~InstantiateWalker() = default;

Node* InstantiateWalker::walk_fluent_reference(Node* n) const {
    auto fluent = factory().get_fluent_from_reference(n);
    std::vector<Node*> args = rebuilt_children(n);
    if (object_node != nullptr) {
        auto it = fluents_map.find(fluent);
        if (it != fluents_map.end()) {
            // The object goes in front to match the lifted parameter order: with object o, m(a)
            // becomes lifted(o, a).
            args.insert(args.begin(), object_node);
            return factory().make_fluent_reference(it->second, args);
        }
    }
    // Reached for a fluent that is not in the table, or when there is no object; the fluent stays
    // and only its arguments change.
    return factory().make_fluent_reference(fluent, args);
}

Node* InstantiateWalker::walk_constant_reference(Node* n) const {
    auto constant = factory().get_constant_from_reference(n);
    std::vector<Node*> args = rebuilt_children(n);
    if (object_node != nullptr) {
        auto it = constants_map.find(constant);
        if (it != constants_map.end()) {
            args.insert(args.begin(), object_node);
            return factory().make_constant_reference(it->second, args);
        }
    }
    return factory().make_constant_reference(constant, args);
}

Node* InstantiateWalker::walk_dot(Node* n) const {
    ExpressionFactory& ef = factory();
    // The member is read as written, not through child_result(n, 1): that result may already be
    // lifted with object_node in front, which would be the wrong object and would miss the table
    // lookup. Only its arguments are taken in rewritten form.
    Node* member = n->child(1);
    std::vector<Node*> args{child_result(n, 0)};
    for (std::size_t i = 0; i < member->arity; ++i) args.push_back(memoized_value(member->child(i)));
    // The object is the left operand whatever the object node is; a member
    // with no lifted counterpart is refused rather than left dangling.
    if (ef.is_fluent_reference(member)) {
        auto it = fluents_map.find(ef.get_fluent_from_reference(member));
        if (it == fluents_map.end())
            throw InternalError("Found a scoping to a member that was not lifted: ") << print_expression(n);
        return ef.make_fluent_reference(it->second, args);
    }
    if (ef.is_constant_reference(member)) {
        auto it = constants_map.find(ef.get_constant_from_reference(member));
        if (it == constants_map.end())
            throw InternalError("Found a scoping to a member that was not lifted: ") << print_expression(n);
        return ef.make_constant_reference(it->second, args);
    }
    throw InternalError("Invalid right-hand side in scoping: ") << print_expression(n);
}

Node* InstantiateWalker::walk_forall(Node* n) const {
    ExpressionFactory& ef = factory();
    const auto& parameters = ef.get_parameters_from_forall(n);
    std::vector<Node*> body = rebuilt_children(n);
    if (user_types == nullptr) return ef.make_forall(parameters, body);

    // A parameter over a replaced user type is rebound to a parameter of the
    // flat type of the same name, and the body is made to refer to it.
    std::vector<std::shared_ptr<ParameterImpl>> rebound;
    std::unordered_map<Node*, Node*> renaming;
    for (const auto& p : parameters) {
        auto type = std::dynamic_pointer_cast<UserTypeImpl>(p->type());
        // Types that are not user types give a null cast and count as not found, so their
        // parameters are kept.
        auto it = type ? user_types->find(type) : user_types->end();
        if (it == user_types->end()) {
            rebound.push_back(p);
            continue;
        }
        // The same name does not make it the same parameter: body references still point to the
        // old one, hence the renaming entry.
        rebound.push_back(std::make_shared<ParameterImpl>(p->name(), it->second));
        renaming[ef.make_parameter_reference(p)] = ef.make_parameter_reference(rebound.back());
    }
    if (renaming.empty()) return ef.make_forall(parameters, body);
    ExpressionSubstituter rename(env(), renaming, {}, false);
    // Runs on the rewritten body, so it also reaches objects that walk_dot moved into argument
    // position: p.m was made lifted(p) and now becomes lifted of the rebound p.
    for (Node*& statement : body) statement = rename(statement);
    return ef.make_forall(rebound, body);
}

}  // namespace ruvel::model
