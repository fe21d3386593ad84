/*
 * Keeps the names of a PDDL text, which may differ only in kind, in case or in "-" against "_",
 * apart while the text is read, and gives each declared one a model name at the end. Declarations
 * and references go through find_or_add, which holds one entry per kind and case-folded spelling,
 * and come back as provisional names or references to put into the problem being read. Once
 * reading is over, finish assigns the model names, remakes the declarations whose provisional name
 * differs, and returns the aliases that lead the references to them. The lookups after that, such
 * as model_name, give provisional names if finish has not run or had nothing to do. Indexes into
 * names_ tie all the tables together, so clear empties them as one.
 */
#include "parsers/pddl_declared_names.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "core/errors.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"
#include "model/user_type.h"

namespace ruvel {

namespace {

const char* const kObjectType = "object";
const char* const kCaseNote = " (PDDL names do not depend on case)";

// Turns every "-" into "_", so "pick-up" and "pick_up" come out alike; the base names rest on this
// to bring such spellings together.
std::string underscored(std::string text) {
    std::replace(text.begin(), text.end(), '-', '_');
    return text;
}

// The letter prefixes the keys of by_spelling_, so a type and an object both written "truck" have
// separate entries, "ttruck" and "otruck". The letters must stay distinct.
char kind_letter(PddlDeclaredNames::Kind kind) {
    switch (kind) {
        case PddlDeclaredNames::Kind::Type: return 't';
        case PddlDeclaredNames::Kind::Fluent: return 'f';
        case PddlDeclaredNames::Kind::Object: return 'o';
        case PddlDeclaredNames::Kind::Action: return 'a';
    }
    return '?';
}

// Actions and objects, which plans name, keep their names first (actions,
// which the domain declares, before objects, which the problem may), then
// predicates and functions, then types.
int rank(PddlDeclaredNames::Kind kind) {
    switch (kind) {
        case PddlDeclaredNames::Kind::Action: return 0;
        case PddlDeclaredNames::Kind::Object: return 1;
        case PddlDeclaredNames::Kind::Fluent: return 2;
        case PddlDeclaredNames::Kind::Type: return 3;
    }
    return 4;
}

// A name no written name can be: the name of the symbols of a name that
// shares its spelling, case and "-" aside, with one met before it.
std::string own_reference(PddlDeclaredNames::Kind kind, const std::string& folded) {
    // Predicate "at-x" gives "#f#at-x" and "at_x" gives "#f#at_x": the folded spelling keeps its
    // "-", so the two stay apart, while "AT-X" shares the name of "at-x".
    return std::string("#") + kind_letter(kind) + "#" + folded;
}

}  // namespace

PddlDeclaredNames::PddlDeclaredNames() { clear(); }

void PddlDeclaredNames::clear() {
    names_.clear();
    by_spelling_.clear();
    by_base_.clear();
    plain_reference_.clear();
    provisional_.clear();
    declarations_ = 0;
    shared_ = false;
}

// Gives the index of the entry for this kind and spelling, adding an undeclared one when there is
// none. Adding may move the elements of names_, so a reference to a Name must not be kept across a
// call; an index stays good.
std::size_t PddlDeclaredNames::find_or_add(Kind kind, const std::string& written) {
    std::string folded = model::case_folded(written);
    // The index stored is the one the new entry gets from the push_back below, so nothing may be
    // added to names_ in between.
    const auto [it, added] = by_spelling_.try_emplace(kind_letter(kind) + folded, names_.size());
    if (!added) return it->second;
    Name name;
    name.kind = kind;
    name.folded = std::move(folded);
    name.written = written;
    name.dashed = written.find('-') != std::string::npos;
    // The base is the folded model name that the entry would ask for. The prefix belongs in it:
    // action "move" and object "action_move" both have the base "action_move" and so count as
    // sharing a name.
    name.base = model::case_folded((kind == Kind::Action ? "action_" : "") + underscored(written));
    auto& shared = by_base_[name.base];
    shared.push_back(names_.size());
    // This flag decides whether finish does any work. A dashed type sets it even when it shares
    // its base with nothing, since type_reference leaves the "-" in the text and an alias must
    // lead "big-truck" to "big_truck".
    shared_ = shared_ || shared.size() > 1 || (kind == Kind::Type && name.dashed);
    names_.push_back(std::move(name));
    return it->second;
}

// Declaring a type again, in any case, changes nothing: the first spelling and its order stay, and
// the same provisional name comes back. The returned reference points into names_ and may dangle
// after the next new name.
const std::string& PddlDeclaredNames::declare_type(const std::string& written) {
    Name& type = names_[find_or_add(Kind::Type, written)];
    if (!type.declared) {
        type.declared = true;
        type.declared_as = written;
        type.order = declarations_++;
        // "object" in any case is the object type, which the model has
        // without a declaration.
        type.wanted = type.base == kObjectType ? std::string(kObjectType) : underscored(written);
        type.provisional = type.wanted;
        // The object type is left out of provisional_, so it does not push another declaration
        // with that spelling to a name of its own.
        if (type.base != kObjectType && !provisional_.emplace(model::case_folded(type.wanted), type.order).second)
            type.provisional = own_reference(Kind::Type, type.folded);
    }
    return type.provisional;
}

// Only records that the type was mentioned; the text stays as written, and finish makes the alias
// where the model name differs by more than case.
const std::string& PddlDeclaredNames::type_reference(const std::string& written) {
    find_or_add(Kind::Type, written);
    return written;
}

// For a declared type, gives the name its declaration was read under, which may be one of the
// "#t#" names; other text comes back unchanged.
std::string PddlDeclaredNames::type_spelling(const std::string& written) const {
    auto it = by_spelling_.find(kind_letter(Kind::Type) + model::case_folded(written));
    if (it == by_spelling_.end() || !names_[it->second].declared) return written;
    return names_[it->second].provisional;
}

std::string PddlDeclaredNames::declare(Kind kind, const std::string& written, bool function) {
    Name& name = names_[find_or_add(kind, written)];
    if (name.declared) {
        // Repeating a declaration in the same spelling is not refused here and gives the same
        // provisional name; one that differs in case is refused below, with both spellings in the
        // message.
        if (name.declared_as == written) return name.provisional;
        const char* what = kind == Kind::Fluent ? "Predicate or function '" : kind == Kind::Action ? "Action '" : "Object '";
        throw RedefinitionError("") << what << written << "' already defined as '" << name.declared_as << "'"
                                    << kCaseNote;
    }
    name.declared = true;
    name.function = function;
    name.declared_as = written;
    name.order = declarations_++;
    name.wanted = (kind == Kind::Action ? "action_" : "") + underscored(written);
    name.provisional = name.wanted;
    // While the text is read, a name that another declaration has in the
    // model is read under a name of its own; finish gives both their names.
    if (!provisional_.emplace(model::case_folded(name.wanted), name.order).second)
        name.provisional = own_reference(kind, name.folded);
    return name.provisional;
}

// The first entry to be referenced among those with one base gets the plain spelling, and the
// others get their own reference. If predicate "at" is met before object "AT", they become "at"
// and "#o#at". The choice is kept in plain_reference_, because finish needs to know whose alias
// goes under the plain name.
std::string PddlDeclaredNames::reference(Kind kind, const std::string& written) {
    const std::size_t index = find_or_add(kind, written);
    const Name& name = names_[index];
    const auto [plain, first] = plain_reference_.try_emplace(name.base, index);
    if (plain->second == index) return underscored(written);
    return own_reference(kind, name.folded);
}

// Finds the declaration that an undeclared name means: one with the same base and kind, so "at_x"
// can stand for a declared "at-x". Needs the model names to be assigned already. Gives kNone where
// nothing fits.
std::size_t PddlDeclaredNames::stands_for(std::size_t index) const {
    const Name& name = names_[index];
    auto among = [&](Kind kind) {
        std::size_t found = kNone;
        for (std::size_t other : by_base_.at(name.base)) {
            const Name& candidate = names_[other];
            if (candidate.kind != kind || !candidate.declared) continue;
            // The declaration that kept the plain model name wins at once; otherwise the earliest
            // declared one is taken.
            if (model::case_folded(candidate.model) == name.base) return other;
            if (found == kNone || candidate.order < names_[found].order) found = other;
        }
        return found;
    };
    std::size_t found = among(name.kind);
    // A name read as an object may turn out to be a predicate or function, so those are tried when
    // no object fits.
    if (found == kNone && name.kind == Kind::Object) found = among(Kind::Fluent);
    return found;
}

void PddlDeclaredNames::assign_model_names() {
    std::vector<std::size_t> declared;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        Name& name = names_[i];
        if (!name.declared) continue;
        // The object type has a fixed model name and stays out of the sharing below.
        if (name.kind == Kind::Type && name.base == kObjectType) {
            name.model = kObjectType;
            continue;
        }
        declared.push_back(i);
    }
    std::sort(declared.begin(), declared.end(), [&](std::size_t a, std::size_t b) {
        const Name& x = names_[a];
        const Name& y = names_[b];
        // Undashed names come before dashed ones of the same kind, since false sorts before true.
        // Thus "at_x" keeps its name and "at-x" has to give way, whichever was declared first.
        return std::make_tuple(rank(x.kind), x.dashed, x.order) < std::make_tuple(rank(y.kind), y.dashed, y.order);
    });
    // The names given each model name, case-folded. A model name is taken
    // for a name by one of its own kind in any case (PDDL readers and
    // writers take the two for one) and by one of another kind as it
    // stands (the model tells case apart). Every name that keeps the name it
    // asks for has it before the others are given theirs, so that none of
    // those takes it.
    std::unordered_map<std::string, std::vector<std::size_t>> given;
    auto taken_from = [&](std::size_t index, const std::string& candidate) {
        auto it = given.find(model::case_folded(candidate));
        if (it == given.end()) return kNone;
        for (std::size_t other : it->second) {
            // Predicate "at" and object "At" can both keep their names, as the kinds differ and so
            // do the spellings; two predicates whose names differ only in case cannot.
            if (names_[other].kind == names_[index].kind || names_[other].model == candidate) return other;
        }
        return kNone;
    };
    auto give = [&](std::size_t index, std::string model_name) {
        given[model::case_folded(model_name)].push_back(index);
        names_[index].model = std::move(model_name);
    };
    // A name that is alone on its base is sure to get what it asks for in this pass, because only
    // names of the same base can compete for it. That is why finish needs no symbol alias for such
    // a name.
    for (std::size_t i : declared) {
        if (taken_from(i, names_[i].wanted) == kNone) give(i, names_[i].wanted);
    }
    for (std::size_t i : declared) {
        const Name& name = names_[i];
        if (!name.model.empty()) continue;
        std::string stem = name.wanted;
        // A holder surely exists here: the name was refused in the first pass, and given names are
        // not withdrawn. A clash with another kind adds the kind's word, so type "big-truck"
        // beside object "big_truck" becomes "big_truck_type"; a clash within the kind goes
        // straight to numbers.
        if (names_[taken_from(i, name.wanted)].kind != name.kind) {
            const char* word = name.kind == Kind::Fluent ? (name.function ? "function" : "predicate")
                               : name.kind == Kind::Type ? "type"
                               : name.kind == Kind::Object ? "object"
                                                           : "action";
            stem += std::string("_") + word;
        }
        std::string candidate = stem;
        // The wanted name itself is passed over, so predicate "at-x" beside "at_x" becomes
        // "at_x_2". A stem with a kind word is first tried without a number.
        for (int number = 2; candidate == name.wanted || taken_from(i, candidate) != kNone; ++number)
            candidate = stem + "_" + std::to_string(number);
        give(i, std::move(candidate));
    }
}

