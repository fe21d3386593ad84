// The relaxed-planning heuristics on grounded competition problems: each
// problem is read, grounded and relaxed as the forward temporal planner does
// it (every durative action cut into instantaneous parts chained by stage
// fluents), and each heuristic is built once (build_ms) and then evaluated on
// states met on random walks from the initial state (items_per_second is
// evaluations per second).
//
// The problems are looked for in the folder named by RUVEL_BENCHMARKS, else
// in a "shared/benchmarks" folder above the working directory or the source.
#include <benchmark/benchmark.h>

#include "benchmark_root.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compilers/empty_conditions_compiler.h"
#include "compilers/forall_compiler.h"
#include "compilers/free_var_params_compiler.h"
#include "compilers/grounder.h"
#include "compilers/partial_order_compiler.h"
#include "compilers/temporally_aware_relaxer.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/to_nnf.h"
#include "heuristics/additive_heuristic.h"
#include "heuristics/classical_action.h"
#include "heuristics/ff_heuristic.h"
#include "heuristics/landmark_heuristic.h"
#include "heuristics/max_heuristic.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/problem_instance.h"
#include "model/search_state.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddlparser.h"

namespace {

namespace fs = std::filesystem;
using namespace ruvel;
using Dnf = std::vector<std::unordered_set<Node*>>;

// A grounded, relaxed problem with its goal, fluent index and sample states.
struct Relaxed {
    Environment env;
    std::vector<std::shared_ptr<model::BasicTransformer>> chain;
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    FluentIndex index;
    std::vector<Node*> goals;
    Dnf goal_dnf;
    std::vector<ClassicalAction> actions;
    std::vector<SearchState> states;
};

template <typename Compiler, typename... Args>
void apply(Relaxed& r, Args... args) {
    auto compiler = std::make_shared<Compiler>(r.problem, args...);
    r.problem = compiler->get_result_problem();
    r.chain.push_back(compiler);
}

std::string printed(Node* n) {
    std::ostringstream out;
    out << print_expression(n);
    return out.str();
}

// Whether the first assignment met in a depth-first walk of x, if any, sets
// the duration (initial values are assignments of something else).
bool is_statement(model::ExpressionFactory& ef, Node* x) {
    std::vector<Node*> stack{x};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (ef.is_assign(n)) return ef.is_duration_anchor(n->child(0));
        for (Node* c : *n) stack.push_back(c);
    }
    return true;
}

std::unique_ptr<Relaxed> load(const fs::path& domain, const fs::path& instance, std::size_t samples) {
    auto r = std::make_unique<Relaxed>();
    model::ExpressionFactory& ef = r->env.expression_factory;
    ConcatIfStream joined({domain.string(), instance.string()});
    joined.stream().unsetf(std::ios::skipws);
    PddlParser parser(r->env);
    r->problem = parser.parse(joined.stream());
    if (r->problem->has_forall()) apply<model::ForallCompiler>(*r);
    apply<model::FreeVarParamsCompiler>(*r);
    apply<model::Grounder>(*r, false, true);
    apply<model::EmptyConditionsCompiler>(*r);
    apply<model::PartialOrderCompiler>(*r);
    auto relaxer = std::make_shared<model::TemporallyAwareRelaxer>(r->problem);
    r->problem = relaxer->get_result_problem();
    r->chain.push_back(relaxer);

    // Goals: the conditions at the end of the plan, then every action idle.
    model::ToNNF nnf(r->env);
    model::ExpressionSimplifier simplify(r->env);
    std::vector<std::pair<std::string, std::pair<Node*, Node*>>> initial;
    for (Node* x : r->problem->expressions) {
        if (auto effect = get_effect(ef, x, nullptr)) {
            Node* reference = ef.make_fluent_reference(effect->fluent, effect->arguments);
            initial.push_back({printed(reference), {reference, effect->value}});
            continue;
        }
        if (!is_statement(ef, x) || !ef.is_temporal_expression(x)) continue;
        Node* interval = x->child(0);
        if (ef.is_point_interval(interval) && ef.is_end_anchor(interval->child(0)))
            r->goals.push_back(simplify(nnf(x->child(1))));
    }
    // Every action idle at the end; the stage fluents get no initial value
    // from the relaxation: in a state every action is idle, as the planner's
    // variants of the heuristics seed them.
    for (const auto& [_, stages] : relaxer->get_new_fluent()) {
        for (const auto& [stage, fluent] : stages) {
            r->goals.push_back(stage == 1 ? fluent : ef.make_not(fluent));
            initial.push_back({printed(fluent), {fluent, ef.make_boolean_constant(stage == 1)}});
        }
    }
    r->goal_dnf = model::ToDNF(r->env)(ef.make_and(r->goals));

    // The fluent index in the order of the printed references, as the planner
    // numbers it; the relaxation's initial values include the stage fluents.
    std::sort(initial.begin(), initial.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& entry : initial) r->index.emplace(entry.second.first, r->index.size());
    SearchState start(r->index.size(), 1);
    for (const auto& entry : initial) start.override_value(r->index, entry.second.first, simplify(entry.second.second));

    for (const auto& [_, action] : r->problem->actions) r->actions.emplace_back(r->problem, action);

    // Random walks from the initial state through states from which the
    // relaxed goal stays reachable (as a planner keeps them), restarting when
    // stuck or long.
    HAdd reachable(r->env, r->index, r->goal_dnf, r->actions);
    std::mt19937 random(7);
    SearchState current = start;
    std::size_t depth = 0;
    r->states.push_back(start);
    std::size_t restarts = 0;
    while (r->states.size() < samples && restarts < 100 * samples) {
        std::vector<ClassicalAction*> applicable;
        ExpressionEvaluator evaluator(r->env, r->index, current);
        for (auto& a : r->actions) {
            if (evaluator(a.condition()) == ef.make_boolean_constant(true)) applicable.push_back(&a);
        }
        std::shuffle(applicable.begin(), applicable.end(), random);
        bool moved = false;
        for (ClassicalAction* chosen : applicable) {
            if (depth > 40) break;
            SearchState next = current;
            for (const auto& [reference, effect] : chosen->effects()) {
                next.override_value(r->index, reference, evaluator(effect->value));
            }
            if (reachable(next) == -1) continue;
            current = next;
            moved = true;
            break;
        }
        if (!moved) {
            current = start;
            depth = 0;
            ++restarts;
            continue;
        }
        ++depth;
        r->states.push_back(current);
    }
    return r;
}

