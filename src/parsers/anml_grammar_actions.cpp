/*
 * Builds model objects and expression nodes from the values that the ANML grammar hands over as it
 * recognises each construct. Tokens enter through next_token; declarations, statements and
 * annotations then go to the functions below, which make nodes through the environment's factories
 * and keep names as unresolved symbols or placeholder types. The AnmlParser passed around is the
 * shared state: it holds the resulting problem, the source lines of statements, the declared types
 * and the action costs. Lists of members, parameters and statements are taken from back to front,
 * while annotation elements are read in the order they are stored.
 */
#include "parsers/anml_grammar_actions.h"

#include <sstream>
#include <string>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/fluent.h"
#include "model/metrics.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "parsers/anml_scanner.h"

// Gets the type from the factory by name, then fills it with members and bases. The name may give
// back a type that exists already; it is used as it stands when neither it nor this declaration
// has members, or when this read declared it. Otherwise a new type of that name takes its place.
// When a type is declared twice in one read, the later members join the earlier ones, and a
// clashing name raises RedefinitionError in the add calls.
std::shared_ptr<ruvel::model::UserTypeImpl> ruvel_anml_parser_user_type(
    ruvel::AnmlParser& parser, std::string name,
    const std::vector<std::shared_ptr<ruvel::model::UnresolvedType>>& parents,
    const std::vector<ruvel::RuvelStatementSupport>& members) {
    auto& factory = *parser.env().model_factory;
    auto type = factory.make_user_type(name);
    // Members added to a type an earlier read (or the C interface) declared
    // would clash with its members or change the problems that hold it.
    const bool has_members = !type->user_types.empty() || !type->fluents.empty() || !type->constants.empty() ||
                             !type->actions.empty();
    if ((has_members || !members.empty()) && !parser.declared_in_this_read(*type))
        type = factory.make_new_user_type(name);
    // Comes after the choice above, so that the type noted is the one that receives the members.
    parser.note_declared_type(*type);
    // A record gives at most one member, the first kind found set; a record with none of the four
    // adds nothing.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->action) {
            type->add_action(it->action);
        } else if (it->user_type) {
            type->add_user_type(it->user_type);
        } else if (it->fluent) {
            type->add_fluent(it->fluent);
        } else if (it->constant) {
            type->add_constant(it->constant);
        }
    }
    // The parents are placeholders known by name only, so a parent may be declared later in the
    // source. resolve_base_type on the user type can swap a placeholder for the real type.
    for (const auto& parent : parents) type->add_base_type(parent);
    return type;
}

