// Writes a problem as a PDDL 2.1 temporal domain and problem.
//
// The constructor compiles the problem into the form PDDL can carry (flat,
// without intermediate effects, without sets) and refuses continuous change,
// processes and the statements PDDL cannot state (kinds it has no word for,
// statements without a time), naming the action as the input names it; the
// two print operations then write the texts and may be
// called in any order, any number of times. The writer covers a fixed
// subset: Boolean fluents as predicates, rational fluents as functions,
// durative actions with a constant duration, conditions and effects at the
// ends of an action or over all of it, initial values at the start and goals
// at the end. Actions and fluents with parameters of a built-in type are
// written ground (pddl_value_parameters.h), and comparisons of two formulas
// as their two implications. The objects the actions name are the domain's constants,
// declared there and not again among the problem's objects. Each action's
// conditions form one flat conjunction: a condition over an interval with a
// closed end is written as its parts at the ends and over all. Conditions
// made constant by the compilers are settled (pddl_constant_conditions.h),
// and initial values folded to constants (pddl_initial_values.h); the
// requirements name what the texts use (numeric fluents, disjunctions and
// implications, conditional effects), numeric effects are written as
// assign, and Boolean effects that read the state as conditional effects.
// A problem every planner refuses for a fluent given two different initial
// values is refused with their message. Metrics, the problem's constants and
// labels are not written. The writer keeps none of the compilers it ran, so
// it cannot map plans back.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace ruvel {

class Environment;

namespace model {
class ProblemInstanceImpl;
}

class PddlPrinter {
public:
    PddlPrinter(std::shared_ptr<model::ProblemInstanceImpl> problem, std::string domain_name,
                std::string problem_name);
    ~PddlPrinter();
    PddlPrinter(const PddlPrinter&) = delete;
    PddlPrinter& operator=(const PddlPrinter&) = delete;

    // Requirements, types with their supertypes, constants, predicates,
    // functions and durative actions. InternalError for a fluent that is
    // neither Boolean nor rational; what was written before the error stays
    // in the stream.
    void print_domain(std::ostream& out) const;
    // Objects other than the domain's constants, initial values (true facts
    // and numeric values only: the world is closed) and goals. InternalError
    // for a statement that is neither an initial value at the start nor a
    // goal at the end. The problem names the domain by the writer's domain name.
    void print_problem(std::ostream& out) const;

    // The problem as compiled for printing.
    const std::shared_ptr<model::ProblemInstanceImpl>& problem() const { return problem_; }

private:
    Environment& env_;
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    std::string domain_name_;
    std::string problem_name_;
};

}  // namespace ruvel
