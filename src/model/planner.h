// Abstract base of every planner: binds a planner to its environment, holds
// the problem it works on and the problem compilers it applied, in order of
// application. A derived planner replaces `problem` by each compiler's result
// and appends the compiler; a plan found for the last result is mapped back
// through `transformers` from last to first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/env_object.h"
#include "model/closed_world.h"
#include "model/plan.h"

namespace ruvel::model {
class ProblemInstanceImpl;
class BasicTransformer;
}  // namespace ruvel::model

namespace ruvel {

class Planner : public EnvObject {
public:
    // Refuses a problem that gives one fluent two different initial values
    // (model/initial_values.h), so that every planner answers it alike;
    // refusing other unsupported problems is each derived planner's task.
    // The problem's closed world is written out as statements unless the
    // planner reads it itself (model/closed_world.h).
    Planner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem,
            model::ClosedWorld closed_world = model::ClosedWorld::written_out);
    // Releases the compilers first to last, then the problem.
    ~Planner() override;

    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;

    // The planner's display name.
    virtual std::string name() const = 0;
    // Runs the planner on `problem`; an empty pointer means no plan was found.
    virtual std::shared_ptr<Plan> solve() = 0;

    std::shared_ptr<model::ProblemInstanceImpl> problem;
    std::vector<std::shared_ptr<model::BasicTransformer>> transformers;
};

}  // namespace ruvel
