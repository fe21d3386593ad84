// The unit of the forward temporal search: one happening of the plan or of an
// action occurrence. The planner splits the plan and every action into events
// once (its start and end, conditions tested at one time or opened and closed
// over an interval, effects, simulated effects); a search state then holds
// the events still to apply, and its temporal network keys its time points by
// (event, index) pairs. Events are immutable, owned by the planner that made
// them and identified by their address.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>

#include "core/node.h"

namespace ruvel::model {
class ActionImpl;
class ExpressionFactory;
class ExpressionFreeVars;
struct SimulatedEffectImpl;
}  // namespace ruvel::model

namespace ruvel::tp {

enum class EventKind : std::int32_t {
    START_PLAN = 0,
    END_PLAN = 1,
    START_ACTION = 2,
    END_ACTION = 3,
    CONDITION = 4,
    EFFECT = 5,
    SIMULATED_EFFECT = 6,
};

class Event {
public:
    Event() = default;
    // `expression` is a temporal expression (interval, body) for condition
    // and effect events and for a start with conditions, null otherwise;
    // `start_time_point` is the opening event of a closing condition event.
    Event(EventKind kind, Node* expression, std::shared_ptr<model::ActionImpl> action,
          std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, unsigned long pos, bool is_start_durative,
          Event* start_time_point);

    const EventKind& kind() const { return kind_; }
    Node* expression() const { return expression_; }
    // Empty for the events of the plan and of the problem's timed expressions.
    std::shared_ptr<model::ActionImpl> action() const { return action_; }
    // Borrowed view of action(), for the hot paths that only compare it.
    model::ActionImpl* action_ptr() const { return action_.get(); }
    std::shared_ptr<model::SimulatedEffectImpl> simulated_effect() const { return simulated_effect_; }
    unsigned long pos() const { return pos_; }
    bool is_start_durative() const { return is_start_durative_; }
    Event* start_time_point() const { return start_time_point_; }

    bool is_effect() const { return kind_ == EventKind::EFFECT || kind_ == EventKind::SIMULATED_EFFECT; }

    // The three tests are false for every kind but CONDITION; for a condition
    // they read the event's interval.
    bool is_durative_condition(model::ExpressionFactory& factory) const;
    bool is_left_open_condition(model::ExpressionFactory& factory) const;
    bool is_right_open_condition(model::ExpressionFactory& factory) const;

    // The ground fluent references the event reads or writes: those of its
    // expression and the fluents of its simulated effect. Ordered by address.
    std::set<Node*> fluent(model::ExpressionFactory& factory, model::ExpressionFreeVars& free_vars) const;

private:
    EventKind kind_ = EventKind::START_PLAN;
    Node* expression_ = nullptr;
    std::shared_ptr<model::ActionImpl> action_;
    std::shared_ptr<model::SimulatedEffectImpl> simulated_effect_;
    unsigned long pos_ = 0;
    bool is_start_durative_ = false;
    Event* start_time_point_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const EventKind& kind);
// "(KIND[, expression][, action name][, start])".
std::ostream& operator<<(std::ostream& out, const Event& event);

}  // namespace ruvel::tp
