#include "parsers/pddl_either_groups.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "model/action.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"
#include "model/user_type.h"
#include "parsers/pddl_declared_names.h"
#include "parsers/pddl_listed_objects.h"
#include "parsers/source_places.h"

namespace ruvel {

namespace {

using TypeList = std::vector<std::shared_ptr<model::UserTypeImpl>>;

// The strict ancestors of a user type, nearest first.
TypeList ancestors(const model::UserTypeImpl& type) {
    TypeList found;
    std::unordered_set<const model::UserTypeImpl*> seen;
    std::vector<const model::UserTypeImpl*> pending{&type};
    // The list grows inside the loop, so it is walked by index: an iterator would be invalidated
    // by push_back. Taking entries in the order added visits parents before grandparents.
    for (std::size_t next = 0; next < pending.size(); ++next) {
        for (const auto& base : pending[next]->base_types()) {
            auto user = std::dynamic_pointer_cast<model::UserTypeImpl>(base);
            // Bases that are no user type are passed over, and a type reached by two paths is
            // listed once, which also ends the walk if the bases form a cycle.
            if (!user || !seen.insert(user.get()).second) continue;
            found.push_back(user);
            pending.push_back(user.get());
        }
    }
    return found;
}

// The most specific types that every member derives from.
TypeList common_bases(const TypeList& members) {
    // A shared base must be an ancestor of the first member too, so its ancestors are candidates
    // enough. The list of members must not be empty.
    TypeList shared;
    for (const auto& candidate : ancestors(*members.front())) {
        bool everywhere = true;
        for (const auto& member : members) everywhere = everywhere && member->is_derived_from(candidate, true);
        if (everywhere) shared.push_back(candidate);
    }
    TypeList nearest;
    for (const auto& candidate : shared) {
        // A candidate is dropped when another shared type derives from it. With truck and bike
        // both under vehicle, and vehicle under thing, both ancestors are shared but only vehicle
        // is kept. Each candidate is also compared with itself, so the derivation asked for has to
        // be strict.
        bool below_another = false;
        for (const auto& other : shared) below_another = below_another || other->is_derived_from(candidate, true);
        if (!below_another) nearest.push_back(candidate);
    }
    return nearest;
}

}  // namespace

std::string PddlEitherGroups::written_group(const Group& group) {
    std::string written = "(either";
    for (const std::string& member : group.members) written += " " + member;
    return written + ")";
}

// The map holds positions in the group list, so the two are emptied together.
void PddlEitherGroups::clear() {
    groups_.clear();
    by_members_.clear();
}

std::shared_ptr<model::UnresolvedType> PddlEitherGroups::placeholder(model::ModelFactory& factory,
                                                                     const std::vector<std::string>& members,
                                                                     long line) {
    std::vector<std::string> key;
    std::vector<std::string> written;
    for (const std::string& member : members) {
        std::string folded = model::case_folded(member);
        // Repeats are dropped case aside, the first spelling staying for messages: (either Truck
        // bike truck) has the key {bike, truck} and the written members Truck, bike.
        if (std::find(key.begin(), key.end(), folded) != key.end()) continue;
        key.push_back(std::move(folded));
        written.push_back(member);
    }
    std::sort(key.begin(), key.end());
    // The size before the push is the new group's index, so the first group has index 0 and the
    // placeholder "#either#1". A group met again keeps its first spelling and line.
    const auto [it, fresh] = by_members_.try_emplace(std::move(key), groups_.size());
    // "#" begins no name of the text.
    if (fresh) groups_.push_back({"#either#" + std::to_string(groups_.size() + 1), std::move(written), nullptr, line});
    return factory.make_unresolved_type(groups_[it->second].placeholder);
}

void PddlEitherGroups::make_types(model::ModelFactory& factory, model::ProblemInstanceImpl& problem,
                                  const PddlDeclaredNames& names,
                                  std::unordered_map<std::string, std::string>& type_aliases) {
    if (groups_.empty()) return;
    std::unordered_set<std::string> taken = names.written_names();
    model::for_each_problem_name(problem,
                                 [&](const char*, const std::string& name) { taken.insert(model::case_folded(name)); });
    for (Group& group : groups_) {
        std::vector<std::string> members;
        for (const std::string& member : group.members) members.push_back(names.type_model_name(member));
        // Sorted again, since the model names can order differently from the written ones.
        std::sort(members.begin(), members.end(), [](const std::string& a, const std::string& b) {
            return model::case_folded(a) < model::case_folded(b);
        });
        std::string stem = "either";
        for (const std::string& member : members) stem += "_" + member;
        std::string name = stem;
        // The insert both tests the name and reserves it for this group. Groups of a_b and c, then
        // of a and b_c, both ask for either_a_b_c; the second becomes either_a_b_c_2.
        for (int number = 2; !taken.insert(model::case_folded(name)).second; ++number)
            name = stem + "_" + std::to_string(number);
        // A new type: a live type of the name in the environment keeps its
        // own bases.
        group.type = factory.make_new_user_type(name);
        problem.add_user_type(group.type);
        type_aliases[group.placeholder] = name;
    }
}

void PddlEitherGroups::for_each_written(
    const std::function<void(const std::string&, const std::string&)>& visit) const {
    for (const Group& group : groups_) {
        // A group has no type before make_types. One that collapsed is still visited, under the
        // name its type was given.
        if (group.type) visit(group.type->name(), written_group(group));
    }
}

PddlEitherGroups::Collapsed PddlEitherGroups::link(model::ModelFactory& factory, const WrittenTypes& types,
                                                   const SourcePlaces& places) const {
    const auto object = factory.make_object_type();
    Collapsed collapsed;
    // Every group's members are linked before any group's bases are found,
    // so that a group whose members all lie in another group lies in it,
    // whichever is read first.
    std::vector<std::pair<std::shared_ptr<model::UserTypeImpl>, TypeList>> linked;
    for (const Group& group : groups_) {
        TypeList written;
        for (const std::string& name : group.members) {
            std::shared_ptr<model::UserTypeImpl> member;
            try {
                member = types.find(name);
            } catch (...) {
                places.rethrow_about(SourcePlaces::text("the group " + written_group(group), group.line));
            }
            // Should two spellings lead to one type, it counts once; otherwise the group would
            // seem to have two members and not collapse.
            if (std::find(written.begin(), written.end(), member) == written.end()) written.push_back(member);
        }
        // Keeps the members that derive from no other: in (either vehicle truck), with truck below
        // vehicle, only vehicle is left and the group collapses to it.
        TypeList members;
        for (const auto& member : written) {
            bool covered = false;
            for (const auto& other : written) covered = covered || member->is_derived_from(other, true);
            if (!covered) members.push_back(member);
        }
        if (std::find(members.begin(), members.end(), object) != members.end()) members = {object};
        if (members.size() == 1) {
            // The key is a raw pointer kept alive by the group list, so the groups must not be
            // cleared while the map is in use.
            collapsed.emplace(group.type.get(), members.front());
            continue;
        }
        for (const auto& member : members) member->add_base_type(group.type);
        linked.emplace_back(group.type, std::move(members));
    }
    for (const auto& [type, members] : linked) {
        // The group's own type is among the types its members share, and a
        // group of members that all lie in this one may lie below it
        // already: neither is a base of it.
        for (const auto& base : common_bases(members)) {
            // Adding a base that already derives from this type would close a cycle. For (either a
            // b) beside (either a b c), a and b derive from both group types, so the first group
            // gets the second as a base.
            if (base != type && !base->is_derived_from(type, true)) type->add_base_type(base);
        }
    }
    return collapsed;
}

void PddlEitherGroups::retype_collapsed(model::ModelFactory& factory, model::ProblemInstanceImpl& problem,
                                        const Collapsed& collapsed, WrittenTypes& types) const {
    if (collapsed.empty()) return;
    auto type_of = [&](const std::shared_ptr<model::TypeBase>& type) -> std::shared_ptr<model::TypeBase> {
        // A type that is no user type casts to null, which is no key of the map, and so is
        // returned unchanged.
        auto it = collapsed.find(dynamic_cast<const model::UserTypeImpl*>(type.get()));
        return it == collapsed.end() ? type : it->second;
    };
    // New parameters of the types they stand for; empty when none changes.
    auto retyped = [&](const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters) {
        std::vector<std::shared_ptr<model::ParameterImpl>> result;
        bool changed = false;
        for (const auto& p : parameters) {
            auto type = type_of(p->type());
            changed = changed || type != p->type();
            result.push_back(std::make_shared<model::ParameterImpl>(p->name(), type));
        }
        // An empty result tells the caller to keep its declaration, which also covers one without
        // parameters.
        if (!changed) result.clear();
        return result;
    };
    // Only the mapped values are replaced, here and in the loops below, so the maps can be changed
    // while they are walked.
    for (auto& [name, fluent] : problem.fluents) {
        auto parameters = retyped(fluent->parameters());
        if (!parameters.empty())
            fluent = factory.make_fluent(name, fluent->type(), fluent->path(), parameters, fluent->closed_world());
    }
    for (auto& [name, action] : problem.actions) {
        auto parameters = retyped(action->parameters());
        if (parameters.empty()) continue;
        action = factory.make_action(name, action->path(), action->is_process(), parameters,
                                     {action->expressions.begin(), action->expressions.end()},
                                     action->simulated_effects());
    }
    for (auto& [name, instance] : problem.instance_map) {
        auto it = collapsed.find(instance->type().get());
        if (it != collapsed.end()) instance = factory.make_instance(name, it->second);
    }
    // The objects may have just been replaced under other types, so nothing cached from before is
    // kept.
    problem.instance_cache.clear();
    for (const Group& group : groups_) {
        auto it = collapsed.find(group.type.get());
        if (it == collapsed.end()) continue;
        // The placeholder is led to the single type before the group's own type leaves the
        // problem.
        types.add(group.placeholder, it->second);
        problem.user_types.erase(group.type->name());
    }
}

}  // namespace ruvel
