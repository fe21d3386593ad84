/*
 * Builds, copies and trims the nodes of the forward temporal search and ranks them for the open
 * lists. The copy constructors give the new state its own network, so constraints added to it
 * leave the source alone; assign_sharing_network copies only the pointer, so both states then
 * write to one network. The path is shared by all of these copies and grows at the front, which
 * leaves a predecessor's list untouched. The two ways to remove an applied event leave no empty
 * group behind, so the group count that breaks ties between entries counts pending chains only.
 */
#include "planners/tp/ftp/ftp_search_state.h"

#include <algorithm>
#include <cmath>

#include "model/action.h"

namespace ruvel::tp::ftp {

StatePath::~StatePath() {
    std::shared_ptr<StatePath> rest = std::move(parent_);
    // Stops at the first node that another path also holds, since that owner still needs the rest
    // of the chain.
    while (rest && rest.use_count() == 1) {
        // Taking the parent out first means the node freed by the next line has a null parent, so
        // its own destructor ends at once.
        std::shared_ptr<StatePath> older = std::move(rest->parent_);
        rest = std::move(older);
    }
}

template <typename T>
SearchState<T>::SearchState(std::size_t values, std::size_t f_values, const rational& epsilon)
    : tp::SearchState(values, f_values), tn(std::make_shared<Network>(epsilon)) {}

namespace {
// Room a copied network keeps for the points and lists of the step that
// follows (an opening adds its start, its end and its events), so that the
// step does not reallocate the copy at once.
constexpr std::size_t kSparePoints = 8;
}  // namespace

template <typename T>
SearchState<T>::SearchState(SearchState<T>& other) : SearchState(other, kSparePoints) {}

template <typename T>
SearchState<T>::SearchState(SearchState<T>& other, std::size_t spare_points)
    : tp::SearchState(other),
      next_index(other.next_index),
      tn(std::make_shared<Network>(*other.tn, spare_points)),
      todo_groups(other.todo_groups),
      active_conditions(other.active_conditions),
      path(other.path) {}

template <typename T>
SearchState<T>::SearchState(SearchState<T>& other, Event* applied)
    : tp::SearchState(other),
      next_index(other.next_index),
      tn(std::make_shared<Network>(*other.tn, kSparePoints)),
      active_conditions(other.active_conditions),
      path(other.path) {
    todo_groups.reserve(other.todo_groups.size());
    // Filters while copying: groups {a, b} and {c} with c applied become the single group {a, b}.
    for (const EventGroup& group : other.todo_groups) {
        EventGroup kept;
        kept.reserve(group.size());
        for (const EventInstance& i : group)
            if (i.first != applied) kept.push_back(i);
        if (!kept.empty()) todo_groups.push_back(std::move(kept));
    }
}

template <typename T>
SearchState<T>::~SearchState() = default;

template <typename T>
void SearchState<T>::assign_sharing_network(const SearchState<T>& other) {
    assign(other);
    next_index = other.next_index;
    tn = other.tn;
    // Element-wise assignment keeps the groups' and the set's storage.
    todo_groups = other.todo_groups;
    active_conditions = other.active_conditions;
    path = other.path;
}

template <typename T>
void SearchState<T>::drop_applied(Event* applied) {
    std::size_t kept_groups = 0;
    for (std::size_t g = 0; g < todo_groups.size(); ++g) {
        EventGroup& group = todo_groups[g];
        group.erase(std::remove_if(group.begin(), group.end(), [&](const EventInstance& i) { return i.first == applied; }),
                    group.end());
        if (group.empty()) continue;
        // Swapping instead of copying moves a group in constant time. If the first of three groups
        // was emptied, the second goes to slot 0, the third to slot 1, and the resize cuts the
        // empty one off the tail.
        if (kept_groups != g) std::swap(todo_groups[kept_groups], group);
        ++kept_groups;
    }
    todo_groups.resize(kept_groups);
}

template <typename T>
std::unordered_map<std::shared_ptr<model::ActionImpl>, std::size_t> SearchState<T>::todo_sizes() const {
    std::unordered_map<std::shared_ptr<model::ActionImpl>, std::size_t> sizes;
    for (const EventGroup& group : todo_groups) {
        if (group.empty()) continue;
        // The last event stands for the whole group; a group whose event has no action is left
        // out.
        auto action = group.back().first->action();
        if (action) sizes[action] = group.size();
    }
    return sizes;
}

template <typename T>
void SearchState<T>::pending_per_action(std::vector<std::pair<const model::ActionImpl*, std::size_t>>& out) const {
    out.clear();
    for (const EventGroup& group : todo_groups) {
        if (group.empty()) continue;
        if (const model::ActionImpl* action = group.back().first->action_ptr()) out.emplace_back(action, group.size());
    }
}

template <typename T>
void SearchState<T>::add_to_path(EventInstance instance) {
    // The old list is moved into the new node, so this state holds it only through that node.
    path = std::make_shared<StatePath>(instance, std::move(path));
}

// The member templates are defined in this file, so each number type in use needs its line here
// and its extern declaration in the header.
template class SearchState<double>;
template class SearchState<rational>;

// Takes a snapshot: later changes to the state's f values or groups do not reach the entry. The
// state must have at least n f values.
StateContainer::StateContainer(SearchState<double>* s, std::size_t n)
    : state(s), f_values(n), open_groups(s->open_actions()) {
    for (std::size_t i = 0; i < n; ++i) f_values[i] = s->f(i);
}

bool SearchStateContainerLt::operator()(const std::shared_ptr<StateContainer>& a,
                                        const std::shared_ptr<StateContainer>& b) const {
    // Standard heaps keep the greatest element on top, so "served after" as the less-than relation
    // brings the next entry to serve there. With f values 3 and 2, the entry with 3 compares as
    // less.
    return served_after(a->f_values[heuristic_index], a->open_groups, a->serial, b->f_values[heuristic_index],
                        b->open_groups, b->serial);
}

}  // namespace ruvel::tp::ftp
