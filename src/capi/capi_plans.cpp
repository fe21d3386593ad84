// Time-triggered and partial-order plans: building them step by step,
// reading their steps, printing, converting one kind into the other and
// validating a time-triggered plan against a problem.
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capi/capi_frame.h"
#include "capi/capi_iterators.h"
#include "core/errors.h"
#include "core/node.h"
#include "core/numbers.h"
#include "export/tt_validation.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/partial_order_temporal_plan.h"
#include "model/plan_conversion.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "parsers/plan_numbers.h"

using namespace ruvel;
using namespace ruvel::capi;

namespace {

// What both step kinds expose, read the same way.
const rational& duration_of(const TimeTriggeredStep& s) { return s.duration(); }
// The overloads hide that one step kind has accessor methods and the other plain fields; the step
// templates below select one by the type their handle converts to. The references point into the
// step, so they may be used only while the step is alive.
const rational& duration_of(const POTStep& s) { return s.duration; }
const std::shared_ptr<model::ActionImpl>& action_of(const TimeTriggeredStep& s) { return s.action(); }
const std::shared_ptr<model::ActionImpl>& action_of(const POTStep& s) { return s.action; }
const std::vector<Node*>& parameters_of(const TimeTriggeredStep& s) { return s.parameters(); }
const std::vector<Node*>& parameters_of(const POTStep& s) { return s.parameters; }
const std::shared_ptr<model::InstanceImpl>& instance_of(const TimeTriggeredStep& s) { return s.instance(); }
const std::shared_ptr<model::InstanceImpl>& instance_of(const POTStep& s) { return s.instance; }
Node* post_condition_of(const TimeTriggeredStep& s) { return s.post_condition(); }
Node* post_condition_of(const POTStep& s) { return s.post_condition; }

// A time, delay or duration of a step given as text, read as the plan reader
// reads it (parsers/plan_numbers.h), so that the steps a host makes are the
// steps a plan file can hold: "2", "0.25", "1/3". Anything else is refused
// naming the field: an empty text, a sign, a base prefix, a fraction without
// digits on both sides, a zero denominator.
rational read_time(const char* text, const char* field) {
    std::string value = to_string(text);
    // The empty text needs its own test: a matched length of 0 would equal its size of 0 and pass
    // the check below.
    if (value.empty()) throw InvalidParameterError("The step's ") << field << " is empty";
    // The number must cover the whole text, not just its start. "0.25" matches 4 of 4 characters
    // and passes; "2x" matches 1 of 2 and is refused.
    if (plan_number_length(value) != value.size()) {
        throw InvalidParameterError("The step's ")
            << field << " \"" << value << "\" is not a number of a plan: " << kPlanNumberForm;
    }
    // The form is already known to be right, so a missing value here leaves only a zero
    // denominator, as in "1/0".
    std::optional<rational> number = plan_number(value);
    if (!number) throw InvalidParameterError("The step's ") << field << " \"" << value << "\" has a zero denominator";
    return *std::move(number);
}

// The stream's string is gone when this function returns, so the host must be given a copy. The
// value is printed from the rational and not from the text the host once supplied.
char* time_text(const rational& value) {
    std::ostringstream text;
    text << value;
    return copy_to_c(text.str());
}

// The parts of a new step read after its parameters (and, for the other
// forms, its plan and object), in the order that decides which bad argument
// is reported: post condition, duration, action, start time or delay.
struct StepTail {
    // A plain pointer: the tail does not own the node, unlike the action, which it holds by shared
    // reference.
    Node* post_condition;
    rational duration;
    std::shared_ptr<model::ActionImpl> action;
    rational time;
};

// `time_field` names the start time or the delay.
StepTail read_step_tail(ruvel_expr post_condition, const char* duration, ruvel_action action, const char* time,
                        const char* time_field) {
    // Each argument is converted in its own statement to fix the order of errors. With an empty
    // duration and a start time of "-1", only the duration is reported.
    Node* post = TO_CXX_PTR(post_condition);
    rational d = read_time(duration, "duration");
    auto a = TO_CXX_PTR(action);
    // Braced initialisation evaluates from left to right, so the time is still read last, after
    // the action has been accepted.
    return StepTail{post, std::move(d), std::move(a), read_time(time, time_field)};
}

std::vector<Node*> read_parameters(ruvel_expr* parameters, unsigned int count) {
    // The C interface counts with an unsigned int; the conversion to long is made here once for
    // both step makers.
    return to_cxx_array(parameters, static_cast<long>(count));
}

ruvel_ttplan_step new_ttplan_step(const char* start, ruvel_action action, ruvel_expr* parameters, unsigned int count,
                                  const char* duration, ruvel_expr post_condition, const ruvel_instance* object) {
    return guarded(ruvel_ttplan_step{nullptr}, [&] {
        // The parameters are read first, so a bad one is reported ahead of every other argument.
        // Nothing is created until all arguments are read and checked.
        auto args = read_parameters(parameters, count);
        std::shared_ptr<model::InstanceImpl> instance;
        // Only a null pointer means that there is no object. A pointer to a null instance handle
        // still goes through the conversion and is not taken for the plain form.
        if (object) instance = TO_CXX_PTR(*object);
        StepTail tail = read_step_tail(post_condition, duration, action, start, "start time");
        // A step of this kind is made before it belongs to a plan, so the action supplies the
        // environment that the other parts are compared with. That is why the action itself is not
        // checked here; ruvel_ttplan_add_step later compares the finished step with its plan.
        const Environment& env = tail.action->env();
        check_environment(env, args, "argument", "action");
        check_environment(env, tail.post_condition, "post condition", "action");
        check_environment(env, instance, "instance", "action");
        return make_handle<ruvel_ttplan_step>(std::make_shared<TimeTriggeredStep>(
            tail.time, tail.action, args, tail.duration, tail.post_condition, std::move(instance)));
    });
}

ruvel_potplan_step add_potplan_step(ruvel_potplan plan, const char* delay, ruvel_action action, ruvel_expr* parameters,
                                    unsigned int count, const char* duration, ruvel_expr post_condition,
                                    const ruvel_instance* object) {
    return guarded(ruvel_potplan_step{nullptr}, [&] {
        auto args = read_parameters(parameters, count);
        // The plan is read after the parameters and before the object, so a bad parameter hides a
        // bad plan, and a bad plan hides a bad object or duration.
        auto p = TO_CXX_PTR(plan);
        std::shared_ptr<model::InstanceImpl> instance;
        if (object) instance = TO_CXX_PTR(*object);
        StepTail tail = read_step_tail(post_condition, duration, action, delay, "delay");
        // Here the plan already exists and sets the environment, so the action is checked against
        // it like the other parts.
        const Environment& env = p->env();
        check_environment(env, args, "argument", "plan");
        check_environment(env, tail.post_condition, "post condition", "plan");
        check_environment(env, tail.action, "action", "plan");
        check_environment(env, instance, "instance", "plan");
        // The plan makes the step itself and returns it. This is the first line that changes the
        // plan, so it must stay behind the checks: a refused argument then leaves the plan as it
        // was.
        return make_handle<ruvel_potplan_step>(
            p->add_step(tail.time, tail.action, args, tail.duration, tail.post_condition, std::move(instance)));
    });
}

template <typename H>
int plan_size(H plan) {
    // A failed call gives -1, which cannot be confused with the 0 of a plan without steps.
    return guarded(-1, [&] { return static_cast<int>(TO_CXX_PTR(plan)->size()); });
}

template <typename H>
char* plan_text(H plan) {
    // A bare nullptr has the type std::nullptr_t; the cast gives the fallback the same type as the
    // result of the lambda.
    return guarded(static_cast<char*>(nullptr), [&] {
        auto p = TO_CXX_PTR(plan);
        // The plan prints into a buffer, so a print that throws gives the host the null fallback
        // and no partial text.
        std::ostringstream text;
        p->print(text);
        return copy_to_c(text.str());
    });
}

template <typename H>
char* step_duration(H step) {
    // Any temporary pointer made by the conversion lives until the end of the full expression, so
    // the reference from duration_of is still valid while time_text reads it. Splitting this into
    // two statements would require keeping the step in a variable.
    return guarded(static_cast<char*>(nullptr), [&] { return time_text(duration_of(*TO_CXX_PTR(step))); });
}

template <typename H>
ruvel_action step_action(H step) {
    return guarded(ruvel_action{nullptr}, [&] { return make_handle<ruvel_action>(action_of(*TO_CXX_PTR(step))); });
}

template <typename H>
int step_num_parameters(H step) {
    // This count bounds the index of step_parameter: with 3 parameters, the indices 0 to 2 are
    // valid.
    return guarded(-1, [&] { return static_cast<int>(parameters_of(*TO_CXX_PTR(step)).size()); });
}

template <typename H>
ruvel_expr step_parameter(H step, unsigned int index) {
    return guarded(ruvel_expr{nullptr}, [&] {
        // The step is kept in a variable because the reference to its parameters is used over
        // several statements.
        auto s = TO_CXX_PTR(step);
        const auto& parameters = parameters_of(*s);
        // The check must precede operator[], which tests no bounds. For a step without parameters,
        // no index is valid.
        check_index(index, parameters.size());
        return expression_handle(parameters[index]);
    });
}

// A step without an object gives a handle holding no instance.
template <typename H>
ruvel_instance step_instance(H step) {
    return guarded(ruvel_instance{nullptr},
                   [&] { return make_handle<ruvel_instance>(instance_of(*TO_CXX_PTR(step))); });
}

template <typename H>
ruvel_expr step_post_condition(H step) {
    return guarded(ruvel_expr{nullptr}, [&] { return expression_handle(post_condition_of(*TO_CXX_PTR(step))); });
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Time-triggered plans

ruvel_ttplan ruvel_ttplan_new(ruvel_env env) {
    // Steps for this plan are made separately with ruvel_ttplan_step_new and joined to it by
    // ruvel_ttplan_add_step, whereas a partial-order plan creates its own steps.
    return guarded(ruvel_ttplan{nullptr},
                   [&] { return make_handle<ruvel_ttplan>(std::make_shared<TimeTriggeredPlan>(*TO_CXX_PTR(env))); });
}

ruvel_ttplan_step ruvel_ttplan_step_new(const char* start, ruvel_action action, ruvel_expr* parameters,
                                        unsigned int count, const char* duration, ruvel_expr post_condition) {
    return new_ttplan_step(start, action, parameters, count, duration, post_condition, nullptr);
}

ruvel_ttplan_step ruvel_ttplan_step_new_object_action(const char* start, ruvel_action action, ruvel_expr* parameters,
                                                      unsigned int count, const char* duration,
                                                      ruvel_expr post_condition, ruvel_instance object) {
    // The address of the by-value handle is valid for the whole call, and it is never null, which
    // marks this as the form with an object.
    return new_ttplan_step(start, action, parameters, count, duration, post_condition, &object);
}

int ruvel_ttplan_add_step(ruvel_ttplan plan, ruvel_ttplan_step step) {
    return guarded(-1, [&] {
        auto p = TO_CXX_PTR(plan);
        auto s = TO_CXX_PTR(step);
        // This check must come before the next line, which moves the pointer out of s and changes
        // the plan. A step from another environment is refused with the plan untouched.
        check_environment(p->env(), *s, "step", "plan");
        p->add_step(std::move(s));
        return 0;
    });
}

int ruvel_ttplan_get_size(ruvel_ttplan plan) { return plan_size(plan); }

char* ruvel_ttplan_get_string(ruvel_ttplan plan) { return plan_text(plan); }

ruvel_ttplan_step_iter ruvel_ttplan_get_steps(ruvel_ttplan plan) {
    return guarded(ruvel_ttplan_step_iter{nullptr}, [&] {
        auto p = TO_CXX_PTR(plan);
        // The steps are kept as lists under keys, hence the nested form: lists A, B and then C are
        // walked as A, B, C. Passing the plan as owner keeps it alive for the walk, and steps
        // added later do not appear in it.
        return make_nested_iterator<ruvel_ttplan_step_iter, std::shared_ptr<TimeTriggeredStep>>(p, p->steps());
    });
}

char* ruvel_ttplan_step_get_start_time(ruvel_ttplan_step step) {
    // Only this step kind has a start time, and the other has a delay, so neither is read through
    // the shared templates.
    return guarded(static_cast<char*>(nullptr), [&] { return time_text(TO_CXX_PTR(step)->start_time()); });
}

char* ruvel_ttplan_step_get_duration(ruvel_ttplan_step step) { return step_duration(step); }
ruvel_action ruvel_ttplan_step_get_action(ruvel_ttplan_step step) { return step_action(step); }
int ruvel_ttplan_step_get_num_parameters(ruvel_ttplan_step step) { return step_num_parameters(step); }
ruvel_expr ruvel_ttplan_step_get_parameter(ruvel_ttplan_step step, unsigned int index) {
    return step_parameter(step, index);
}
ruvel_instance ruvel_ttplan_step_get_instance(ruvel_ttplan_step step) { return step_instance(step); }
ruvel_expr ruvel_ttplan_step_get_post_condition(ruvel_ttplan_step step) { return step_post_condition(step); }

// ---------------------------------------------------------------------------
// Partial-order plans

ruvel_potplan ruvel_potplan_new(ruvel_env env) {
    return guarded(ruvel_potplan{nullptr},
                   [&] { return make_handle<ruvel_potplan>(std::make_shared<POTPlan>(*TO_CXX_PTR(env))); });
}

ruvel_potplan_step ruvel_potplan_add_step(ruvel_potplan plan, const char* delay, ruvel_action action,
                                          ruvel_expr* parameters, unsigned int count, const char* duration,
                                          ruvel_expr post_condition) {
    return add_potplan_step(plan, delay, action, parameters, count, duration, post_condition, nullptr);
}

ruvel_potplan_step ruvel_potplan_add_step_object_action(ruvel_potplan plan, const char* delay, ruvel_action action,
                                                        ruvel_expr* parameters, unsigned int count,
                                                        const char* duration, ruvel_expr post_condition,
                                                        ruvel_instance object) {
    return add_potplan_step(plan, delay, action, parameters, count, duration, post_condition, &object);
}

int ruvel_potplan_get_size(ruvel_potplan plan) { return plan_size(plan); }

char* ruvel_potplan_get_string(ruvel_potplan plan) { return plan_text(plan); }

ruvel_potplan_step_iter ruvel_potplan_get_steps(ruvel_potplan plan) {
    return guarded(ruvel_potplan_step_iter{nullptr}, [&] {
        auto p = TO_CXX_PTR(plan);
        // The steps of this plan form one flat container, so the simple iterator is enough; it
        // copies them in the container's order.
        return make_iterator<ruvel_potplan_step_iter, std::shared_ptr<POTStep>>(p, p->steps());
    });
}

ruvel_potplan_step_iter ruvel_potplan_get_predecessors(ruvel_potplan plan, ruvel_potplan_step step) {
    return guarded(ruvel_potplan_step_iter{nullptr}, [&] {
        auto p = TO_CXX_PTR(plan);
        // make_iterator copies the predecessors before this call returns, so the walk does not
        // depend on the reference. The owner is the plan, not the step whose predecessors are
        // listed.
        const auto& predecessors = p->predecessors_of(TO_CXX_PTR(step));
        return make_iterator<ruvel_potplan_step_iter, std::shared_ptr<POTStep>>(p, predecessors);
    });
}

char* ruvel_potplan_step_get_delay_time(ruvel_potplan_step step) {
    return guarded(static_cast<char*>(nullptr), [&] { return time_text(TO_CXX_PTR(step)->delay); });
}

long ruvel_potplan_step_get_id(ruvel_potplan_step step) {
    // The fallback is written -1L so that it has the same type, long, as the converted id.
    return guarded(-1L, [&] { return static_cast<long>(TO_CXX_PTR(step)->id); });
}

char* ruvel_potplan_step_get_duration(ruvel_potplan_step step) { return step_duration(step); }
ruvel_action ruvel_potplan_step_get_action(ruvel_potplan_step step) { return step_action(step); }
int ruvel_potplan_step_get_num_parameters(ruvel_potplan_step step) { return step_num_parameters(step); }
ruvel_expr ruvel_potplan_step_get_parameter(ruvel_potplan_step step, unsigned int index) {
    return step_parameter(step, index);
}
ruvel_instance ruvel_potplan_step_get_instance(ruvel_potplan_step step) { return step_instance(step); }
ruvel_expr ruvel_potplan_step_get_post_condition(ruvel_potplan_step step) { return step_post_condition(step); }

// ---------------------------------------------------------------------------
// Conversions and validation

ruvel_potplan ruvel_potplan_from_ttplan(ruvel_ttplan plan) {
    // The conversion result gets a handle of its own. The handle passed in is not released here,
    // so the host still has to dispose of it separately.
    return guarded(ruvel_potplan{nullptr},
                   [&] { return make_handle<ruvel_potplan>(to_partial_order_plan(TO_CXX_PTR(plan))); });
}

ruvel_ttplan ruvel_ttplan_from_potplan(ruvel_potplan plan) {
    return guarded(ruvel_ttplan{nullptr},
                   [&] { return make_handle<ruvel_ttplan>(to_time_triggered_plan(TO_CXX_PTR(plan))); });
}

int ruvel_ttplan_validate(ruvel_problem problem, ruvel_ttplan plan) {
    // There are three results: 1 for a valid plan, 0 for an invalid one and -1 when the check
    // could not be carried out. A host must compare with 1, since -1 also counts as true in C.
    return guarded(-1, [&] {
        auto p = TO_CXX_PTR(problem);
        // The validator's compilers run before the plan is looked at.
        TTValidator validator(p->env(), p);
        // Because the plan is read only now, an error raised while the validator is built is
        // reported ahead of a bad plan handle.
        auto tt = TO_CXX_PTR(plan);
        // The validator was built in the problem's environment, so a plan from another one has to
        // be refused before its steps are examined.
        check_environment(p->env(), tt, "plan", "problem");
        return validator.check_validity(tt) ? 1 : 0;
    });
}

}  // extern "C"
