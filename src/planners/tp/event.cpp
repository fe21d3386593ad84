/*
 * Implements what an event can tell about itself: whether its condition spans an interval and
 * which ends are open, which fluents it touches, and how it prints. The interval tests take child
 * 0 of the event's expression as the interval and leave the body aside, while the fluent
 * collection reads the whole expression.
 */
#include "planners/tp/event.h"

#include <ostream>
#include <utility>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "model/action.h"

namespace ruvel::tp {

Event::Event(EventKind kind, Node* expression, std::shared_ptr<model::ActionImpl> action,
             std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, unsigned long pos,
             bool is_start_durative, Event* start_time_point)
    : kind_(kind),
      expression_(expression),
      action_(std::move(action)),
      simulated_effect_(std::move(simulated_effect)),
      pos_(pos),
      is_start_durative_(is_start_durative),
      start_time_point_(start_time_point) {}

bool Event::is_durative_condition(model::ExpressionFactory& factory) const {
    // The kind is tested first because events such as the plan's start have a null expression. The
    // opening and closing events of one condition share its expression, so both answer true.
    return kind_ == EventKind::CONDITION && !factory.is_point_interval(expression_->child(0));
}

bool Event::is_left_open_condition(model::ExpressionFactory& factory) const {
    if (kind_ != EventKind::CONDITION) return false;
    Node* interval = expression_->child(0);
    // An interval open at both ends is a case of its own, so it is asked for separately and counts
    // as open on the left and on the right.
    return factory.is_left_open_interval(interval) || factory.is_open_interval(interval);
}

bool Event::is_right_open_condition(model::ExpressionFactory& factory) const {
    if (kind_ != EventKind::CONDITION) return false;
    Node* interval = expression_->child(0);
    return factory.is_right_open_interval(interval) || factory.is_open_interval(interval);
}

std::set<Node*> Event::fluent(model::ExpressionFactory& factory, model::ExpressionFreeVars& free_vars) const {
    std::set<Node*> result;
    if (expression_ != nullptr) {
        for (Node* n : free_vars(expression_))
            if (factory.is_fluent_reference(n)) result.insert(n);
    }
    // Added outside the null check, since a simulated effect's event may have no expression; a
    // fluent found in both places is kept once.
    if (simulated_effect_) result.insert(simulated_effect_->fluents.begin(), simulated_effect_->fluents.end());
    return result;
}

std::ostream& operator<<(std::ostream& out, const EventKind& kind) {
    switch (kind) {
        case EventKind::START_PLAN: return out << "START_PLAN";
        case EventKind::END_PLAN: return out << "END_PLAN";
        case EventKind::START_ACTION: return out << "START_ACTION";
        case EventKind::END_ACTION: return out << "END_ACTION";
        case EventKind::CONDITION: return out << "CONDITION";
        case EventKind::EFFECT: return out << "EFFECT";
        case EventKind::SIMULATED_EFFECT: return out << "SIMULATED_EFFECT";
    }
    // Reached only by a value outside the enumerators, which prints nothing.
    return out;
}

std::ostream& operator<<(std::ostream& out, const Event& event) {
    out << "(" << event.kind();
    if (event.expression() != nullptr) out << ", " << print_expression(event.expression());
    if (event.action_ptr() != nullptr) out << ", " << event.action_ptr()->name();
    // Tells the opening event of an interval condition from its closing one, which otherwise
    // prints the same.
    if (event.is_start_durative()) out << ", start";
    return out << ")";
}

}  // namespace ruvel::tp
