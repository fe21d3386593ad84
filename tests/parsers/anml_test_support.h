// Helpers shared by the ANML reader tests: reading small texts and printing
// what they became.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "core/expression_printer.h"
#include "model/closed_world.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anmlparser.h"

namespace ruvel::testing {

// The statements, printed with the model's own names, in their order.
template <typename Statements>
std::vector<std::string> printed_statement_list(const Statements& statements) {
    std::vector<std::string> out;
    for (Node* e : statements) {
        std::ostringstream s;
        ModelNames names(s);
        s << print_expression(e);
        out.push_back(s.str());
    }
    return out;
}

// The statements of an action or a problem as it holds them.
inline std::vector<std::string> printed_statements(const model::ExpressionScope& scope) {
    return printed_statement_list(scope.expressions);
}

// A problem's statements as it lists them, with those its closed world
// stands for.
inline std::vector<std::string> printed_statements(model::ProblemInstanceImpl& problem) {
    return printed_statement_list(model::written_out_statements(problem));
}

// The text as parsed, before name resolution.
inline std::shared_ptr<model::ProblemInstanceImpl> read_anml(Environment& env, const std::string& text) {
    AnmlParser parser(env);
    std::istringstream in(text);
    return parser.read(in);
}

// The text read and resolved.
inline std::shared_ptr<model::ProblemInstanceImpl> parse_anml(Environment& env, const std::string& text) {
    AnmlParser parser(env);
    std::istringstream in(text);
    return parser.parse(in);
}

// The printed problem that `text` describes, read in an environment of its
// own.
inline std::string printed_problem(const std::string& text) {
    Environment env;
    std::ostringstream out;
    out << parse_anml(env, text);
    return out.str();
}

}  // namespace ruvel::testing
