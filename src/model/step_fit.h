// Whether a plan step fits the action it names: its object is an instance of
// a type that has the action, and each argument is a value of its
// parameter's type. The plan reader and the validator ask the same question,
// so that a step one refuses the other refuses too, whatever reads the
// argument later (a step whose argument nothing reads is refused all the
// same: no planner could have made it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/node.h"

namespace ruvel::model {

class ActionImpl;
class ExpressionFactory;
class InstanceImpl;
class TypeBase;
class TypeScope;

// Whether `value` is a value of `type`: true or false for the Boolean type;
// an integer constant within the bounds of an integer type (a rational
// constant is not one, even a whole one); an integer or rational constant
// within the bounds of a rational type; a reference to an instance of a user
// type or of a type derived from it; a set constant whose members are values
// of the set's element type. Every value fits a type of another kind.
bool is_value_of_type(ExpressionFactory& f, Node* value, const std::shared_ptr<TypeBase>& type);

// Why a step of `action`, an action of `problem` or of one of its user types,
// on `object` (null: none) with `arguments` (as many as the action has
// parameters: the caller checks the number), does not fit the action: "the
// object u is not an instance of a type with the action go", "the action step
// belongs to type Robot and the step names no object of it", "the argument 5
// is not a value of the type integer[0, 3] of parameter k". Empty when it
// fits. An action of the problem itself takes no object.
std::string step_misfit(ExpressionFactory& f, const TypeScope& problem, const ActionImpl& action,
                        const std::shared_ptr<InstanceImpl>& object, const std::vector<Node*>& arguments);

// The action a step of that name names in `problem`: for a step on an object
// (null: none), the action of the object's type or of a type it derives
// from, so that two types may each have an action of that name; then the
// problem's own, then those of its top-level user types in name order. Null
// when there is none.
std::shared_ptr<ActionImpl> find_step_action(const TypeScope& problem, const std::string& name,
                                             const std::shared_ptr<InstanceImpl>& object);

}  // namespace ruvel::model
