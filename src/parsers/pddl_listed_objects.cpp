#include "parsers/pddl_listed_objects.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <unordered_set>

#include "core/errors.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"
#include "model/user_type.h"
#include "parsers/source_places.h"

namespace ruvel {

namespace {

using TypeList = std::vector<std::shared_ptr<model::UserTypeImpl>>;

// The types of `listed` that no other one of them stands for, in the order
// listed: a type listed twice counts once, and a type that another derives
// from, or the object type beside any other type, counts for nothing, since
// a value of the derived type is a value of it too.
TypeList most_specific(const TypeList& listed, const std::shared_ptr<model::UserTypeImpl>& object) {
    TypeList distinct;
    for (const auto& type : listed) {
        if (std::find(distinct.begin(), distinct.end(), type) == distinct.end()) distinct.push_back(type);
    }
    TypeList kept;
    for (const auto& type : distinct) {
        bool covered = false;
        for (const auto& other : distinct) {
            if (other != type && (type == object || other->is_derived_from(type, true))) covered = true;
        }
        if (!covered) kept.push_back(type);
    }
    return kept;
}

// The types that derive from several types, made as the objects ask for
// them, under names that no name of the problem has, case aside.
class JoinedTypes {
public:
    JoinedTypes(model::ModelFactory& factory, model::ProblemInstanceImpl& problem)
        : factory_(factory), problem_(problem) {
        model::for_each_problem_name(problem, [&](const char*, const std::string& name) {
            taken_.insert(model::case_folded(name));
        });
    }

    std::shared_ptr<model::UserTypeImpl> of(const TypeList& bases) {
        std::vector<const model::UserTypeImpl*> key;
        for (const auto& base : bases) key.push_back(base.get());
        std::sort(key.begin(), key.end());
        auto& joined = made_[key];
        if (joined) return joined;
        std::string stem;
        for (const auto& base : bases) stem += (stem.empty() ? "" : "_") + base->name();
        std::string name = stem;
        for (int number = 2; !taken_.insert(model::case_folded(name)).second; ++number)
            name = stem + "_" + std::to_string(number);
        // A new type: a live type of the name in the environment keeps its
        // own bases.
        joined = factory_.make_new_user_type(name);
        for (const auto& base : bases) joined->add_base_type(base);
        problem_.add_user_type(joined);
        return joined;
    }

private:
    model::ModelFactory& factory_;
    model::ProblemInstanceImpl& problem_;
    std::unordered_set<std::string> taken_;
    std::map<std::vector<const model::UserTypeImpl*>, std::shared_ptr<model::UserTypeImpl>> made_;
};

}  // namespace

WrittenTypes::WrittenTypes(model::ModelFactory& factory, const model::ProblemInstanceImpl& problem,
                           const std::unordered_map<std::string, std::string>& aliases)
    : object_(factory.make_object_type()) {
    for (const auto& [name, type] : problem.user_types) types_.emplace(model::case_folded(name), type);
    for (const auto& [written, model] : aliases) {
        auto it = problem.user_types.find(model);
        if (it != problem.user_types.end()) types_[written] = it->second;
    }
}

std::shared_ptr<model::UserTypeImpl> WrittenTypes::find(const std::string& written) const {
    const std::string folded = model::case_folded(written);
    if (folded == "object") return object_;
    auto it = types_.find(folded);
    if (it == types_.end()) throw UnresolvedSymbolError(written) << ": type unknown";
    return it->second;
}

void WrittenTypes::add(const std::string& written, std::shared_ptr<model::UserTypeImpl> type) {
    types_[model::case_folded(written)] = std::move(type);
}

void type_listed_objects(model::ModelFactory& factory, model::ProblemInstanceImpl& problem, const WrittenTypes& types,
                         const std::vector<ListedObject>& objects, const SourcePlaces& places) {
    if (objects.empty()) return;
    const auto object = factory.make_object_type();
    JoinedTypes joined(factory, problem);
    for (const ListedObject& listed : objects) {
        TypeList listed_types;
        for (std::size_t i = 0; i < listed.types.size(); ++i) {
            try {
                listed_types.push_back(types.find(listed.types[i]));
            } catch (...) {
                SourcePlaces::Subject subject = SourcePlaces::declaration(SourcePlaces::Kind::Instance, listed.model_name);
                if (i < listed.lines.size()) subject.line = listed.lines[i];
                places.rethrow_about(subject);
            }
        }
        const TypeList kept = most_specific(listed_types, object);
        auto type = kept.size() == 1 ? kept.front() : joined.of(kept);
        auto it = problem.instance_map.find(listed.model_name);
        if (it == problem.instance_map.end())
            throw InternalError("No instance '") << listed.model_name << "' of the types listed";
        it->second = factory.make_instance(listed.model_name, type);
    }
    problem.instance_cache.clear();
}

}  // namespace ruvel
