// The base of every problem compiler. A compiler is made on one problem (the
// input problem), builds one new, simpler problem from it once, and then
// carries plans and single actions between the two: back from the result
// problem to the input problem, and forward from the input to the result.
// The input problem is never changed.
//
// Callers make the compiler, ask get_result_problem() (which computes the
// result on the first call only) and keep the compiler as long as they need
// to map plans. A mapping operation a compiler does not offer raises
// InternalError with a fixed text whatever its arguments.
#pragma once

#include <memory>
#include <tuple>
#include <vector>

#include "core/node.h"
#include "model/closed_world.h"

namespace ruvel {
class Environment;
class Plan;
class TimeTriggeredPlan;
}  // namespace ruvel

namespace ruvel::model {

class ActionImpl;
class InstanceImpl;
class ProblemInstanceImpl;

class BasicTransformer {
public:
    using ActionTuple = std::tuple<std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>, std::vector<Node*>>;
    // An image of an action: instance, action, parameter values and a node a
    // compiler may attach (null for every compiler that attaches nothing).
    using ActionImage =
        std::tuple<std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>, std::vector<Node*>, Node*>;

    // The input problem's closed world (model/closed_world.h) is written out
    // as statements unless the compiler says it keeps it.
    explicit BasicTransformer(const std::shared_ptr<ProblemInstanceImpl>& problem,
                              ClosedWorld closed_world = ClosedWorld::written_out);
    virtual ~BasicTransformer();
    BasicTransformer(const BasicTransformer&) = delete;
    BasicTransformer& operator=(const BasicTransformer&) = delete;

    // A plan (time-triggered or partial-order) over the result problem's
    // actions becomes an equivalent plan over the input problem's actions.
    virtual std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const = 0;
    // One action of the result problem with its instance and parameter values
    // becomes the corresponding action of the input problem.
    virtual ActionTuple map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                                 std::vector<Node*> params) const = 0;
    // One action of the input problem becomes the actions of the result
    // problem that stand for it.
    virtual std::vector<ActionImage> map_forward(std::shared_ptr<InstanceImpl> instance,
                                                 std::shared_ptr<ActionImpl> action,
                                                 std::vector<Node*> params) const = 0;
    // A time-triggered plan over the input problem becomes one over the
    // result problem.
    virtual std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const = 0;
    // Builds the result problem and the compiler's lookup tables; stores the
    // result only once the whole problem is built.
    virtual void do_computation() = 0;

    // The result problem, computed on the first call.
    std::shared_ptr<ProblemInstanceImpl> get_result_problem();

    const std::shared_ptr<ProblemInstanceImpl>& get_input_problem() const { return input_problem; }

protected:
    std::shared_ptr<ProblemInstanceImpl> result_problem;
    std::shared_ptr<ProblemInstanceImpl> input_problem;
};

}  // namespace ruvel::model
