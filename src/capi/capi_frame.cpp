/*
 * Turns the handles of the C interface into library objects and back, and refuses to mix objects
 * of different environments in one call. An environment or expression handle is a packed number
 * looked up among the live environments, while a handle of a shared object points to a heap holder
 * that deref opens. Converting a handle also enters its environment into the running call's frame,
 * and making new handles or asking for the working environment relies on that, so conversions come
 * first, inside guarded. Failures travel as exceptions until guarded stores their text in the
 * per-thread store kept here. The C functions at the end serve that store, the error checks, the
 * destroyers, equality and hashing.
 */
#include "capi/capi_frame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "capi/capi_environments.h"
#include "core/errors.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/partial_order_temporal_plan.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/type_checker.h"
#include "model/user_type.h"
#include "planners/tp/ftp/rl_simulator.h"

namespace {

// The text of the most recent failure on this thread, allocated with malloc;
// null when none. One store per thread: threads that use separate
// environments at once each read their own failures, and never free a text
// another thread is storing or reading. The holder frees the text when its
// thread ends.
struct LastError {
    char* text = nullptr;
    LastError() = default;
    // A copy would hold the same pointer, and both destructors would free it.
    LastError(const LastError&) = delete;
    LastError& operator=(const LastError&) = delete;
    ~LastError() { std::free(text); }
};

thread_local LastError last_error;

// The handle of a node of the live environment, which from now on finds
// the node by its serial number.
ruvel_expr handle_of(ruvel::capi::LiveEnvironment& live, ruvel::Node* node) {
    // The serial number has only the low 32 bits of the handle. 4294967295 still fits; the next
    // number would set bit 32 and so change the environment's number in the upper half.
    if (node->id > 0xffffffffu)
        throw ruvel::InvalidParameterError("The environment holds more expressions than handles can name");
    // The handle carries no address, so the node has to be in the table before the handle goes
    // out: TO_CXX_PTR finds it again only through recall.
    live.nodes.remember(node);
    // Node 5 of environment 2 gives 0x200000005; TO_CXX_PTR shifts right by 32 to get 2 and masks
    // the low half to get 5. The serial is widened to 64 bits first because shifting a 32-bit
    // value by 32 is undefined.
    const std::uint64_t bits = (std::uint64_t(live.serial) << 32) | node->id;
    return ruvel_expr{reinterpret_cast<void*>(static_cast<std::uintptr_t>(bits))};
}

template <typename T>
unsigned int address_hash(const T* object) {
    // Objects whose addresses differ by a multiple of 4 GiB share a hash, so an equal hash does
    // not prove identity.
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(object) & 0xffffffffu);
}

}  // namespace

