// The reinforcement-learning simulator on the match-and-fuse example: building the
// state vector of states met on random walks (with and without the costly
// will-be-applicable part, which runs a relaxed reachability analysis per
// state), a cached step, and a forward pass of a value network of the size
// a host would train on those vectors. items_per_second counts vectors,
// steps or predictions.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "model/environment.h"
#include "parsers/anmlparser.h"
#include "planners/tp/ftp/rl_simulator.h"
#include "planners/tp/network_model.h"

namespace {

using namespace ruvel;
using tp::ftp::RLSimulator;
using tp::ftp::StatePtr;

// The example is looked for above the working directory (the source tree
// holds the build folders) and next to this file's folder.
std::string example_text() {
    namespace fs = std::filesystem;
    for (fs::path start : {fs::current_path(), fs::absolute(fs::path(__FILE__)).parent_path()}) {
        for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
            std::ifstream in(dir / "examples" / "match_and_fuse.anml");
            if (in) {
                std::ostringstream text;
                text << in.rdbuf();
                return text.str();
            }
            if (dir == dir.root_path()) break;
        }
    }
    throw std::runtime_error("examples/match_and_fuse.anml not found above the working directory");
}

struct Example {
    explicit Example(bool will_be_applicable) {
        env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"blind"});
        std::istringstream in(example_text());
        AnmlParser parser(env);
        simulator = std::make_unique<RLSimulator>(env, parser.parse(in), 1200, true, true, true, true,
                                                  will_be_applicable, true, true, true, true, true, 1000);
        // States met on random walks of up to 20 steps.
        std::mt19937 random(7);
        for (int walk = 0; walk < 20; ++walk) {
            StatePtr s = simulator->initial_state();
            for (int depth = 0; depth < 20 && s; ++depth) {
                states.push_back(s);
                const std::size_t moves = simulator->action_list().size() + s->todo_groups.size();
                StatePtr next;
                for (int attempt = 0; attempt < 10 && !next; ++attempt) {
                    next = simulator->step(s, random() % moves, false);
                }
                s = next;
            }
        }
    }

    Environment env;
    std::unique_ptr<RLSimulator> simulator;
    std::vector<StatePtr> states;
};

void BM_StateVector(benchmark::State& state) {
    Example example(state.range(0) != 0);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(example.simulator->get_state_as_float_vec(example.states[i++ % example.states.size()]));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["length"] = static_cast<double>(example.simulator->get_state_size());
    state.counters["states"] = static_cast<double>(example.states.size());
}
BENCHMARK(BM_StateVector)->ArgName("will_be_applicable")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CachedStep(benchmark::State& state) {
    Example example(false);
    StatePtr s0 = example.simulator->initial_state();
    example.simulator->step(s0, 0, false);
    for (auto _ : state) benchmark::DoNotOptimize(example.simulator->step(s0, 0, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedStep);

// A 128-64-1 ReLU network over `inputs` values.
std::string dense_model(std::size_t inputs) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> weight(-0.1f, 0.1f);
    auto floats = [&](std::size_t n) {
        std::ostringstream out;
        for (std::size_t k = 0; k < n; ++k) out << (k ? "," : "") << weight(random);
        return out.str();
    };
    std::ostringstream m;
    m << R"({"architecture": {"class_name": "Sequential", "config": {"layers": [)"
      << R"({"class_name": "Dense", "config": {"name": "h1", "units": 128, "activation": "relu", "batch_input_shape": [null, )"
      << inputs << "]}},"
      << R"({"class_name": "Dense", "config": {"name": "h2", "units": 64, "activation": "relu"}},)"
      << R"({"class_name": "Dense", "config": {"name": "v", "units": 1}}]}},)"
      << R"("trainable_params": {)"
      << R"("h1": {"weights": [)" << floats(inputs * 128) << R"(], "bias": [)" << floats(128) << "]},"
      << R"("h2": {"weights": [)" << floats(128 * 64) << R"(], "bias": [)" << floats(64) << "]},"
      << R"("v": {"weights": [)" << floats(64) << R"(], "bias": [0.0]}}})";
    return m.str();
}

void BM_NetworkPredict(benchmark::State& state) {
    const std::size_t inputs = static_cast<std::size_t>(state.range(0));
    std::ostringstream messages;
    auto model = tp::NetworkModel::from_text(dense_model(inputs), "bench", messages);
    std::vector<float> input(inputs, 0.5f);
    for (auto _ : state) benchmark::DoNotOptimize(model->predict(input));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NetworkPredict)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace
