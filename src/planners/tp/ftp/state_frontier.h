// What the future of a forward search state depends on, so that the search
// can drop a state whose every continuation an expanded state has too.
//
// The successors of a state read its fluent values, its conditions in force
// and its pending events (the discrete part), and its temporal network only
// through a few points: the pending occurrences and the plan's end, which
// later steps order against new occurrences both ways, and, among the
// applied occurrences, those later steps order new occurrences after (the
// plan's start, the end of an action's newest occurrence, the newest effect
// on a fluent, ...: their "roles"). Later steps never order anything before
// an applied occurrence. So the future of a state depends on its network
// only through the tightest bounds the network implies on t(o) - t(x), for
// open points o and points x open or holding a role; how late the state
// lies after the plan's start is no such bound. A state with the same
// discrete part as an expanded one, and bounds at least as tight, has no
// continuation the expanded state lacks. Loops in which only time moves on
// (two actions taking turns, an action repeated while another runs) thus
// end, and a search with finitely many discrete states ends.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"
#include "model/temporal_network.h"
#include "planners/tp/event.h"

namespace ruvel::model {
class ActionImpl;
}

namespace ruvel::tp::ftp {

// An applied occurrence's part in the constraints later steps add: they
// order new occurrences after the holders of a role. `subject` is the fluent,
// action or event the role concerns.
struct FrontierRole {
    enum class Kind : std::uint8_t {
        PLAN_START,
        // The end of the action's newest occurrence.
        ACTION_END,
        // The newest effect on the fluent, and the non-effects applied after
        // it that read the fluent (`happening`: a step's that reads at its
        // instant, rather than one of the problem's timed conditions or an
        // open end). Without deordering only happenings.
        NEWEST_EFFECT_ON,
        READ_AFTER_NEWEST_EFFECT,
        // In the total order: the newest occurrence, and the newest effect
        // of an action's occurrences, by ground action.
        NEWEST,
        NEWEST_EFFECT_OF_RUN,
    };
    Kind kind;
    const void* subject = nullptr;
    bool happening = false;

    bool operator<(const FrontierRole& o) const {
        if (kind != o.kind) return kind < o.kind;
        if (subject != o.subject) return std::less<const void*>()(subject, o.subject);
        return happening < o.happening;
    }
    bool operator==(const FrontierRole& o) const {
        return kind == o.kind && subject == o.subject && happening == o.happening;
    }
};

// A bound of a frontier in a network of T: a number, or none where the
// network implies no bound. Infinity stands for none in doubles; exact
// numbers have none of their own, so they are kept optional.
template <typename T>
struct FrontierBounds {
    using Bound = std::optional<T>;
    static Bound none() { return std::nullopt; }
    static bool is_none(const Bound& b) { return !b.has_value(); }
    static const T& value(const Bound& b) { return *b; }
};

template <>
struct FrontierBounds<double> {
    using Bound = double;
    static constexpr double none() { return std::numeric_limits<double>::infinity(); }
    static bool is_none(double b) { return b == none(); }
    static double value(double b) { return b; }
};

template <typename T>
using FrontierBound = typename FrontierBounds<T>::Bound;

// The tighter of two bounds (none is the loosest).
template <typename T>
FrontierBound<T> tighter_bound(const FrontierBound<T>& a, const FrontierBound<T>& b) {
    using B = FrontierBounds<T>;
    if (B::is_none(a)) return b;
    if (B::is_none(b)) return a;
    return B::value(b) < B::value(a) ? b : a;
}

// The discrete part of a state and the bounds its future reads, in a network
// of T. Open points are the pending occurrences of actions, chain by chain in
// the order of each chain's last event, then the plan's start when one of the
// problem's timed events anchored to it is pending, then the plan's end. A
// pending timed event of the problem is fixed at its offset from the plan's
// start or end, so the anchor's bounds give its own. A bound is the tightest
// t(o) - t(x) <= b the network implies, none when it implies none.
template <typename T>
struct BasicStateFrontier {
    std::vector<Node*> values;
    std::vector<Event*> conditions;
    std::vector<std::vector<Event*>> chains;
    // Row-major, open point by open point.
    std::vector<FrontierBound<T>> between_open;
    // By role: the tightest bound from each open point to one of the role's
    // holders. Roles no open point is bounded to are left out.
    std::vector<std::pair<FrontierRole, std::vector<FrontierBound<T>>>> roles;
};
using StateFrontier = BasicStateFrontier<double>;

// The arcs of the first constraint list met for one time point, once the
// problem's timed events are folded into the plan's start or end
// (state_frontier.cpp): by the target's anchor, the lightest weight, in the
// order of their first arc. The list is held, so that it stays as it was;
// every later list of the point ends with it.
template <typename T>
struct FoldedArcs {
    typename TNNeighbors<T>::Ptr list;
    std::vector<std::pair<unsigned, T>> arcs;
};

// Ground actions the search cannot tell apart: the same statements (go(o1)
// and go(o2) of an action that reads nothing of its parameter), no
// simulated effect, each the only form of its ground action, all of them
// openable. Renaming such actions maps every state to one with the same
// future, up to the names in its plans. A frontier names each member of a
// class after its rank among the class in the state, so that states that
// differ only in which members run, or in the order in which they were
// opened, meet in one frontier: the search then ends on copies of one
// action where it ends on a single one.
struct InterchangeableActions {
    // Members by id; the ids of one class are consecutive, in name order.
    std::vector<const model::ActionImpl*> action;
    // By member: its events, in the order of the action's event list.
    std::vector<const std::vector<Event*>*> events;
    // By member: the id of the first member of its class.
    std::vector<std::size_t> first;
    // By member: the number of members of its class.
    std::vector<std::size_t> size;
    std::unordered_map<const model::ActionImpl*, std::size_t> id;
    // The events of members: (member, index in the member's events).
    std::unordered_map<const Event*, std::pair<std::size_t, std::size_t>> event;

    bool empty() const { return action.empty(); }
};

// Whether every plan that continues from `later` continues from `earlier`:
// the same discrete part, and no bound of `earlier` tighter than `later`'s by
// more than `tolerance`.
template <typename T>
bool covers(const BasicStateFrontier<T>& earlier, const BasicStateFrontier<T>& later, const T& tolerance);
extern template bool covers(const BasicStateFrontier<double>&, const BasicStateFrontier<double>&, const double&);
extern template bool covers(const BasicStateFrontier<rational>&, const BasicStateFrontier<rational>&,
                            const rational&);

// The frontiers of the states a search expanded, by a hash of their discrete
// part. A hash met for the first time gets no frontier: the frontier is
// worked out only for states whose discrete part repeats, so that a search
// without repeats pays one hash per expansion.
template <typename T>
using ExpandedFrontiers =
    std::unordered_map<std::uint64_t, std::vector<std::unique_ptr<BasicStateFrontier<T>>>>;

}  // namespace ruvel::tp::ftp