namespace ruvel::anml {

// Wraps the scanner so that the parser object sees each token before the grammar does. The line is
// read after the scan, so it is where the scanner stands once the token is consumed; columns are
// not tracked and stay 0.
int next_token(AnmlParser& parser, RUVEL_ANML_PARSER_STYPE* value, RUVEL_ANML_PARSER_LTYPE* location, void* scanner) {
    const int token = ruvel_anml_parser_lex(value, location, scanner);
    const int line = ruvel_anml_parser_get_lineno(scanner);
    *location = {line, 0, line, 0};
    parser.note_token(token);
    // Only these four token kinds have their text read; for others value->text must not be
    // dereferenced. From here on the pointer is the one that parser.values() returned.
    if (token == TK_IDENTIFIER || token == TK_NATURAL || token == TK_RATIONAL || token == TK_STRING)
        value->text = parser.values().text(*value->text);
    return token;
}

integer natural(const std::string& text) {
    // Skipped here so that no leading zero can make the text read as octal.
    const auto first = text.find_first_not_of('0');
    // "007" gives 7. "000" has no other digit, so the search finds nothing and "0" is used; an
    // empty text ends the same way.
    return integer(first == std::string::npos ? std::string("0") : text.substr(first));
}

// The sign applies to the whole value: "06", "4" and negative give -(6/4).
Node* fraction(AnmlParser& parser, const std::string& numerator, const std::string& denominator, bool negative) {
    const integer d = natural(denominator);
    // Has to precede the construction of the rational. Denominators such as "000" are caught too,
    // since natural reduces them to 0.
    if (d == integer(0)) parser.handle_error("Zero denominator in " + numerator + "/" + denominator);
    const rational value(natural(numerator), d);
    return parser.env().expression_factory.make_rational_constant(negative ? -value : value);
}

// States the value at the start of the plan. A plain fluent f becomes [start] f := value; f(a, b)
// becomes [start] forall(a, b) f(a, b) := value, with the interval around the quantifier and the
// same value node for all the ground fluents.
Node* initial_value(Environment& env, const model::FluentImpl& fluent, Node* value) {
    auto& ef = env.expression_factory;
    Node* at_start = ef.make_point_interval(ef.make_start_anchor());
    if (!fluent.has_parameters())
        return ef.make_temporal_expression(at_start, ef.make_assign(ef.make_unresolved_symbol(fluent.name(), {}), value));
    // The value of every ground fluent: a quantifier over the fluent's
    // parameters, with parameters of its own of the same names and types.
    std::vector<std::shared_ptr<model::ParameterImpl>> parameters;
    std::vector<Node*> arguments;
    for (const auto& p : fluent.parameters()) {
        // The argument refers to the new parameter by name alone, so both must keep the same name
        // for the symbol to resolve to the quantified parameter.
        parameters.push_back(std::make_shared<model::ParameterImpl>(p->name(), p->type()));
        arguments.push_back(ef.make_unresolved_symbol(p->name(), {}));
    }
    Node* assignment = ef.make_assign(ef.make_unresolved_symbol(fluent.name(), arguments), value);
    return ef.make_temporal_expression(at_start, ef.make_forall(parameters, {assignment}));
}

RuvelStatementSupport statement(Node* expression, long line) {
    RuvelStatementSupport record;
    record.expression = expression;
    record.line = line;
    return record;
}

// The empty name stands where make_action passes the action's name: the statement belongs to the
// problem itself.
void add_statement(AnmlParser& parser, Node* statement, long line) {
    parser.result()->add_expression(statement);
    parser.places().stated({}, statement, line);
}

// Restores source order: a body stored as s3, s2, s1 gives s1, s2, s3. Records without an
// expression are dropped, so the result can be shorter than the body.
std::vector<Node*> body_expressions(const std::vector<RuvelStatementSupport>& body) {
    std::vector<Node*> expressions;
    expressions.reserve(body.size());
    for (auto it = body.rbegin(); it != body.rend(); ++it) {
        if (it->expression != nullptr) expressions.push_back(it->expression);
    }
    return expressions;
}

ExprOrString string_element(const std::string& text) {
    ExprOrString element;
    element.is_string = true;
    element.text = text;
    return element;
}

ExprOrString expression_element(Node* expression) {
    ExprOrString element;
    element.expression = expression;
    return element;
}

// An UnresolvedType is a UserTypeImpl as well, so instances of a type not yet declared pass the
// cast; built-in types do not.
std::shared_ptr<model::UserTypeImpl> instance_type(AnmlParser& parser,
                                                   const std::shared_ptr<model::TypeBase>& type) {
    auto user_type = std::dynamic_pointer_cast<model::UserTypeImpl>(type);
    if (!user_type) parser.handle_error("Instances can only be declared of a user type, not of " + type->reference_name());
    return user_type;
}

// Records the action's line and the line of each statement under the action's name, using the same
// nodes that the action then receives, so that a node can be traced back to its source line.
std::shared_ptr<model::ActionImpl> make_action(AnmlParser& parser, const std::string& name, bool is_process,
                                               const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters,
                                               const std::vector<RuvelStatementSupport>& body, long line) {
    SourcePlaces& places = parser.places();
    places.declared(SourcePlaces::Kind::Action, name, line);
    for (const RuvelStatementSupport& statement : body)
        if (statement.expression != nullptr) places.stated(name, statement.expression, statement.line);
    return parser.env().model_factory->make_action(name, {}, is_process, reversed(parameters), body_expressions(body),
                                                   {});
}

namespace {

// The annotation as written, for messages: ::("metric", "minimize", (x + 1)).
// Its names are not resolved yet; they are shown as written.
std::string annotation_text(const std::vector<ExprOrString>& elements) {
    std::ostringstream text;
    text << "::(";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) text << ", ";
        if (elements[i].is_string) {
            text << '"' << elements[i].text << '"';
            continue;
        }
        // Printed to a stream of its own because the text is searched for placeholder marks before
        // it joins the message.
        std::ostringstream printed;
        printed << print_expression(elements[i].expression);
        const std::string expression = printed.str();
        const std::string unresolved = "unresolved<";
        std::size_t from = 0;
        // Copies what precedes each mark, then the bare name inside it. For "(unresolved<x> + 1)"
        // the mark is at 1, the name at 12 and the '>' at 13; "(" and "x" are written, and the
        // rest is copied from 14.
        for (std::size_t at; (at = expression.find(unresolved, from)) != std::string::npos;) {
            const std::size_t name = at + unresolved.size();
            const std::size_t close = expression.find('>', name);
            text << expression.substr(from, at - from) << expression.substr(name, close - name);
            from = close + 1;
        }
        text << expression.substr(from);
    }
    text << ")";
    return text.str();
}

}  // namespace