namespace ruvel::capi {

Node* type_checked(Environment& env, Node* node) {
    env.type_checker(node);
    return node;
}

void throw_deref_error() { throw InternalError("Error-object passed to deref function"); }

void throw_other_environment(const char* what, const char* reference) {
    // The whole streamed expression is the operand of throw, so the text is complete before the
    // exception leaves.
    throw InvalidParameterError("The ") << what << " belongs to another environment than the " << reference;
}

std::string to_string(const char* text) {
    if (text == nullptr) throw std::logic_error("basic_string::_M_construct null not valid");
    return std::string(text);
}

std::vector<std::string> to_strings(const char* const* texts, int count) {
    std::vector<std::string> result;
    if (count > 0) check_array(texts, count);
    // A null entry raises in to_string, and the texts copied so far are released with the vector.
    for (int i = 0; i < count; ++i) result.push_back(to_string(texts[i]));
    return result;
}

char* copy_to_c(const std::string& text) {
    // The extra byte is for the closing zero, so "abc" takes 4 bytes. The length comes from
    // size(), so a zero byte inside the text is copied too, although a C reader stops at it.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void check_array(const void* array, long count) {
    if (array == nullptr && count > 0) {
        throw InvalidParameterError("A null array was passed with ") << count << " elements";
    }
}

void report_unwritable_file(const std::string& path) {
    ruvel_set_last_error_message(("Unable to open file '" + path + "' for writing!").c_str());
}

void check_out_pointer(const void* out) {
    if (out == nullptr) throw InvalidParameterError("A null pointer was passed for a result");
}

void check_index(std::size_t index, std::size_t size) {
    // The index equal to the size is already refused: index 3 of 3 elements raises. A negative
    // index converted to size_t becomes a huge number and fails here as well.
    if (index < size) return;
    throw std::out_of_range("vector::_M_range_check: __n (which is " + std::to_string(index) +
                            ") >= this->size() (which is " + std::to_string(size) + ")");
}

std::uint32_t working_environment_number() {
    const LiveEnvironment* live = CallFrame::working();
    // new_holder stores this number, so a handle should be made only after the call has converted
    // something of the object's environment. A holder that got 0 enters no environment when it is
    // opened later.
    return live == nullptr ? 0 : live->serial;
}

void enter_environment_number(std::uint32_t serial) {
    // The returned reference is dropped: the call is made to count the environment in and to raise
    // when it no longer lives.
    if (serial != 0) CallFrame::enter(serial);
}

// make_handle converts the pointer to TypeBase before it builds the holder, which is why this
// overload is chosen. For an argument of a derived class, the template in the header would be the
// better match and would skip the test of the kind.
std::uint32_t holder_environment(const model::TypeBase& type) {
    // Built-in types hold no expressions and serve every environment.
    return type.kind() == model::TypeBase::USER_DEFINED ? working_environment_number() : 0;
}

// An environment handle is the environment's number; an expression handle
// the number in its high 32 bits and its node's serial number in the low
// ones. Addresses have 64 bits here (the node table keeps 48 of them).
static_assert(sizeof(void*) == sizeof(std::uint64_t));

Environment* TO_CXX_PTR(ruvel_env env) {
    if (env.repr == nullptr) throw_deref_error();
    const auto number = reinterpret_cast<std::uintptr_t>(env.repr);
    // The test comes before the narrowing cast below. Without it, an expression handle such as
    // 0x200000005 passed as an environment would be cut down to 5 and could name some other live
    // environment.
    if (number > std::numeric_limits<std::uint32_t>::max())
        throw InvalidParameterError("The environment of this handle was destroyed");
    return &CallFrame::enter(static_cast<std::uint32_t>(number)).environment;
}

Node* TO_CXX_PTR(ruvel_expr expr) {
    if (expr.repr == nullptr) throw_deref_error();
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(expr.repr));
    // The environment is entered before its node table is read, so a destroyed environment raises
    // here instead of being searched. Entering also keeps it alive until the call ends, and the
    // raw node pointer returned relies on that.
    LiveEnvironment& live = CallFrame::enter(static_cast<std::uint32_t>(bits >> 32));
    Node* node = live.nodes.recall(bits & 0xffffffffu);
    if (node == nullptr) throw InvalidParameterError("The expression handle names no expression of its environment");
    return node;
}

ruvel_expr expression_handle(const Environment& env, Node* node) {
    if (node == nullptr) return ruvel_expr{nullptr};
    // Entering by the given environment makes this work even when the call has converted no handle
    // of it yet.
    return handle_of(CallFrame::enter(env), node);
}

ruvel_expr expression_handle(Node* node) {
    if (node == nullptr) return ruvel_expr{nullptr};
    // Only environments the call has already entered are searched, so a handle of the node's
    // environment must have been converted before. Otherwise the result is null and the call fails
    // with an internal error.
    LiveEnvironment* live = CallFrame::working_for(node);
    if (live == nullptr) throw InternalError("An expression was handed out by a call outside its environment");
    return handle_of(*live, node);
}

std::uint32_t environment_number(const Environment& env) { return CallFrame::enter(env).serial; }

Environment& environment_of_node(const Node* node) {
    // The choice follows the node, not the order of entry, which matters once a call has entered
    // more than one environment; call_environment takes the first one entered.
    LiveEnvironment* live = CallFrame::working_for(node);
    if (live == nullptr) throw InternalError("An expression was read by a call outside its environment");
    return live->environment;
}

Environment& call_environment() {
    LiveEnvironment* live = CallFrame::working();
    if (live == nullptr) throw InternalError("The call works in no environment");
    return live->environment;
}

// These overloads differ in the type given to deref, which has to be the type HeldBy names for the
// same handle: the holder is reached by a cast from a void pointer, so the compiler cannot notice
// a mismatch. The shared pointer returned keeps the object alive for the caller even if host code
// destroys the handle during the call.
std::shared_ptr<model::ActionImpl> TO_CXX_PTR(ruvel_action h) { return deref<model::ActionImpl>(h.repr); }
std::shared_ptr<model::FluentImpl> TO_CXX_PTR(ruvel_fluent h) { return deref<model::FluentImpl>(h.repr); }
std::shared_ptr<model::ConstantImpl> TO_CXX_PTR(ruvel_constant h) { return deref<model::ConstantImpl>(h.repr); }
std::shared_ptr<model::InstanceImpl> TO_CXX_PTR(ruvel_instance h) { return deref<model::InstanceImpl>(h.repr); }
std::shared_ptr<model::TypeBase> TO_CXX_PTR(ruvel_type h) { return deref<model::TypeBase>(h.repr); }
std::shared_ptr<model::ProblemInstanceImpl> TO_CXX_PTR(ruvel_problem h) {
    return deref<model::ProblemInstanceImpl>(h.repr);
}
std::shared_ptr<model::ParameterImpl> TO_CXX_PTR(ruvel_param h) { return deref<model::ParameterImpl>(h.repr); }
std::shared_ptr<model::FunctionValueImpl> TO_CXX_PTR(ruvel_function_value h) {
    return deref<model::FunctionValueImpl>(h.repr);
}
std::shared_ptr<model::SimulatedEffectImpl> TO_CXX_PTR(ruvel_simulated_effect h) {
    return deref<model::SimulatedEffectImpl>(h.repr);
}
std::shared_ptr<TimeTriggeredPlan> TO_CXX_PTR(ruvel_ttplan h) { return deref<TimeTriggeredPlan>(h.repr); }
std::shared_ptr<TimeTriggeredStep> TO_CXX_PTR(ruvel_ttplan_step h) { return deref<TimeTriggeredStep>(h.repr); }
std::shared_ptr<POTPlan> TO_CXX_PTR(ruvel_potplan h) { return deref<POTPlan>(h.repr); }
std::shared_ptr<POTStep> TO_CXX_PTR(ruvel_potplan_step h) { return deref<POTStep>(h.repr); }
std::shared_ptr<tp::ftp::RLSimulator> TO_CXX_PTR(ruvel_simulator h) {
    return deref<tp::ftp::RLSimulator>(h.repr);
}
std::shared_ptr<tp::ftp::SearchState<double>> TO_CXX_PTR(ruvel_state h) {
    return deref<tp::ftp::SearchState<double>>(h.repr);
}

// ---------------------------------------------------------------------------
// One environment per call

namespace {

template <typename T>
const Environment* environment_of_factory(const std::weak_ptr<T>& factory) {
    // The lock keeps the factory alive only while its environment is read; the pointer returned
    // keeps nothing alive. A factory that has died gives null, which check_environment treats as
    // an object bound to no environment.
    auto live = factory.lock();
    return live ? &live->env() : nullptr;
}

}  // namespace

void check_environment(const Environment& env, const Environment* found, const char* what, const char* reference) {
    if (found != nullptr && found != &env) {
        throw InvalidParameterError("The ") << what << " belongs to another environment than the " << reference;
    }
}

const Environment* environment_of(const model::ActionImpl& object) { return &object.env(); }
const Environment* environment_of(const model::FluentImpl& object) { return environment_of_factory(object.factory); }
const Environment* environment_of(const model::ConstantImpl& object) {
    return environment_of_factory(object.factory);
}
const Environment* environment_of(const model::InstanceImpl& object) {
    return environment_of_factory(object.factory);
}
const Environment* environment_of(const model::TypeBase& object) {
    // Built-in types hold no expressions and serve every environment.
    if (const auto* user = dynamic_cast<const model::UserTypeImpl*>(&object)) return &user->env();
    return nullptr;
}
const Environment* environment_of(const model::ProblemInstanceImpl& object) { return &object.env(); }
const Environment* environment_of(const Plan& object) { return &object.env(); }
const Environment* environment_of(const tp::ftp::RLSimulator& object) { return &object.env(); }

void check_environment(const Environment& env, const Node* node, const char* what, const char* reference) {
    // Ownership is asked of the expression factory instead of comparing environment addresses. A
    // null node passes, so callers can hand over parts that may be absent.
    if (node != nullptr && !env.expression_factory.owns(node)) {
        throw InvalidParameterError("The ") << what << " belongs to another environment than the " << reference;
    }
}

