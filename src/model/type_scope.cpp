#include "model/type_scope.h"

#include <algorithm>
#include <ostream>
#include <unordered_set>
#include <vector>

#include "core/errors.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/set.h"
#include "model/user_type.h"

namespace ruvel::model {

void release_without_recursion(std::vector<std::shared_ptr<const void>> objects) {
    // The queue belongs to the outermost call; nested calls only add to it.
    // It is a local of that call, not a thread-local object, because objects
    // held in static storage are released after the thread's own objects are
    // gone.
    thread_local std::vector<std::shared_ptr<const void>>* active = nullptr;
    if (active != nullptr) {
        for (auto& object : objects) active->push_back(std::move(object));
        return;
    }
    std::vector<std::shared_ptr<const void>> pending = std::move(objects);
    active = &pending;
    while (!pending.empty()) {
        // Releasing an object may queue what it holds.
        std::shared_ptr<const void> object = std::move(pending.back());
        pending.pop_back();
        object.reset();
    }
    active = nullptr;
}

// The nested user types, held by the type table and by the set types.
TypeScope::~TypeScope() {
    std::vector<std::shared_ptr<const void>> held;
    for (auto& [_, type] : user_types) held.push_back(std::move(type));
    for (auto& [element, set_type] : set_types) {
        held.push_back(element);
        held.push_back(std::move(set_type));
    }
    user_types.clear();
    set_types.clear();
    release_without_recursion(std::move(held));
}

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

namespace {

// The types a walk is inside of. A type met again inside itself would make
// the walk endless: it is refused.
class NestingPath {
public:
    void enter(const UserTypeImpl& type) {
        if (!inside_.insert(&type).second)
            throw InternalError("A user type is nested inside itself: ") << type.name();
    }
    void leave(const UserTypeImpl& type) { inside_.erase(&type); }

private:
    std::unordered_set<const UserTypeImpl*> inside_;
};

}  // namespace

bool any_nested_scope(const TypeScope& scope, const std::function<bool(const TypeScope&)>& visit) {
    std::vector<const TypeScope*> todo{&scope};
    // A scope met twice (one type nested in two owners) is asked once.
    std::unordered_set<const TypeScope*> seen{&scope};
    while (!todo.empty()) {
        const TypeScope* current = todo.back();
        todo.pop_back();
        if (visit(*current)) return true;
        for (auto it = current->user_types.rbegin(); it != current->user_types.rend(); ++it) {
            if (seen.insert(it->second.get()).second) todo.push_back(it->second.get());
        }
    }
    return false;
}

void walk_nested_user_types(const TypeScope& scope, const NestedTypeVisitor& enter, const NestedTypeVisitor& leave) {
    using Iterator = std::map<std::string, std::shared_ptr<UserTypeImpl>>::const_iterator;
    // Each open scope with the next of its types to enter; the type that owns
    // the scope (null for `scope` itself) is left when the scope is done.
    struct Open {
        const std::shared_ptr<UserTypeImpl>* owner;
        Iterator next;
        Iterator end;
    };
    std::vector<Open> open{{nullptr, scope.user_types.begin(), scope.user_types.end()}};
    NestingPath path;
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.end) {
            const std::shared_ptr<UserTypeImpl>* owner = top.owner;
            open.pop_back();
            if (owner != nullptr) {
                path.leave(**owner);
                if (leave) leave(*owner, open.size() - 1);
            }
            continue;
        }
        const std::shared_ptr<UserTypeImpl>& type = (top.next++)->second;
        const std::size_t depth = open.size() - 1;
        path.enter(*type);
        if (enter) enter(type, depth);
        open.push_back({&type, type->user_types.begin(), type->user_types.end()});
    }
}

bool any_nested_action(const TypeScope& scope, const std::function<bool(const ActionImpl&)>& test) {
    InterruptionPoll poll;
    return any_nested_scope(scope, [&test, &poll](const TypeScope& s) {
        for (const auto& [_, a] : s.actions) {
            poll();
            if (test(*a)) return true;
        }
        return false;
    });
}

bool TypeScope::has_temporal_uncertainty() const {
    return any_nested_action(*this, [](const ActionImpl& a) { return a.is_temporally_uncertain(false); });
}

bool TypeScope::has_intermediate_effects() const {
    return any_nested_action(*this, [](const ActionImpl& a) { return a.has_intermediate_effects(); });
}

bool TypeScope::has_processes() const {
    return any_nested_action(*this, [](const ActionImpl& a) { return a.is_process(); });
}

