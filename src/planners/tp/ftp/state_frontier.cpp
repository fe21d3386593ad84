// The frontier of a forward search state, and the check that drops a state
// an expanded state covers (see state_frontier.h).
#include "planners/tp/ftp/state_frontier.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "core/free_vars.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "planners/tp/ftp/folded_graph.h"
#include "planners/tp/ftp/ftp_planner.h"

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
// their last event, which belongs to one chain only.
std::vector<const EventGroup*> chains_in_order(const SearchState<double>& s) {
    std::vector<const EventGroup*> chains;
    for (const EventGroup& g : s.todo_groups) chains.push_back(&g);
    std::sort(chains.begin(), chains.end(), [](const EventGroup* a, const EventGroup* b) {
        return std::less<Event*>()(a->back().first, b->back().first);
    });
    return chains;
}

bool no_tighter(const std::vector<double>& earlier, const std::vector<double>& later, double tolerance) {
    for (std::size_t i = 0; i < earlier.size(); ++i)
        if (!(later[i] <= earlier[i] + tolerance)) return false;
    return true;
}

}  // namespace

bool covers(const StateFrontier& earlier, const StateFrontier& later, double tolerance) {
    if (earlier.values != later.values || earlier.conditions != later.conditions || earlier.chains != later.chains)
        return false;
    if (!no_tighter(earlier.between_open, later.between_open, tolerance)) return false;
    auto it = later.roles.begin();
    for (const auto& [role, row] : earlier.roles) {
        while (it != later.roles.end() && it->first < role) ++it;
        if (it == later.roles.end() || !(it->first == role)) return false;
        if (!no_tighter(row, it->second, tolerance)) return false;
    }
    return true;
}

std::uint64_t FtpPlanner::fingerprint(const SearchState<double>& s) const {
    std::uint64_t h = 0;
    for (Node* v : s.assignments()) h = mix(h, word(v));
    h = mix(h, s.active_conditions.size());
    for (Event* d : s.active_conditions) h = mix(h, word(d));
    for (const EventGroup* chain : chains_in_order(s)) {
        h = mix(h, chain->size());
        for (const EventInstance& i : *chain) h = mix(h, word(i.first));
    }
    return h;
}

unsigned FtpPlanner::point_of(const SearchState<double>& s, const EventInstance& key) const {
    auto it = interpreter.ids.find(key);
    if (it == interpreter.ids.end() || s.tn->labels.find(it->second) == s.tn->labels.end()) return kNoPoint;
    return it->second;
}

std::vector<std::pair<FrontierRole, unsigned>> FtpPlanner::role_holders(const SearchState<double>& s,
                                                                        model::ExpressionFreeVars& fv) {
    using Kind = FrontierRole::Kind;
    std::vector<std::pair<FrontierRole, unsigned>> holders;
    holders.push_back({{Kind::PLAN_START}, point_of(s, EventInstance(start_plan_event, 0))});
    const bool deordering = env_.configuration.get_boolean_value("ftp-deordering");
    std::unordered_set<const model::ActionImpl*> opened;
    std::unordered_set<const model::ActionImpl*> runs_with_effect;
    std::unordered_set<Node*> written;
    for (const StatePath* p = s.path.get(); p != nullptr; p = p->parent_ptr()) {
        const EventInstance& e = p->event_instance();
        Event* ev = e.first;
        if (ev->kind() == EventKind::START_ACTION && opened.insert(ev->action_ptr()).second) {
            const EventInstance end(action_start_end.at(ev->action()).second, e.second + 1);
            holders.push_back({{Kind::ACTION_END, ev->action_ptr()}, point_of(s, end)});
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

StateFrontier FtpPlanner::frontier_of(const SearchState<double>& s, model::ExpressionFreeVars& fv) {
    StateFrontier f;
    f.values = s.assignments();
    f.conditions.assign(s.active_conditions.begin(), s.active_conditions.end());
    // The problem's timed events are fixed at their offsets from the plan's
    // start or end, so every bound from or to one of them is the bound from or
    // to that anchor, moved by an offset the events fix: they are no open
    // points of their own. The plan's start stands for those anchored to it
    // (the plan's end is an open point anyway). A state with hundreds of
    // pending timed events thus costs a few searches, not one per event.
    std::vector<unsigned> open;
    bool start_anchored = false;
    for (const EventGroup* chain : chains_in_order(s)) {
        f.chains.emplace_back();
        for (const EventInstance& i : *chain) {
            f.chains.back().push_back(i.first);
            if (i.first->action_ptr() != nullptr) {
                open.push_back(point_of(s, i));
            } else {
                start_anchored = start_anchored || event_time(i.first).start_anchored;
            }
        }
    }
    if (start_anchored) open.push_back(point_of(s, EventInstance(start_plan_event, 0)));
    open.push_back(point_of(s, EventInstance(end_plan_event, 0)));

    // One row per role, which all of its holders fill.
    const auto holders = role_holders(s, fv);
    std::vector<FrontierRole> row_roles;
    std::vector<std::size_t> row_of(holders.size());
    for (std::size_t k = 0; k < holders.size(); ++k) {
        if (row_roles.empty() || !(row_roles.back() == holders[k].first)) row_roles.push_back(holders[k].first);
        row_of[k] = row_roles.size() - 1;
    }
    std::vector<std::vector<double>> rows(row_roles.size(), std::vector<double>(open.size(), kNoBound));
    f.between_open.assign(open.size() * open.size(), kNoBound);
    thread_local FoldedGraph graph;
    thread_local BoundSearch search;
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
                return FoldedGraph::Fold{FoldedGraph::Fold::Into::START, p.position};
            case FixedPoint::Anchor::PLAN_END:
                return FoldedGraph::Fold{FoldedGraph::Fold::Into::END, p.position};
            default:
                return FoldedGraph::Fold{};
        }
    };
    graph.build(*s.tn, fold, plan_start, plan_end, folded_arcs_);
    std::vector<double> holder_positions;
    for (const auto& [role, id] : holders) holder_positions.push_back(id == kNoPoint ? 0.0 : fold(id).position);
    for (std::size_t i = 0; i < open.size(); ++i) {
        search.run(graph, open[i]);
        for (std::size_t j = 0; j < open.size(); ++j) f.between_open[i * open.size() + j] = search.to(open[j], 0.0);
        for (std::size_t k = 0; k < holders.size(); ++k)
            rows[row_of[k]][i] = std::min(rows[row_of[k]][i], search.to(holders[k].second, holder_positions[k]));
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (std::any_of(rows[r].begin(), rows[r].end(), [](double b) { return b != kNoBound; }))
            f.roles.emplace_back(row_roles[r], std::move(rows[r]));
    return f;
}

bool FtpPlanner::covered_by_expanded(const SearchState<double>& s, ExpandedFrontiers& expanded,
                                     model::ExpressionFreeVars& fv) {
    auto [it, fresh] = expanded.try_emplace(fingerprint(s));
    if (fresh) return false;
    auto mine = std::make_unique<StateFrontier>(frontier_of(s, fv));
    for (const auto& earlier : it->second)
        if (covers(*earlier, *mine, s.tn->tolerance)) return true;
    it->second.push_back(std::move(mine));
    return false;
}

}  // namespace ruvel::tp::ftp
