// The frontier of a forward search state, and the check that drops a state
// an expanded state covers (see state_frontier.h).
#include "planners/tp/ftp/state_frontier.h"

#include <algorithm>
#include <functional>
#include <map>
#include <unordered_set>

#include "core/free_vars.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "planners/tp/ftp/folded_graph.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/tp/ftp/network_value.h"

namespace ruvel::tp::ftp {

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t x) {
    // splitmix64's finaliser over the running hash and the next word.
    h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

std::uint64_t word(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The pending chains in an order independent of when they were opened: by
// their last event as `name` names it, which belongs to one chain only, or
// to chains of interchangeable actions that `name` gives one name and whose
// events differ in number only.
template <typename T, typename Name>
std::vector<const EventGroup*> chains_in_order(const SearchState<T>& s, const Name& name) {
    std::vector<const EventGroup*> chains;
    for (const EventGroup& g : s.todo_groups) chains.push_back(&g);
    std::sort(chains.begin(), chains.end(), [&](const EventGroup* a, const EventGroup* b) {
        Event* x = name(a->back().first);
        Event* y = name(b->back().first);
        if (x != y) return std::less<Event*>()(x, y);
        return a->size() < b->size();
    });
    return chains;
}

// The opening events of the conditions in force as `name` names them, in
// address order.
template <typename T, typename Name>
std::vector<Event*> conditions_in_order(const SearchState<T>& s, const Name& name) {
    std::vector<Event*> conditions;
    for (Event* d : s.active_conditions) conditions.push_back(name(d));
    std::sort(conditions.begin(), conditions.end(), std::less<Event*>());
    return conditions;
}

// Whether no bound of `earlier` is tighter than the same bound of `later` by
// more than the tolerance: none is the loosest bound.
template <typename T>
bool no_tighter(const std::vector<FrontierBound<T>>& earlier, const std::vector<FrontierBound<T>>& later,
                const T& tolerance) {
    using B = FrontierBounds<T>;
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        if (B::is_none(earlier[i])) continue;
        if (B::is_none(later[i]) || !(B::value(later[i]) <= B::value(earlier[i]) + tolerance)) return false;
    }
    return true;
}

}  // namespace

template <>
std::vector<FoldedArcs<double>>& FtpPlanner::folded_arcs<double>() {
    return folded_arcs_;
}

template <>
std::vector<FoldedArcs<rational>>& FtpPlanner::folded_arcs<rational>() {
    return exact_folded_arcs_;
}

template <typename T>
bool covers(const BasicStateFrontier<T>& earlier, const BasicStateFrontier<T>& later, const T& tolerance) {
    if (earlier.values != later.values || earlier.conditions != later.conditions || earlier.chains != later.chains)
        return false;
    if (!no_tighter<T>(earlier.between_open, later.between_open, tolerance)) return false;
    auto it = later.roles.begin();
    for (const auto& [role, row] : earlier.roles) {
        while (it != later.roles.end() && it->first < role) ++it;
        if (it == later.roles.end() || !(it->first == role)) return false;
        if (!no_tighter<T>(row, it->second, tolerance)) return false;
    }
    return true;
}

void FtpPlanner::find_interchangeable_actions() {
    interchangeable_ = InterchangeableActions();
    newest_start_.clear();
    renamed_.clear();
    // The openable actions by their statements, in name order.
    std::map<std::vector<Node*>, std::vector<const ActionPtr*>> by_statements;
    for (const ActionPtr& a : actions) {
        if (!a->simulated_effects().empty() || shared_runs_.count(a.get()) != 0) continue;
        by_statements[std::vector<Node*>(a->expressions.begin(), a->expressions.end())].push_back(&a);
    }
    auto same_events = [&](const ActionPtr& a, const ActionPtr& b) {
        const std::vector<Event*>& x = action_events.at(a);
        const std::vector<Event*>& y = action_events.at(b);
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i]->kind() != y[i]->kind() || x[i]->expression() != y[i]->expression() ||
                x[i]->is_start_durative() != y[i]->is_start_durative())
                return false;
        return action_start_end.at(a).first->expression() == action_start_end.at(b).first->expression();
    };
    InterchangeableActions& found = interchangeable_;
    for (const auto& [statements, candidates] : by_statements) {
        std::vector<const ActionPtr*> members;
        for (const ActionPtr* a : candidates)
            if (same_events(*candidates.front(), *a)) members.push_back(a);
        if (members.size() < 2) continue;
        const std::size_t first = found.action.size();
        for (const ActionPtr* a : members) {
            const std::size_t id = found.action.size();
            found.action.push_back(a->get());
            found.events.push_back(&action_events.at(*a));
            found.first.push_back(first);
            found.size.push_back(members.size());
            found.id.emplace(a->get(), id);
            const std::vector<Event*>& events = *found.events.back();
            for (std::size_t i = 0; i < events.size(); ++i) found.event.emplace(events[i], std::make_pair(id, i));
        }
    }
    newest_start_.assign(found.action.size(), 0);
    renamed_.assign(found.action.size(), 0);
}