bool TypeScope::is_ground(bool actions_only) const {
    return !any_nested_scope(*this, [actions_only](const TypeScope& s) {
        for (const auto& [_, a] : s.actions) {
            if (a->has_parameters()) return true;
        }
        if (actions_only) return false;
        for (const auto& [_, f] : s.fluents) {
            if (f->has_parameters()) return true;
        }
        for (const auto& [_, c] : s.constants) {
            if (c->has_parameters()) return true;
        }
        return false;
    });
}

bool TypeScope::has_sets() const {
    return any_nested_scope(*this, [](const TypeScope& s) {
        for (const auto& [_, f] : s.fluents) {
            if (f->type()->is_set()) return true;
        }
        for (const auto& [_, c] : s.constants) {
            if (c->type()->is_set()) return true;
        }
        return false;
    });
}

namespace {

// Writes declaration texts of scopes and the user types nested in them. A
// nested type's text sits in the middle of its owner's, so the printer keeps
// the open scopes on its own stack instead of recursing.
class ScopePrinter {
public:
    explicit ScopePrinter(std::ostream& out) : out_(out) {}

    // The declaration text of a scope, without a frame around it.
    void print_scope(const TypeScope& scope) {
        open_body(scope, nullptr);
        run();
    }

    // The declaration of one user type.
    void print_type(const UserTypeImpl& type) {
        if (open_type(type)) run();
    }

private:
    using Iterator = std::map<std::string, std::shared_ptr<UserTypeImpl>>::const_iterator;

    // A scope whose nested types are being written.
    struct Open {
        const TypeScope* scope;
        const UserTypeImpl* owner;  // null for the outermost scope
        Iterator next;
        bool written;  // whether a section of the scope was written
    };

    void run() {
        while (!open_.empty()) {
            Open& top = open_.back();
            if (top.next != top.scope->user_types.end()) {
                const UserTypeImpl& type = *(top.next++)->second;
                // A type without members is written whole at once.
                if (!open_type(type)) out_ << "\n";
                continue;
            }
            const Open done = top;
            open_.pop_back();
            if (done.owner != nullptr) path_.leave(*done.owner);
            bool written = done.written;
            open_section(written, !done.scope->actions.empty());
            for (const auto& [_, a] : done.scope->actions) {
                print_action(out_, *a);
                out_ << "\n";
            }
            if (done.owner != nullptr) {
                out_ << "}";
                close_type(*done.owner);
                // The owner's scope separates its types by line feeds.
                if (!open_.empty()) out_ << "\n";
            }
        }
    }

    void open_section(bool& written, bool non_empty) {
        if (non_empty && written) out_ << "\n";
        if (non_empty) written = true;
    }

    // Writes the sections of `scope` before its user types and opens it.
    void open_body(const TypeScope& scope, const UserTypeImpl* owner) {
        bool written = false;
        open_section(written, !scope.constants.empty());
        for (const auto& [_, c] : scope.constants) {
            out_ << "constant " << c->type()->reference_name() << " ";
            detail::print_signature(out_, c->name(), c->parameters());
            out_ << ";\n";
        }
        open_section(written, !scope.fluents.empty());
        for (const auto& [_, f] : scope.fluents) {
            out_ << "fluent " << f->type()->reference_name() << " ";
            detail::print_signature(out_, f->name(), f->parameters());
            out_ << ";\n";
        }
        open_section(written, !scope.user_types.empty());
        open_.push_back({&scope, owner, scope.user_types.begin(), written});
    }

    // Writes the head of a type declaration; a type with members is opened
    // (true), one without is written to its end (false).
    bool open_type(const UserTypeImpl& type) {
        out_ << "type " << type.name();
        // Bases in name order, so that the text does not depend on addresses.
        std::vector<std::string> bases;
        for (const auto& base : type.base_types()) bases.push_back(base->reference_name());
        std::sort(bases.begin(), bases.end());
        for (const auto& b : bases) out_ << " < " << b;
        if (!type.fluents.empty() || !type.constants.empty() || !type.user_types.empty() || !type.actions.empty()) {
            out_ << " with {\n";
            path_.enter(type);
            open_body(type, &type);
            return true;
        }
        close_type(type);
        return false;
    }

    void close_type(const UserTypeImpl& type) {
        out_ << ";";
        if (!type.constants.empty()) {
            out_ << "\n";
            for (const auto& [_, c] : type.constants) print_constant_values(out_, *c);
        }
    }

    std::ostream& out_;
    std::vector<Open> open_;
    NestingPath path_;
};

}  // namespace

void print_type_scope(std::ostream& out, const TypeScope& scope) { ScopePrinter(out).print_scope(scope); }

void print_user_type(std::ostream& out, const UserTypeImpl& type) { ScopePrinter(out).print_type(type); }

std::ostream& operator<<(std::ostream& out, const std::shared_ptr<TypeScope>& scope) {
    print_type_scope(out, *scope);
    return out;
}

}  // namespace ruvel::model
