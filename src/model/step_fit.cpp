#include "model/step_fit.h"

#include <sstream>
#include <utility>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/expression_evaluator.h"
#include "model/finite_domain.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/set.h"
#include "model/type_scope.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// Whether the type of `object`, or a type it derives from, has `action` among
// its own actions.
bool type_has_action(const InstanceImpl& object, const ActionImpl& action) {
    std::vector<std::shared_ptr<TypeBase>> todo{object.type()};
    while (!todo.empty()) {
        auto type = std::dynamic_pointer_cast<UserTypeImpl>(todo.back());
        todo.pop_back();
        if (!type) continue;
        // The name only narrows the search and the pointer decides: a derived type with a
        // different action of the same name does not match, and its base types are still searched.
        if (auto it = type->actions.find(action.name()); it != type->actions.end() && it->second.get() == &action)
            return true;
        todo.insert(todo.end(), type->base_types().begin(), type->base_types().end());
    }
    return false;
}

}  // namespace

bool is_value_of_type(ExpressionFactory& f, Node* value, const std::shared_ptr<TypeBase>& type) {
    // Sets hold values of their element type, at any depth.
    std::vector<std::pair<Node*, std::shared_ptr<TypeBase>>> todo{{value, type}};
    // Each pair is judged alone, and a set adds its members paired with the element type. An empty
    // set adds nothing, so it fits whatever the element type is.
    while (!todo.empty()) {
        auto [v, t] = std::move(todo.back());
        todo.pop_back();
        bool fits = true;
        switch (t->kind()) {
            case TypeBase::BOOLEAN: fits = f.is_boolean_constant(v); break;
            // The bounds are asked only of an integer constant: for integer[0, 3], the value 5
            // passes the first test and fails the second.
            case TypeBase::INTEGER: fits = f.is_integer_constant(v) && check_domain(f, v, t); break;
            case TypeBase::RATIONAL:
                fits = (f.is_integer_constant(v) || f.is_rational_constant(v)) && check_domain(f, v, t);
                break;
            case TypeBase::USER_DEFINED:
                fits = f.is_instance_reference(v) && is_value_of(f.get_instance_from_reference(v)->type(), t);
                break;
            case TypeBase::SET:
                fits = f.is_set_constant(v);
                if (fits) {
                    const auto& element = static_cast<const SetTypeBase&>(*t).type();
                    for (Node* member : *v) todo.emplace_back(member, element);
                }
                break;
            default: break;
        }
        if (!fits) return false;
    }
    return true;
}

std::string step_misfit(ExpressionFactory& f, const TypeScope& problem, const ActionImpl& action,
                        const std::shared_ptr<InstanceImpl>& object, const std::vector<Node*>& arguments) {
    std::ostringstream why;
    // find_step_action may fall back to an action outside the object's types; such an action is
    // refused here, because the object's types do not hold it.
    if (object && !type_has_action(*object, action)) {
        why << "the object " << object->name() << " is not an instance of a type with the action " << action.name();
        return why.str();
    }
    if (!object) {
        // A member action runs on an object of its type.
        std::string owner;
        // The walk goes on after a match, so owner.empty() keeps the first type found. An action
        // that no type holds leaves owner empty, and its arguments are checked next.
        walk_nested_user_types(problem, [&](const std::shared_ptr<UserTypeImpl>& type, std::size_t) {
            auto it = type->actions.find(action.name());
            if (owner.empty() && it != type->actions.end() && it->second.get() == &action) owner = type->name();
        });
        if (!owner.empty()) {
            why << "the action " << action.name() << " belongs to type " << owner
                << " and the step names no object of it";
            return why.str();
        }
    }
    const auto& parameters = action.parameters();
    // The shorter list bounds the loop, so a wrong count reads past neither vector but is not
    // reported either: with three arguments for two parameters, the third is ignored.
    for (std::size_t i = 0; i < parameters.size() && i < arguments.size(); ++i) {
        const auto& type = parameters[i]->type();
        if (is_value_of_type(f, arguments[i], type)) continue;
        why << "the argument " << print_expression(arguments[i]) << " is not a value of the type "
            << type->reference_name() << " of parameter " << user_parameter_name(parameters[i]->name());
        return why.str();
    }
    return {};
}

std::shared_ptr<ActionImpl> find_step_action(const TypeScope& problem, const std::string& name,
                                             const std::shared_ptr<InstanceImpl>& object) {
    if (object) {
        // Types are taken from the back: with the bases A and B in that order, B and its ancestors
        // are searched before A. A type's own action is found before an inherited one of the same
        // name.
        std::vector<std::shared_ptr<TypeBase>> todo{object->type()};
        while (!todo.empty()) {
            auto type = std::dynamic_pointer_cast<UserTypeImpl>(todo.back());
            todo.pop_back();
            if (!type) continue;
            if (auto it = type->actions.find(name); it != type->actions.end()) return it->second;
            todo.insert(todo.end(), type->base_types().begin(), type->base_types().end());
        }
    }
    if (auto it = problem.actions.find(name); it != problem.actions.end()) return it->second;
    // A step with an object gets here too, when neither its types nor the problem has the name.
    // Types nested in these are not searched.
    for (const auto& [type_name, type] : problem.user_types) {
        if (auto it = type->actions.find(name); it != type->actions.end()) return it->second;
    }
    return nullptr;
}

}  // namespace ruvel::model