namespace {

// Takes the declaration of each kind out of the problem under one name and
// puts it back under another.
struct Renames {
    // Each entry pairs a declaration taken out of the problem with its new name. The pointer is
    // null when the problem had none under the old name, and such entries must be removed before
    // put_back, which dereferences them.
    std::vector<std::pair<std::shared_ptr<model::FluentImpl>, std::string>> fluents;
    std::vector<std::pair<std::shared_ptr<model::InstanceImpl>, std::string>> instances;
    std::vector<std::pair<std::shared_ptr<model::ActionImpl>, std::string>> actions;
    std::vector<std::pair<std::shared_ptr<model::UserTypeImpl>, std::string>> types;

    void take(model::ProblemInstanceImpl& problem, PddlDeclaredNames::Kind kind, const std::string& from,
              const std::string& to) {
        switch (kind) {
            case PddlDeclaredNames::Kind::Fluent: fluents.emplace_back(take_from(problem.fluents, from), to); break;
            case PddlDeclaredNames::Kind::Object:
                instances.emplace_back(take_from(problem.instance_map, from), to);
                break;
            case PddlDeclaredNames::Kind::Action: actions.emplace_back(take_from(problem.actions, from), to); break;
            case PddlDeclaredNames::Kind::Type: types.emplace_back(take_from(problem.user_types, from), to); break;
        }
    }

