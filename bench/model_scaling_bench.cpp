// Work that follows the size of what a host or a problem file declares:
// adding many parameters to one fluent, nesting user types through the C
// interface from the innermost type outwards, and flattening a deep nesting
// of user types with a member in each. Each runs at three sizes; the rate
// (items per second) stays level when the work grows linearly.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "compilers/flattener.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "ruvel/api/ruvel.h"

namespace {

using namespace ruvel;

// One fluent receiving `n` parameters one at a time, as the C interface and
// the readers add them.
void BM_AddParametersToOneFluent(benchmark::State& bench) {
    const auto n = static_cast<std::size_t>(bench.range(0));
    for (auto _ : bench) {
        Environment env;
        auto boolean = env.model_factory->make_boolean_type();
        model::FluentImpl fluent(*env.model_factory, "f", boolean, {});
        for (std::size_t i = 0; i < n; ++i) {
            fluent.add_parameter(std::make_shared<model::ParameterImpl>("p" + std::to_string(i), boolean));
        }
        benchmark::DoNotOptimize(fluent.arity());
    }
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_AddParametersToOneFluent)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// A chain of `n` user types built from the innermost outwards through the C
// interface; every type is already the base of a type derived from it, so
// each one that receives a nested type is held by another type.
void BM_NestUserTypesInnermostFirst(benchmark::State& bench) {
    const int n = static_cast<int>(bench.range(0));
    for (auto _ : bench) {
        ruvel_env env = ruvel_env_new();
        std::vector<ruvel_type> types;
        for (int i = 0; i < n; ++i) {
            types.push_back(ruvel_user_type_new(env, ("T" + std::to_string(i)).c_str()));
            ruvel_type derived = ruvel_user_type_new(env, ("D" + std::to_string(i)).c_str());
            ruvel_user_type_add_base_type(derived, types.back());
            types.push_back(derived);
        }
        for (int i = 0; i + 1 < n; ++i) {
            if (ruvel_user_type_add_user_type(types[2 * (i + 1)], types[2 * i]) != 0) bench.SkipWithError("refused");
        }
        for (ruvel_type t : types) ruvel_type_destroy(t);
        ruvel_env_destroy(env);
    }
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_NestUserTypesInnermostFirst)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// A problem whose user types nest `n` deep, each with one fluent, flattened.
void BM_FlattenDeepNesting(benchmark::State& bench) {
    const auto n = static_cast<std::size_t>(bench.range(0));
    for (auto _ : bench) {
        bench.PauseTiming();
        Environment env;
        auto& mf = *env.model_factory;
        auto boolean = mf.make_boolean_type();
        std::vector<std::shared_ptr<model::UserTypeImpl>> types;
        std::vector<std::string> path;
        for (std::size_t i = 0; i < n; ++i) {
            types.push_back(mf.make_user_type("T" + std::to_string(i)));
            types.back()->add_fluent(mf.make_fluent("f", boolean, path, {}));
            path.push_back(types.back()->name());
        }
        for (std::size_t i = n - 1; i > 0; --i) types[i - 1]->add_user_type(types[i]);
        auto problem = mf.make_problem_instance({}, {}, {}, {}, {types.front()}, {}, {}, {});
        bench.ResumeTiming();
        model::Flattener flattener(problem);
        benchmark::DoNotOptimize(flattener.get_result_problem());
    }
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}
BENCHMARK(BM_FlattenDeepNesting)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
