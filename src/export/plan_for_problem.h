// A plan read in the problem it is checked against. A plan's steps hold the
// action, object and instances of the problem object it was made for; the
// same text read again is another problem object, with objects of its own of
// the same names, and a step of the first names none of the second's. Such a
// step is read by its names in the problem given, as the plan's text read
// for that problem would be.
#pragma once

#include <memory>

namespace ruvel {

class TimeTriggeredPlan;

namespace model {
class ProblemInstanceImpl;
}

// The plan with each step that names an action, object or instance that is
// not `problem`'s own replaced by the step naming `problem`'s action, object
// and instances of the same names, at the same time, with the same duration
// and other arguments; the plan itself when every step is `problem`'s. A
// name `problem` lacks raises InvalidParameterError "The step a(x) at time T
// names objects of another problem, and this problem has no object x" (or
// "no action a").
std::shared_ptr<TimeTriggeredPlan> plan_for_problem(const model::ProblemInstanceImpl& problem,
                                                    const std::shared_ptr<TimeTriggeredPlan>& plan);

}  // namespace ruvel
