/*
 * Finds a plan's instances and actions by name, first in the problem's own maps and then, if its
 * names ignore case, in tables keyed by the folded name. The three lookups share these tables, and
 * the first lookup that needs them has fold() fill them all. The problem is held by reference, so
 * it must outlive this object.
 */
#include "model/step_names.h"

#include "model/action.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"
#include "model/step_fit.h"
#include "model/type_scope.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// The key of an action in the table of paths: each part folded, ended by a
// NUL, so that no two paths meet.
std::string path_key(const std::vector<std::string>& path, const std::string& name) {
    // The NUL after each part keeps the boundaries: without it, the path "a" with the name "bc"
    // and the path "ab" with the name "c" would both give "abc".
    std::string key;
    for (const std::string& part : path) key.append(case_folded(part)).push_back('\0');
    return key.append(case_folded(name)).append(1, '\0');
}

}  // namespace

std::shared_ptr<InstanceImpl> StepNames::instance(const std::string& name) const {
    // The exact spelling is tried first, so where two names differ only in case, each is still
    // found as written.
    if (auto it = problem_.instance_map.find(name); it != problem_.instance_map.end()) return it->second;
    if (!problem_.case_insensitive_names) return nullptr;
    fold();
    auto it = instances_.find(case_folded(name));
    return it == instances_.end() ? nullptr : it->second;
}

std::shared_ptr<ActionImpl> StepNames::action(const std::string& name,
                                              const std::shared_ptr<InstanceImpl>& object) const {
    if (auto action = find_step_action(problem_, name, object)) return action;
    if (!problem_.case_insensitive_names) return nullptr;
    fold();
    auto it = actions_.find(case_folded(name));
    return it == actions_.end() ? nullptr : it->second;
}

std::shared_ptr<ActionImpl> StepNames::action_at_path(const std::vector<std::string>& path,
                                                      const std::string& name) const {
    // An empty path leaves the scope at the problem itself. A part not found as written makes it
    // null, which skips the exact lookup but still allows the folded one.
    const TypeScope* scope = &problem_;
    for (const std::string& type_name : path) {
        auto type = scope->user_types.find(type_name);
        if (type == scope->user_types.end()) {
            scope = nullptr;
            break;
        }
        scope = type->second.get();
    }
    if (scope != nullptr) {
        if (auto found = scope->actions.find(name); found != scope->actions.end()) return found->second;
    }
    if (!problem_.case_insensitive_names) return nullptr;
    fold();
    auto it = actions_at_paths_.find(path_key(path, name));
    return it == actions_at_paths_.end() ? nullptr : it->second;
}

// The problem's own actions come before those of its top-level user types,
// as find_step_action takes them.
void StepNames::fold() const {
    // The tables are filled once, so a name added to the problem afterwards is not found through
    // them.
    if (folded_) return;
    folded_ = true;
    // emplace keeps the entry already there, so of two names that fold alike the first one met
    // wins; the order of these loops therefore matters.
    for (const auto& [name, instance] : problem_.instance_map) instances_.emplace(case_folded(name), instance);
    for (const auto& [name, action] : problem_.actions) {
        actions_.emplace(case_folded(name), action);
        actions_at_paths_.emplace(path_key({}, name), action);
    }
    for (const auto& [type_name, type] : problem_.user_types)
        for (const auto& [name, action] : type->actions) actions_.emplace(case_folded(name), action);
    walk_nested_user_types(problem_, [this](const std::shared_ptr<UserTypeImpl>& type, std::size_t) {
        for (const auto& [name, action] : type->actions)
            actions_at_paths_.emplace(path_key(action->path(), name), action);
    });
}

}  // namespace ruvel::model