Event* FtpPlanner::event_as(Event* e, bool first_member) const {
    if (interchangeable_.empty()) return e;
    auto it = interchangeable_.event.find(e);
    if (it == interchangeable_.event.end()) return e;
    const auto [member, index] = it->second;
    const std::size_t as = first_member ? interchangeable_.first[member] : renamed_[member];
    return (*interchangeable_.events[as])[index];
}

template <typename T>
std::uint64_t FtpPlanner::fingerprint(const SearchState<T>& s) const {
    // Interchangeable actions' events are hashed as those of the first of
    // their class: the hash is the same for states that differ only in which
    // of them run.
    auto name = [&](Event* e) { return event_as(e, true); };
    std::uint64_t h = 0;
    for (Node* v : s.assignments()) h = mix(h, word(v));
    h = mix(h, s.active_conditions.size());
    if (interchangeable_.empty()) {
        for (Event* d : s.active_conditions) h = mix(h, word(d));
    } else {
        for (Event* d : conditions_in_order(s, name)) h = mix(h, word(d));
    }
    for (const EventGroup* chain : chains_in_order(s, name)) {
        h = mix(h, chain->size());
        for (const EventInstance& i : *chain) h = mix(h, word(name(i.first)));
    }
    return h;
}

template <typename T>
unsigned FtpPlanner::point_of(const SearchState<T>& s, const EventInstance& key) const {
    auto it = interpreter.ids.find(key);
    if (it == interpreter.ids.end() || s.tn->labels.find(it->second) == s.tn->labels.end()) return kNoPoint;
    return it->second;
}

template <typename T>
std::vector<std::pair<FrontierRole, unsigned>> FtpPlanner::role_holders(const SearchState<T>& s,
                                                                        model::ExpressionFreeVars& fv) {
    using Kind = FrontierRole::Kind;
    std::vector<std::pair<FrontierRole, unsigned>> holders;
    holders.push_back({{Kind::PLAN_START}, point_of(s, EventInstance(start_plan_event, 0))});
    const bool deordering = env_.configuration.get_boolean_value("ftp-deordering");
    std::unordered_set<const model::ActionImpl*> opened;
    std::unordered_set<const model::ActionImpl*> runs_with_effect;
    std::unordered_set<Node*> written;
    std::fill(newest_start_.begin(), newest_start_.end(), kNeverStarted);
    std::size_t depth = 0;
    for (const StatePath* p = s.path.get(); p != nullptr; p = p->parent_ptr(), ++depth) {
        const EventInstance& e = p->event_instance();
        Event* ev = e.first;
        if (ev->kind() == EventKind::START_ACTION && opened.insert(ev->action_ptr()).second) {
            const EventInstance end(action_start_end.at(ev->action()).second, e.second + 1);
            holders.push_back({{Kind::ACTION_END, ev->action_ptr()}, point_of(s, end)});
            if (!interchangeable_.empty()) {
                auto member = interchangeable_.id.find(ev->action_ptr());
                if (member != interchangeable_.id.end()) newest_start_[member->second] = depth;
            }
        }
        // The walk passes the whole path, most of whose occurrences hold no
        // role any more: their points are looked up only when they do.
        unsigned id = kNoPoint;
        bool id_found = false;
        auto point = [&] {
            if (!id_found) id = point_of(s, e);
            id_found = true;
            return id;
        };
        const bool effect = ev->is_effect();
        const bool happening = !effect && is_happening(ev) && acts_at_instant(ev);
        if (!deordering) {
            if (p == s.path.get()) holders.push_back({{Kind::NEWEST}, point()});
            const model::ActionImpl* run = run_of(ev->action_ptr());
            if (effect && run != nullptr && runs_with_effect.insert(run).second)
                holders.push_back({{Kind::NEWEST_EFFECT_OF_RUN, run}, point()});
            // Only happenings order later steps after them.
            if (!effect && !happening) continue;
        }
        for (Node* fluent : get_fluents(ev, fv)) {
            if (effect) {
                if (written.insert(fluent).second) holders.push_back({{Kind::NEWEST_EFFECT_ON, fluent}, point()});
            } else if (written.count(fluent) == 0) {
                holders.push_back({{Kind::READ_AFTER_NEWEST_EFFECT, fluent, happening}, point()});
            }
        }
    }
    std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return holders;
}

