// Expression construction (every made node is type-checked) and inspection.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capi/capi_frame.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/node.h"
#include "core/numbers.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"

using namespace ruvel;
using namespace ruvel::capi;
using model::ExpressionFactory;

namespace {

// What the functions returning an expression give back on failure; its null field marks it as no
// expression.
const ruvel_expr error_expr{nullptr};

// Runs `make` on the environment's factory and returns the type-checked node.
template <typename F>
ruvel_expr make(Environment& env, F&& maker) {
    Node* node = maker(env.expression_factory);
    // The check comes before the handle, so when it throws no handle is made for the node and the
    // host receives error_expr.
    return expression_handle(env, type_checked(env, node));
}

template <typename F>
ruvel_expr make_nullary(ruvel_env env, F&& maker) {
    // The handle is resolved inside guarded, so an exception about a destroyed environment becomes
    // error_expr instead of crossing the C boundary.
    return guarded(error_expr, [&] { return make(*TO_CXX_PTR(env), maker); });
}

template <typename F>
ruvel_expr make_unary(ruvel_env env, ruvel_expr a, F&& maker) {
    return guarded(error_expr, [&] {
        Environment* e = TO_CXX_PTR(env);
        Node* x = TO_CXX_PTR(a);
        // A node belongs to the factory of one environment. Without this check, an operand from
        // elsewhere would be linked into this environment's expression and dangle once its own
        // environment is destroyed.
        check_environment(*e, x, "expression");
        // Binds the resolved operand, turning a maker of two parameters into the one-parameter
        // form that make calls.
        return make(*e, [&](ExpressionFactory& f) { return maker(f, x); });
    });
}

// Both operands are resolved before either is checked against the environment. With a stale `b`
// and an `a` from another environment, the error is therefore about `b`.
template <typename F>
ruvel_expr make_binary(ruvel_env env, ruvel_expr a, ruvel_expr b, F&& maker) {
    return guarded(error_expr, [&] {
        Environment* e = TO_CXX_PTR(env);
        Node* x = TO_CXX_PTR(a);
        Node* y = TO_CXX_PTR(b);
        check_environment(*e, x, "expression");
        check_environment(*e, y, "expression");
        return make(*e, [&](ExpressionFactory& f) { return maker(f, x, y); });
    });
}

// Fluent and constant references: the arguments first, then the environment,
// then the referenced object.
template <typename H, typename F>
ruvel_expr make_reference(ruvel_env env, H object, const char* kind, ruvel_expr* args, unsigned int count,
                          F&& maker) {
    // The order of these steps decides which error the host sees when several inputs are bad: a
    // bad argument array is reported even if the environment handle is bad too. The ownership
    // checks follow once all handles are resolved, arguments before the target.
    return guarded(error_expr, [&] {
        std::vector<Node*> arguments = to_cxx_array(args, static_cast<long>(count));
        Environment* e = TO_CXX_PTR(env);
        // The type follows from the handle type H, which lets one template serve fluents and
        // constants; `kind` only supplies the word for the error message.
        auto target = TO_CXX_PTR(object);
        check_environment(*e, arguments, "argument");
        check_environment(*e, target, kind);
        return make(*e, [&](ExpressionFactory& f) { return maker(f, target, arguments); });
    });
}

// Checks the environment and the expression, then asks `query` of the factory.
template <typename R, typename F>
R inspect(R error_value, ruvel_env env, ruvel_expr e, F&& query) {
    // The query runs only after both handles are resolved and the node is known to belong to the
    // environment. Anything it throws gives error_value too, so that value should be one the query
    // cannot return as a proper answer.
    return guarded(error_value, [&] {
        Environment* environment = TO_CXX_PTR(env);
        Node* node = TO_CXX_PTR(e);
        check_environment(*environment, node, "expression");
        return query(environment->expression_factory, node);
    });
}

// Gives 1 for yes, 0 for no and -1 for failure. A host must compare with 1, because -1 also counts
// as true in C.
template <typename F>
int kind_test(ruvel_env env, ruvel_expr e, F&& test) {
    return inspect(-1, env, e, [&](ExpressionFactory& f, Node* n) { return test(f, n) ? 1 : 0; });
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Construction

ruvel_expr ruvel_expr_make_true(ruvel_env env) {
    return make_nullary(env, [](ExpressionFactory& f) { return f.make_boolean_constant(true); });
}

ruvel_expr ruvel_expr_make_false(ruvel_env env) {
    return make_nullary(env, [](ExpressionFactory& f) { return f.make_boolean_constant(false); });
}

// The anchors have no operands, so the environment handle is the only input that can be bad.
ruvel_expr ruvel_expr_make_start_anchor(ruvel_env env) {
    return make_nullary(env, [](ExpressionFactory& f) { return f.make_start_anchor(); });
}

ruvel_expr ruvel_expr_make_end_anchor(ruvel_env env) {
    return make_nullary(env, [](ExpressionFactory& f) { return f.make_end_anchor(); });
}

ruvel_expr ruvel_expr_make_duration_anchor(ruvel_env env) {
    return make_nullary(env, [](ExpressionFactory& f) { return f.make_duration_anchor(); });
}

ruvel_expr ruvel_expr_make_integer_constant(ruvel_env env, long value) {
    return guarded(error_expr, [&] {
        Environment* e = TO_CXX_PTR(env);
        // Converted to the library's own integer type before the factory sees it, so the node does
        // not store a machine long.
        integer v(value);
        return make(*e, [&](ExpressionFactory& f) { return f.make_integer_constant(v); });
    });
}

ruvel_expr ruvel_expr_make_rational_constant(ruvel_env env, long numerator, long denominator) {
    return guarded(error_expr, [&] {
        // The value first: a zero denominator fails whatever the environment.
        rational d(denominator);
        rational n(numerator);
        // The division is done on rationals, not on longs: 1 and 3 give one third, where integer
        // division would give 0.
        rational q = n / d;
        Environment* e = TO_CXX_PTR(env);
        return make(*e, [&](ExpressionFactory& f) { return f.make_rational_constant(q); });
    });
}

// Despite the name the parameter is a double, so a float passed by the host is widened first. A
// double cannot hold one tenth exactly; a host that needs exactly that value should pass 1 and 10
// to the maker with numerator and denominator.
ruvel_expr ruvel_expr_make_rational_constant_from_float(ruvel_env env, double value) {
    return guarded(error_expr, [&] {
        Environment* e = TO_CXX_PTR(env);
        // Here the environment comes first, unlike in the maker above: a bad handle is reported
        // before a value that cannot be converted.
        rational q(value);
        return make(*e, [&](ExpressionFactory& f) { return f.make_rational_constant(q); });
    });
}

ruvel_expr ruvel_expr_make_not(ruvel_env env, ruvel_expr e) {
    return make_unary(env, e, [](ExpressionFactory& f, Node* x) { return f.make_not(x); });
}

ruvel_expr ruvel_expr_make_point_interval(ruvel_env env, ruvel_expr t) {
    return make_unary(env, t, [](ExpressionFactory& f, Node* x) { return f.make_point_interval(x); });
}

// One token names both sides: make_or defines ruvel_expr_make_or and calls the factory's make_or.
// The operands keep their order, which matters for makers such as make_minus, make_div and
// make_imply: a = 5 and b = 3 give 5 minus 3.
#define RUVEL_CAPI_BINARY_MAKER(maker)                                                      \
    ruvel_expr ruvel_expr_##maker(ruvel_env env, ruvel_expr a, ruvel_expr b) {              \
        return make_binary(env, a, b, [](ExpressionFactory& f, Node* x, Node* y) { return f.maker(x, y); }); \
    }

// A line added here needs a factory method of exactly that name taking two nodes, and a matching
// declaration for C callers. All of these share the checks of make_binary.
RUVEL_CAPI_BINARY_MAKER(make_or)
RUVEL_CAPI_BINARY_MAKER(make_and)
RUVEL_CAPI_BINARY_MAKER(make_imply)
RUVEL_CAPI_BINARY_MAKER(make_iff)
RUVEL_CAPI_BINARY_MAKER(make_equals)
RUVEL_CAPI_BINARY_MAKER(make_lt)
RUVEL_CAPI_BINARY_MAKER(make_le)
RUVEL_CAPI_BINARY_MAKER(make_gt)
RUVEL_CAPI_BINARY_MAKER(make_ge)
RUVEL_CAPI_BINARY_MAKER(make_times)
RUVEL_CAPI_BINARY_MAKER(make_plus)
RUVEL_CAPI_BINARY_MAKER(make_div)
RUVEL_CAPI_BINARY_MAKER(make_minus)
RUVEL_CAPI_BINARY_MAKER(make_assign)
RUVEL_CAPI_BINARY_MAKER(make_in_assign)
RUVEL_CAPI_BINARY_MAKER(make_open_interval)
RUVEL_CAPI_BINARY_MAKER(make_closed_interval)
RUVEL_CAPI_BINARY_MAKER(make_left_open_interval)
RUVEL_CAPI_BINARY_MAKER(make_right_open_interval)
RUVEL_CAPI_BINARY_MAKER(make_temporal_expression)
RUVEL_CAPI_BINARY_MAKER(make_scoping)

#undef RUVEL_CAPI_BINARY_MAKER

ruvel_expr ruvel_expr_make_contains(ruvel_env env, ruvel_expr interval) {
    // The three contains functions call the same factory method; the null duration and the empty
    // text fill the places this form has no input for.
    return make_unary(env, interval, [](ExpressionFactory& f, Node* i) { return f.make_contains(i, nullptr, ""); });
}

ruvel_expr ruvel_expr_make_contains_with_label(ruvel_env env, ruvel_expr interval, const char* label) {
    return guarded(error_expr, [&] {
        Environment* e = TO_CXX_PTR(env);
        // The label is copied into a string before the interval is resolved, so an error about the
        // label comes first. The string outlives the factory call, which runs inside this lambda.
        std::string text = to_string(label);
        Node* i = TO_CXX_PTR(interval);
        check_environment(*e, i, "expression");
        return make(*e, [&](ExpressionFactory& f) { return f.make_contains(i, nullptr, text); });
    });
}

ruvel_expr ruvel_expr_make_contains_with_duration(ruvel_env env, ruvel_expr interval, ruvel_expr duration) {
    return guarded(error_expr, [&] {
        Environment* e = TO_CXX_PTR(env);
        // The duration is resolved and checked before the interval, though it comes second in both
        // parameter lists; when both are bad, the error concerns the duration.
        Node* d = TO_CXX_PTR(duration);
        Node* i = TO_CXX_PTR(interval);
        check_environment(*e, d, "expression");
        check_environment(*e, i, "expression");
        return make(*e, [&](ExpressionFactory& f) { return f.make_contains(i, d, ""); });
    });
}

ruvel_expr ruvel_expr_make_fluent_reference(ruvel_env env, ruvel_fluent fluent, ruvel_expr* args,
                                            unsigned int args_count) {
    // The generic parameters let make_reference pass whatever type the handle resolves to. The
    // argument vector arrives with its nodes already checked against the environment.
    return make_reference(env, fluent, "fluent", args, args_count, [](ExpressionFactory& f, auto& target, auto& arguments) {
        return f.make_fluent_reference(target, arguments);
    });
}

ruvel_expr ruvel_expr_make_constant_reference(ruvel_env env, ruvel_constant constant, ruvel_expr* args,
                                              unsigned int args_count) {
    return make_reference(env, constant, "constant", args, args_count, [](ExpressionFactory& f, auto& target, auto& arguments) {
        return f.make_constant_reference(target, arguments);
    });
}

// A parameter takes no arguments, so this does without make_reference and resolves the environment
// first, where fluent and constant references read their argument array first.
ruvel_expr ruvel_expr_make_parameter_reference(ruvel_env env, ruvel_param param) {
    return guarded(error_expr, [&] {
        Environment* e = TO_CXX_PTR(env);
        auto p = TO_CXX_PTR(param);
        check_environment(*e, p, "parameter");
        return make(*e, [&](ExpressionFactory& f) { return f.make_parameter_reference(p); });
    });
}

ruvel_expr ruvel_expr_make_instance_reference(ruvel_env env, ruvel_instance instance) {
    return guarded(error_expr, [&] {
        Environment* e = TO_CXX_PTR(env);
        // The instance must come from the same environment as the expression, for the same reason
        // as an operand: the new node refers to it.
        auto o = TO_CXX_PTR(instance);
        check_environment(*e, o, "instance");
        return make(*e, [&](ExpressionFactory& f) { return f.make_instance_reference(o); });
    });
}

// ---------------------------------------------------------------------------
// Inspection

#define RUVEL_CAPI_KIND_TEST(test)                                                            \
    int ruvel_expr_##test(ruvel_env env, ruvel_expr e) {                                      \
        return kind_test(env, e, [](ExpressionFactory& f, Node* n) { return f.test(n); });    \
    }

