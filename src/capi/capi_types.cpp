// Types: the boolean, integer and rational types, user types and what a host
// adds to user types, and the queries about kinds and bounds.
#include <memory>
#include <string>

#include "capi/capi_frame.h"
#include "capi/capi_names.h"
#include "core/errors.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/user_type.h"

using namespace ruvel;
using namespace ruvel::capi;
using model::TypeBase;

namespace {

// A new type handle on whatever the model factory returns.
template <typename F>
ruvel_type make_type(ruvel_env env, F&& make) {
    // Takes the factory call as a function, so the makers below differ only in that call. The
    // result is held as TypeBase, whatever kind was made, because every type handle wraps that
    // base.
    return guarded(ruvel_type{nullptr}, [&] {
        Environment* e = TO_CXX_PTR(env);
        std::shared_ptr<TypeBase> type = make(*e->model_factory);
        return make_handle<ruvel_type>(std::move(type));
    });
}

// The exact rational value of a single-precision number.
rational exact(float value) { return rational(static_cast<double>(value)); }

// Turns a yes-or-no query into 1 or 0, with -1 for failure. A caller has to compare with 1, since
// -1 also counts as true in C.
template <typename F>
int answer(ruvel_type type, F&& query) {
    return guarded(-1, [&] { return query(*TO_CXX_PTR(type)) ? 1 : 0; });
}

// The cast is not checked at run time: the caller must already have matched the type's kind to B.
template <typename B>
int has_bound(const TypeBase& type, bool lower) {
    const auto& t = static_cast<const B&>(type);
    return lower ? t.has_lower_bound() : t.has_upper_bound();
}

// The kind is tested first, as the cast in the template relies on it. A boolean or user type has
// no bounds to speak of and answers 0, not an error.
int has_bound(ruvel_type type, bool lower) {
    return guarded(-1, [&] {
        auto t = TO_CXX_PTR(type);
        if (t->kind() == TypeBase::INTEGER) return has_bound<model::IntegerTypeBase>(*t, lower);
        if (t->kind() == TypeBase::RATIONAL) return has_bound<model::RationalTypeBase>(*t, lower);
        return 0;
    });
}

// Gives 0 after writing the bound, or -1 with nothing written. A type of the wrong kind is
// reported by setting the message directly, without an exception.
int integer_bound(ruvel_type type, long* value, bool lower) {
    return guarded(-1, [&] {
        auto t = TO_CXX_PTR(type);
        if (t->kind() != TypeBase::INTEGER) {
            ruvel_set_last_error_message("The given type is not an integer!");
            return -1;
        }
        // The pointer is checked after the kind, so a wrong type with a null pointer is reported
        // as a wrong type.
        check_out_pointer(value);
        const auto& integer_type = static_cast<const model::IntegerTypeBase&>(*t);
        // Whether the bound exists is not tested here; a host learns that from the has_bound
        // queries and should ask them first.
        const integer& bound = lower ? integer_type.lower_bound() : integer_type.upper_bound();
        *value = static_cast<long>(bound);
        return 0;
    });
}

// Works like integer_bound but writes the bound in two parts: 3/4 gives 3 and 4.
int rational_bound(ruvel_type type, long* numerator, long* denominator, bool lower) {
    return guarded(-1, [&] {
        auto t = TO_CXX_PTR(type);
        if (t->kind() != TypeBase::RATIONAL) {
            ruvel_set_last_error_message("The given type is not an rational!");
            return -1;
        }
        check_out_pointer(numerator);
        check_out_pointer(denominator);
        const auto& rational_type = static_cast<const model::RationalTypeBase&>(*t);
        const rational& bound = lower ? rational_type.lower_bound() : rational_type.upper_bound();
        // Both parts are converted before either is written, so if a conversion throws, the
        // caller's two variables keep their old values.
        long n = static_cast<long>(bound.numerator());
        long d = static_cast<long>(bound.denominator());
        *numerator = n;
        *denominator = d;
        return 0;
    });
}

}  // namespace

