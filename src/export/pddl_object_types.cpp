#include "export/pddl_object_types.h"

#include <algorithm>

#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/user_type.h"

namespace ruvel {

namespace {

// The user types `type` derives from directly, in name order. The object
// type is left out: every type derives from it, so as a second parent (a
// type declared `- object` and made a member of an (either ...) group) it
// says nothing.
std::vector<const model::UserTypeImpl*> parents(const model::UserTypeImpl& type, const model::TypeBase* object) {
    std::vector<const model::UserTypeImpl*> found;
    for (const auto& base : type.base_types()) {
        if (base.get() == object) continue;
        if (const auto* user = dynamic_cast<const model::UserTypeImpl*>(base.get())) found.push_back(user);
    }
    std::sort(found.begin(), found.end(), [](const auto* a, const auto* b) { return a->name() < b->name(); });
    return found;
}

}  // namespace

PddlObjectTypes::PddlObjectTypes(const model::ProblemInstanceImpl& problem)
    : object_(problem.env().model_factory->make_object_type()) {
    std::unordered_set<const model::TypeBase*> used;
    for (const auto& [_, fluent] : problem.fluents)
        for (const auto& p : fluent->parameters()) used.insert(p->type().get());
    for (const auto& [_, action] : problem.actions)
        for (const auto& p : action->parameters()) used.insert(p->type().get());
    for (const auto& [_, type] : problem.user_types)
        for (const auto& base : type->base_types()) used.insert(base.get());
    for (const auto& [_, type] : problem.user_types) {
        if (parents(*type, object_.get()).size() > 1 && used.count(type.get()) == 0) undeclared_.insert(type.get());
    }
    // Up each chain of single parents to a type with several (all on the
    // chain have several above them), to the top (none has), or to a type
    // settled before: each type is settled once.
    std::unordered_set<const model::UserTypeImpl*> settled;
    for (const auto& [_, type] : problem.user_types) {
        std::vector<const model::UserTypeImpl*> chain;
        bool several = false;
        for (const model::UserTypeImpl* t = type.get(); t != nullptr && settled.count(t) == 0;) {
            chain.push_back(t);
            const auto up = parents(*t, object_.get());
            if (up.size() > 1) {
                several = true;
                break;
            }
            t = up.empty() ? nullptr : up.front();
            if (t != nullptr && settled.count(t) != 0) several = several_parents_.count(t) != 0;
        }
        for (const auto* t : chain) {
            settled.insert(t);
            if (several) several_parents_.insert(t);
        }
    }
}

bool PddlObjectTypes::declared(const model::UserTypeImpl& type) const { return undeclared_.count(&type) == 0; }

std::vector<std::string> PddlObjectTypes::listed(const model::UserTypeImpl& type) const {
    if (several_parents_.count(&type) == 0) return {type.name()};
    auto found = listed_.find(&type);
    if (found == listed_.end()) found = listed_.emplace(&type, listed_apart(type)).first;
    return found->second;
}

std::vector<std::string> PddlObjectTypes::listed_apart(const model::UserTypeImpl& type) const {
    // The type above `t` through single parents, null at a type with none
    // or several.
    auto single_parent = [&](const model::UserTypeImpl* t) -> const model::UserTypeImpl* {
        const auto up = parents(*t, object_.get());
        return up.size() == 1 ? up.front() : nullptr;
    };
    std::vector<const model::UserTypeImpl*> listed;
    // The types a reader takes the object to be of from the types listed:
    // each listed type and the types above it through single parents.
    std::unordered_set<const model::UserTypeImpl*> covered;
    auto list = [&](const model::UserTypeImpl* listed_type) {
        listed.push_back(listed_type);
        for (const model::UserTypeImpl* t = listed_type; t != nullptr && covered.insert(t).second;)
            t = single_parent(t);
    };
    const auto above = parents(type, object_.get());
    if (declared(type)) {
        list(&type);
    } else {
        for (const auto* parent : above) list(parent);
    }
    // Every type above, nearest first, that no listed type reaches.
    std::vector<const model::UserTypeImpl*> pending = above;
    std::unordered_set<const model::UserTypeImpl*> seen(above.begin(), above.end());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const model::UserTypeImpl* t = pending[i];
        if (covered.count(t) == 0) list(t);
        for (const auto* parent : parents(*t, object_.get()))
            if (seen.insert(parent).second) pending.push_back(parent);
    }
    // A type that another listed type reaches through single parents says
    // nothing more, and some PDDL readers stop at an object listed under a
    // type and under one above it (`b - t b - parent_of_t`): only the
    // lowest of such types is listed.
    std::unordered_set<const model::UserTypeImpl*> reached;
    for (const auto* t : listed) {
        for (const model::UserTypeImpl* up = single_parent(t); up != nullptr && reached.insert(up).second;)
            up = single_parent(up);
    }
    std::vector<std::string> names;
    for (const auto* t : listed)
        if (reached.count(t) == 0) names.push_back(t->name());
    return names;
}

std::vector<std::string> PddlObjectTypes::parents_written(const model::UserTypeImpl& type) const {
    std::vector<std::string> names;
    for (const auto* parent : parents(type, object_.get())) names.push_back(parent->name());
    if (names.empty() && !type.base_types().empty()) names.push_back(object_->reference_name());
    return names;
}

}  // namespace ruvel