// Each line exports one test with the three results of kind_test. A host should ask for the kind
// before calling a getter below, since each getter reads the content of one kind of node.
RUVEL_CAPI_KIND_TEST(is_and)
RUVEL_CAPI_KIND_TEST(is_or)
RUVEL_CAPI_KIND_TEST(is_not)
RUVEL_CAPI_KIND_TEST(is_imply)
RUVEL_CAPI_KIND_TEST(is_equals)
RUVEL_CAPI_KIND_TEST(is_iff)
RUVEL_CAPI_KIND_TEST(is_lt)
RUVEL_CAPI_KIND_TEST(is_le)
RUVEL_CAPI_KIND_TEST(is_gt)
RUVEL_CAPI_KIND_TEST(is_ge)
RUVEL_CAPI_KIND_TEST(is_times)
RUVEL_CAPI_KIND_TEST(is_plus)
RUVEL_CAPI_KIND_TEST(is_div)
RUVEL_CAPI_KIND_TEST(is_minus)
RUVEL_CAPI_KIND_TEST(is_assign)
RUVEL_CAPI_KIND_TEST(is_contains)
RUVEL_CAPI_KIND_TEST(is_in_assign)
RUVEL_CAPI_KIND_TEST(is_open_interval)
RUVEL_CAPI_KIND_TEST(is_closed_interval)
RUVEL_CAPI_KIND_TEST(is_left_open_interval)
RUVEL_CAPI_KIND_TEST(is_right_open_interval)
RUVEL_CAPI_KIND_TEST(is_point_interval)
RUVEL_CAPI_KIND_TEST(is_temporal_expression)
RUVEL_CAPI_KIND_TEST(is_start_anchor)
RUVEL_CAPI_KIND_TEST(is_end_anchor)
RUVEL_CAPI_KIND_TEST(is_duration_anchor)
RUVEL_CAPI_KIND_TEST(is_boolean_constant)
RUVEL_CAPI_KIND_TEST(is_rational_constant)
RUVEL_CAPI_KIND_TEST(is_integer_constant)
RUVEL_CAPI_KIND_TEST(is_fluent_reference)
RUVEL_CAPI_KIND_TEST(is_constant_reference)
RUVEL_CAPI_KIND_TEST(is_parameter_reference)
RUVEL_CAPI_KIND_TEST(is_instance_reference)

