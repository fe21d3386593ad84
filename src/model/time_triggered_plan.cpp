/*
 * Builds time-triggered plans and prints them. A plan starts empty or is converted from another
 * one: steps of a time-triggered source are shared, and a partial-order source is first given
 * start times by a temporal network. Both ways file their steps through add_step into one map
 * keyed by start time, which size and print then walk.
 */
#include "model/time_triggered_plan.h"

#include <ostream>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/partial_order_temporal_plan.h"
#include "model/plan_epsilon.h"
#include "model/step_call.h"
#include "model/temporal_network.h"

namespace ruvel {

TimeTriggeredStep::TimeTriggeredStep(const rational& start_time, std::shared_ptr<model::ActionImpl> action,
                                     const std::vector<Node*>& parameters, const rational& duration,
                                     Node* post_condition, std::shared_ptr<model::InstanceImpl> instance)
    : start_time_(start_time),
      action_(std::move(action)),
      parameters_(parameters),
      duration_(duration),
      has_duration_(true),
      post_condition_(post_condition),
      instance_(std::move(instance)),
      named_(parameters, post_condition) {}

// The stored 0 is only a filler; has_duration tells this step from one whose duration really is 0.
TimeTriggeredStep::TimeTriggeredStep(const rational& start_time, std::shared_ptr<model::ActionImpl> action,
                                     const std::vector<Node*>& parameters, Node* post_condition,
                                     std::shared_ptr<model::InstanceImpl> instance)
    : start_time_(start_time),
      action_(std::move(action)),
      parameters_(parameters),
      duration_(0),
      has_duration_(false),
      post_condition_(post_condition),
      instance_(std::move(instance)),
      named_(parameters, post_condition) {}

namespace {

const char* const kNoConversion = "No known conversion to TimeTriggeredPlan from the specified plan";

// Runs in the base class initializer, before the constructor body, so a null plan has to be caught
// here, ahead of the first dereference.
Environment& environment_of(const std::shared_ptr<Plan>& plan) {
    if (!plan) throw InternalError(kNoConversion);
    return plan->env();
}

// A start time or duration as the plan text shows it: exact, or rounded to
// two decimals and written in decimal without trailing zeros ("2", "0.5",
// "1234567.25"), which the plan reader reads back at any size.
void print_number(std::ostream& out, const Environment& env, const rational& value) {
    if (env.configuration.get_boolean_value("rational-precision")) {
        out << value;
        return;
    }
    std::string text = finite_decimal_text(round(value, 2));
    // Trimming zeros stops at the decimal point, which is then dropped itself: "2.50" becomes
    // "2.5", and "10.00" becomes "10." and then "10".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    out << text;
}

}  // namespace

TimeTriggeredPlan::TimeTriggeredPlan(Environment& env) : Plan(env) {}

TimeTriggeredPlan::TimeTriggeredPlan(std::shared_ptr<Plan> plan) : Plan(environment_of(plan)) {
    if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) {
        for (const auto& [time, list] : tt->steps_)
            for (const auto& step : list) add_step(step);
    } else if (auto pot = std::dynamic_pointer_cast<POTPlan>(plan)) {
        schedule(*pot);
    } else {
        throw InternalError(kNoConversion);
    }
}

TimeTriggeredPlan::~TimeTriggeredPlan() = default;

// Gives each step two time points, ties them with difference constraints and files the steps at
// the solved times. The start point lies before the step's delay, so the delay is added back when
// the step is made.
void TimeTriggeredPlan::schedule(const POTPlan& plan) {
    using Key = std::pair<std::shared_ptr<POTStep>, bool>;  // (step, true) start, (step, false) end
    const rational eps = interference_gap(env_.configuration);
    TemporalNetwork<Key, rational> tn(eps);
    TNInterpreter<Key> interpreter;

    // End(s) = Start(s) + delay + duration.
    for (const auto& s : plan.steps()) {
        const rational span = s->delay + s->duration;
        // The two inequalities together fix the distance: with delay 1 and duration 3, start - end
        // <= -4 and end - start <= 4 leave exactly 4 between the points.
        tn.add_le(interpreter, Key(s, true), Key(s, false), -span);
        tn.add_le(interpreter, Key(s, false), Key(s, true), span);
    }
    // Start(s) >= End(p) + epsilon for every predecessor p.
    const rational neg_eps = -eps;
    for (const auto& s : plan.steps())
        for (const auto& p : plan.predecessors_of(s))
            tn.add_le(interpreter, Key(p, false), Key(s, true), neg_eps);

    for (const auto& [key, time] : tn.get_min_makespan_solution(interpreter)) {
        // End points only served the constraints; each step is made once, from its start point.
        if (!key.second) continue;
        const POTStep& s = *key.first;
        // If a predecessor ends at 4 and the gap is 1/100, the start point is no earlier than
        // 4.01, and a delay of 1 moves the step's own start to at least 5.01. This constructor
        // sets has_duration even for a duration of 0.
        add_step(std::make_shared<TimeTriggeredStep>(time + s.delay, s.action, s.parameters, s.duration,
                                                     s.post_condition, s.instance));
    }
}

void TimeTriggeredPlan::add_step(StepPtr step) {
    // The key is read before push_back takes the pointer over. The step must not be null, and
    // equal times share one list.
    steps_[step->start_time()].push_back(std::move(step));
}

std::size_t TimeTriggeredPlan::size() const {
    std::size_t n = 0;
    // Counts steps, not map entries: two steps at 0 and one at 3 make 3, though the map has two
    // keys.
    for (const auto& [time, list] : steps_) n += list.size();
    return n;
}

std::string TimeTriggeredPlan::kind() const { return "Time-Triggered Plan"; }

// Writes the call alone, without time or duration, as in robot.move(a, b); without parameters the
// brackets stay empty.
std::ostream& print_call(std::ostream& out, const TimeTriggeredStep& step) {
    if (step.instance()) out << step.instance()->name() << ".";
    out << step.action()->name() << "(";
    for (std::size_t i = 0; i < step.parameters().size(); ++i) {
        if (i > 0) out << ", ";
        out << print_expression(step.parameters()[i]);
    }
    return out << ")";
}

std::ostream& TimeTriggeredPlan::print(std::ostream& out) const {
    for (const auto& [time, list] : steps_) {
        for (const auto& step : list) {
            print_number(out, env_, step->start_time());
            out << ": ";
            print_call(out, *step);
            // Tests the flag and not the value, so a step with an explicit duration of 0 still
            // gets its brackets.
            if (step->has_duration()) {
                out << " [";
                print_number(out, env_, step->duration());
                out << "]";
            }
            out << std::endl;
        }
    }
    return out;
}

}  // namespace ruvel
