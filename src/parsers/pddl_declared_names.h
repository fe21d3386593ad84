// The names a PDDL text declares and uses, and the names the model gives
// them.
//
// PDDL keeps types, predicates and functions, objects and actions apart, and
// reads a name without case; the model has one scope for all of them, tells
// case apart, and names only with letters, digits and "_". So a name is
// known by its kind and its written spelling, case aside ("loc-1" and
// "loc_1" are two names, "Home" and "home" one), and the model name is the
// spelling of its first declaration with each "-" read as "_" ("action_"
// before an action's), unless another declaration has that name: one of its
// own kind in any case (PDDL readers and writers would take the two for
// one), one of another kind as it stands. Actions and then objects, which
// plans name, keep their names first, then predicates and functions, then
// types; among names of one kind, one written without "-" first, then the
// earlier declaration. A name that another kind keeps gets its kind's word
// ("shop_predicate", "shop_function", "place_type", "action_go_object");
// one that its own kind keeps gets a number from 2 ("loc_1_2"); either gets
// a number, or the next, until no declaration has it.
//
// A type may be declared more than once, and a later declaration in another
// case names the same type; a predicate, function, action, object or
// parameter declared again in another case is refused as a redefinition, as
// one declared again in the same case is by the model. (An object listed
// again is the object listed first: the reader declares it once.)
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "parsers/name_resolver.h"

namespace ruvel {

namespace model {
class ModelFactory;
class ParameterImpl;
class ProblemInstanceImpl;
}  // namespace model

class PddlDeclaredNames {
public:
    enum class Kind { Type, Fluent, Object, Action };

    PddlDeclaredNames();

    // Forgets every name.
    void clear();

    // Declares a type and gives the name the model has it under while the
    // text is read: the first spelling declared, "object" in any case for
    // the one object type.
    const std::string& declare_type(const std::string& written);
    // The name a type reference stands under: as written, "-" included; the
    // reader's aliases (see finish) lead it to the model's type.
    const std::string& type_reference(const std::string& written);
    // The name of the declared type that `written` names while the text is
    // read, or `written` when none is declared (yet).
    std::string type_spelling(const std::string& written) const;

    // Declares a predicate or function (`function` tells which), an object
    // or an action, and gives the name the model has it under while the text
    // is read. One declared before in another case raises RedefinitionError
    // naming both.
    std::string declare(Kind kind, const std::string& written, bool function = false);

    // The name of the symbol that a predicate or function applied (kind
    // Fluent) or an object named (kind Object) stands under in expressions:
    // the written name with "-" read as "_" for the first name of its kind
    // and spelling met, case and "-" aside, and a name of its own for any
    // other, which the reader's aliases lead to the model's declaration.
    std::string reference(Kind kind, const std::string& written);

    // Once the text is read: renames in `problem` every declaration whose
    // model name is not the one it was read under (see the top of this file)
    // and gives the aliases that lead references to the model's names.
    NameAliases finish(model::ProblemInstanceImpl& problem, model::ModelFactory& factory);

    // The name the model has a declared name under: the one finish gave it,
    // or, before finish or where it had nothing to do, the one it was read
    // under.
    const std::string& model_name(Kind kind, const std::string& written) const;

    // The model name of the type written `written`; for a type that nothing
    // declares, the spelling with "-" read as "_".
    std::string type_model_name(const std::string& written) const;
    // Every name of the text, declared or only written, as the model would
    // read it ("-" as "_", "action_" before an action's), and every model
    // name given, all case-folded: the names a name the reader makes must
    // not take.
    std::unordered_set<std::string> written_names() const;

    // Once finish has run: calls `visit` with the kind, the model name and
    // the spelling first written of every declared name, then with the name
    // of the symbol of every name written but declared nowhere.
    void for_each_written(
        const std::function<void(Kind, const std::string& model, const std::string& written)>& visit) const;

    // The model names of the actions and objects declared with "-", by
    // their written spelling in lower case, "action_" before an action's
    // (ProblemInstanceImpl::dashed_pddl_names).
    std::unordered_map<std::string, std::string> dashed_plan_names() const;

    // The model names of the variables of one predicate, function or action,
    // named as the scanner gives them ("_param_" and the name as written):
    // each "-" read as "_", and where two variables then share a name, the
    // one written without "-", else the earlier, keeps it and the others get
    // a number from 2 that no variable of the list has ("?from_loc" beside
    // "?from-loc" is "_param_from_loc", "?from-loc" "_param_from_loc_2").
    static std::vector<std::string> parameter_names(const std::vector<std::string>& written);

    // Refuses, with RedefinitionError naming both, two parameters of one
    // predicate, function ("fluent") or action whose names differ in case
    // only; parameters named alike are left to the model, which refuses them.
    static void check_parameters(const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters,
                                 const char* owner);

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // One name: a kind and a spelling, case aside.
    struct Name {
        Kind kind = Kind::Type;
        // The written spelling in lower case, "-" kept.
        std::string folded;
        // The spelling first met, as written.
        std::string written;
        // The case-folded name it asks for in the model.
        std::string base;
        bool dashed = false;
        // Declared: the spelling declared, the model name it asks for and
        // the one its declaration was read under; the rank of its
        // declaration.
        bool declared = false;
        bool function = false;
        std::string declared_as;
        std::string wanted;
        std::string provisional;
        std::size_t order = 0;
        // The name the model gives it (finish).
        std::string model;
    };

    std::size_t find_or_add(Kind kind, const std::string& written);
    // The declaration a name that is not declared stands for: one of its
    // kind that asks for the same model name (the one that keeps it first);
    // an object may also name a predicate or function, as PDDL reads a
    // function without arguments written without parentheses. kNone when
    // there is none.
    std::size_t stands_for(std::size_t name) const;
    // Gives every declared name its model name.
    void assign_model_names();

    std::vector<Name> names_;
    // Kind and folded spelling to the name.
    std::unordered_map<std::string, std::size_t> by_spelling_;
    // Base to its names, in the order met.
    std::unordered_map<std::string, std::vector<std::size_t>> by_base_;
    // Base to the name whose references stand under the plain spelling.
    std::unordered_map<std::string, std::size_t> plain_reference_;
    // The case-folded names declarations were read under.
    std::unordered_map<std::string, std::size_t> provisional_;
    std::size_t declarations_ = 0;
    // Whether a base has more than one name, or a type is written with "-":
    // only then does finish have anything to do.
    bool shared_ = false;
};

}  // namespace ruvel
