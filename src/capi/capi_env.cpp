// Environments, the process-wide logging level, the interruption check of a
// thread, warnings and option setters.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "capi/capi_environments.h"
#include "capi/capi_frame.h"
#include "core/errors.h"
#include "core/interruption.h"
#include "core/log.h"
#include "model/environment.h"
#include "model/model_factory.h"

using namespace ruvel;
using namespace ruvel::capi;

extern "C" {

// The handle's pointer field holds the environment's number, not an address: the first environment
// of a process gets repr 1. Zero is never given as a number, so a null repr can stand for failure.
ruvel_env ruvel_env_new(void) {
    return guarded(ruvel_env{nullptr}, [] {
        const std::uint32_t serial = make_environment().serial;
        return ruvel_env{reinterpret_cast<void*>(static_cast<std::uintptr_t>(serial))};
    });
}

int ruvel_env_destroy(ruvel_env env) {
    return guarded(-1, [&] {
        // The number is read straight from the handle without entering the environment, since a
        // call counted in at its gate would keep that gate from closing.
        const auto serial = reinterpret_cast<std::uintptr_t>(env.repr);
        // An environment destroyed already, like the error handle, is left
        // as it is.
        if (serial == 0 || serial > std::numeric_limits<std::uint32_t>::max()) return 0;
        // A number without a live environment also gives true, so a second destroy returns 0 like
        // the first.
        if (!destroy_environment(static_cast<std::uint32_t>(serial))) {
            throw InvalidParameterError("An environment cannot be destroyed while a library call runs");
        }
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

// The result points at the characters of the stored string, with no copy made for the host: it
// must not be freed, and it holds only while that string is neither changed nor destroyed.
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
        // The comparison makes a real bool of the C int, so 2 and -1 switch an option on just as 1
        // does.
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
        // Widening keeps the float's own value: 0.1f arrives as about 0.10000000149, not as the
        // double 0.1.
        e->configuration.set_value(to_string(name), static_cast<double>(value));
        return 0;
    });
}

int ruvel_env_set_string_option(ruvel_env env, const char* name, const char* value) {
    return guarded(-1, [&] {
        Environment* e = TO_CXX_PTR(env);
        // The value is converted before the environment's option is touched, and as a std::string,
        // since a bare character pointer converts to bool more readily than to a string.
        std::string text = to_string(value);
        e->configuration.set_value(to_string(name), text);
        return 0;
    });
}

int ruvel_env_set_vector_string_option(ruvel_env env, const char* name, const char** values, int count) {
    return guarded(-1, [&] {
        // The array is read before the environment handle, so when both are bad the array's error
        // is the one reported.
        std::vector<std::string> list = to_strings(values, count);
        Environment* e = TO_CXX_PTR(env);
        e->configuration.set_value(to_string(name), list);
        return 0;
    });
}

}  // extern "C"