    // Makes new declarations through the factory and copies the rest from the old ones. Run it
    // only after every take: if "at-x" was read as "at_x" and becomes "at_x_2", while "#f#at_x"
    // becomes "at_x", the old "at_x" has to be out of the table first.
    void put_back(model::ProblemInstanceImpl& problem, model::ModelFactory& factory) const {
        for (const auto& [type, name] : types) {
            auto renamed = factory.make_user_type(name);
            for (const auto& base : type->base_types()) renamed->add_base_type(base);
            problem.add_user_type(renamed);
        }
        for (const auto& [fluent, name] : fluents)
            problem.add_fluent(factory.make_fluent(name, fluent->type(), fluent->path(), fluent->parameters(),
                                                   fluent->closed_world()));
        for (const auto& [instance, name] : instances)
            problem.add_instance(factory.make_instance(name, instance->type()));
        for (const auto& [action, name] : actions) {
            problem.add_action(factory.make_action(name, action->path(), action->is_process(), action->parameters(),
                                                   {action->expressions.begin(), action->expressions.end()},
                                                   action->simulated_effects()));
        }
    }

private:
    template <typename Table>
    static typename Table::mapped_type take_from(Table& table, const std::string& name) {
        auto it = table.find(name);
        if (it == table.end()) return nullptr;
        auto taken = it->second;
        table.erase(it);
        return taken;
    }
};

}  // namespace

