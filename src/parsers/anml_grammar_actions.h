// The work of the ANML grammar's actions that takes more than one call:
// annotations, actions, labels, user types and list handling. Included by
// the generated parser only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"
#include "core/numeric_constant.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "parsers/anml_values.h"
#include "parsers/anmlbisonparser.h"
#include "parsers/anmlparser.h"
#include "parsers/grammar_support.h"
#include "parsers/source_places.h"

// The problem under construction, where `parser` is the reader.
#define PROBLEM (parser->result())

// Builds the user type `name` with its base types and members; the members
// come last written first and are added in written order. The environment's
// type of that name is used unless an earlier read declared its members:
// this read then declares a type of its own, so that reading a file again
// gives its problem and leaves the problems read before as they were.
std::shared_ptr<ruvel::model::UserTypeImpl> ruvel_anml_parser_user_type(
    ruvel::AnmlParser& parser, std::string name,
    const std::vector<std::shared_ptr<ruvel::model::UnresolvedType>>& parents,
    const std::vector<ruvel::RuvelStatementSupport>& members);

namespace ruvel::anml {

// The scanner's next token, its text kept in the reader's store.
int next_token(AnmlParser& parser, RUVEL_ANML_PARSER_STYPE* value, RUVEL_ANML_PARSER_LTYPE* location, void* scanner);

// The integer that a decimal literal denotes; leading zeros do not count.
integer natural(const std::string& text);
// The rational constant numerator/denominator (negated when `negative`); a
// zero denominator is an error of the text.
Node* fraction(AnmlParser& parser, const std::string& numerator, const std::string& denominator, bool negative);

// The initial value of a fluent declared with one: [start] f := value, or
// for a fluent with parameters [start] forall(T x, ...) { f(x, ...) := value; }.
Node* initial_value(Environment& env, const model::FluentImpl& fluent, Node* value);

// A statement of an action or quantifier body, written at `line`.
RuvelStatementSupport statement(Node* expression, long line = 0);
// Adds a statement of the problem, written at `line`.
void add_statement(AnmlParser& parser, Node* statement, long line);
// The statements of a body (last written first) in written order.
std::vector<Node*> body_expressions(const std::vector<RuvelStatementSupport>& body);

ExprOrString string_element(const std::string& text);
ExprOrString expression_element(Node* expression);

// The type of an instance declaration, which must be a named type.
std::shared_ptr<model::UserTypeImpl> instance_type(AnmlParser& parser,
                                                   const std::shared_ptr<model::TypeBase>& type);

// Makes an action named at `line`; `parameters` and `body` come last
// written first.
std::shared_ptr<model::ActionImpl> make_action(AnmlParser& parser, const std::string& name, bool is_process,
                                               const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters,
                                               const std::vector<RuvelStatementSupport>& body, long line);

// A top-level annotation: a plan-quality metric.
void problem_annotation(AnmlParser& parser, const std::vector<ExprOrString>& elements);
// An annotation after an action's parameters: the action's cost.
void action_annotation(AnmlParser& parser, const std::shared_ptr<model::ActionImpl>& action,
                       const std::vector<ExprOrString>& elements);

// Puts the label on a contains interval. A label inside a forall is
// refused at its line: the forall stands for one statement per value, and a
// label names one.
Node* label(AnmlParser& parser, Node* interval, const std::string& name);

// A forall over `parameters` (last written first) of `body`.
Node* forall(AnmlParser& parser, const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters,
             const std::vector<RuvelStatementSupport>& body);

}  // namespace ruvel::anml