#undef RUVEL_CAPI_KIND_TEST

int ruvel_expr_get_boolean_constant(ruvel_env env, ruvel_expr e) {
    // Here 0 is an answer, the constant false, while -1 is a failure; a host testing for nonzero
    // would take a failure for true.
    return inspect(-1, env, e, [](ExpressionFactory& f, Node* n) { return f.get_boolean_constant(n) ? 1 : 0; });
}

// The value goes through the pointer because any long, -1 included, may be a valid constant; the
// return value only tells success from failure.
int ruvel_expr_get_integer_constant(ruvel_env env, ruvel_expr e, long* value) {
    return inspect(-1, env, e, [&](ExpressionFactory& f, Node* n) {
        check_out_pointer(value);
        // Converted into a local first, so if the conversion throws, the caller's variable keeps
        // its old content.
        long v = static_cast<long>(f.get_integer_constant(n));
        *value = v;
        return 0;
    });
}

int ruvel_expr_get_rational_constant(ruvel_env env, ruvel_expr e, long* numerator, long* denominator) {
    return inspect(-1, env, e, [&](ExpressionFactory& f, Node* n) {
        // Both pointers are checked before the node is read, so a bad second pointer cannot leave
        // the first one written.
        check_out_pointer(numerator);
        check_out_pointer(denominator);
        const rational& q = f.get_rational_constant(n);
        // Both conversions finish before either result is stored. The numerator may fit a long
        // where the denominator does not, and the caller must not be left with half a fraction.
        long num = static_cast<long>(q.numerator());
        long den = static_cast<long>(q.denominator());
        *numerator = num;
        *denominator = den;
        return 0;
    });
}

