// The types under which the PDDL writer declares and lists objects.
//
// The types are declared as the problem has them: a type with several
// parents once per parent (`truck - either_place_truck truck -
// either_plane_truck` for a member of two (either ...) groups), and a type
// whose only parent is the object type without one, as PDDL reads a type
// declared without a parent (some PDDL readers stop at `- object` parents
// where the object type is also named as a type). An object is listed once,
// under its own type. The exception is the type the PDDL reader makes for
// an object listed with several types, when nothing but objects has it: it
// is not declared, and its objects are listed under its parents, as the
// input listed them, leaving out a parent that another of them reaches
// (some PDDL readers stop at an object listed under a type and a type above
// it).
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace ruvel {

namespace model {
class ProblemInstanceImpl;
class TypeBase;
class UserTypeImpl;
}  // namespace model

class PddlObjectTypes {
public:
    explicit PddlObjectTypes(const model::ProblemInstanceImpl& problem);

    // Whether `type` is declared among the domain's types.
    bool declared(const model::UserTypeImpl& type) const;

    // The names of the user types `type` is declared with as parents, in
    // name order; none for a type whose only parent is the object type.
    std::vector<std::string> parents_written(const model::UserTypeImpl& type) const;

    // The names of the types an object of `type` is listed under, in name
    // order: `type` alone for a declared type.
    std::vector<std::string> listed(const model::UserTypeImpl& type) const;

private:
    std::shared_ptr<model::TypeBase> object_;
    // The types made for objects listed with several types that nothing but
    // objects has.
    std::unordered_set<const model::UserTypeImpl*> undeclared_;
};

}  // namespace ruvel
