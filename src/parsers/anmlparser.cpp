#include "parsers/anmlparser.h"

#include <istream>
#include <new>
#include <string>
#include <unordered_map>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/metrics.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "parsers/anml_scanner.h"
#include "parsers/anml_values.h"
#include "parsers/flex_input.h"
#include "parsers/input_file.h"
#include "parsers/name_resolver.h"
#include "parsers/scanner_owner.h"

namespace ruvel {

namespace {

// Readings of large problems make about one node per 6 characters of
// text (the grammar's forms and the resolved ones): the node table is made that large at once instead of
// growing step by step. The hint is capped, so that a huge input asks for
// no more room than its nodes will take as they come.
void reserve_nodes(Environment& env, std::istream& in) {
    constexpr std::size_t characters_per_node = 6;
    constexpr std::size_t most_nodes = std::size_t(1) << 24;
    const std::size_t expected = remaining_input_bytes(in) / characters_per_node;
    env.expression_factory.reserve_nodes(expected < most_nodes ? expected : most_nodes);
}


// Gives every action of the scope and of its nested user types that has no
// cost yet the default cost.
void add_default_costs(const model::TypeScope& scope, AnmlParser::CostTable& costs, Node* default_cost) {
    for (const auto& [name, action] : scope.actions) costs.emplace(action, default_cost);
    for (const auto& [name, type] : scope.user_types) add_default_costs(*type, costs, default_cost);
}

}  // namespace

AnmlParser::AnmlParser(Environment& env) : EnvObject(env) { reset(); }

AnmlParser::~AnmlParser() = default;

void AnmlParser::reset() {
    grammar_values = std::make_unique<AnmlValues>();
    problem.reset();
    minimize_cost = false;
    action_costs.clear();
    action_costs.max_load_factor(1.0);
    default_cost = nullptr;
    declared_types.clear();
    open_foralls = 0;
    metric_annotations.clear();
    read_a_token = false;
    zero_divisor.clear();
}

void AnmlParser::refuse_written_zero_divisor(const model::ProblemInstanceImpl& parsed) const {
    Node* quotient = zero_divisor.quotient();
    if (quotient == nullptr) return;
    const ZeroDivisorPlace place = find_zero_divisor(zero_divisor, parsed);
    ParserError error("");
    if (place.statement != nullptr) {
        error << "The statement " << written_expression(place.statement);
        if (place.action) error << " of the action " << place.action->name();
        error << " divides by zero: " << written_expression(quotient);
    } else {
        error << "The quotient " << written_expression(quotient) << " divides by zero";
    }
    throw error << " at line " << zero_divisor.line();
}

int AnmlParser::line() const { return scanner != nullptr ? ruvel_anml_parser_get_lineno(scanner) : 0; }

void AnmlParser::handle_error(const std::string& message) { raise_error(message); }

void AnmlParser::raise_error(const std::string& message) {
    if (scanner != nullptr) throw ParserError(message) << " at line " << ruvel_anml_parser_get_lineno(scanner);
    throw ParserError(message);
}

std::shared_ptr<model::ProblemInstanceImpl> AnmlParser::read(std::istream& in) {
    reset();
    auto parsed = std::make_shared<model::ProblemInstanceImpl>(env_);
    problem = parsed;
    places_ = std::make_unique<SourcePlaces>([file = file_name](long line) { return InputPlace{file, line}; },
                                             "instance");

    skip_byte_order_mark(in);
    // The scanner lives for this call only, whatever way it ends.
    reserve_nodes(env_, in);
    ScannerOwner owner(scanner, ruvel_anml_parser_lex_destroy);
    if (ruvel_anml_parser_lex_init(&scanner) != 0) throw ParserError("Cannot create the ANML scanner");
    ruvel_anml_parser_set_extra(&in, scanner);
    try {
        ruvel_anml_parser_parse(scanner, this);
    } catch (const std::bad_alloc&) {
        // The parser's stacks and values grow without a fixed limit; only
        // running out of memory stops them.
        raise_error("memory exhausted");
    } catch (const RedefinitionError& e) {
        // The model names what is defined twice; the line tells where.
        RedefinitionError placed(e);
        throw placed << " at line " << ruvel_anml_parser_get_lineno(scanner);
    }
    refuse_written_zero_divisor(*parsed);

    if (minimize_cost) {
        // Actions of user types are priced too: every action of the problem
        // needs a cost once the metric exists.
        add_default_costs(*parsed, action_costs, default_cost);
        auto metric = std::make_shared<model::MinimizeActionCost>();
        metric->costs = action_costs;
        parsed->add_metric(metric);
    }
    warn_unused_metrics(*parsed);
    if (!read_a_token)
        env_.warnings.warn((file_name.empty() ? std::string("The ANML text") : file_name) +
                           " holds no statement: it is read as an empty problem, whose plan has no step");
    reset();
    return parsed;
}

void AnmlParser::warn_unused_metrics(const model::ProblemInstanceImpl& parsed) {
    // The annotation of each metric of the problem, in the problem's order;
    // the last action-cost annotation gives the action-cost metric, added
    // after all others.
    const MetricAnnotation* cost = nullptr;
    for (const auto& annotation : metric_annotations) {
        if (annotation.metric) continue;
        if (cost != nullptr) {
            env_.warnings.warn("The metric annotation " + cost->text + " at line " + std::to_string(cost->line) +
                               " is not used: the later " + annotation.text + " at line " +
                               std::to_string(annotation.line) + " gives the default cost");
        }
        cost = &annotation;
    }
    std::unordered_map<const model::PlanQualityMetric*, const MetricAnnotation*> annotations;
    for (const auto& annotation : metric_annotations)
        if (annotation.metric) annotations.emplace(annotation.metric.get(), &annotation);
    auto annotation_of = [&](const std::shared_ptr<model::PlanQualityMetric>& metric) -> const MetricAnnotation* {
        if (metric->kind == model::MINIMIZE_ACTION_COST) return cost;
        auto found = annotations.find(metric.get());
        return found == annotations.end() ? nullptr : found->second;
    };
    auto named = [](const MetricAnnotation& annotation) {
        return annotation.text + " at line " + std::to_string(annotation.line);
    };
    const MetricAnnotation* ranking = nullptr;
    bool cost_involved = false;
    for (const auto& metric : parsed.metrics) {
        const MetricAnnotation* annotation = annotation_of(metric);
        if (annotation == nullptr) continue;
        if (ranking == nullptr) {
            if (metric->kind == model::MINIMIZE_MAKESPAN || metric->kind == model::MINIMIZE_ACTION_COST) {
                ranking = annotation;
                cost_involved = metric->kind == model::MINIMIZE_ACTION_COST;
            }
            continue;
        }
        std::string text = "The metric annotation " + named(*annotation) +
                           " is not used: the SMT planner's optimisation ends at the first makespan or action-cost "
                           "metric, " +
                           named(*ranking);
        if (cost_involved || metric->kind == model::MINIMIZE_ACTION_COST)
            text += " (the action-cost metric comes after all others)";
        env_.warnings.warn(text);
    }
}

std::shared_ptr<model::ProblemInstanceImpl> AnmlParser::parse(std::istream& in) {
    NameResolver resolver(env_);
    auto parsed = read(in);
    // Errors of name resolution are named with their places in the text.
    resolver.use_places(places_.get());
    return resolver(parsed);
}

std::shared_ptr<model::ProblemInstanceImpl> AnmlParser::parse(std::istream& in, const std::string& file) {
    // The name is the parse's only: a later parse of a text of no file
    // names none.
    struct Named {
        std::string& name;
        ~Named() { name.clear(); }
    } named{file_name = file};
    std::shared_ptr<model::ProblemInstanceImpl> parsed;
    try {
        parsed = read(in);
    } catch (ParserError& e) {
        e.prefix_detail(file + ": ");
        throw;
    } catch (RedefinitionError& e) {
        e.prefix_detail(file + ": ");
        throw;
    }
    NameResolver resolver(env_);
    resolver.use_places(places_.get());
    return resolver(parsed);
}

}  // namespace ruvel