extern "C" {

ruvel_type ruvel_boolean_type(ruvel_env env) {
    return make_type(env, [](model::ModelFactory& f) { return f.make_boolean_type(); });
}

ruvel_type ruvel_integer_type(ruvel_env env) {
    return make_type(env, [](model::ModelFactory& f) { return f.make_integer_type(); });
}

// The flag tells the factory which side the single bound is on: true for lower, false for upper.
// With lower = 5 the type starts at 5 and has no upper bound.
ruvel_type ruvel_integer_type_lb(ruvel_env env, int lower) {
    return make_type(env, [&](model::ModelFactory& f) { return f.make_integer_type(integer(lower), true); });
}

ruvel_type ruvel_integer_type_ub(ruvel_env env, int upper) {
    return make_type(env, [&](model::ModelFactory& f) { return f.make_integer_type(integer(upper), false); });
}

// Two numbers pick the factory's overload for a closed range, where no flag is needed. They are
// passed on in the order given, without being compared here.
ruvel_type ruvel_integer_type_lub(ruvel_env env, int lower, int upper) {
    return make_type(env, [&](model::ModelFactory& f) { return f.make_integer_type(integer(lower), integer(upper)); });
}

ruvel_type ruvel_rational_type(ruvel_env env) {
    return make_type(env, [](model::ModelFactory& f) { return f.make_rational_type(); });
}

ruvel_type ruvel_rational_type_lb(ruvel_env env, float lower) {
    return make_type(env, [&](model::ModelFactory& f) { return f.make_rational_type(exact(lower), true); });
}

ruvel_type ruvel_rational_type_ub(ruvel_env env, float upper) {
    return make_type(env, [&](model::ModelFactory& f) { return f.make_rational_type(exact(upper), false); });
}

ruvel_type ruvel_rational_type_lub(ruvel_env env, float lower, float upper) {
    return make_type(env, [&](model::ModelFactory& f) { return f.make_rational_type(exact(lower), exact(upper)); });
}

ruvel_type ruvel_user_type_new(ruvel_env env, const char* name) {
    return guarded(ruvel_type{nullptr}, [&] {
        Environment* e = TO_CXX_PTR(env);
        // The name is checked while the argument is evaluated, so a refused name never reaches the
        // factory.
        std::shared_ptr<TypeBase> type = e->model_factory->make_user_type(checked_name(name, "user type"));
        return make_handle<ruvel_type>(std::move(type));
    });
}

// No environment is passed in: the user type's own one is the reference for what is added, here
// and in the four adders below. The check comes before the addition, so a refused item leaves the
// user type unchanged.
int ruvel_user_type_add_action(ruvel_type user_type, ruvel_action action) {
    return guarded(-1, [&] {
        auto t = to_user_type(user_type);
        auto a = TO_CXX_PTR(action);
        check_environment(t->env(), a, "action", "user type");
        t->add_action(a);
        return 0;
    });
}

int ruvel_user_type_add_fluent(ruvel_type user_type, ruvel_fluent fluent) {
    return guarded(-1, [&] {
        auto t = to_user_type(user_type);
        auto f = TO_CXX_PTR(fluent);
        check_environment(t->env(), f, "fluent", "user type");
        t->add_fluent(f);
        return 0;
    });
}

int ruvel_user_type_add_constant(ruvel_type user_type, ruvel_constant constant) {
    return guarded(-1, [&] {
        auto t = to_user_type(user_type);
        auto c = TO_CXX_PTR(constant);
        check_environment(t->env(), c, "constant", "user type");
        t->add_constant(c);
        return 0;
    });
}

// Both handles must be user types. The nested one is converted first, so it is the one reported
// when both are bad.
int ruvel_user_type_add_user_type(ruvel_type user_type, ruvel_type nested) {
    return guarded(-1, [&] {
        auto inner = to_user_type(nested);
        auto t = to_user_type(user_type);
        check_environment(t->env(), inner, "nested type", "user type");
        t->add_user_type(inner);
        return 0;
    });
}

int ruvel_user_type_add_base_type(ruvel_type user_type, ruvel_type base) {
    return guarded(-1, [&] {
        auto t = to_user_type(user_type);
        // The base is converted as a general type, unlike the nested type above, so its kind is
        // not tested here.
        auto b = TO_CXX_PTR(base);
        check_environment(t->env(), b, "base type", "user type");
        t->add_base_type(b);
        return 0;
    });
}

// Gives the type's reference name without copying it, so the caller must not free the result.
const char* ruvel_type_get_name(ruvel_type type) {
    return guarded(static_cast<const char*>(nullptr), [&] { return TO_CXX_PTR(type)->reference_name().c_str(); });
}

int ruvel_type_is_boolean(ruvel_type type) {
    return answer(type, [](const TypeBase& t) { return t.kind() == TypeBase::BOOLEAN; });
}

int ruvel_type_is_integer(ruvel_type type) {
    return answer(type, [](const TypeBase& t) { return t.kind() == TypeBase::INTEGER; });
}

int ruvel_type_is_rational(ruvel_type type) {
    return answer(type, [](const TypeBase& t) { return t.kind() == TypeBase::RATIONAL; });
}

int ruvel_type_is_user(ruvel_type type) {
    return answer(type, [](const TypeBase& t) { return t.kind() == TypeBase::USER_DEFINED; });
}

// The type answers this itself, while the four queries above only compare its kind.
int ruvel_type_is_finite_domain(ruvel_type type) {
    return answer(type, [](const TypeBase& t) { return t.is_finite_domain(); });
}

// For a type that is neither integer nor rational both queries give 0; -1 is left for a failed
// call.
int ruvel_type_has_lower_bound(ruvel_type type) { return has_bound(type, true); }
int ruvel_type_has_upper_bound(ruvel_type type) { return has_bound(type, false); }

// The result only tells success from failure; the bound itself arrives through value, so that a
// bound of -1 is not confused with an error.
int ruvel_type_get_integer_lower_bound(ruvel_type type, long* value) { return integer_bound(type, value, true); }
int ruvel_type_get_integer_upper_bound(ruvel_type type, long* value) { return integer_bound(type, value, false); }

// Both pointers are required: a null one fails the call even if the other is good.
int ruvel_type_get_rational_lower_bound(ruvel_type type, long* numerator, long* denominator) {
    return rational_bound(type, numerator, denominator, true);
}

int ruvel_type_get_rational_upper_bound(ruvel_type type, long* numerator, long* denominator) {
    return rational_bound(type, numerator, denominator, false);
}

}  // extern "C"
