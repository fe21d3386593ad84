// Problem texts and transformations: each call builds its printer or
// compiler for the call only and returns a new text or problem handle.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <utility>

#include "capi/capi_frame.h"
#include "compilers/bounder.h"
#include "compilers/flattener.h"
#include "compilers/grounder.h"
#include "compilers/intermediate_effects_compiler.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "compilers/usertype_fluents_compiler.h"
#include "core/errors.h"
#include "core/numbers.h"
#include "model/environment.h"
#include "model/plan_epsilon.h"
#include "model/problem_instance.h"

using namespace ruvel;
using namespace ruvel::capi;

namespace {

// Runs a compiler by the usual protocol (compute once, when no result is
// there yet) and wraps its result in a new handle. The result remembers the
// files its input problems were read from, so that no writer replaces them
// with it, compares names without case when an input does (PDDL) and knows
// the model names of the PDDL names its inputs wrote with "-".
ruvel_problem result_handle(model::BasicTransformer& compiler,
                            std::initializer_list<const model::ProblemInstanceImpl*> inputs) {
    auto result = compiler.get_result_problem();
    if (!result) throw InternalError("The compiler produced no problem");
    for (const model::ProblemInstanceImpl* input : inputs) {
        if (input == result.get()) continue;
        result->case_insensitive_names = result->case_insensitive_names || input->case_insensitive_names;
        result->dashed_pddl_names.insert(input->dashed_pddl_names.begin(), input->dashed_pddl_names.end());
        for (const std::string& file : input->source_files)
            if (std::find(result->source_files.begin(), result->source_files.end(), file) == result->source_files.end())
                result->source_files.push_back(file);
    }
    return make_handle<ruvel_problem>(std::move(result));
}

}  // namespace

extern "C" {

char* ruvel_problem_get_anml(ruvel_problem problem) {
    return guarded(static_cast<char*>(nullptr), [&] {
        auto p = TO_CXX_PTR(problem);
        std::ostringstream text;
        text << p;
        return copy_to_c(text.str());
    });
}

ruvel_problem ruvel_problem_ground(ruvel_problem problem, int fluents, int pruning) {
    return guarded(ruvel_problem{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        // Only 1 sets a flag.
        model::Grounder grounder(p, fluents == 1, pruning == 1);
        return result_handle(grounder, {p.get()});
    });
}

ruvel_problem ruvel_problem_flatten(ruvel_problem problem) {
    return guarded(ruvel_problem{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        model::Flattener flattener(p);
        return result_handle(flattener, {p.get()});
    });
}

ruvel_problem ruvel_problem_temporal_uncertainty_compiler(ruvel_problem problem) {
    return guarded(ruvel_problem{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        model::TemporalUncertaintyCompiler compiler(p);
        return result_handle(compiler, {p.get()});
    });
}

ruvel_problem ruvel_problem_intermediate_effects_compiler(ruvel_problem problem) {
    return guarded(ruvel_problem{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        // The same quantum as the PDDL writer's.
        rational epsilon = plan_epsilon(p->env().configuration);
        model::IntermediateEffectsCompiler compiler(p, epsilon);
        return result_handle(compiler, {p.get()});
    });
}

ruvel_problem ruvel_problem_usertype_fluents_compiler(ruvel_problem problem) {
    return guarded(ruvel_problem{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        model::UserTypeFluentsCompiler compiler(p);
        return result_handle(compiler, {p.get()});
    });
}

ruvel_problem ruvel_problem_bound(ruvel_problem problem, ruvel_problem bounding_problem) {
    return guarded(ruvel_problem{nullptr}, [&] {
        // The bounding problem's handle is converted first.
        auto bounding = TO_CXX_PTR(bounding_problem);
        auto p = TO_CXX_PTR(problem);
        model::Bounder bounder(p, bounding);
        return result_handle(bounder, {p.get(), bounding.get()});
    });
}

}  // extern "C"