void check_environment(const Environment& env, const std::vector<Node*>& nodes, const char* what,
                       const char* reference) {
    for (const Node* node : nodes) check_environment(env, node, what, reference);
}

void check_environment(const Environment& env, const model::ParameterImpl& parameter, const char* what,
                       const char* reference) {
    // A parameter whose type died has no type to check.
    std::shared_ptr<model::TypeBase> type;
    // Only InternalError is taken to mean a dead type; any other exception goes on to the caller.
    // The type then stays null, the shared-pointer overload skips it, and the owner is still
    // checked.
    try {
        type = parameter.type();
    } catch (const InternalError&) {
    }
    check_environment(env, type, what, reference);
    // The locked pointer is kept in a variable so that the owner lives while the raw pointers from
    // the casts are used. A parameter with no living owner, or with an owner of another class,
    // matches no branch and is judged by its type alone.
    auto owner = parameter.owner().lock();
    if (const auto* action = dynamic_cast<const model::ActionImpl*>(owner.get())) {
        check_environment(env, environment_of(*action), what, reference);
    } else if (const auto* fluent = dynamic_cast<const model::FluentImpl*>(owner.get())) {
        check_environment(env, environment_of(*fluent), what, reference);
    } else if (const auto* constant = dynamic_cast<const model::ConstantImpl*>(owner.get())) {
        check_environment(env, environment_of(*constant), what, reference);
    }
}

void check_environment(const Environment& env, const TimeTriggeredStep& step, const char* what,
                       const char* reference) {
    // Each part goes to the overload for its own type, and the first foreign one raises, always
    // under the name the caller gave for the whole step. Null nodes and empty shared pointers are
    // skipped by those overloads.
    check_environment(env, step.action(), what, reference);
    check_environment(env, step.parameters(), what, reference);
    check_environment(env, step.post_condition(), what, reference);
    check_environment(env, step.instance(), what, reference);
}

void check_environment(const Environment& env, const POTStep& step, const char* what, const char* reference) {
    check_environment(env, step.action, what, reference);
    check_environment(env, step.parameters, what, reference);
    check_environment(env, step.post_condition, what, reference);
    check_environment(env, step.instance, what, reference);
}

void check_environment(const Environment& env, const model::SimulatedEffectImpl& effect, const char* what,
                       const char* reference) {
    check_environment(env, effect.timing, what, reference);
    check_environment(env, effect.fluents, what, reference);
}

void check_environment(const Environment& env, const model::FunctionValueImpl& value, const char* what,
                       const char* reference) {
    // A value with no entries and a null default passes for every environment. That fits a holder
    // bound to none, which bind_holder ties to an environment later.
    for (const auto& [arguments, result] : value.assignments()) {
        check_environment(env, arguments, what, reference);
        check_environment(env, result, what, reference);
    }
    check_environment(env, value.default_value(), what, reference);
}

std::shared_ptr<model::UserTypeImpl> to_user_type(ruvel_type h) {
    auto type = TO_CXX_PTR(h);
    auto user_type = std::dynamic_pointer_cast<model::UserTypeImpl>(type);
    // The type can be read without a null test because deref raises for an empty holder. Both the
    // kind and the class have to match, and the pointer returned shares ownership with the
    // handle's holder.
    if (type->kind() != model::TypeBase::USER_DEFINED || !user_type) {
        throw InvalidParameterError("A user type was expected, got ") << type->reference_name();
    }
    return user_type;
}

}  // namespace ruvel::capi

using namespace ruvel;
using namespace ruvel::capi;