ruvel_fluent ruvel_expr_get_fluent(ruvel_env env, ruvel_expr e) {
    return inspect(ruvel_fluent{nullptr}, env, e, [](ExpressionFactory& f, Node* n) {
        // The result goes through make_handle, not expression_handle: a handle to a shared object
        // has a holder that keeps the environment's number beside the object, while an expression
        // handle consists of numbers only.
        return make_handle<ruvel_fluent>(f.get_fluent_from_reference(n));
    });
}

ruvel_constant ruvel_expr_get_constant(ruvel_env env, ruvel_expr e) {
    return inspect(ruvel_constant{nullptr}, env, e, [](ExpressionFactory& f, Node* n) {
        return make_handle<ruvel_constant>(f.get_constant_from_reference(n));
    });
}

ruvel_param ruvel_expr_get_parameter(ruvel_env env, ruvel_expr e) {
    return inspect(ruvel_param{nullptr}, env, e, [](ExpressionFactory& f, Node* n) {
        return make_handle<ruvel_param>(f.get_parameter_from_reference(n));
    });
}

ruvel_instance ruvel_expr_get_instance(ruvel_env env, ruvel_expr e) {
    return inspect(ruvel_instance{nullptr}, env, e, [](ExpressionFactory& f, Node* n) {
        return make_handle<ruvel_instance>(f.get_instance_from_reference(n));
    });
}

int ruvel_expr_get_arity(ruvel_expr e) {
    // No environment parameter is needed, because the expression handle itself carries its
    // environment's number. A node without children gives 0, distinct from the -1 of a failure.
    return guarded(-1, [&] { return static_cast<int>(TO_CXX_PTR(e)->arity); });
}

ruvel_expr ruvel_expr_get_child(ruvel_expr e, unsigned int index) {
    return guarded(error_expr, [&] {
        Node* node = TO_CXX_PTR(e);
        // Valid indices run from 0 to arity - 1: a node of arity 2 has children 0 and 1, and a
        // leaf has none to ask for. The check must come before child(index) is called.
        check_index(index, node->arity);
        // No environment was passed in, so the one-argument form is used. Unlike in make, nothing
        // is type-checked here, as the child is part of a node that already exists.
        return expression_handle(node->child(index));
    });
}

char* ruvel_expr_get_anml(ruvel_expr e) {
    return guarded(static_cast<char*>(nullptr), [&] {
        Node* node = TO_CXX_PTR(e);
        std::ostringstream out;
        out << print_expression(node);
        // The string from the stream dies with this lambda, so the host is given a copy of its own
        // instead of a pointer into it.
        return copy_to_c(out.str());
    });
}

}  // extern "C"
