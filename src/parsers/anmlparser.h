// The ANML reader: turns ANML problem text into a resolved problem. The
// reader object is also what the grammar's actions build into: the problem
// under construction, the action costs and the default cost.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/env_object.h"
#include "core/node.h"
#include "parsers/source_places.h"
#include "parsers/written_zero_divisor.h"

namespace ruvel {

namespace model {
class ActionImpl;
class ProblemInstanceImpl;
struct PlanQualityMetric;
class UserTypeImpl;
}  // namespace model

struct AnmlValues;

class AnmlParser : public EnvObject {
public:
    using CostTable = std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*>;

    explicit AnmlParser(Environment& env);
    ~AnmlParser() override;
    AnmlParser(const AnmlParser&) = delete;
    AnmlParser& operator=(const AnmlParser&) = delete;

    // Reads the whole stream as one ANML problem and returns the resolved
    // problem. Errors in the text raise ParserError located at their line.
    std::shared_ptr<model::ProblemInstanceImpl> parse(std::istream& in);
    // The same for the text of the file `file`, which an error of the text
    // (ParserError, RedefinitionError) names before its message, as the PDDL
    // reader names its files: "problem.anml: syntax error at line 1".
    std::shared_ptr<model::ProblemInstanceImpl> parse(std::istream& in, const std::string& file);
    // Reads the stream into a problem whose names are still unresolved, with
    // the action-cost metric when the text asked for one. A byte-order mark
    // at its start is read past; a text without any statement (an empty
    // file, comments only) is read as an empty problem with a warning, so
    // that its answer is told from nothing done.
    std::shared_ptr<model::ProblemInstanceImpl> read(std::istream& in);

    // The problem under construction.
    std::shared_ptr<model::ProblemInstanceImpl> result() const { return problem; }
    // Cost of each action that the text gave a cost.
    CostTable& costs() { return action_costs; }
    void do_minimize_cost() { minimize_cost = true; }
    void set_default_cost(Node* cost) { default_cost = cost; }
    bool minimizes_cost() const { return minimize_cost; }
    Node* get_default_cost() const { return default_cost; }

    // A metric annotation of the read under way, as written ("::(\"metric\",
    // \"minimize-makespan\")") with its line, and the metric it added; null
    // for the action-cost metric, which the read adds at its end.
    struct MetricAnnotation {
        std::string text;
        int line = 0;
        std::shared_ptr<model::PlanQualityMetric> metric;
    };
    void note_metric_annotation(MetricAnnotation annotation) { metric_annotations.push_back(std::move(annotation)); }
    // The line the scanner is at.
    int line() const;

    // Raises the message as a ParserError at the scanner's line.
    [[noreturn]] void handle_error(const std::string& message);
    [[noreturn]] void raise_error(const std::string& message);

    // Forgets the problem and the costs of the last parse.
    void reset();

    // The user types whose declarations the read under way has built.
    void note_declared_type(const model::UserTypeImpl& type) { declared_types.insert(&type); }
    bool declared_in_this_read(const model::UserTypeImpl& type) const { return declared_types.count(&type) != 0; }

    // The body of a forall begins and ends; a label read inside one is
    // refused where it stands.
    void enter_forall() { ++open_foralls; }
    void leave_forall() { --open_foralls; }
    bool inside_forall() const { return open_foralls > 0; }

    // The grammar's values of the parse under way.
    AnmlValues& values() { return *grammar_values; }
    // Where the read under way declares and states what it reads; kept
    // until the next read, for name resolution to name its errors.
    SourcePlaces& places() { return *places_; }

    // The scanner gave the grammar a token (0 ends the text).
    void note_token(int token) { read_a_token = read_a_token || token != 0; }
    // A quotient the grammar made, noted when its divisor is written as
    // numbers that come to 0 (parsers/written_zero_divisor.h).
    void note_quotient(Node* quotient) { zero_divisor.note(env_, quotient, line()); }

private:
    // Raises the refusal of the noted quotient by a written 0, naming its
    // statement and line, when there is one.
    void refuse_written_zero_divisor(const model::ProblemInstanceImpl& parsed) const;

    // Warns of each metric annotation that the SMT planner's optimisation
    // passes over: it ranks by the metrics up to the first makespan or
    // action-cost one.
    void warn_unused_metrics(const model::ProblemInstanceImpl& parsed);

    void* scanner = nullptr;
    std::unique_ptr<AnmlValues> grammar_values;
    std::unique_ptr<SourcePlaces> places_;
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    bool minimize_cost = false;
    CostTable action_costs;
    Node* default_cost = nullptr;
    std::unordered_set<const model::UserTypeImpl*> declared_types;
    long open_foralls = 0;
    std::vector<MetricAnnotation> metric_annotations;
    bool read_a_token = false;
    // The file of the parse under way, for the warning of a text without
    // statements; empty for a text of no file.
    std::string file_name;
    WrittenZeroDivisor zero_divisor;
};

}  // namespace ruvel