extern "C" {

// ---------------------------------------------------------------------------
// Last error and version

const char* ruvel_set_last_error_message(const char* text) {
    // A null text is stored as an empty one, so the getter then returns an empty string and not
    // the null that means no failure.
    if (text == nullptr) text = "";
    std::size_t size = std::strlen(text) + 1;
    // The copy is made before the old text is freed, because the argument may be the stored text
    // itself, as returned by the getter. When malloc fails the store ends up null and nothing is
    // raised, which matters because guarded calls this from its exception handlers.
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    std::free(last_error.text);
    last_error.text = copy;
    return copy;
}

// The text stays owned by the store: the host must not free it, and the next failure stored or
// reset on this thread ends its life. A host that needs it longer copies it first.
const char* ruvel_get_last_error_message(void) { return last_error.text; }

void ruvel_reset_error_message(void) {
    std::free(last_error.text);
    // Without this the next stored failure, or the end of the thread, would free the same text
    // again.
    last_error.text = nullptr;
}

const char* ruvel_get_version(void) { return ruvel_version_string(); }

// ---------------------------------------------------------------------------
// Handle checks

int ruvel_env_is_error(ruvel_env h) { return h.repr == nullptr; }
// These checks look at the handle alone and enter no environment. A handle whose environment was
// destroyed therefore still counts as no error here, and raises only when it is converted.
int ruvel_problem_is_error(ruvel_problem h) { return h.repr == nullptr; }
int ruvel_type_is_error(ruvel_type h) { return h.repr == nullptr; }
int ruvel_fluent_is_error(ruvel_fluent h) { return h.repr == nullptr; }
int ruvel_constant_is_error(ruvel_constant h) { return h.repr == nullptr; }
int ruvel_function_value_is_error(ruvel_function_value h) { return h.repr == nullptr; }
int ruvel_action_is_error(ruvel_action h) { return h.repr == nullptr; }
int ruvel_simulated_effect_is_error(ruvel_simulated_effect h) { return h.repr == nullptr; }
int ruvel_instance_is_error(ruvel_instance h) { return h.repr == nullptr; }
int ruvel_param_is_error(ruvel_param h) { return h.repr == nullptr; }
int ruvel_expr_is_error(ruvel_expr h) { return h.repr == nullptr; }
int ruvel_ttplan_is_error(ruvel_ttplan h) { return h.repr == nullptr; }
int ruvel_ttplan_step_is_error(ruvel_ttplan_step h) { return h.repr == nullptr; }
int ruvel_potplan_is_error(ruvel_potplan h) { return h.repr == nullptr; }
int ruvel_potplan_step_is_error(ruvel_potplan_step h) { return h.repr == nullptr; }
int ruvel_state_is_error(ruvel_state h) {
    // A state handle also counts as an error when its holder is empty, the same case that deref
    // refuses. The null test has to come first because holder_of dereferences the pointer.
    return h.repr == nullptr || !holder_of<tp::ftp::SearchState<double>>(h.repr).object;
}
int ruvel_simulator_is_error(ruvel_simulator h) { return h.repr == nullptr; }
int ruvel_fluent_iter_is_error(ruvel_fluent_iter h) { return h.repr == nullptr; }
int ruvel_constant_iter_is_error(ruvel_constant_iter h) { return h.repr == nullptr; }
int ruvel_action_iter_is_error(ruvel_action_iter h) { return h.repr == nullptr; }
int ruvel_instance_iter_is_error(ruvel_instance_iter h) { return h.repr == nullptr; }
int ruvel_param_iter_is_error(ruvel_param_iter h) { return h.repr == nullptr; }
int ruvel_expr_iter_is_error(ruvel_expr_iter h) { return h.repr == nullptr; }
int ruvel_ttplan_step_iter_is_error(ruvel_ttplan_step_iter h) { return h.repr == nullptr; }
int ruvel_potplan_step_iter_is_error(ruvel_potplan_step_iter h) { return h.repr == nullptr; }

// ---------------------------------------------------------------------------
// Destroyers of shared-object handles

int ruvel_type_destroy(ruvel_type h) { return destroy_holder<model::TypeBase>(h.repr); }
// A destroyer drops one reference, so the object lives on while other shared pointers hold it. It
// enters no environment, so the holder can be freed after its environment is gone. The handle is
// passed by value and the host's copy keeps the old pointer, which must not be used or destroyed
// again. The type named has to be the one the holder was made with, since the delete goes through
// a cast from a void pointer.
int ruvel_state_destroy(ruvel_state h) { return destroy_holder<tp::ftp::SearchState<double>>(h.repr); }
int ruvel_action_destroy(ruvel_action h) { return destroy_holder<model::ActionImpl>(h.repr); }
int ruvel_problem_destroy(ruvel_problem h) { return destroy_holder<model::ProblemInstanceImpl>(h.repr); }
int ruvel_instance_destroy(ruvel_instance h) { return destroy_holder<model::InstanceImpl>(h.repr); }
int ruvel_ttplan_step_destroy(ruvel_ttplan_step h) { return destroy_holder<TimeTriggeredStep>(h.repr); }
int ruvel_fluent_destroy(ruvel_fluent h) { return destroy_holder<model::FluentImpl>(h.repr); }
int ruvel_constant_destroy(ruvel_constant h) { return destroy_holder<model::ConstantImpl>(h.repr); }
int ruvel_function_value_destroy(ruvel_function_value h) {
    return destroy_holder<model::FunctionValueImpl>(h.repr);
}
int ruvel_parameter_destroy(ruvel_param h) { return destroy_holder<model::ParameterImpl>(h.repr); }
int ruvel_simulated_effect_destroy(ruvel_simulated_effect h) {
    return destroy_holder<model::SimulatedEffectImpl>(h.repr);
}
int ruvel_ttplan_destroy(ruvel_ttplan h) { return destroy_holder<TimeTriggeredPlan>(h.repr); }
int ruvel_potplan_destroy(ruvel_potplan h) { return destroy_holder<POTPlan>(h.repr); }
int ruvel_simulator_destroy(ruvel_simulator h) { return destroy_holder<tp::ftp::RLSimulator>(h.repr); }
int ruvel_potplan_step_destroy(ruvel_potplan_step h) { return destroy_holder<POTStep>(h.repr); }

// ---------------------------------------------------------------------------
// Equalities: identity of the designated objects. The second handle is
// converted first.

int ruvel_expr_equality(ruvel_expr a, ruvel_expr b) { return a.repr == b.repr; }

// The result is 1 for the same object, 0 for different ones and -1 when a conversion fails, so a
// host has to compare it with 1 instead of testing for nonzero. Because the second handle is
// converted first, two bad handles report the error of the second. Both shared pointers are held
// during the comparison, so neither object can be freed and its address reused.
#define RUVEL_CAPI_EQUALITY(kind)                                              \
    int ruvel_##kind##_equality(ruvel_##kind a, ruvel_##kind b) {              \
        return guarded(-1, [&] {                                               \
            auto second = TO_CXX_PTR(b);                                       \
            auto first = TO_CXX_PTR(a);                                        \
            return first.get() == second.get() ? 1 : 0;                       \
        });                                                                    \
    }

