/*
 * Collects bodies under their interval node in the order they are added, then builds one temporal
 * expression for each distinct printed interval.
 */
#include "compilers/interval_groups.h"

#include <sstream>

#include "core/expression_factory.h"
#include "core/expression_printer.h"

namespace ruvel::model {

void IntervalGroups::add(Node* interval, Node* body) {
    // `emplace` keeps the index of a known interval; for a new one the current size is the index
    // of the group appended next.
    auto [it, fresh] = position_.emplace(interval, groups_.size());
    if (fresh) groups_.emplace_back(interval, std::vector<Node*>());
    groups_[it->second].second.push_back(body);
}

std::map<std::string, Node*> IntervalGroups::merged(ExpressionFactory& f) const {
    std::map<std::string, std::pair<Node*, std::vector<Node*>>> by_text;
    for (const auto& [interval, bodies] : groups_) {
        std::ostringstream text;
        text << print_expression(interval);
        auto [it, fresh] = by_text.emplace(text.str(), std::make_pair(interval, bodies));
        // The bodies are copied into `by_text`, so `groups_` stays as it was.
        if (!fresh) it->second.second.insert(it->second.second.end(), bodies.begin(), bodies.end());
    }
    std::map<std::string, Node*> result;
    for (const auto& [text, group] : by_text)
        result.emplace(text, f.make_temporal_expression(group.first, f.make_and(group.second)));
    return result;
}

}  // namespace ruvel::model
