#include "compilers/fresh_names.h"

#include "model/problem_instance.h"

namespace ruvel::model {

void FreshNames::reserve_names_of(const ProblemInstanceImpl& problem) {
    for (const auto& [name, _] : problem.actions) reserve(name);
    for (const auto& [name, _] : problem.fluents) reserve(name);
    for (const auto& [name, _] : problem.constants) reserve(name);
    for (const auto& [name, _] : problem.user_types) reserve(name);
    for (const auto& [name, _] : problem.instance_map) reserve(name);
    for (const auto& [name, _] : problem.labels) reserve(name);
}

const std::string& FreshNames::numbered(const std::string& base) {
    std::string candidate = base + std::to_string(counter_);
    while (used_.count(candidate) != 0) candidate = base + std::to_string(++counter_);
    return *used_.insert(std::move(candidate)).first;
}

const std::string& FreshNames::plain_or_numbered(const std::string& base) {
    if (used_.count(base) == 0) return *used_.insert(base).first;
    return numbered(base);
}

}  // namespace ruvel::model
