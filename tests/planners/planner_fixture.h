// Helpers shared by the planner tests: ANML problems read from files (texts
// go through the reader tests' parse_anml, PDDL files through the export
// tests' read_pddl_files), and plans described independently of step
// numbering and of the order in which a plan stores its steps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/expression_printer.h"
#include "export/export_test_support.h"
#include "log_capture.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/partial_order_temporal_plan.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"
#include "parsers/anmlparser.h"

namespace ruvel::testing {

inline std::shared_ptr<model::ProblemInstanceImpl> read_anml_file(Environment& env, const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    in.unsetf(std::ios::skipws);
    AnmlParser parser(env);
    return parser.parse(in);
}

// "name(arg, ...)" of a step, with "object." in front of an object's action.
inline std::string step_text(const POTStep& step) {
    std::ostringstream out;
    if (step.instance) out << step.instance->name() << ".";
    out << step.action->name() << "(";
    for (std::size_t i = 0; i < step.parameters.size(); ++i) out << (i ? ", " : "") << print_expression(step.parameters[i]);
    out << ")";
    return out.str();
}

// A partial-order plan as sorted texts: one "step [duration d]" per step and
// one "before < after" per precedence.
struct PlanDescription {
    std::vector<std::string> steps;
    std::vector<std::string> precedences;
};

inline PlanDescription describe(const POTPlan& plan) {
    PlanDescription d;
    for (const auto& step : plan.steps()) {
        std::ostringstream s;
        s << step_text(*step) << " [" << step->duration << "]";
        d.steps.push_back(s.str());
        for (const auto& before : plan.predecessors_of(step)) d.precedences.push_back(step_text(*before) + " < " + step_text(*step));
    }
    std::sort(d.steps.begin(), d.steps.end());
    std::sort(d.precedences.begin(), d.precedences.end());
    return d;
}

// The steps of the plan in an order that respects its precedences: whenever
// several steps are ready, the one with the smallest id comes first.
inline std::vector<POTPlan::StepPtr> ordered_steps(const POTPlan& plan) {
    std::vector<POTPlan::StepPtr> order;
    POTPlan::StepSet done;
    while (done.size() < plan.size()) {
        auto ready = plan.schedulable_steps(done);
        if (ready.empty()) break;  // a cycle: the caller sees a short list
        auto first = *std::min_element(ready.begin(), ready.end(),
                                       [](const auto& a, const auto& b) { return a->id < b->id; });
        order.push_back(first);
        done.insert(first);
    }
    return order;
}

}  // namespace ruvel::testing