RUVEL_CAPI_EQUALITY(fluent)
RUVEL_CAPI_EQUALITY(constant)
RUVEL_CAPI_EQUALITY(action)
RUVEL_CAPI_EQUALITY(instance)
RUVEL_CAPI_EQUALITY(param)
RUVEL_CAPI_EQUALITY(type)

#undef RUVEL_CAPI_EQUALITY

// ---------------------------------------------------------------------------
// Hashes: the low 32 bits of the designated object's address (for an
// expression, of what its handle holds). A failed
// conversion sets the last error and gives 0.

unsigned int ruvel_expr_get_hash(ruvel_expr e) {
    // The node's serial number mixed with its environment's number.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(e.repr));
    // The multiplication binds tighter than the exclusive or. For node 5 of environment 2, 2 *
    // 0x9e3779b9 is 0x13c6ef372; combined with 0x200000005 and cut to 32 bits this gives
    // 0x3c6ef377. Without the product, node 5 would hash to 5 in every environment. The error
    // handle gives 0, and nothing is looked up, so this cannot fail.
    return static_cast<unsigned int>((bits ^ (bits >> 32) * 0x9e3779b9u) & 0xffffffffu);
}

// Hash and equality both rest on the object's address, so two handles of one object hash alike
// even though their holders differ. The value holds only while the object lives and is not fit for
// storing between runs. An address can also end in 32 zero bits, so 0 alone does not prove a
// failure.
#define RUVEL_CAPI_HASH(kind)                                                  \
    unsigned int ruvel_##kind##_get_hash(ruvel_##kind h) {                     \
        return guarded(0u, [&] { return address_hash(TO_CXX_PTR(h).get()); }); \
    }

RUVEL_CAPI_HASH(fluent)
RUVEL_CAPI_HASH(constant)
RUVEL_CAPI_HASH(action)
RUVEL_CAPI_HASH(instance)
RUVEL_CAPI_HASH(param)
RUVEL_CAPI_HASH(type)

#undef RUVEL_CAPI_HASH

}  // extern "C"
