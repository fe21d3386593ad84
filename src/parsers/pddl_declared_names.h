// The names a PDDL text declares, by kind. PDDL does not tell upper from
// lower case, so two spellings that differ in case only are one name: the
// first declaration's spelling is the name's. A type may be declared more
// than once, and a later declaration in another case names the same type; a
// predicate, function, action, object or parameter declared again in another
// case is refused as a redefinition, as one declared again in the same case
// is by the model.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ruvel {

namespace model {
class ParameterImpl;
}  // namespace model

class PddlDeclaredNames {
public:
    // Kinds whose names are told apart from each other's (a type and an
    // object may share a name but for case).
    enum class Kind { Fluent, Action, Object };

    PddlDeclaredNames();

    // Forgets every declaration but the object type's.
    void clear();

    // Declares a type and gives the spelling of the type it names: the first
    // spelling declared, `name` itself for a new type. "object" in any case
    // is the one object type.
    const std::string& declare_type(const std::string& name);
    // The spelling of the declared type that `name` names, or `name` when no
    // type of that name is declared (yet).
    const std::string& type_spelling(const std::string& name) const;

    // Declares a name of another kind. One of that kind that differs in case
    // only raises RedefinitionError naming both.
    void declare(Kind kind, const std::string& name);

    // Refuses, with RedefinitionError naming both, two parameters of one
    // predicate, function ("fluent") or action whose names differ in case
    // only; parameters named alike are left to the model, which refuses them.
    static void check_parameters(const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters,
                                 const char* owner);

private:
    // Case-folded name to its declared spelling.
    using Table = std::unordered_map<std::string, std::string>;
    Table types_;
    Table fluents_;
    Table actions_;
    Table objects_;
};

}  // namespace ruvel
