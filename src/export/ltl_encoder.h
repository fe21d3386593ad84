// Encodes a temporal planning problem as an SMV model whose LTL
// property (LTLSPEC) states that no plan exists: a counter-example is a run in
// which the domain constraints, the initial state, the timed facts, the goals
// and the frame axioms all hold, that is, a plan.
//
// Time is a real variable t__ growing from 0 to a free end of time
// end_of_time__; each action is a Boolean variable, true while the action
// runs, with real start and duration variables; each fluent is a state
// variable (objects are numbered by name order) that changes only in a step
// where one of its assignments happens.
//
// The constructor compiles the problem into a ground one (flattening,
// quantifiers, uncertain durations, grounding of actions and fluents, sets),
// refuses continuous change and processes, names the variables and collects
// the assignments; the encode operations build the formulas.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/node.h"
#include "export/anml_to_ltl.h"
#include "export/ltl_expression_factory.h"

namespace ruvel::model {
class ActionImpl;
class ExpressionFactory;
class FluentImpl;
class InstanceImpl;
class ProblemInstanceImpl;
}  // namespace ruvel::model

namespace ruvel::ltl {

class LtlEncoder {
public:
    // Raises the compilers' errors, InternalError for continuous change and
    // processes, InvalidParameterError for a fluent or action whose name is
    // no SMV name (a keyword such as X, next or MODULE; smv_names.h), and
    // LtlEncoderError "Fluent type not supported" for a fluent that is not
    // Boolean, integer, rational or of a user type.
    LtlEncoder(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem);
    ~LtlEncoder();
    LtlEncoder(const LtlEncoder&) = delete;
    LtlEncoder& operator=(const LtlEncoder&) = delete;

    LtlExpressionFactory& ltl_factory() { return factory_; }

    // Time, the end of time, variable bounds, the running of actions, their
    // conditions and duration constraints and their effects. LtlEncoderError
    // "'contains' is not supported." for a contains condition; InternalError
    // "The SMV model has no form for ..." for an expression without SMV
    // counterpart.
    Node* encode_domain();
    // Per fluent: it changes only in a step into a state where one of its
    // assignments happens, and no two of them happen together. With the flag
    // set, the problem's own assignments do not count as causes. The
    // exclusions are one per pair of causes, so the formula grows with the
    // square of a fluent's causes.
    Node* encode_frame_condition(bool without_problem_assignments);
    // Writes the text of encode_frame_condition's formula without making
    // it: each cause is printed once and each pair is written from the two
    // texts, so that the work and the memory follow the text written.
    void write_frame_condition(std::ostream& out, bool without_problem_assignments);
    // Initial values and timed facts.
    Node* encode_tils();
    // Goals and the problem's other conditions.
    Node* encode_goals();
    // encode_tils() and encode_goals() together (the goals are built first).
    Node* encode_problem();
    // MODULE main, the variable declarations, LTLSPEC and the negated
    // conjunction of domain, problem and frame axioms, one line each. The
    // domain and the problem formulas are built before anything is written,
    // so that a refused expression leaves the stream untouched; the frame
    // axioms, which make most of a large model, are written as they are
    // computed (write_frame_condition).
    void print_smv_planning_model(std::ostream& out);

    // What the translators read.
    Node* start_variable(const std::shared_ptr<model::ActionImpl>& action) const;
    Node* duration_variable(const std::shared_ptr<model::ActionImpl>& action) const;
    Node* fluent_variable(const std::string& name) const;
    Node* instance_constant(const std::shared_ptr<model::InstanceImpl>& instance) const;
    Node* end_of_time() const { return end_of_time_; }

    // The problem being encoded, as compiled.
    const std::shared_ptr<model::ProblemInstanceImpl>& problem() const { return problem_; }

private:
    using Assignments = std::vector<Node*>;
    using ActionEffects = std::vector<std::pair<std::shared_ptr<model::ActionImpl>, Node*>>;

    // The base name when no variable has it yet, else the first free one of
    // base_0, base_1, ...
    std::string fresh_name(const std::string& base);
    Node* new_variable(const std::string& base, std::shared_ptr<model::TypeBase> type);
    void make_fluent_variable(const model::FluentImpl& fluent);
    void collect_assignments();
    // The causes of change of the fluent `name` (frame axioms).
    std::vector<Node*> causes_of(const std::string& name, bool without_problem_assignments);
    // The assigned fluent of an assignment, bare or at a point; null for any
    // other statement.
    std::shared_ptr<model::FluentImpl> assigned_fluent(Node* statement) const;

    // The action part of the domain (step 9 of the encoding) for one action.
    void encode_action(const std::shared_ptr<model::ActionImpl>& action, std::vector<Node*>& domain);
    // The time point at which an assignment happens, `start` when untimed.
    Node* assignment_time(Node* statement, const AnmlToLtl& translator) const;

    Environment& env_;
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    model::ExpressionFactory& expressions_;
    LtlExpressionFactory factory_;
    AnmlToLtl problem_translator_;
    std::unordered_map<std::shared_ptr<model::ActionImpl>, std::shared_ptr<AnmlToLtl>> action_translators_;
    std::unordered_set<std::string> used_names_;
    // Name-keyed tables are ordered, so that the model text does not depend
    // on addresses.
    std::map<std::string, std::shared_ptr<model::ActionImpl>> actions_;
    std::map<std::string, Node*> action_flags_;
    std::unordered_map<std::shared_ptr<model::InstanceImpl>, Node*> instance_constants_;
    std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*> start_variables_;
    std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*> duration_variables_;
    std::map<std::string, Node*> fluent_variables_;
    std::vector<Node*> bound_constraints_;
    std::map<std::string, Assignments> problem_assignments_;
    std::map<std::string, ActionEffects> action_effects_;
    Node* time_;
    Node* end_of_time_;
};

}  // namespace ruvel::ltl
