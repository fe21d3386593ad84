/*
 * Rebinds a time-triggered plan to the given problem by swapping foreign actions and instances for
 * those the problem holds under the same names. A first pass over the steps tests ownership by
 * object identity, and a plan that passes is returned as it is. Otherwise a second pass fills a
 * new plan in the order of the old one, sharing the steps that already belong and rebuilding the
 * others. A name that cannot be found ends the call with an exception, and the given plan is left
 * unchanged.
 */
#include "export/plan_for_problem.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_substituter.h"
#include "export/step_run.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/step_names.h"
#include "model/time_triggered_plan.h"
#include "model/type_scope.h"
#include "model/user_type.h"

namespace ruvel {

namespace {

using StepPtr = std::shared_ptr<TimeTriggeredStep>;

// Keeps references to the environment and the problem and raw pointers to actions, so it must not
// outlive them. The lookups work by name, while the ownership tests compare addresses.
class StepReader {
public:
    StepReader(Environment& env, const model::ProblemInstanceImpl& problem)
        : env_(env), f_(env.expression_factory), problem_(problem), names_(problem) {
        for (const auto& [name, action] : problem.actions) actions_.insert(action.get());
        // Actions nested in user types are not in the problem's own action map, so without this
        // walk a step using one would be taken for another problem's.
        model::walk_nested_user_types(problem, [this](const std::shared_ptr<model::UserTypeImpl>& type, std::size_t) {
            for (const auto& [name, action] : type->actions) actions_.insert(action.get());
        });
    }

    // The step as `problem` reads it; the step itself when it is the problem's.
    StepPtr read(const StepPtr& step) const {
        if (is_problems(*step)) return step;
        std::shared_ptr<model::InstanceImpl> object;
        // The object is looked up before the action and the arguments, so when several names are
        // missing, the refusal names the object.
        if (step->instance()) object = instance_named(*step, step->instance()->name());
        const model::ActionImpl& written = *step->action();
        auto action = names_.action_at_path(written.path(), written.name());
        if (!action) refuse(*step, action_path_text(written));
        std::unordered_map<Node*, Node*> substitutions;
        for (Node* argument : step->parameters()) {
            for (Node* reference : instance_references(argument)) {
                const std::string& name = f_.get_instance_from_reference(reference)->name();
                // The same instance may occur in several arguments; emplace keeps the first entry,
                // and a later one would map to the same name's instance anyway.
                substitutions.emplace(reference, f_.make_instance_reference(instance_named(*step, name)));
            }
        }
        // A copy, since the step read still belongs to the given plan.
        std::vector<Node*> arguments = step->parameters();
        if (!substitutions.empty()) {
            const model::ExpressionSubstituter substituter(env_, substitutions, {}, true);
            for (Node*& argument : arguments) argument = substituter(argument);
        }
        // A step without a duration is built without one, so that the new step reports
        // has_duration() as the old one did.
        if (!step->has_duration()) {
            return std::make_shared<TimeTriggeredStep>(step->start_time(), action, arguments, step->post_condition(),
                                                       object);
        }
        return std::make_shared<TimeTriggeredStep>(step->start_time(), action, arguments, step->duration(),
                                                   step->post_condition(), object);
    }

    // Whether the step's action, object and instance arguments are the problem's.
    bool is_problems(const TimeTriggeredStep& step) const {
        if (step.instance() && !is_problems(*step.instance())) return false;
        if (actions_.count(step.action().get()) == 0) return false;
        for (Node* argument : step.parameters()) {
            for (Node* reference : instance_references(argument)) {
                if (!is_problems(*f_.get_instance_from_reference(reference))) return false;
            }
        }
        return true;
    }

private:
    // How a refusal names an action the problem lacks at its path: with the
    // types it is nested in ("action Robot.step"), a top-level one by its
    // name alone.
    static std::string action_path_text(const model::ActionImpl& action) {
        std::string text = "action ";
        for (const std::string& type : action.path()) text += type + ".";
        return text + action.name();
    }

    bool is_problems(const model::InstanceImpl& instance) const {
        auto it = problem_.instance_map.find(instance.name());
        // The name alone is not enough: if both problems have an r1, the lookup succeeds but the
        // addresses differ, and the step must be rebuilt.
        return it != problem_.instance_map.end() && it->second.get() == &instance;
    }

    // The instance references of an argument, at any depth of its sets.
    std::vector<Node*> instance_references(Node* argument) const {
        // An explicit stack takes the last member first: a set holding a and then the set of b and
        // c yields c, b, a. Nodes that are neither instance references nor set constants are
        // dropped without a look inside them.
        std::vector<Node*> found;
        std::vector<Node*> todo{argument};
        while (!todo.empty()) {
            Node* n = todo.back();
            todo.pop_back();
            if (f_.is_instance_reference(n)) {
                found.push_back(n);
            } else if (f_.is_set_constant(n)) {
                for (Node* member : *n) todo.push_back(member);
            }
        }
        return found;
    }

    std::shared_ptr<model::InstanceImpl> instance_named(const TimeTriggeredStep& step, const std::string& name) const {
        auto instance = names_.instance(name);
        if (!instance) refuse(step, "object " + name);
        return instance;
    }

    // Never returns, so callers use the looked-up pointer after it without another null check.
    [[noreturn]] void refuse(const TimeTriggeredStep& step, const std::string& what) const {
        throw InvalidParameterError("The ") << step_text(step, step.start_time())
                                            << " names objects of another problem, and this problem has no " << what;
    }

    Environment& env_;
    model::ExpressionFactory& f_;
    const model::ProblemInstanceImpl& problem_;
    const model::StepNames names_;
    // The problem's actions and those of its user types at any depth.
    std::unordered_set<const model::ActionImpl*> actions_;
};

}  // namespace

std::shared_ptr<TimeTriggeredPlan> plan_for_problem(const model::ProblemInstanceImpl& problem,
                                                    const std::shared_ptr<TimeTriggeredPlan>& plan) {
    const StepReader reader(problem.env(), problem);
    bool all_problems = true;
    for (const auto& [time, steps] : plan->steps()) {
        // Once one step fails the test, the short circuit skips the test for the rest.
        for (const auto& step : steps) all_problems = all_problems && reader.is_problems(*step);
    }
    if (all_problems) return plan;
    auto read = std::make_shared<TimeTriggeredPlan>(problem.env());
    for (const auto& [time, steps] : plan->steps()) {
        for (const auto& step : steps) read->add_step(reader.read(step));
    }
    return read;
}

}  // namespace ruvel
