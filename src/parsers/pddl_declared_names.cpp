#include "parsers/pddl_declared_names.h"

#include "core/errors.h"
#include "core/expression_printer.h"
#include "model/parameter.h"
#include "model/problem_names.h"

namespace ruvel {

namespace {

const char* const kObjectType = "object";
const char* const kCaseNote = " (PDDL names do not depend on case)";

}  // namespace

PddlDeclaredNames::PddlDeclaredNames() { clear(); }

void PddlDeclaredNames::clear() {
    types_.clear();
    fluents_.clear();
    actions_.clear();
    objects_.clear();
    types_.emplace(kObjectType, kObjectType);
}

const std::string& PddlDeclaredNames::declare_type(const std::string& name) {
    return types_.emplace(model::case_folded(name), name).first->second;
}

const std::string& PddlDeclaredNames::type_spelling(const std::string& name) const {
    auto it = types_.find(model::case_folded(name));
    return it == types_.end() ? name : it->second;
}

void PddlDeclaredNames::declare(Kind kind, const std::string& name) {
    Table& table = kind == Kind::Fluent ? fluents_ : kind == Kind::Action ? actions_ : objects_;
    const auto [it, added] = table.emplace(model::case_folded(name), name);
    if (added || it->second == name) return;
    const char* what = kind == Kind::Fluent ? "Predicate or function '" : kind == Kind::Action ? "Action '" : "Object '";
    throw RedefinitionError("") << what << name << "' already defined as '" << it->second << "'" << kCaseNote;
}

void PddlDeclaredNames::check_parameters(const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters,
                                         const char* owner) {
    Table names;
    for (const auto& parameter : parameters) {
        const std::string& name = parameter->name();
        const auto [it, added] = names.emplace(model::case_folded(name), name);
        if (added || it->second == name) continue;
        throw RedefinitionError("") << "Parameter '" << user_parameter_name(name) << "' already defined for this "
                                    << owner << " as '" << user_parameter_name(it->second) << "'" << kCaseNote;
    }
}

}  // namespace ruvel