// Call it once the whole text is read, as a later declaration can still change who keeps a name.
// The aliases are empty when no names share a base and no type is dashed; the provisional names
// are then final.
NameAliases PddlDeclaredNames::finish(model::ProblemInstanceImpl& problem, model::ModelFactory& factory) {
    NameAliases aliases;
    if (!shared_) return aliases;
    assign_model_names();

    Renames renames;
    for (const Name& name : names_) {
        // The object type is skipped because the model has it without a declaration.
        if (name.declared && name.model != name.provisional && !(name.kind == Kind::Type && name.base == kObjectType))
            renames.take(problem, name.kind, name.provisional, name.model);
    }
    std::erase_if(renames.fluents, [](const auto& r) { return r.first == nullptr; });
    std::erase_if(renames.instances, [](const auto& r) { return r.first == nullptr; });
    std::erase_if(renames.actions, [](const auto& r) { return r.first == nullptr; });
    std::erase_if(renames.types, [](const auto& r) { return r.first == nullptr; });
    renames.put_back(problem, factory);

    for (std::size_t i = 0; i < names_.size(); ++i) {
        const Name& name = names_[i];
        // Actions get no alias, though they still count towards the entries that share a base.
        if (name.kind == Kind::Action) continue;
        // A declared name means itself; an undeclared one is led to the declaration it stands for,
        // if there is one.
        const std::size_t meant = name.declared ? i : stands_for(i);
        const std::string* target = meant == kNone ? nullptr : &names_[meant].model;
        if (name.kind == Kind::Type) {
            // Keys are folded spellings as written, "-" included. No alias is needed where the
            // target differs in case only, since the lookup of PDDL names ignores case.
            if (target != nullptr && model::case_folded(*target) != name.folded) aliases.types[name.folded] = *target;
            continue;
        }
        const auto& shared = by_base_.at(name.base);
        if (shared.size() < 2) continue;
        auto plain = plain_reference_.find(name.base);
        const bool owns_plain = plain != plain_reference_.end() && plain->second == i;
        // A name declared nowhere stays a symbol as written, for its refusal
        // to name it so.
        NameAliases::Symbol symbol{target == nullptr ? std::string() : *target, name.written};
        // The key has to be the folded form of what reference returned: the base for the entry
        // that got the plain spelling, the "#" name for the others.
        aliases.symbols[owns_plain ? name.base : own_reference(name.kind, name.folded)] = std::move(symbol);
    }
    return aliases;
}

namespace {

// Before finish, or where it had nothing to do, a name is the one it was
// read under.
template <typename Name>
const std::string& given_name(const Name& name) {
    return name.model.empty() ? name.provisional : name.model;
}

}  // namespace

