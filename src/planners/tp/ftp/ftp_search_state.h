// The node of the forward temporal search: fluent values at one moment of a
// partial plan, the events still to apply (one chain per running action
// occurrence and per anchor of the problem's timed events), the simple
// temporal network over the event occurrences met so far, the durative
// conditions in force, and the path of applied occurrences.
//
// T is the number type of the network: double while searching, rational when
// a found path is replayed exactly. Copies are cheap where it matters: the
// path is a persistent list shared with the predecessor, and the network's
// constraint lists are shared cells (see model/temporal_network.h).
//
// This header brings in the temporal network; include it only where states
// are built or read in depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "model/temporal_network.h"
#include "planners/tp/event.h"
#include "planners/tp/tp_state.h"

namespace ruvel::tp::ftp {

// One occurrence of an event: the index tells apart the occurrences of one
// event along a path, so each is a time point of its own.
using EventInstance = std::pair<Event*, std::size_t>;
using EventGroup = std::vector<EventInstance>;

// An immutable node of the list of applied occurrences, newest first.
class StatePath {
public:
    StatePath(const EventInstance& instance, std::shared_ptr<StatePath> parent)
        : instance_(instance), parent_(std::move(parent)) {}
    // Unlinks the older nodes only this one holds one by one, so that freeing a
    // long path does not recurse once per node.
    ~StatePath();
    StatePath(const StatePath&) = delete;
    StatePath& operator=(const StatePath&) = delete;

    const EventInstance& event_instance() const { return instance_; }
    std::shared_ptr<StatePath> parent() const { return parent_; }
    const StatePath* parent_ptr() const { return parent_.get(); }

private:
    EventInstance instance_;
    std::shared_ptr<StatePath> parent_;
};

template <typename T>
class SearchState : public tp::SearchState {
public:
    using Network = TemporalNetwork<EventInstance, T>;

    // A state with `values` unset values, `f_values` f values and an empty,
    // consistent network separating happenings by `epsilon`; next_index 2.
    SearchState(std::size_t values, std::size_t f_values, const rational& epsilon);
    // A copy with a network of its own; the path is shared. The network keeps
    // room for the points and lists of one step of a few actions.
    SearchState(SearchState<T>& other);
    // The same with room for `spare_points` more points and lists.
    SearchState(SearchState<T>& other, std::size_t spare_points);
    // A copy in which every occurrence of `applied` has left its group; groups
    // left empty are dropped, the others keep their order.
    SearchState(SearchState<T>& other, Event* applied);
    ~SearchState() override;

    // Becomes a copy of `other` that shares its network: the search scores a
    // successor on one reused state whose network is its parent's, under a
    // trial (see TemporalNetwork::begin_trial). Reuses this state's buffers.
    void assign_sharing_network(const SearchState<T>& other);
    // Every occurrence of `applied` leaves its group, in place, as in the copy
    // constructor above.
    void drop_applied(Event* applied);

    std::size_t open_actions() const override { return todo_groups.size(); }
    std::unordered_map<std::shared_ptr<model::ActionImpl>, std::size_t> todo_sizes() const override;
    // An action is not opened again while it runs, so it has one group.
    void pending_per_action(std::vector<std::pair<const model::ActionImpl*, std::size_t>>& out) const override;

    // The path grows by one node in front.
    void add_to_path(EventInstance instance);

    // The index the next occurrence made in this state receives.
    std::size_t next_index = 2;
    std::shared_ptr<Network> tn;
    std::vector<EventGroup> todo_groups;
    // The opening events of the durative conditions in force.
    std::set<Event*> active_conditions;
    std::shared_ptr<StatePath> path;
};

// The entry of the open lists: the f values and the number of pending groups
// are copied so that heap operations never touch the state; `state` becomes
// null once one list has taken the state out.
struct StateContainer {
    StateContainer(SearchState<double>* s, std::size_t n);

    SearchState<double>* state;
    std::vector<double> f_values;
    std::size_t open_groups;
    // Among entries that tie on f and on pending groups, the one made last is
    // served first, so that a plateau is explored depth first.
    std::uint64_t serial = 0;
};

// The single-precision 1e-7 widened to double: f values closer than this tie.
inline const double kTieThreshold = static_cast<double>(1e-7f);

// Whether an entry (f value, pending groups, serial) is served after another:
// f values closer than the tie threshold tie, and the entry with fewer pending
// groups is then served first, then the one made last. A NaN f value makes
// every comparison false.
inline bool served_after(double fa, std::size_t groups_a, std::uint64_t serial_a, double fb, std::size_t groups_b,
                         std::uint64_t serial_b) {
    const double d = fa - fb;
    if (d >= kTieThreshold) return true;
    if (d > -kTieThreshold && d < kTieThreshold) {
        if (groups_a != groups_b) return groups_a > groups_b;
        return serial_a < serial_b;
    }
    return false;
}

// The order of open list `heuristic_index`: true when `a` is served after `b`,
// by served_after.
struct SearchStateContainerLt {
    explicit SearchStateContainerLt(std::size_t i) : heuristic_index(i) {}
    bool operator()(const std::shared_ptr<StateContainer>& a, const std::shared_ptr<StateContainer>& b) const;

    std::size_t heuristic_index;
};

// Hash of the fluent values only.
struct SearchStateHasher {
    std::size_t operator()(const tp::SearchState* s) const { return s->hash(); }
};

// Weak equality for the closed set: equal values, as many pending groups and,
// when there are any, first groups of equal length. Networks, conditions in
// force and the events themselves are not compared, so states that differ
// only there are merged; the planner falls back to tree search when that
// loses every plan.
struct SearchStateEquality {
    template <typename T>
    bool operator()(const SearchState<T>* a, const SearchState<T>* b) const {
        if (a->assignments() != b->assignments()) return false;
        if (a->todo_groups.size() != b->todo_groups.size()) return false;
        if (a->todo_groups.empty()) return true;
        return a->todo_groups.front().size() == b->todo_groups.front().size();
    }
};

extern template class SearchState<double>;
extern template class SearchState<rational>;

}  // namespace ruvel::tp::ftp
