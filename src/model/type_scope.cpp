#include "model/type_scope.h"

#include <ostream>

#include "core/errors.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/set.h"
#include "model/user_type.h"

namespace ruvel::model {

TypeScope::~TypeScope() = default;

bool TypeScope::has_name(const std::string& name) const {
    return has_action(name) || has_user_type(name) || has_fluent(name) || has_constant(name);
}

void TypeScope::check_name(const std::string& name) const {
    if (has_name(name)) throw RedefinitionError("") << "Name '" << name << "' already defined in this scope";
}

void TypeScope::add_action(std::shared_ptr<ActionImpl> action) {
    check_name(action->name());
    actions.emplace(action->name(), action);
}

void TypeScope::add_user_type(std::shared_ptr<UserTypeImpl> type) {
    check_name(type->name());
    // The model factory keeps one user type per name, so a type declared
    // inside a type of the same name is that very type, and a type may hold
    // its new owner already: the owner refuses to hold itself.
    if (auto* owner = dynamic_cast<UserTypeImpl*>(this)) owner->adopt_nested(*type);
    user_types.emplace(type->name(), type);
}

void TypeScope::add_fluent(std::shared_ptr<FluentImpl> fluent) {
    check_name(fluent->name());
    fluents.emplace(fluent->name(), fluent);
}

void TypeScope::add_constant(std::shared_ptr<ConstantImpl> constant) {
    check_name(constant->name());
    constants.emplace(constant->name(), constant);
}

void TypeScope::add_set_type(std::shared_ptr<SetTypeBase> set_type) {
    auto element = std::dynamic_pointer_cast<UserTypeImpl>(set_type->type());
    if (!element) {
        throw InternalError("A set type of a scope needs a user element type, found: ")
            << set_type->reference_name();
    }
    if (set_types.count(element) != 0) {
        throw RedefinitionError("") << "Set type 'set(" << element << ")' already defined in this scope";
    }
    set_types.emplace(element, set_type);
}

bool TypeScope::has_set_type(std::shared_ptr<UserTypeImpl> element) const {
    return set_types.count(element) != 0;
}

bool TypeScope::has_temporal_uncertainty() const {
    for (const auto& [_, a] : actions) {
        if (a->is_temporally_uncertain(false)) return true;
    }
    for (const auto& [_, t] : user_types) {
        if (t->has_temporal_uncertainty()) return true;
    }
    return false;
}

bool TypeScope::has_intermediate_effects() const {
    for (const auto& [_, a] : actions) {
        if (a->has_intermediate_effects()) return true;
    }
    for (const auto& [_, t] : user_types) {
        if (t->has_intermediate_effects()) return true;
    }
    return false;
}

bool TypeScope::has_processes() const {
    for (const auto& [_, a] : actions) {
        if (a->is_process()) return true;
    }
    for (const auto& [_, t] : user_types) {
        if (t->has_processes()) return true;
    }
    return false;
}

bool TypeScope::is_ground(bool actions_only) const {
    for (const auto& [_, a] : actions) {
        if (a->has_parameters()) return false;
    }
    if (!actions_only) {
        for (const auto& [_, f] : fluents) {
            if (f->has_parameters()) return false;
        }
        for (const auto& [_, c] : constants) {
            if (c->has_parameters()) return false;
        }
    }
    for (const auto& [_, t] : user_types) {
        if (!t->is_ground(actions_only)) return false;
    }
    return true;
}

bool TypeScope::has_sets() const {
    for (const auto& [_, f] : fluents) {
        if (f->type()->is_set()) return true;
    }
    for (const auto& [_, c] : constants) {
        if (c->type()->is_set()) return true;
    }
    for (const auto& [_, t] : user_types) {
        if (t->has_sets()) return true;
    }
    return false;
}

void print_type_scope(std::ostream& out, const TypeScope& scope) {
    bool written = false;
    auto open_section = [&](bool non_empty) {
        if (non_empty && written) out << "\n";
        if (non_empty) written = true;
    };
    open_section(!scope.constants.empty());
    for (const auto& [_, c] : scope.constants) {
        out << "constant " << c->type()->reference_name() << " ";
        detail::print_signature(out, c->name(), c->parameters());
        out << ";\n";
    }
    open_section(!scope.fluents.empty());
    for (const auto& [_, f] : scope.fluents) {
        out << "fluent " << f->type()->reference_name() << " ";
        detail::print_signature(out, f->name(), f->parameters());
        out << ";\n";
    }
    open_section(!scope.user_types.empty());
    for (const auto& [_, t] : scope.user_types) out << t << "\n";
    open_section(!scope.actions.empty());
    for (const auto& [_, a] : scope.actions) {
        print_action(out, *a);
        out << "\n";
    }
}

std::ostream& operator<<(std::ostream& out, const std::shared_ptr<TypeScope>& scope) {
    print_type_scope(out, *scope);
    return out;
}

}  // namespace ruvel::model