template <typename T>
void FtpPlanner::rank_interchangeable_actions(const SearchState<T>& s) {
    // Within each class, the running members first (those with more events
    // left first), then those that ran, the one whose newest start lies
    // further back first, then those that never ran; the k-th takes the
    // name of the class's k-th member. Renaming the members of a class maps
    // the state to one with the same future, so any such order is right;
    // this one gives states that differ only in the members' names one
    // frontier, as long as the members they tell apart are told apart so.
    const InterchangeableActions& ia = interchangeable_;
    thread_local std::vector<std::size_t> left;
    left.assign(ia.action.size(), 0);
    for (const EventGroup& g : s.todo_groups) {
        auto member = ia.id.find(g.back().first->action_ptr());
        if (member != ia.id.end()) left[member->second] = g.size();
    }
    thread_local std::vector<std::size_t> order;
    for (std::size_t first = 0; first < ia.action.size(); first += ia.size[first]) {
        order.resize(ia.size[first]);
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = first + k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (left[a] != left[b]) return left[a] > left[b];
            if (newest_start_[a] == newest_start_[b]) return false;
            if (newest_start_[a] == kNeverStarted || newest_start_[b] == kNeverStarted)
                return newest_start_[b] == kNeverStarted;
            return newest_start_[a] > newest_start_[b];
        });
        for (std::size_t k = 0; k < order.size(); ++k) renamed_[order[k]] = first + k;
    }
}

