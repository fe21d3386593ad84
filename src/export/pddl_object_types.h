// The types under which the PDDL writer declares and lists objects.
//
// A type with several parents is declared once per parent (`t1_t2 - t1
// t1_t2 - t2`; the object type counts as a parent only of a type without
// others), and some PDDL readers keep only the last parent so declared:
// to them an object of `t1_t2` is no `t1`. Every reader takes an object
// listed once under each of its types (`a - t1 a - t2`), as the machine shop
// problems of the planning competitions list their kilns and as the
// library's reader makes its type below both. So such an object is listed
// under its own type and under each type above it that a chain of single
// parents does not reach; and a type with several parents that nothing but
// objects has (the type the reader makes for an object listed with several
// types) is not declared at all, its objects listed under its parents as
// the input listed them. Of the types so found, one that another reaches
// through single parents is left out: it adds nothing, and some readers
// stop at an object listed under a type and a type above it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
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

    // The names of the parents `type` is declared with, in name order: its
    // user types, or the object type when it has no other.
    std::vector<std::string> parents_written(const model::UserTypeImpl& type) const;

    // The names of the types an object of `type` is listed under, in the
    // order written: `type` alone for a type without several parents
    // anywhere above it.
    std::vector<std::string> listed(const model::UserTypeImpl& type) const;

private:
    // The names for a type with several parents at or above it.
    std::vector<std::string> listed_apart(const model::UserTypeImpl& type) const;

    std::shared_ptr<model::TypeBase> object_;
    // The types with several parents that nothing but objects has.
    std::unordered_set<const model::UserTypeImpl*> undeclared_;
    // The types of the problem with several parents at or above them.
    std::unordered_set<const model::UserTypeImpl*> several_parents_;
    // The names found for each such type, as objects ask for them.
    mutable std::unordered_map<const model::UserTypeImpl*, std::vector<std::string>> listed_;
};

}  // namespace ruvel