// Tells three outcomes apart: an annotation of another shape is warned about and skipped, a metric
// with a missing or surplus value or an unknown kind is warned about and adds nothing, and a
// string where an expression is needed is an error.
void problem_annotation(AnmlParser& parser, const std::vector<ExprOrString>& elements) {
    const std::string written = annotation_text(elements);
    const std::string at = " at line " + std::to_string(parser.line());
    auto& warnings = parser.env().warnings;
    // The size test comes first, as it guards the access to the first two elements.
    const bool is_metric = (elements.size() == 2 || elements.size() == 3) && elements[0].is_string &&
                           elements[1].is_string && elements[0].text == "metric";
    if (!is_metric) {
        warnings.warn("Unsupported annotation found. " + written + at + " is passed over");
        return;
    }
    const std::string& kind = elements[1].text;
    const bool has_argument = elements.size() == 3;
    // A metric annotation that adds no metric says why.
    auto no_metric = [&](const std::string& reason) {
        warnings.warn("The metric annotation " + written + at + " " + reason + ": the problem has no metric from it");
    };
    auto added = [&](std::shared_ptr<model::PlanQualityMetric> metric) {
        parser.result()->add_metric(metric);
        // The move empties the local pointer, so the metric has to be added to the problem before
        // this.
        parser.note_metric_annotation({written, parser.line(), std::move(metric)});
    };
    if (kind == "minimize-makespan") {
        if (has_argument) return no_metric("has a value, which minimize-makespan does not take");
        added(std::make_shared<model::MinimizeMakespan>());
    } else if (kind == "minimize-action-cost") {
        if (!has_argument) return no_metric("lacks the default cost of the actions without a cost of their own");
        // No metric object is made in this branch. The parser keeps the request and the default
        // cost, and the annotation is noted with a null metric.
        parser.do_minimize_cost();
        if (elements[2].is_string)
            parser.handle_error("Expected expression as default value for 'minimize-action-cost' metric");
        parser.set_default_cost(elements[2].expression);
        parser.places().metric_stated(elements[2].expression, parser.line());
        parser.note_metric_annotation({written, parser.line(), nullptr});
    } else if (kind == "minimize") {
        if (!has_argument) return no_metric("lacks the expression to minimize");
        if (elements[2].is_string) parser.handle_error("Expected expression as minimization objective");
        parser.places().metric_stated(elements[2].expression, parser.line());
        added(std::make_shared<model::MinimizeExpressionOnFinalValue>(elements[2].expression));
    } else if (kind == "maximize") {
        if (!has_argument) return no_metric("lacks the expression to maximize");
        if (elements[2].is_string) parser.handle_error("Expected expression as maximization objective");
        parser.places().metric_stated(elements[2].expression, parser.line());
        added(std::make_shared<model::MaximizeExpressionOnFinalValue>(elements[2].expression));
    } else {
        no_metric("names no metric the reader knows (minimize-makespan, minimize-action-cost, minimize, maximize)");
    }
}

// Takes only the pair "cost" and an expression; other annotations on an action are passed over
// without a warning, unlike those on the problem.
void action_annotation(AnmlParser& parser, const std::shared_ptr<model::ActionImpl>& action,
                       const std::vector<ExprOrString>& elements) {
    if (elements.size() != 2 || !elements[0].is_string || elements[0].text != "cost") return;
    if (elements[1].is_string) parser.handle_error("Expected expression as const of an action in annotation!");
    parser.costs().emplace(action, elements[1].expression);
}

Node* label(AnmlParser& parser, Node* interval, const std::string& name) {
    auto& ef = parser.env().expression_factory;
    if (!ef.is_contains(interval)) parser.handle_error("A label can only be put on a 'contains' interval");
    // Every statement the forall stands for would take the label.
    if (parser.inside_forall())
        parser.handle_error("The label '" + name +
                            "' cannot be put inside a forall, which stands for a statement per value");
    // A 'contains' interval has its duration as an optional second child; a null duration stands
    // for none. The labelled interval is a new node with the same children.
    Node* duration = interval->arity == 2 ? interval->child(1) : nullptr;
    return ef.make_contains(interval->child(0), duration, name);
}

// Quantifies over the body as a whole; both lists are turned back into source order first.
Node* forall(AnmlParser& parser, const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters,
             const std::vector<RuvelStatementSupport>& body) {
    return parser.env().expression_factory.make_forall(reversed(parameters), body_expressions(body));
}

}  // namespace ruvel::anml