template <typename T>
BasicStateFrontier<T> FtpPlanner::frontier_of(const SearchState<T>& s, model::ExpressionFreeVars& fv) {
    // One row per role, which all of its holders fill. Interchangeable
    // actions are named after their rank in the state: their roles, the
    // events of their chains and of their conditions in force.
    auto holders = role_holders(s, fv);
    if (!interchangeable_.empty()) {
        rank_interchangeable_actions(s);
        for (auto& [role, id] : holders) {
            if (role.kind != FrontierRole::Kind::ACTION_END && role.kind != FrontierRole::Kind::NEWEST_EFFECT_OF_RUN)
                continue;
            auto member = interchangeable_.id.find(static_cast<const model::ActionImpl*>(role.subject));
            if (member != interchangeable_.id.end()) role.subject = interchangeable_.action[renamed_[member->second]];
        }
        std::stable_sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    auto name = [&](Event* e) { return event_as(e, false); };

    using B = FrontierBounds<T>;
    BasicStateFrontier<T> f;
    f.values = s.assignments();
    if (interchangeable_.empty())
        f.conditions.assign(s.active_conditions.begin(), s.active_conditions.end());
    else
        f.conditions = conditions_in_order(s, name);
    // The problem's timed events are fixed at their offsets from the plan's
    // start or end, so every bound from or to one of them is the bound from or
    // to that anchor, moved by an offset the events fix: they are no open
    // points of their own. The plan's start stands for those anchored to it
    // (the plan's end is an open point anyway). A state with hundreds of
    // pending timed events thus costs a few searches, not one per event.
    std::vector<unsigned> open;
    bool start_anchored = false;
    for (const EventGroup* chain : chains_in_order(s, name)) {
        f.chains.emplace_back();
        for (const EventInstance& i : *chain) {
            f.chains.back().push_back(name(i.first));
            if (i.first->action_ptr() != nullptr) {
                open.push_back(point_of(s, i));
            } else {
                start_anchored = start_anchored || event_time(i.first).start_anchored;
            }
        }
    }
    if (start_anchored) open.push_back(point_of(s, EventInstance(start_plan_event, 0)));
    open.push_back(point_of(s, EventInstance(end_plan_event, 0)));

    std::vector<FrontierRole> row_roles;
    std::vector<std::size_t> row_of(holders.size());
    for (std::size_t k = 0; k < holders.size(); ++k) {
        if (row_roles.empty() || !(row_roles.back() == holders[k].first)) row_roles.push_back(holders[k].first);
        row_of[k] = row_roles.size() - 1;
    }
    std::vector<std::vector<FrontierBound<T>>> rows(row_roles.size(),
                                                    std::vector<FrontierBound<T>>(open.size(), B::none()));
    f.between_open.assign(open.size() * open.size(), B::none());
    thread_local FoldedGraph<T> graph;
    thread_local BoundSearch<T> search;
    using Fold = typename FoldedGraph<T>::Fold;
    // The anchors' ids, whether or not this network has their points: the
    // folded arcs of a list are kept from state to state.
    auto id_of = [&](const EventInstance& key) {
        auto it = interpreter.ids.find(key);
        return it == interpreter.ids.end() ? kNoPoint : it->second;
    };
    const unsigned plan_start = id_of(EventInstance(start_plan_event, 0));
    const unsigned plan_end = id_of(EventInstance(end_plan_event, 0));
    auto fold = [&](unsigned id) {
        const FixedPoint& p = fixed_point(id);
        switch (p.anchor) {
            case FixedPoint::Anchor::PLAN_START:
                return Fold{Fold::Into::START, network_value<T>(p.exact_position, p.position)};
            case FixedPoint::Anchor::PLAN_END:
                return Fold{Fold::Into::END, network_value<T>(p.exact_position, p.position)};
            default:
                return Fold{};
        }
    };
    graph.build(*s.tn, fold, plan_start, plan_end, folded_arcs<T>());
    std::vector<T> holder_positions;
    for (const auto& [role, id] : holders) holder_positions.push_back(id == kNoPoint ? T(0) : fold(id).position);
    for (std::size_t i = 0; i < open.size(); ++i) {
        search.run(graph, open[i]);
        for (std::size_t j = 0; j < open.size(); ++j) f.between_open[i * open.size() + j] = search.to(open[j], T(0));
        for (std::size_t k = 0; k < holders.size(); ++k)
            rows[row_of[k]][i] =
                tighter_bound<T>(rows[row_of[k]][i], search.to(holders[k].second, holder_positions[k]));
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (std::any_of(rows[r].begin(), rows[r].end(), [](const FrontierBound<T>& b) { return !B::is_none(b); }))
            f.roles.emplace_back(row_roles[r], std::move(rows[r]));
    return f;
}

template <typename T>
bool FtpPlanner::covered_by_expanded(const SearchState<T>& s, ExpandedFrontiers<T>& expanded,
                                     model::ExpressionFreeVars& fv) {
    auto [it, fresh] = expanded.try_emplace(fingerprint(s));
    if (fresh) return false;
    auto mine = std::make_unique<BasicStateFrontier<T>>(frontier_of(s, fv));
    for (const auto& earlier : it->second)
        if (covers(*earlier, *mine, s.tn->tolerance)) return true;
    it->second.push_back(std::move(mine));
    return false;
}

template bool covers(const BasicStateFrontier<double>&, const BasicStateFrontier<double>&, const double&);
template bool covers(const BasicStateFrontier<rational>&, const BasicStateFrontier<rational>&, const rational&);
template bool FtpPlanner::covered_by_expanded(const SearchState<double>&, ExpandedFrontiers<double>&,
                                              model::ExpressionFreeVars&);
template bool FtpPlanner::covered_by_expanded(const SearchState<rational>&, ExpandedFrontiers<rational>&,
                                              model::ExpressionFreeVars&);

}  // namespace ruvel::tp::ftp
