// Environments, the process-wide logging level, the interruption check of a
// thread, warnings and option setters.
#include <string>
#include <vector>

#include "capi/capi_frame.h"
#include "core/errors.h"
#include "core/interruption.h"
#include "core/log.h"
#include "model/environment.h"
#include "model/model_factory.h"

using namespace ruvel;
using namespace ruvel::capi;

extern "C" {

ruvel_env ruvel_env_new(void) {
    return guarded(ruvel_env{nullptr}, [] { return ruvel_env{new Environment()}; });
}

int ruvel_env_destroy(ruvel_env env) {
    return guarded(-1, [&] {
        auto* environment = static_cast<Environment*>(env.repr);
        if (environment == nullptr) return 0;
        // Closing the gate before anything is freed: a call on another thread
        // is either counted in already, and the destroy is refused, or is
        // refused at the closed gate (or the expired factory behind it).
        if (!environment->model_factory->calls.close()) {
            throw InvalidParameterError("An environment cannot be destroyed while a library call runs");
        }
        delete environment;
        return 0;
    });
}

int ruvel_set_logging_level(int level) {
    log_to_standard_error(level);
    return 0;
}

int ruvel_set_interruption_check(ruvel_interruption_check check, void* user_data) {
    set_interruption_check(check, user_data);
    return 0;
}

int ruvel_env_get_warnings_num(ruvel_env env) {
    return guarded(-1, [&] { return static_cast<int>(TO_CXX_PTR(env)->warnings.size()); });
}

const char* ruvel_env_get_warning(ruvel_env env, unsigned int index) {
    return guarded(static_cast<const char*>(nullptr), [&] {
        const auto& warnings = TO_CXX_PTR(env)->warnings.warnings();
        check_index(index, warnings.size());
        return warnings[index].c_str();
    });
}

int ruvel_env_set_boolean_option(ruvel_env env, const char* name, int value) {
    return guarded(-1, [&] {
        Environment* e = TO_CXX_PTR(env);
        e->configuration.set_value(to_string(name), value != 0);
        return 0;
    });
}

int ruvel_env_set_integer_option(ruvel_env env, const char* name, int value) {
    return guarded(-1, [&] {
        Environment* e = TO_CXX_PTR(env);
        e->configuration.set_value(to_string(name), static_cast<long>(value));
        return 0;
    });
}

int ruvel_env_set_float_option(ruvel_env env, const char* name, float value) {
    return guarded(-1, [&] {
        Environment* e = TO_CXX_PTR(env);
        e->configuration.set_value(to_string(name), static_cast<double>(value));
        return 0;
    });
}

int ruvel_env_set_string_option(ruvel_env env, const char* name, const char* value) {
    return guarded(-1, [&] {
        Environment* e = TO_CXX_PTR(env);
        std::string text = to_string(value);
        e->configuration.set_value(to_string(name), text);
        return 0;
    });
}

int ruvel_env_set_vector_string_option(ruvel_env env, const char* name, const char** values, int count) {
    return guarded(-1, [&] {
        std::vector<std::string> list = to_strings(values, count);
        Environment* e = TO_CXX_PTR(env);
        e->configuration.set_value(to_string(name), list);
        return 0;
    });
}

}  // extern "C"
