// What every C function of the interface shares: the holders behind
// shared-object handles, the conversion of handles into library objects
// (TO_CXX_PTR), the per-thread last error and the one catch-all that turns
// any exception into the last error and the function's error value.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ruvel/api/ruvel.h"

namespace ruvel {
class Environment;
class Node;
class TimeTriggeredPlan;
class TimeTriggeredStep;
class POTPlan;
class POTStep;
namespace model {
class ActionImpl;
class ConstantImpl;
class FluentImpl;
class FunctionValueImpl;
class InstanceImpl;
class ParameterImpl;
class ProblemInstanceImpl;
class TypeBase;
class UserTypeImpl;
struct SimulatedEffectImpl;
}  // namespace model
namespace tp::ftp {
class RLSimulator;
template <typename T>
class SearchState;
}  // namespace tp::ftp
}  // namespace ruvel

extern "C" {
// Stores a copy of `text` as the last error and returns the stored copy.
// Internal: not part of the public header.
const char* ruvel_set_last_error_message(const char* text);
}

namespace ruvel::capi {

// Raises InternalError "Error-object passed to deref function".
[[noreturn]] void throw_deref_error();

// A library string from a C text; a null text raises std::logic_error with the
// standard library's own wording, so that no std::string is ever built from
// a null pointer.
std::string to_string(const char* text);

// Copies the texts text[0..count-1] (count <= 0: none, the array is not read).
std::vector<std::string> to_strings(const char* const* texts, int count);

// A copy of `text` made with malloc, the caller's to free.
char* copy_to_c(const std::string& text);

// The catch-all: runs `body` and returns its result; when it throws, stores
// the exception's text as the last error and returns `error_value`.
template <typename R, typename F>
R guarded(R error_value, F&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& e) {
        ruvel_set_last_error_message(e.what());
    } catch (...) {
        ruvel_set_last_error_message("Unknown error");
    }
    return error_value;
}

// ---------------------------------------------------------------------------
// Holders: `repr` of a shared-object handle points to a heap std::shared_ptr
// owned by that handle alone.

template <typename T>
void* new_holder(std::shared_ptr<T> object) {
    return new std::shared_ptr<T>(std::move(object));
}

template <typename H, typename T>
H make_handle(std::shared_ptr<T> object) {
    return H{new_holder(std::move(object))};
}

template <typename T>
std::shared_ptr<T>& holder_of(void* repr) {
    return *static_cast<std::shared_ptr<T>*>(repr);
}

// The shared pointer of a handle: the error handle and an empty holder raise
// the deref error.
template <typename T>
std::shared_ptr<T> deref(void* repr) {
    if (repr == nullptr) throw_deref_error();
    auto& held = holder_of<T>(repr);
    if (!held) throw_deref_error();
    return held;
}

// Releases the handle's reference and frees its holder; error handles are
// ignored.
template <typename T>
int destroy_holder(void* repr) {
    if (repr != nullptr) delete static_cast<std::shared_ptr<T>*>(repr);
    return 0;
}

// ---------------------------------------------------------------------------
// TO_CXX_PTR: one overload per kind of handle.

Environment* TO_CXX_PTR(ruvel_env env);
Node* TO_CXX_PTR(ruvel_expr expr);
std::shared_ptr<model::ActionImpl> TO_CXX_PTR(ruvel_action h);
std::shared_ptr<model::FluentImpl> TO_CXX_PTR(ruvel_fluent h);
std::shared_ptr<model::ConstantImpl> TO_CXX_PTR(ruvel_constant h);
std::shared_ptr<model::InstanceImpl> TO_CXX_PTR(ruvel_instance h);
std::shared_ptr<model::TypeBase> TO_CXX_PTR(ruvel_type h);
std::shared_ptr<model::ProblemInstanceImpl> TO_CXX_PTR(ruvel_problem h);
std::shared_ptr<model::ParameterImpl> TO_CXX_PTR(ruvel_param h);
std::shared_ptr<model::FunctionValueImpl> TO_CXX_PTR(ruvel_function_value h);
std::shared_ptr<model::SimulatedEffectImpl> TO_CXX_PTR(ruvel_simulated_effect h);
std::shared_ptr<TimeTriggeredPlan> TO_CXX_PTR(ruvel_ttplan h);
std::shared_ptr<TimeTriggeredStep> TO_CXX_PTR(ruvel_ttplan_step h);
std::shared_ptr<POTPlan> TO_CXX_PTR(ruvel_potplan h);
std::shared_ptr<POTStep> TO_CXX_PTR(ruvel_potplan_step h);
std::shared_ptr<tp::ftp::RLSimulator> TO_CXX_PTR(ruvel_simulator h);
std::shared_ptr<tp::ftp::SearchState<double>> TO_CXX_PTR(ruvel_state h);

// Raises InvalidParameterError for a null array of a positive count.
void check_array(const void* array, long count);

// Converts each handle of an array, first to last (count <= 0: none, the
// array is not read).
template <typename H>
auto to_cxx_array(const H* handles, long count) {
    std::vector<decltype(TO_CXX_PTR(H{}))> result;
    if (count <= 0) return result;
    check_array(handles, count);
    result.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) result.push_back(TO_CXX_PTR(handles[i]));
    return result;
}

// The handle's type as a user type: raises InvalidParameterError when it is
// a type of another kind.
std::shared_ptr<model::UserTypeImpl> to_user_type(ruvel_type h);

// Type-checks a node just made for the host with the environment's type
// checker (which remembers the type it computes) and returns it; an
// ill-typed node raises TypeCheckingError. Every expression maker of the
// interface goes through here.
Node* type_checked(Environment& env, Node* node);

// Stores "Unable to open file 'PATH' for writing!" (no class-name prefix) as
// the last error: the message of every writer whose file does not open.
void report_unwritable_file(const std::string& path);

// Raises InvalidParameterError when an out-pointer is null.
void check_out_pointer(const void* out);

}  // namespace ruvel::capi
