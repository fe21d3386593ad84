// What every C function of the interface shares: the holders behind
// shared-object handles, the conversion of handles into library objects
// (TO_CXX_PTR), the per-thread last error and the one catch-all that turns
// any exception into the last error and the function's error value.
#pragma once

#include <cxxabi.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ruvel/api/ruvel.h"

namespace ruvel {
class Environment;
class Node;
class Plan;
class TimeTriggeredPlan;
class TimeTriggeredStep;
class POTPlan;
class POTStep;
namespace model {
class ActionImpl;
class CallGate;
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

// Raises InvalidParameterError "The WHAT belongs to another environment than
// the REFERENCE".
[[noreturn]] void throw_other_environment(const char* what, const char* reference);

// A library string from a C text; a null text raises std::logic_error with the
// standard library's own wording, so that no std::string is ever built from
// a null pointer.
std::string to_string(const char* text);

// Copies the texts text[0..count-1] (count <= 0: none, the array is not read).
std::vector<std::string> to_strings(const char* const* texts, int count);

// A copy of `text` made with malloc, the caller's to free.
char* copy_to_c(const std::string& text);

class LiveEnvironment;

// The environments one C call on this thread works in: the environment of
// every handle it converts (capi_environments.h). A call runs host code (a
// heuristic or simulated-effect callback, the interruption check), and that
// code may call the interface again, and another thread may try to destroy
// the environment meanwhile: while a frame holds an environment,
// `ruvel_env_destroy` refuses it, since the call still reads it.
class CallFrame {
public:
    CallFrame();
    ~CallFrame();
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

    // The live environment of that number (or address), counted in for the
    // innermost running call of this thread (once), so that it lives until
    // the call ends; raises InvalidParameterError "The environment of this
    // handle was destroyed" when none lives. Outside any call, or when the
    // frame is full, only finds it.
    static LiveEnvironment& enter(std::uint32_t serial);
    static LiveEnvironment& enter(const Environment& env);

    // The environment the innermost call works in (the first it entered);
    // null when it entered none.
    static LiveEnvironment* working();
    // Of the environments the innermost call entered, the one whose
    // expression factory made `node`; null when none did.
    static LiveEnvironment* working_for(const Node* node);

private:
    static LiveEnvironment* entered(std::uint32_t serial);
    template <typename Key>
    static LiveEnvironment& enter_found(const Key& key);

