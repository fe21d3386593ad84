/*
 * Builds a partial-order plan step by step and tells which steps may come next. A step must be
 * added before it can take part in a precedence: adding it gives it an empty predecessor set,
 * which later precedences fill. Scheduling and printing both walk the step set and look up the
 * predecessors of each step, so the two containers must hold the same steps.
 */
#include "model/partial_order_temporal_plan.h"

#include <ostream>
#include <utility>

#include "core/errors.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/instance.h"

namespace ruvel {

// The last initializer reads the members, not the arguments. Members are initialized in
// declaration order, so named_ must stay declared after parameters and post_condition.
POTStep::POTStep(unsigned long id_, const rational& delay_, std::shared_ptr<model::ActionImpl> action_,
                 const std::vector<Node*>& parameters_, const rational& duration_, Node* post_condition_,
                 std::shared_ptr<model::InstanceImpl> instance_)
    : delay(delay_),
      action(std::move(action_)),
      parameters(parameters_),
      duration(duration_),
      has_duration(true),
      post_condition(post_condition_),
      id(id_),
      instance(std::move(instance_)),
      named_(parameters, post_condition) {}

POTStep::POTStep(unsigned long id_, const rational& delay_, std::shared_ptr<model::ActionImpl> action_,
                 const std::vector<Node*>& parameters_, Node* post_condition_,
                 std::shared_ptr<model::InstanceImpl> instance_)
    : delay(delay_),
      action(std::move(action_)),
      parameters(parameters_),
      duration(0),
      has_duration(false),
      post_condition(post_condition_),
      id(id_),
      instance(std::move(instance_)),
      named_(parameters, post_condition) {}

POTPlan::POTPlan(Environment& env) : Plan(env) {}

POTPlan::~POTPlan() = default;

// The empty entry made here lets predecessors_of succeed for a step without precedences; without
// it, scheduling and printing would throw on such a step.
POTPlan::StepPtr POTPlan::insert_step(StepPtr step) {
    steps_.insert(step);
    predecessors_.try_emplace(step);
    return step;
}

POTPlan::StepPtr POTPlan::add_step(const rational& delay, std::shared_ptr<model::ActionImpl> action,
                                   const std::vector<Node*>& parameters, const rational& duration,
                                   Node* post_condition, std::shared_ptr<model::InstanceImpl> instance) {
    // The id is computed before the step is inserted, so the first step gets 1 and the next 2.
    return insert_step(std::make_shared<POTStep>(size() + 1, delay, std::move(action), parameters, duration,
                                                 post_condition, std::move(instance)));
}

POTPlan::StepPtr POTPlan::add_step(const rational& delay, std::shared_ptr<model::ActionImpl> action,
                                   const std::vector<Node*>& parameters, Node* post_condition,
                                   std::shared_ptr<model::InstanceImpl> instance) {
    return insert_step(std::make_shared<POTStep>(size() + 1, delay, std::move(action), parameters,
                                                 post_condition, std::move(instance)));
}

void POTPlan::add_precedence(StepPtr before, StepPtr after) {
    // Checked before the map is indexed, since operator[] would create an entry for a step outside
    // the plan.
    if (steps_.count(after) == 0 || steps_.count(before) == 0)
        throw InternalError("Trying to set the precedence of a node that does not belong to this POTPlan");
    predecessors_[after].insert(std::move(before));
}

const POTPlan::StepSet& POTPlan::predecessors_of(const StepPtr& step) const {
    auto it = predecessors_.find(step);
    if (it == predecessors_.end()) throw InternalError("Trying to access precedences of a non-existing step!");
    return it->second;
}

// If step 3 has predecessors 1 and 2, it is left out while `done` holds 1 alone and returned once
// it holds both. With `done` empty, the result is the steps that have no predecessors.
std::vector<POTPlan::StepPtr> POTPlan::schedulable_steps(StepSet done) const {
    std::vector<StepPtr> result;
    for (const auto& step : steps_) {
        if (done.count(step)) continue;
        bool ready = true;
        for (const auto& p : predecessors_of(step)) {
            if (!done.count(p)) {
                ready = false;
                break;
            }
        }
        if (ready) result.push_back(step);
    }
    return result;
}

std::size_t POTPlan::size() const { return steps_.size(); }

std::string POTPlan::kind() const { return "Partial-Order Temporal Plan"; }

std::ostream& POTPlan::print(std::ostream& out) const {
    out << "Steps to execute:" << std::endl;
    for (const auto& step : steps_) {
        out << " " << step->id << ") ";
        if (step->instance) out << step->instance->name() << ".";
        out << step->action->name() << "(";
        for (std::size_t i = 0; i < step->parameters.size(); ++i) {
            if (i > 0) out << ", ";
            out << print_expression(step->parameters[i]);
        }
        out << ")";
        if (step->delay > rational(0)) out << " with delay " << step->delay;
        // Tests the flag and not the value, so a step with an explicit duration of 0 still prints
        // it.
        if (step->has_duration) out << " with duration " << step->duration;
        out << std::endl;
    }
    out << "Subject to:" << std::endl;
    for (const auto& step : steps_) {
        const StepSet& preds = predecessors_of(step);
        // Steps without predecessors get no line. A line " 3 > 1, 2" says that step 3 starts after
        // 1 and 2 end.
        if (preds.empty()) continue;
        out << " " << step->id << " > ";
        bool first = true;
        for (const auto& p : preds) {
            if (!first) out << ", ";
            first = false;
            out << p->id;
        }
        out << std::endl;
    }
    return out;
}

}  // namespace ruvel
