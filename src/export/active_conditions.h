// The conditions over intervals that a plan validation has met and whose
// interval the simulation has not yet passed.
//
// A condition must hold (a contains condition: become true) at every instant
// of its interval. Between two event times the state stays as the effects of
// the earlier one left it, so the states a condition over an interval from s
// to e sees are: the state before the effects at s when the interval includes
// s, and the state after the effects of each event time t with s <= t < e;
// effects at e itself are read by nothing inside the interval. A condition's
// value changes only when a fluent it reads does, so it is due for
// evaluation when it comes into force and again only after a fluent it reads
// has changed. Conditions are indexed by the ground fluent references they
// read (or, where an argument is itself computed from the state, by the
// fluent), so that a change wakes only its readers and a validation does
// work in proportion to the changes and their readers instead of to the
// number of conditions times the number of events.
#pragma once

#include <cstddef>
#include <queue>
#include <unordered_map>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"
#include "export/time_order.h"

namespace ruvel {

struct Event;
class Payload;

namespace model {
class ExpressionFactory;
}

class ActiveConditions {
public:
    explicit ActiveConditions(model::ExpressionFactory& factory);
    ~ActiveConditions();
    ActiveConditions(const ActiveConditions&) = delete;
    ActiveConditions& operator=(const ActiveConditions&) = delete;

    // A condition over an interval met by the simulation at its start; it is
    // due unless it was `evaluated` there. The event must outlive this
    // object.
    void add(const Event& condition, bool evaluated);

    // The state has just changed in the value of `fluent`, a ground fluent
    // reference: its readers become due.
    void changed(Node* fluent);

    // The next condition whose interval ends at or before `now` (before it,
    // with `before`), taken out; null when there is none.
    const Event* take_ended(const TimeKey& now, bool before = false);

    // The conditions due, in the order they were added; each counts as
    // evaluated.
    const std::vector<std::size_t>& take_due();
    const Event& condition(std::size_t id) const { return *conditions_[id].event; }
    // Takes a condition out (a contains condition that was met).
    void remove(std::size_t id) { conditions_[id].alive = false; }

    // The conditions not yet taken out, in the order they were added.
    std::vector<const Event*> remaining() const;

private:
    struct Condition {
        const Event* event;
        TimeKey end;
        bool alive;
        bool due;
    };
    // What a condition reads: ground references and fluents read with
    // computed arguments (by their payload, which is one per fluent).
    struct Reads {
        std::vector<Node*> references;
        std::vector<const Payload*> fluents;
    };

    const Reads& reads_of(Node* expression);
    void make_due(std::size_t id);
    // Makes the living conditions of `readers` due and drops the others.
    void wake(std::vector<std::size_t>& readers);

    // Orders the expiry queue: the earliest end first.
    struct LaterEnd {
        const std::vector<Condition>* conditions;
        bool operator()(std::size_t a, std::size_t b) const;
    };

    model::ExpressionFactory& f_;
    std::vector<Condition> conditions_;
    std::unordered_map<Node*, Reads> reads_;
    std::unordered_map<Node*, std::vector<std::size_t>> by_reference_;
    std::unordered_map<const Payload*, std::vector<std::size_t>> by_fluent_;
    std::vector<std::size_t> due_;
    std::vector<std::size_t> taken_;
    std::priority_queue<std::size_t, std::vector<std::size_t>, LaterEnd> by_end_;
};

}  // namespace ruvel
