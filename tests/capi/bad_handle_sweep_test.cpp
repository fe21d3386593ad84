// Every function of the interface called with error handles (and null texts
// and arrays where it takes them): none may crash, each returns its error
// value, and those that convert a handle store the deref text.
#include "capi_fixture.h"

namespace capi_test {
namespace {

// One error handle for each handle type, recognised by its null repr. They sit at namespace scope
// so that the lambdas made by the macros below, which capture nothing, can name them.
const ruvel_env E{nullptr};
const ruvel_expr X{nullptr};
const ruvel_type T{nullptr};
const ruvel_fluent F{nullptr};
const ruvel_constant C{nullptr};
const ruvel_function_value V{nullptr};
const ruvel_param P{nullptr};
const ruvel_instance I{nullptr};
const ruvel_action A{nullptr};
const ruvel_simulated_effect S{nullptr};
const ruvel_problem PR{nullptr};
const ruvel_vector_expr VE{nullptr};
const ruvel_simulator SIM{nullptr};
const ruvel_state ST{nullptr};

// A valid callback for the planners that take a custom heuristic. With it in place the problem
// handle is the only bad argument, so the deref text those calls leave must come from the problem.
double no_heuristic(ruvel_classical_state, ruvel_interpretation, void*) { return 0; }

// Pairs a label for the failure trace with a deferred call. The label is a string literal wherever
// a Call is built here, so keeping the bare pointer is enough.
struct Call {
    const char* name;
    std::function<bool()> failed;  // true when the error value came back
};

// The # operator turns the argument into text as it was written, so a failure shows the source of
// the call itself, for example "ruvel_boolean_type(E)". The lambda has an empty capture list and
// can therefore use only namespace-scope names and static variables. Commas in a call are fine
// because they stand inside its parentheses.
#define HANDLE(call) Call{#call, [] { return (call).repr == nullptr; }}
// For functions that answer with an int. The error value is -1 since 0 and 1 are real answers to
// the yes-or-no questions, and 0 can also be a true count or index.
#define INT(call) Call{#call, [] { return (call) == -1; }}
// The function value setters signal failure with 1, not -1, so they need a check of their own; INT
// would report them as not having failed.
#define ONE(call) Call{#call, [] { return (call) == 1; }}
// For functions that return a pointer, such as names and printed forms, where null marks the
// error.
#define TEXT(call) Call{#call, [] { return (call) == nullptr; }}
// A hash has no spare value to mark an error, so 0 comes back and the stored text is what tells a
// failure from a hash that happens to be 0.
#define HASH(call) Call{#call, [] { return (call) == 0u; }}
// The comparison is exact on purpose: -1.0 is a fixed marker that a double holds without rounding,
// not the outcome of a calculation.
#define DOUBLE(call) Call{#call, [] { return (call) == -1.0; }}

// Building this list calls nothing in the interface. Each entry only wraps its call, and the test
// runs them one at a time so that it can clear the last error before each.
std::vector<Call> converting_calls() {
    // These must be static: the macro lambdas capture nothing, so an ordinary local would not
    // compile there, and the storage has to outlive this function because the calls run after it
    // has returned.
    static long out1, out2;
    // With a count of 1 this gives the add-assignment call an array that is valid but holds an
    // error handle, next to the entry that passes no parameters at all.
    static ruvel_expr bad_exprs[] = {X};
    static ruvel_param bad_params[] = {P};
    // A function that converts a handle belongs here under the macro that matches its error value.
    // Names and labels are real texts, because a null one could bring the null-text wording in
    // place of the deref text. Where a call has several bad handles, as in ruvel_expr_make_and(E,
    // X, X), they lead to the same text, so the entry does not show which was converted first. The
    // simulated effect entry does settle an order: its callback is null too, yet the deref text is
    // expected, so the timing is converted before the callback is checked.
    return {
        // Environment, warnings and options.
        INT(ruvel_env_get_warnings_num(E)),
        TEXT(ruvel_env_get_warning(E, 0)),
        INT(ruvel_env_set_boolean_option(E, "x", 1)),
        INT(ruvel_env_set_integer_option(E, "x", 1)),
        INT(ruvel_env_set_float_option(E, "x", 1)),
        INT(ruvel_env_set_string_option(E, "x", "y")),
        INT(ruvel_env_set_vector_string_option(E, "x", nullptr, 0)),
        // Problems.
        HANDLE(ruvel_problem_new(E, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)),
        INT(ruvel_problem_has_temporal_uncertainty(PR)),
        INT(ruvel_problem_is_flat(PR)),
        HANDLE(ruvel_problem_get_actions(PR)),
        HANDLE(ruvel_problem_get_fluents(PR)),
        HANDLE(ruvel_problem_get_constants(PR)),
        HANDLE(ruvel_problem_get_instances(PR)),
        HANDLE(ruvel_problem_get_user_type_instances(PR, T)),
        HANDLE(ruvel_problem_get_expressions(PR)),
        // Types.
        HANDLE(ruvel_boolean_type(E)),
        HANDLE(ruvel_integer_type(E)),
        HANDLE(ruvel_integer_type_lb(E, 0)),
        HANDLE(ruvel_integer_type_ub(E, 0)),
        HANDLE(ruvel_integer_type_lub(E, 0, 1)),
        HANDLE(ruvel_rational_type(E)),
        HANDLE(ruvel_rational_type_lb(E, 0)),
        HANDLE(ruvel_rational_type_ub(E, 0)),
        HANDLE(ruvel_rational_type_lub(E, 0, 1)),
        HANDLE(ruvel_user_type_new(E, "U")),
        INT(ruvel_user_type_add_action(T, A)),
        INT(ruvel_user_type_add_fluent(T, F)),
        INT(ruvel_user_type_add_constant(T, C)),
        INT(ruvel_user_type_add_user_type(T, T)),
        INT(ruvel_user_type_add_base_type(T, T)),
        TEXT(ruvel_type_get_name(T)),
        INT(ruvel_type_is_boolean(T)),
        INT(ruvel_type_is_integer(T)),
        INT(ruvel_type_is_rational(T)),
        INT(ruvel_type_is_user(T)),
        INT(ruvel_type_is_finite_domain(T)),
        INT(ruvel_type_has_lower_bound(T)),
        INT(ruvel_type_has_upper_bound(T)),
        INT(ruvel_type_get_integer_lower_bound(T, &out1)),
        INT(ruvel_type_get_integer_upper_bound(T, &out1)),
        INT(ruvel_type_get_rational_lower_bound(T, &out1, &out2)),
        INT(ruvel_type_get_rational_upper_bound(T, &out1, &out2)),
        // Parameters, fluents, constants, function values.
        HANDLE(ruvel_parameter_new("p", T)),
        TEXT(ruvel_param_get_name(P)),
        HANDLE(ruvel_param_get_type(P)),
        HANDLE(ruvel_fluent_new(E, "f", T, nullptr, 0, nullptr, 0)),
        HANDLE(ruvel_fluent_new(E, "f", T, nullptr, 0, bad_params, 1)),
        HANDLE(ruvel_constant_new(E, "c", T, nullptr, 0, nullptr, 0, V)),
        HANDLE(ruvel_constant_field_new(E, "c", T, nullptr, 0, nullptr, 0, nullptr, nullptr, 0)),
        TEXT(ruvel_fluent_get_name(F)),
        TEXT(ruvel_constant_get_name(C)),
        HANDLE(ruvel_fluent_get_type(F)),
        HANDLE(ruvel_constant_get_type(C)),
        HANDLE(ruvel_fluent_get_parameters(F)),
        HANDLE(ruvel_constant_get_parameters(C)),
        INT(ruvel_fluent_get_arity(F)),
        INT(ruvel_constant_get_arity(C)),
        HANDLE(ruvel_constant_get_value(C)),
        TEXT(ruvel_fluent_get_anml(F)),
        TEXT(ruvel_constant_get_anml(C)),
        HANDLE(ruvel_function_value_new_default_value(X)),
        ONE(ruvel_function_value_add_assignment(V, nullptr, 0, X)),
        ONE(ruvel_function_value_add_assignment(V, bad_exprs, 1, X)),
        ONE(ruvel_function_value_set_default_value(V, X)),
        HANDLE(ruvel_function_value_get_default_value(V)),
        HANDLE(ruvel_function_value_get_assignment(V, nullptr, 0)),
        HANDLE(ruvel_function_value_get_jth_param_of_ith_assignment(V, 0, 0)),
        // Actions, effects, instances.
        HANDLE(ruvel_action_new(E, "a", nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)),
        TEXT(ruvel_action_get_name(A)),
        INT(ruvel_action_is_temporally_uncertain(A)),
        HANDLE(ruvel_action_get_expressions(A)),
        HANDLE(ruvel_action_get_parameters(A)),
        HANDLE(ruvel_simulated_effect_new(X, nullptr, 0, nullptr, nullptr)),
        HANDLE(ruvel_instance_new(E, "o", T)),
        TEXT(ruvel_instance_get_name(I)),
        HANDLE(ruvel_instance_get_type(I)),
        // Expression construction.
        HANDLE(ruvel_expr_make_true(E)),
        HANDLE(ruvel_expr_make_false(E)),
        HANDLE(ruvel_expr_make_start_anchor(E)),
        HANDLE(ruvel_expr_make_end_anchor(E)),
        HANDLE(ruvel_expr_make_duration_anchor(E)),
        HANDLE(ruvel_expr_make_integer_constant(E, 1)),
        HANDLE(ruvel_expr_make_rational_constant(E, 1, 2)),
        HANDLE(ruvel_expr_make_rational_constant_from_float(E, 0.5)),
        HANDLE(ruvel_expr_make_not(E, X)),
        HANDLE(ruvel_expr_make_point_interval(E, X)),
        HANDLE(ruvel_expr_make_or(E, X, X)),
        HANDLE(ruvel_expr_make_and(E, X, X)),
        HANDLE(ruvel_expr_make_imply(E, X, X)),
        HANDLE(ruvel_expr_make_iff(E, X, X)),
        HANDLE(ruvel_expr_make_equals(E, X, X)),
        HANDLE(ruvel_expr_make_lt(E, X, X)),
        HANDLE(ruvel_expr_make_le(E, X, X)),
        HANDLE(ruvel_expr_make_gt(E, X, X)),
        HANDLE(ruvel_expr_make_ge(E, X, X)),
        HANDLE(ruvel_expr_make_times(E, X, X)),
        HANDLE(ruvel_expr_make_plus(E, X, X)),
        HANDLE(ruvel_expr_make_div(E, X, X)),
        HANDLE(ruvel_expr_make_minus(E, X, X)),
        HANDLE(ruvel_expr_make_assign(E, X, X)),
        HANDLE(ruvel_expr_make_in_assign(E, X, X)),
        HANDLE(ruvel_expr_make_open_interval(E, X, X)),
        HANDLE(ruvel_expr_make_closed_interval(E, X, X)),
        HANDLE(ruvel_expr_make_left_open_interval(E, X, X)),
        HANDLE(ruvel_expr_make_right_open_interval(E, X, X)),
        HANDLE(ruvel_expr_make_temporal_expression(E, X, X)),
        HANDLE(ruvel_expr_make_scoping(E, X, X)),
        HANDLE(ruvel_expr_make_contains(E, X)),
        HANDLE(ruvel_expr_make_contains_with_label(E, X, "l")),
        HANDLE(ruvel_expr_make_contains_with_duration(E, X, X)),
        HANDLE(ruvel_expr_make_fluent_reference(E, F, nullptr, 0)),
        HANDLE(ruvel_expr_make_constant_reference(E, C, nullptr, 0)),
        HANDLE(ruvel_expr_make_parameter_reference(E, P)),
        HANDLE(ruvel_expr_make_instance_reference(E, I)),
        // Expression inspection.
        INT(ruvel_expr_is_and(E, X)),
        INT(ruvel_expr_is_or(E, X)),
        INT(ruvel_expr_is_not(E, X)),
        INT(ruvel_expr_is_imply(E, X)),
        INT(ruvel_expr_is_equals(E, X)),
        INT(ruvel_expr_is_iff(E, X)),
        INT(ruvel_expr_is_lt(E, X)),
        INT(ruvel_expr_is_le(E, X)),
        INT(ruvel_expr_is_gt(E, X)),
        INT(ruvel_expr_is_ge(E, X)),
        INT(ruvel_expr_is_times(E, X)),
        INT(ruvel_expr_is_plus(E, X)),
        INT(ruvel_expr_is_div(E, X)),
        INT(ruvel_expr_is_minus(E, X)),
        INT(ruvel_expr_is_assign(E, X)),
        INT(ruvel_expr_is_contains(E, X)),
        INT(ruvel_expr_is_in_assign(E, X)),
        INT(ruvel_expr_is_open_interval(E, X)),
        INT(ruvel_expr_is_closed_interval(E, X)),
        INT(ruvel_expr_is_left_open_interval(E, X)),
        INT(ruvel_expr_is_right_open_interval(E, X)),
        INT(ruvel_expr_is_point_interval(E, X)),
        INT(ruvel_expr_is_temporal_expression(E, X)),
        INT(ruvel_expr_is_start_anchor(E, X)),
        INT(ruvel_expr_is_end_anchor(E, X)),
        INT(ruvel_expr_is_duration_anchor(E, X)),
        INT(ruvel_expr_is_boolean_constant(E, X)),
        INT(ruvel_expr_is_rational_constant(E, X)),
        INT(ruvel_expr_is_integer_constant(E, X)),
        INT(ruvel_expr_is_fluent_reference(E, X)),
        INT(ruvel_expr_is_constant_reference(E, X)),
        INT(ruvel_expr_is_parameter_reference(E, X)),
        INT(ruvel_expr_is_instance_reference(E, X)),
        INT(ruvel_expr_get_boolean_constant(E, X)),
        INT(ruvel_expr_get_integer_constant(E, X, &out1)),
        INT(ruvel_expr_get_rational_constant(E, X, &out1, &out2)),
        HANDLE(ruvel_expr_get_fluent(E, X)),
        HANDLE(ruvel_expr_get_constant(E, X)),
        HANDLE(ruvel_expr_get_parameter(E, X)),
        HANDLE(ruvel_expr_get_instance(E, X)),
        TEXT(ruvel_expr_get_anml(X)),
        INT(ruvel_expr_get_arity(X)),
        HANDLE(ruvel_expr_get_child(X, 0)),
        // Converting hashes and equalities.
        HASH(ruvel_fluent_get_hash(F)),
        HASH(ruvel_constant_get_hash(C)),
        HASH(ruvel_action_get_hash(A)),
        HASH(ruvel_instance_get_hash(I)),
        HASH(ruvel_param_get_hash(P)),
        HASH(ruvel_type_get_hash(T)),
        INT(ruvel_fluent_equality(F, F)),
        INT(ruvel_constant_equality(C, C)),
        INT(ruvel_action_equality(A, A)),
        INT(ruvel_instance_equality(I, I)),
        INT(ruvel_param_equality(P, P)),
        INT(ruvel_type_equality(T, T)),
        // Planners.
        HANDLE(ruvel_do_smt_planning(PR, 10)),
        // Vectors and iterators.
        HANDLE(ruvel_vector_get_expr(VE, 0)),
        INT(ruvel_vector_add_expr(VE, X)),
        HANDLE(ruvel_action_iter_next(ruvel_action_iter{nullptr})),
        HANDLE(ruvel_fluent_iter_next(ruvel_fluent_iter{nullptr})),
        HANDLE(ruvel_constant_iter_next(ruvel_constant_iter{nullptr})),
        HANDLE(ruvel_instance_iter_next(ruvel_instance_iter{nullptr})),
        HANDLE(ruvel_param_iter_next(ruvel_param_iter{nullptr})),
        HANDLE(ruvel_expr_iter_next(ruvel_expr_iter{nullptr})),
        HANDLE(ruvel_ttplan_step_iter_next(ruvel_ttplan_step_iter{nullptr})),
        HANDLE(ruvel_potplan_step_iter_next(ruvel_potplan_step_iter{nullptr})),
        // Planners.
        HANDLE(ruvel_do_ftp_planning(PR)),
        HANDLE(ruvel_do_ftp_planning_with_custom_heuristic(PR, no_heuristic, nullptr)),
        HANDLE(ruvel_do_zavudod_planning(PR)),
        HANDLE(ruvel_do_zavudod_planning_with_custom_heuristic(PR, no_heuristic, nullptr)),
        HANDLE(ruvel_do_iw_planning(PR)),
        // Simulator and states.
        HANDLE(ruvel_state_get_value(ruvel_classical_state{nullptr}, ruvel_interpretation{nullptr}, X)),
        HANDLE(ruvel_new_simulator(E, PR, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 10)),
        HANDLE(ruvel_get_initial_state(SIM)),
        HANDLE(ruvel_do_step(SIM, ST, 0, 1)),
        INT(ruvel_simulator_action_count(SIM)),
        TEXT(ruvel_simulator_action_name(SIM, 0)),
        INT(ruvel_simulator_get_goal_index(SIM, "f")),
        INT(ruvel_simulator_get_constant_index(SIM, "c")),
        INT(ruvel_get_fluent_number(SIM)),
        INT(ruvel_get_action_number(SIM)),
        INT(ruvel_get_is_applicable_number(SIM)),
        INT(ruvel_get_was_applied_number(SIM)),
        INT(ruvel_get_will_be_applicable_number(SIM)),
        INT(ruvel_get_constant_number(SIM)),
        INT(ruvel_get_goal_number(SIM)),
        INT(ruvel_get_tn_vec_size(SIM)),
        INT(ruvel_get_state_size(SIM)),
        TEXT(ruvel_get_state_values(SIM, ST, 0)),
        INT(ruvel_simulation_done(SIM, ST)),
        INT(ruvel_state_goal_eval(ST)),
        DOUBLE(ruvel_simulation_reward(SIM, ST, ST)),
        DOUBLE(ruvel_get_heuristic_value(SIM, ST)),
        INT(ruvel_simulation_is_action_applicable(SIM, ST, 0)),
        INT(ruvel_simulation_is_action_never_applicable(SIM, 0)),
        INT(ruvel_simulation_is_action_running(SIM, ST, 0)),
        INT(ruvel_simulator_reset(SIM)),
        TEXT(ruvel_simulator_get_memory_from_a_ftp_run(SIM, 1, 1)),
    };
}

// A plain TEST, since the calls work on null handles and no environment has to exist.
TEST(CapiBadHandleSweep, EveryConvertingFunctionFailsCleanlyWithTheDerefText) {
    for (const Call& call : converting_calls()) {
        // The calls share one loop body, so without the trace a failure would not show which entry
        // caused it.
        SCOPED_TRACE(call.name);
        // Needed before each entry: they all expect the same text, so a call that returned its
        // error value but stored nothing would otherwise pass on the text left by the one before
        // it.
        ruvel_reset_error_message();
        // The call happens here, inside failed(), so this must come before the text is read.
        // EXPECT lets the sweep go on, and one run lists every entry that goes wrong.
        EXPECT_TRUE(call.failed());
        EXPECT_EQ(last_error(), kDeref);
    }
    // The stored text outlives the loop, so it is cleared to keep the last entry's message from
    // reaching a later test in the same process.
    ruvel_reset_error_message();
}

// Functions that cannot fail, or that ignore error handles, leave the last
// error untouched.
TEST(CapiBadHandleSweep, CheckersDestroyersAndExpressionIdentityNeverFail) {
    // One reset here and one look at the message at the end cover all the calls between. A call
    // added to this list must store no text, and if one does, the last check fails without naming
    // it.
    ruvel_reset_error_message();
    // Two error handles count as equal expressions. The other equalities differ:
    // ruvel_fluent_equality(F, F), for one, returns -1 and stores the deref text in the sweep
    // above.
    EXPECT_EQ(ruvel_expr_equality(X, X), 1);
    // This 0 is the plain answer for the error handle and leaves no text, whereas the hashes in
    // the sweep return 0 and store one.
    EXPECT_EQ(ruvel_expr_get_hash(X), 0u);
    // Destroyers answer 0 for an error handle, so clean-up code may pass on the result of a failed
    // maker without testing it first.
    EXPECT_EQ(ruvel_env_destroy(E), 0);
    // The same null iterators that make the matching next functions store the deref text are
    // ignored when they are destroyed.
    EXPECT_EQ(ruvel_action_iter_destroy(ruvel_action_iter{nullptr}), 0);
    EXPECT_EQ(ruvel_fluent_iter_destroy(ruvel_fluent_iter{nullptr}), 0);
    EXPECT_EQ(ruvel_constant_iter_destroy(ruvel_constant_iter{nullptr}), 0);
    EXPECT_EQ(ruvel_param_iter_destroy(ruvel_param_iter{nullptr}), 0);
    EXPECT_EQ(ruvel_instance_iter_destroy(ruvel_instance_iter{nullptr}), 0);
    EXPECT_EQ(ruvel_expr_iter_destroy(ruvel_expr_iter{nullptr}), 0);
    EXPECT_EQ(ruvel_ttplan_step_iter_destroy(ruvel_ttplan_step_iter{nullptr}), 0);
    EXPECT_EQ(ruvel_potplan_step_iter_destroy(ruvel_potplan_step_iter{nullptr}), 0);
    EXPECT_EQ(ruvel_simulated_effect_destroy(S), 0);
    EXPECT_EQ(ruvel_simulator_destroy(SIM), 0);
    EXPECT_EQ(ruvel_state_destroy(ST), 0);
    // Null is what ruvel_get_state_values returns on failure, so its result can be handed back
    // here unchecked. The only check on this call is the message read below.
    ruvel_state_values_destroy(nullptr);
    // With nothing stored since the reset, the message is a null pointer, not an empty text.
    EXPECT_EQ(ruvel_get_last_error_message(), nullptr);
}

// Null texts where texts are expected: the standard library's own wording,
// never a crash.
TEST_F(CapiTest, NullTextsAreRefusedEverywhere) {
    // The handles in this test are real, so the null text is the only bad argument in each case.
    // An error handle among them could bring up the deref text instead.
    ruvel_type b = keep(ruvel_boolean_type(env));
    ruvel_type u = keep(ruvel_user_type_new(env, "U"));
    // The array is valid and its count of 1 is true; the null is the path element itself. This is
    // a different case from a null array.
    const char* null_path[] = {nullptr};
    // The label case needs a well-formed interval, here the whole span from start to end, so that
    // only the label can be refused.
    ruvel_expr interval = ruvel_expr_make_closed_interval(env, ruvel_expr_make_start_anchor(env),
                                                          ruvel_expr_make_end_anchor(env));
    // Gives the constant maker a real function value, leaving the null name as the only thing to
    // refuse.
    ruvel_function_value v = keep(ruvel_function_value_new());
    // These entries are written out instead of using the macros, because their lambdas need the
    // local handles and the macros capture nothing. Capturing by reference holds here since the
    // array never leaves this function.
    const Call calls[] = {
        {"env name", [&] { return ruvel_env_set_boolean_option(env, nullptr, 0) == -1; }},
        {"user type", [&] { return ruvel_user_type_new(env, nullptr).repr == nullptr; }},
        {"parameter", [&] { return ruvel_parameter_new(nullptr, b).repr == nullptr; }},
        {"fluent name", [&] { return ruvel_fluent_new(env, nullptr, b, nullptr, 0, nullptr, 0).repr == nullptr; }},
        {"fluent path", [&] { return ruvel_fluent_new(env, "f", b, null_path, 1, nullptr, 0).repr == nullptr; }},
        {"constant name", [&] { return ruvel_constant_new(env, nullptr, b, nullptr, 0, nullptr, 0, v).repr == nullptr; }},
        {"field path",
         [&] { return ruvel_constant_field_new(env, "c", b, null_path, 1, nullptr, 0, nullptr, nullptr, 0).repr == nullptr; }},
        {"action name",
         [&] { return ruvel_action_new(env, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0).repr == nullptr; }},
        {"action path",
         [&] { return ruvel_action_new(env, "a", null_path, 1, nullptr, 0, nullptr, 0, nullptr, 0).repr == nullptr; }},
        {"instance", [&] { return ruvel_instance_new(env, nullptr, u).repr == nullptr; }},
        {"label", [&] { return ruvel_expr_make_contains_with_label(env, interval, nullptr).repr == nullptr; }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // All cases expect the same wording, so the text of the previous case must be gone before
        // the next call runs.
        ruvel_reset_error_message();
        EXPECT_TRUE(call.failed());
        // The fluent, action and field cases show that a null inside a path is refused with the
        // same text as a null name.
        EXPECT_EQ(last_error(), kNullText);
    }
}

}  // namespace
}  // namespace capi_test
