#include "parsers/ttp_parser.h"

#include <istream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"
#include "parsers/decimal_number.h"

namespace ruvel {

namespace {

const std::regex& blank_or_comment() {
    static const std::regex pattern(R"(^\s*(;(.*))?$)");
    return pattern;
}

// Groups: 1 start, 7 object, 8 action, 9 arguments, 13 duration.
const std::regex& step_line() {
    static const std::regex pattern(
        R"(^\s*(\d+((\.\d+)|(\/\d+))?)\s*:\s*(((\w+)\.)?(\w+))\s*\(((\w|\/|\.)+(\,\s*(\w|\/|\.)+)*)?\)\s*\[\s*(\d+((\.\d+)|(\/\d+))?)\s*\]\s*$)");
    return pattern;
}

// Groups: 2 number, 3 its fraction part, 6 true, 7 false, 8 name.
const std::regex& argument() {
    static const std::regex pattern(R"(^\s*,\s*((\d+((\.\d+)|(\/\d+))?)|(true)|(false)|(\w+))\s*)");
    return pattern;
}

// The action of that name: the problem's own first, then those of the
// top-level user types in name order.
std::shared_ptr<model::ActionImpl> find_action(const model::ProblemInstanceImpl& problem, const std::string& name) {
    if (auto it = problem.actions.find(name); it != problem.actions.end()) return it->second;
    for (const auto& [type_name, type] : problem.user_types) {
        if (auto it = type->actions.find(name); it != type->actions.end()) return it->second;
    }
    return nullptr;
}

// A time, duration or rational argument; a zero denominator makes the line
// no step.
rational number(const std::string& text, int line) {
    const auto slash = text.find('/');
    if (slash != std::string::npos && text.find_first_not_of('0', slash + 1) == std::string::npos)
        throw ParserError("at line ") << line;
    return decimal_rational(text);
}

// A decimal integer argument; it must fit an int.
Node* integer_argument(Environment& env, const std::string& text, int line) {
    const integer value = decimal_integer(text);
    if (rational(value) > rational(std::numeric_limits<int>::max()))
        throw ParserError("Parameter not correct: ") << text << " at line " << line;
    return env.expression_factory.make_integer_constant(value);
}

}  // namespace

TTPParser::TTPParser(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem_)
    : EnvObject(env), problem(problem_) {}

TTPParser::~TTPParser() = default;

std::shared_ptr<TimeTriggeredPlan> TTPParser::parse(std::istream& in) {
    auto& ef = env_.expression_factory;
    auto plan = std::make_shared<TimeTriggeredPlan>(env_);
    int line_number = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++line_number;
        // Text with carriage-return line ends reads like text with line feeds.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::regex_match(line, blank_or_comment())) continue;
        std::smatch step;
        if (!std::regex_match(line, step, step_line())) throw ParserError("at line ") << line_number;

        const rational start = number(step[1].str(), line_number);

        std::shared_ptr<model::InstanceImpl> object;
        if (step[7].matched && step[7].length() > 0) {
            auto it = problem->instance_map.find(step[7].str());
            if (it == problem->instance_map.end()) throw ParserError("Object not found at line ") << line_number;
            object = it->second;
        }

        auto action = find_action(*problem, step[8].str());
        if (!action) throw ParserError("Action not found at line ") << line_number;

        std::vector<Node*> arguments;
        if (step[9].matched && step[9].length() > 0) {
            std::string rest = "," + step[9].str();
            std::smatch arg;
            while (std::regex_search(rest, arg, argument())) {
                if (arg[2].matched && arg[2].length() > 0) {
                    if (arg[3].matched && arg[3].length() > 0) {
                        arguments.push_back(ef.make_rational_constant(number(arg[2].str(), line_number)));
                    } else {
                        arguments.push_back(integer_argument(env_, arg[2].str(), line_number));
                    }
                } else if (arg[6].matched && arg[6].length() > 0) {
                    arguments.push_back(ef.make_boolean_constant(true));
                } else if (arg[7].matched && arg[7].length() > 0) {
                    arguments.push_back(ef.make_boolean_constant(false));
                } else {
                    const std::string name = arg[8].str();
                    auto it = problem->instance_map.find(name);
                    if (it == problem->instance_map.end())
                        throw ParserError("Parameter not correct: ") << name << " at line " << line_number;
                    arguments.push_back(ef.make_instance_reference(it->second));
                }
                rest = arg.suffix().str();
            }
            if (!rest.empty()) throw ParserError("Action parameters not correct at line ") << line_number;
        }
        if (arguments.size() != action->parameters().size())
            throw ParserError("Wrong number of parameters at line ") << line_number;

        const rational duration = number(step[13].str(), line_number);
        plan->add_step(std::make_shared<TimeTriggeredStep>(start, action, arguments, duration, nullptr, object));
    }
    return plan;
}

}  // namespace ruvel