// A landmark heuristic that takes each state for the child of the state
// evaluated before it (the first one starts the path), keeping a copy of the
// reached landmarks as a planner does.
class ChainLandmarks : public HLandmarks {
public:
    using HLandmarks::HLandmarks;
    bool is_initial_state(const SearchState&) const override { return !started_; }
    const std::set<Node*>& parent_reached(const SearchState&) const override { return last_; }
    void set_reached(const SearchState&, std::set<Node*>& landmarks) override {
        last_ = landmarks;
        started_ = true;
    }

private:
    bool started_ = false;
    std::set<Node*> last_;
};

std::unique_ptr<Heuristic> build(Relaxed& r, const std::string& name) {
    if (name == "hadd") return std::make_unique<HAdd>(r.env, r.index, r.goal_dnf, r.actions);
    if (name == "hff") return std::make_unique<HFF>(r.env, r.index, r.goal_dnf, r.actions);
    if (name == "hmax") return std::make_unique<HMax>(r.env, r.index, r.goals, r.actions);
    auto landmarks = std::make_unique<ChainLandmarks>(r.env, r.index, r.goal_dnf, r.actions);
    landmarks->initialize(landmarks->fluents_value(r.states.front()));
    return landmarks;
}

struct Problem {
    std::string name;
    std::string folder;
    std::string instance;
};

const std::vector<Problem> kProblems = {
    {"crew-planning-1", "pddl/ipc2011-crew-planning-temporal-satisficing", "instance-1.pddl"},
    {"crew-planning-5", "pddl/ipc2011-crew-planning-temporal-satisficing", "instance-5.pddl"},
    {"satellite-1", "pddl/ipc2002-satellite-time-simple-automatic", "instance-1.pddl"},
    {"satellite-5", "pddl/ipc2002-satellite-time-simple-automatic", "instance-5.pddl"},
    {"driverlog-1", "pddl-adapted/ipc2002-driverlog-time-simple-automatic", "instance-1.pddl"},
    {"driverlog-2", "pddl-adapted/ipc2002-driverlog-time-simple-automatic", "instance-2.pddl"},
};

// Problems are loaded once, on first use.
Relaxed& relaxed(const Problem& p) {
    static std::map<std::string, std::unique_ptr<Relaxed>> loaded;
    auto& slot = loaded[p.name];
    if (!slot) {
        fs::path folder = benchmark_root() / p.folder;
        slot = load(folder / "domain.pddl", folder / p.instance, 64);
    }
    return *slot;
}

void evaluate(benchmark::State& bench, const Problem& p, const std::string& heuristic) {
    if (benchmark_root().empty()) {
        bench.SkipWithError("no shared/benchmarks folder found");
        return;
    }
    Relaxed* r = nullptr;
    std::unique_ptr<Heuristic> h;
    double build_ms = 0;
    try {
        r = &relaxed(p);
        auto begin = std::chrono::steady_clock::now();
        h = build(*r, heuristic);
        build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    } catch (const std::exception& e) {
        bench.SkipWithError(e.what());
        return;
    }
    std::size_t i = 0;
    double sum = 0;
    for (auto _ : bench) {
        double value = (*h)(r->states[i++ % r->states.size()]);
        sum += value;
        benchmark::DoNotOptimize(value);
    }
    bench.SetItemsProcessed(bench.iterations());
    bench.counters["build_ms"] = build_ms;
    bench.counters["actions"] = static_cast<double>(r->actions.size());
    bench.counters["fluents"] = static_cast<double>(r->index.size());
    bench.counters["mean_h"] = bench.iterations() ? sum / static_cast<double>(bench.iterations()) : 0;
    if (auto* landmarks = dynamic_cast<HLandmarks*>(h.get()))
        bench.counters["landmarks"] = static_cast<double>(landmarks->landmarks().size());
}

const bool registered = [] {
    for (const auto& p : kProblems) {
        for (const char* h : {"hadd", "hff", "hmax", "hlandmarks"}) {
            benchmark::RegisterBenchmark(("BM_" + std::string(h) + "/" + p.name).c_str(),
                                         [p, name = std::string(h)](benchmark::State& s) { evaluate(s, p, name); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace
