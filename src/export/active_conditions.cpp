/*
 * Keeps the conditions in one growing vector, where a condition's position is its id; the reader
 * indexes, the expiry queue and the due list hold only ids. Adding a condition files it under what
 * its expression reads, a state change marks those readers due, and take_due hands them over.
 * Taking a condition out only clears its alive flag, so the other structures drop a dead id when
 * they next come across it.
 */
#include "export/active_conditions.h"

#include <algorithm>

#include "core/distinct_nodes.h"
#include "core/expression_factory.h"
#include "export/validation_event.h"

namespace ruvel {

ActiveConditions::ActiveConditions(model::ExpressionFactory& factory)
    : f_(factory), by_end_(LaterEnd{&conditions_}) {}

ActiveConditions::~ActiveConditions() = default;

// priority_queue keeps its greatest element on top, so a later end has to compare as smaller. With
// ends 5, 3 and 3 for ids 0, 1 and 2, the ids come out as 1, 2, 0.
bool ActiveConditions::LaterEnd::operator()(std::size_t a, std::size_t b) const {
    const int order = compare_times((*conditions)[a].end, (*conditions)[b].end);
    return order > 0 || (order == 0 && b < a);
}

const ActiveConditions::Reads& ActiveConditions::reads_of(Node* expression) {
    auto [it, fresh] = reads_.try_emplace(expression);
    if (!fresh) return it->second;
    Reads& reads = it->second;
    // A reference whose arguments are all values names one ground fluent;
    // one with a computed argument may name any of its fluent's, and its
    // arguments are read too.
    for_each_distinct_node(
        expression,
        [&](Node* n) {
            if (!f_.is_fluent_reference(n)) return NodeVisit::Descend;
            bool ground = std::all_of(n->begin(), n->end(),
                                      [&](Node* a) { return f_.is_constant(a) || f_.is_instance_reference(a); });
            if (ground) {
                reads.references.push_back(n);
                return NodeVisit::Skip;
            }
            if (std::find(reads.fluents.begin(), reads.fluents.end(), n->payload) == reads.fluents.end())
                reads.fluents.push_back(n->payload);
            return NodeVisit::Descend;
        },
        ChildOrder::Reversed);
    return reads;
}

void ActiveConditions::add(const Event& condition, bool evaluated) {
    const std::size_t id = conditions_.size();
    conditions_.push_back(Condition{&condition, TimeKey(condition.end), true, false});
    const Reads& reads = reads_of(condition.expression);
    for (Node* r : reads.references) by_reference_[r].push_back(id);
    for (const Payload* p : reads.fluents) by_fluent_[p].push_back(id);
    // Pushing compares ends through the ids, so the condition must already be in conditions_ here.
    by_end_.push(id);
    if (!evaluated) make_due(id);
}

void ActiveConditions::make_due(std::size_t id) {
    Condition& c = conditions_[id];
    if (!c.alive || c.due) return;
    c.due = true;
    due_.push_back(id);
}

void ActiveConditions::wake(std::vector<std::size_t>& readers) {
    // Readers that were taken out leave the list as it is walked, so that
    // each is passed over at most once after it ends.
    std::size_t kept = 0;
    for (std::size_t id : readers) {
        if (!conditions_[id].alive) continue;
        make_due(id);
        readers[kept++] = id;
    }
    readers.resize(kept);
}

void ActiveConditions::changed(Node* fluent) {
    if (auto it = by_reference_.find(fluent); it != by_reference_.end()) wake(it->second);
    if (auto it = by_fluent_.find(fluent->payload); it != by_fluent_.end()) wake(it->second);
}

const Event* ActiveConditions::take_ended(const TimeKey& now, bool before) {
    while (!by_end_.empty()) {
        const std::size_t id = by_end_.top();
        Condition& c = conditions_[id];
        if (!c.alive) {
            by_end_.pop();
            continue;
        }
        // With `now` and the end both 5 the comparison gives 0: below 1, so the condition stays
        // when `before` is set, but not below 0, so it is taken out otherwise.
        if (compare_times(now, c.end) < (before ? 1 : 0)) return nullptr;
        by_end_.pop();
        c.alive = false;
        return c.event;
    }
    return nullptr;
}

const std::vector<std::size_t>& ActiveConditions::take_due() {
    taken_.clear();
    for (std::size_t id : due_) {
        Condition& c = conditions_[id];
        if (!c.alive) continue;
        // Clearing the flag lets a later change queue the condition again.
        c.due = false;
        taken_.push_back(id);
    }
    due_.clear();
    // due_ is in the order of waking; ids grow with each add, so sorting them restores the order
    // of adding.
    std::sort(taken_.begin(), taken_.end());
    return taken_;
}

std::vector<const Event*> ActiveConditions::remaining() const {
    std::vector<const Event*> result;
    for (const Condition& c : conditions_)
        if (c.alive) result.push_back(c.event);
    return result;
}

}  // namespace ruvel
