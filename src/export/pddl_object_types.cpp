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
        if (type->joins_listed_types && parents(*type, object_.get()).size() > 1 && used.count(type.get()) == 0)
            undeclared_.insert(type.get());
    }
}

bool PddlObjectTypes::declared(const model::UserTypeImpl& type) const { return undeclared_.count(&type) == 0; }

std::vector<std::string> PddlObjectTypes::listed(const model::UserTypeImpl& type) const {
    if (declared(type)) return {type.name()};
    // The parents that no other parent reaches through the types above it.
    const auto above = parents(type, object_.get());
    std::unordered_set<const model::UserTypeImpl*> reached;
    for (const auto* parent : above) {
        std::vector<const model::UserTypeImpl*> pending = parents(*parent, object_.get());
        while (!pending.empty()) {
            const model::UserTypeImpl* t = pending.back();
            pending.pop_back();
            if (!reached.insert(t).second) continue;
            for (const auto* up : parents(*t, object_.get())) pending.push_back(up);
        }
    }
    std::vector<std::string> names;
    for (const auto* parent : above)
        if (reached.count(parent) == 0) names.push_back(parent->name());
    return names;
}

std::vector<std::string> PddlObjectTypes::parents_written(const model::UserTypeImpl& type) const {
    std::vector<std::string> names;
    for (const auto* parent : parents(type, object_.get())) names.push_back(parent->name());
    return names;
}

}  // namespace ruvel