    CallFrame* outer_;
    // A call converts objects of one environment (objects of two are
    // refused), so a few places always suffice.
    static constexpr int kPlaces = 4;
    LiveEnvironment* entered_[kPlaces] = {};
    int count_ = 0;
};

// The number of the environment the running call works in; 0 when none.
std::uint32_t working_environment_number();

// Counts the running call in at the environment of that number (0: none, a
// holder of no environment); raises the destroyed-environment error when it
// no longer lives.
void enter_environment_number(std::uint32_t serial);

// The catch-all: runs `body` and returns its result; when it throws, stores
// the exception's text as the last error and returns `error_value`. A thread
// that ends inside a call (pthread_exit or cancellation; an ending Python
// interpreter ends so a daemon thread that a callback of the call runs on)
// unwinds through it: that unwinding is no error and goes on, since stopping
// it aborts the process.
// While it runs, the call counts as working in each environment whose
// objects it converts (see CallFrame), so that neither host code it runs nor
// another thread can destroy that environment.
template <typename R, typename F>
R guarded(R error_value, F&& body) {
    try {
        CallFrame frame;
        return body();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        ruvel_set_last_error_message(e.what());
    } catch (...) {
        ruvel_set_last_error_message("Unknown error");
    }
    return error_value;
}

// ---------------------------------------------------------------------------
// Holders: `repr` of a shared-object handle points to a heap holder owned by
// that handle alone: a reference to the object and the number of the
// environment it belongs to (0 for none: a built-in type, a parameter of
// one, an empty function value), which outlives that environment's memory.

template <typename T>
struct Holder {
    std::shared_ptr<T> object;
    std::uint32_t environment;
};

// The number a new holder of the object keeps: that of the environment the
// running call works in, none for a built-in type.
std::uint32_t holder_environment(const model::TypeBase& type);
template <typename T>
std::uint32_t holder_environment(const T&) {
    return working_environment_number();
}

template <typename T>
void* new_holder(std::shared_ptr<T> object) {
    const std::uint32_t environment = object ? holder_environment(*object) : 0;
    return new Holder<T>{std::move(object), environment};
}

// The object type a handle kind holds.
template <typename H>
struct HeldBy;
template <> struct HeldBy<ruvel_action> { using type = model::ActionImpl; };
template <> struct HeldBy<ruvel_type> { using type = model::TypeBase; };
template <> struct HeldBy<ruvel_problem> { using type = model::ProblemInstanceImpl; };
template <> struct HeldBy<ruvel_fluent> { using type = model::FluentImpl; };
template <> struct HeldBy<ruvel_constant> { using type = model::ConstantImpl; };
template <> struct HeldBy<ruvel_function_value> { using type = model::FunctionValueImpl; };
template <> struct HeldBy<ruvel_param> { using type = model::ParameterImpl; };
template <> struct HeldBy<ruvel_instance> { using type = model::InstanceImpl; };
template <> struct HeldBy<ruvel_simulated_effect> { using type = model::SimulatedEffectImpl; };
template <> struct HeldBy<ruvel_ttplan> { using type = TimeTriggeredPlan; };
template <> struct HeldBy<ruvel_ttplan_step> { using type = TimeTriggeredStep; };
template <> struct HeldBy<ruvel_potplan> { using type = POTPlan; };
template <> struct HeldBy<ruvel_potplan_step> { using type = POTStep; };
template <> struct HeldBy<ruvel_simulator> { using type = tp::ftp::RLSimulator; };
template <> struct HeldBy<ruvel_state> { using type = tp::ftp::SearchState<double>; };

template <typename H, typename T>
H make_handle(std::shared_ptr<T> object) {
    using Held = typename HeldBy<H>::type;
    return H{new_holder(std::shared_ptr<Held>(std::move(object)))};
}

template <typename T>
Holder<T>& holder_of(void* repr) {
    return *static_cast<Holder<T>*>(repr);
}

// The shared pointer of a handle: the error handle and an empty holder raise
// the deref error, a holder of a destroyed environment the
// destroyed-environment error; otherwise the running call counts as working
// in the holder's environment.
template <typename T>
std::shared_ptr<T> deref(void* repr) {
    if (repr == nullptr) throw_deref_error();
    Holder<T>& held = holder_of<T>(repr);
    if (!held.object) throw_deref_error();
    enter_environment_number(held.environment);
    return held.object;
}

// The number of a live environment the running call entered.
std::uint32_t environment_number(const Environment& env);

// Binds a holder of no environment to `env`: a function value made empty,
// once entries of `env` go into it, by this handle or by the constant it is
// given to. A holder bound to another environment raises
// InvalidParameterError "The WHAT belongs to another environment than the
// REFERENCE".
template <typename T>
void bind_holder(void* repr, const Environment& env, const char* what, const char* reference) {
    Holder<T>& held = holder_of<T>(repr);
    const std::uint32_t number = environment_number(env);
    if (held.environment == 0) held.environment = number;
    if (held.environment != number) throw_other_environment(what, reference);
}

// Releases the handle's reference and frees its holder; error handles are
// ignored.
template <typename T>
int destroy_holder(void* repr) {
    if (repr != nullptr) delete static_cast<Holder<T>*>(repr);
    return 0;
}

// ---------------------------------------------------------------------------
// TO_CXX_PTR: one overload per kind of handle.

Environment* TO_CXX_PTR(ruvel_env env);
// The node an expression handle names, found through its environment.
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

// The handle of a node of the environment `env`, or of the environment the
// running call works in (that of `node`, when it entered several); the
// error handle for a null node.
ruvel_expr expression_handle(const Environment& env, Node* node);
ruvel_expr expression_handle(Node* node);

// The environment the running call works in: that of the first handle it
// converted that belongs to one. Raises InternalError when there is none.
Environment& call_environment();

// The environment of a node the running call converted or made.
Environment& environment_of_node(const Node* node);

// The simulator that made the state handed out by the interface; null when
// it no longer lives (capi_simulator.cpp).
std::shared_ptr<tp::ftp::RLSimulator> simulator_of_state(const tp::ftp::SearchState<double>& state);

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

// ---------------------------------------------------------------------------
// One environment per call. Objects of two environments never meet: a node or
// object of one kept inside another outlives its environment unnoticed and is
// read after it was freed. So every function that takes an environment and
// handles, or several handles, checks each object against the environment of
// the call (the one given, or that of the first handle), after converting its
// handles and before changing anything. A failed check raises
// InvalidParameterError "The WHAT belongs to another environment than the
// REFERENCE".

inline constexpr const char* kEnvironmentGiven = "environment given";

// Raises the error above when `found` is neither null (an object bound to no
// environment) nor `env`.
void check_environment(const Environment& env, const Environment* found, const char* what, const char* reference);

// The environment an object belongs to; null when it belongs to none (a
// built-in type, a parameter of one). Composite objects (steps, effects,
// function values) are checked part by part below instead.
const Environment* environment_of(const model::ActionImpl& object);
const Environment* environment_of(const model::FluentImpl& object);
const Environment* environment_of(const model::ConstantImpl& object);
const Environment* environment_of(const model::InstanceImpl& object);
const Environment* environment_of(const model::TypeBase& object);
const Environment* environment_of(const model::ProblemInstanceImpl& object);
const Environment* environment_of(const Plan& object);
const Environment* environment_of(const tp::ftp::RLSimulator& object);

// An expression: made by the environment's expression factory.
void check_environment(const Environment& env, const Node* node, const char* what,
                       const char* reference = kEnvironmentGiven);
void check_environment(const Environment& env, const std::vector<Node*>& nodes, const char* what,
                       const char* reference = kEnvironmentGiven);
// A parameter: its type and the object that owns it.
void check_environment(const Environment& env, const model::ParameterImpl& parameter, const char* what,
                       const char* reference = kEnvironmentGiven);
// Steps: the action, the arguments, the post condition and the instance.
void check_environment(const Environment& env, const TimeTriggeredStep& step, const char* what,
                       const char* reference = kEnvironmentGiven);
void check_environment(const Environment& env, const POTStep& step, const char* what,
                       const char* reference = kEnvironmentGiven);
// A simulated effect: its timing and its fluents.
void check_environment(const Environment& env, const model::SimulatedEffectImpl& effect, const char* what,
                       const char* reference = kEnvironmentGiven);
// A function value: the arguments and values of its table.
void check_environment(const Environment& env, const model::FunctionValueImpl& value, const char* what,
                       const char* reference = kEnvironmentGiven);

// Any object that has an environment_of.
template <typename T>
auto check_environment(const Environment& env, const T& object, const char* what,
                       const char* reference = kEnvironmentGiven)
    -> decltype(environment_of(object), void()) {
    check_environment(env, environment_of(object), what, reference);
}

// A shared object (none: nothing to check) and each object of a list.
template <typename T>
void check_environment(const Environment& env, const std::shared_ptr<T>& object, const char* what,
                       const char* reference = kEnvironmentGiven) {
    if (object) check_environment(env, *object, what, reference);
}
template <typename T>
void check_environment(const Environment& env, const std::vector<std::shared_ptr<T>>& objects, const char* what,
                       const char* reference = kEnvironmentGiven) {
    for (const auto& object : objects) check_environment(env, object, what, reference);
}

// Raises InvalidParameterError when an out-pointer is null.
void check_out_pointer(const void* out);

// The range error of every indexed read of the interface: when `index` is not
// below `size`, raises std::out_of_range with the standard vector's text,
// "vector::_M_range_check: __n (which is INDEX) >= this->size() (which is
// SIZE)", naming the index the caller gave and the size it was read against.
void check_index(std::size_t index, std::size_t size);

}  // namespace ruvel::capi