// Asking for a name that was mentioned but not declared is an internal error, unlike in
// type_model_name, which then falls back to the text with "_" for "-".
const std::string& PddlDeclaredNames::model_name(Kind kind, const std::string& written) const {
    const auto it = by_spelling_.find(kind_letter(kind) + model::case_folded(written));
    if (it == by_spelling_.end() || !names_[it->second].declared)
        throw InternalError("No declaration of the name '") << written << "'";
    return given_name(names_[it->second]);
}

std::string PddlDeclaredNames::type_model_name(const std::string& written) const {
    const auto it = by_spelling_.find(kind_letter(Kind::Type) + model::case_folded(written));
    if (it == by_spelling_.end() || !names_[it->second].declared) return underscored(written);
    return given_name(names_[it->second]);
}

// Declared names come first, with the spelling of their declaration. Predicates, functions and
// objects that were only referenced follow under their underscored spelling; undeclared types and
// actions are left out.
void PddlDeclaredNames::for_each_written(
    const std::function<void(Kind, const std::string& model, const std::string& written)>& visit) const {
    for (const Name& name : names_) {
        if (name.declared) visit(name.kind, given_name(name), name.declared_as);
    }
    for (const Name& name : names_) {
        if (name.declared || name.kind == Kind::Type || name.kind == Kind::Action) continue;
        visit(name.kind, underscored(name.written), name.written);
    }
}

// All entries are case-folded. For a predicate "at-x" that became "at_x_2", both "at_x" and
// "at_x_2" are in the set, so a new name checked against it has to be folded too.
std::unordered_set<std::string> PddlDeclaredNames::written_names() const {
    std::unordered_set<std::string> names;
    for (const Name& name : names_) {
        names.insert(name.base);
        if (name.declared) names.insert(model::case_folded(given_name(name)));
    }
    return names;
}

std::unordered_map<std::string, std::string> PddlDeclaredNames::dashed_plan_names() const {
    std::unordered_map<std::string, std::string> names;
    for (const Name& name : names_) {
        if (!name.declared || !name.dashed || (name.kind != Kind::Action && name.kind != Kind::Object)) continue;
        // The key keeps the "-" and is folded: action "Pick-Up" is found under "action_pick-up"
        // and leads to a model name such as "action_Pick_Up". If two entries make the same key,
        // emplace keeps the first.
        names.emplace((name.kind == Kind::Action ? "action_" : "") + name.folded, given_name(name));
    }
    return names;
}

// The result matches the input position by position. For "x-1" and "x_1" it is "x_1_2" and "x_1":
// the undashed name is reserved first even though it comes later in the list.
std::vector<std::string> PddlDeclaredNames::parameter_names(const std::vector<std::string>& written) {
    std::vector<std::string> names(written.size());
    std::unordered_set<std::string> taken;
    // Those written without "-" keep their names (case aside, the names of
    // one list differ); then the others, in order, take theirs.
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i].find('-') == std::string::npos) {
            names[i] = written[i];
            taken.insert(model::case_folded(names[i]));
        }
    }
    // A variable listed twice keeps one name, for the model to refuse.
    std::unordered_map<std::string, std::string> given;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!names[i].empty()) continue;
        if (auto it = given.find(written[i]); it != given.end()) {
            names[i] = it->second;
            continue;
        }
        const std::string stem = underscored(written[i]);
        std::string name = stem;
        // The insert both tests and reserves the folded name, so the loop ends with the name
        // already taken for this parameter.
        for (int number = 2; !taken.insert(model::case_folded(name)).second; ++number)
            name = stem + "_" + std::to_string(number);
        given.emplace(written[i], name);
        names[i] = std::move(name);
    }
    return names;
}

void PddlDeclaredNames::check_parameters(const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters,
                                         const char* owner) {
    std::unordered_map<std::string, std::string> names;
    for (const auto& parameter : parameters) {
        const std::string& name = parameter->name();
        const auto [it, added] = names.emplace(model::case_folded(name), name);
        // An exact repeat passes here; only a parameter that differs from an earlier one in case
        // alone is refused.
        if (added || it->second == name) continue;
        throw RedefinitionError("") << "Parameter '" << user_parameter_name(name) << "' already defined for this "
                                    << owner << " as '" << user_parameter_name(it->second) << "'" << kCaseNote;
    }
}

}  // namespace ruvel
