/*
 * The Python extension module "_vovuziv": every function of the C interface
 * under its own name (those with array or output parameters under a leading
 * underscore, taking lists and returning their outputs), one class per handle
 * type, and the adapters that let Python callables serve as custom
 * heuristics and simulated effects.
 *
 * Every wrapper clears the library's last error before the call and raises
 * vovuziv.RuvelError with its text when the call left one; a Python exception
 * raised inside a callback during the call is raised instead.
 */
%module vovuziv

%{
#include "ruvel/api/ruvel.h"
#include "python_support.h"
%}

%include "typemaps.i"

%exception {
    ruvel_reset_error_message();
    $action
    if (ruvel_py::raise_after_call()) SWIG_fail;
}
/* Reading and resetting the last error leave it alone. */
%exception ruvel_get_last_error_message "$action"
%exception ruvel_reset_error_message "$action"

/* Texts the caller owns are freed once copied into a Python string. */
%typemap(newfree) char* "free($1);";

/* A list of handles for a pointer and its count. */
%define RUVEL_HANDLE_ARRAY(HANDLE, COUNT)
%typemap(in) (HANDLE* ARRAY, COUNT ARRAY_COUNT) (std::vector<HANDLE> items) {
    if (!ruvel_py::handles_from_sequence($input, $descriptor(HANDLE*), items)) SWIG_fail;
    $1 = items.data();
    $2 = static_cast<COUNT>(items.size());
}
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) (HANDLE* ARRAY, COUNT ARRAY_COUNT) {
    $1 = PySequence_Check($input) ? 1 : 0;
}
%enddef
RUVEL_HANDLE_ARRAY(ruvel_action, int)
RUVEL_HANDLE_ARRAY(ruvel_fluent, int)
RUVEL_HANDLE_ARRAY(ruvel_constant, int)
RUVEL_HANDLE_ARRAY(ruvel_instance, int)
RUVEL_HANDLE_ARRAY(ruvel_type, int)
RUVEL_HANDLE_ARRAY(ruvel_expr, int)
RUVEL_HANDLE_ARRAY(ruvel_expr, unsigned int)
RUVEL_HANDLE_ARRAY(ruvel_param, int)
RUVEL_HANDLE_ARRAY(ruvel_simulated_effect, int)
%apply (ruvel_action* ARRAY, int ARRAY_COUNT) { (ruvel_action* actions, int actions_count) };
%apply (ruvel_fluent* ARRAY, int ARRAY_COUNT) { (ruvel_fluent* fluents, int fluents_count) };
%apply (ruvel_constant* ARRAY, int ARRAY_COUNT) { (ruvel_constant* constants, int constants_count) };
%apply (ruvel_instance* ARRAY, int ARRAY_COUNT) { (ruvel_instance* instances, int instances_count) };
%apply (ruvel_type* ARRAY, int ARRAY_COUNT) { (ruvel_type* user_types, int user_types_count) };
%apply (ruvel_expr* ARRAY, int ARRAY_COUNT) {
    (ruvel_expr* expressions, int expressions_count),
    (ruvel_expr* args, int args_count),
    (ruvel_expr* fluents, int fluents_count),
    (ruvel_expr* fluents, int length)
};
%apply (ruvel_expr* ARRAY, unsigned int ARRAY_COUNT) {
    (ruvel_expr* args, unsigned int args_count),
    (ruvel_expr* parameters, unsigned int count)
};
%apply (ruvel_param* ARRAY, int ARRAY_COUNT) { (ruvel_param* params, int params_count) };
%apply (ruvel_simulated_effect* ARRAY, int ARRAY_COUNT) {
    (ruvel_simulated_effect* effects, int effects_count)
};

/* The instances and values of a constant field: one list of (instance, value)
   pairs. */
%typemap(in) (ruvel_instance* instances, ruvel_function_value* values, int count)
    (ruvel_py::HandlePairs<ruvel_instance, ruvel_function_value> pairs) {
    if (!pairs.assign($input, $descriptor(ruvel_instance*), $descriptor(ruvel_function_value*))) SWIG_fail;
    $1 = pairs.first.data();
    $2 = pairs.second.data();
    $3 = static_cast<int>(pairs.first.size());
}

/* A list of texts for a text array and its count. */
%typemap(in) (const char** ARRAY, int ARRAY_COUNT) (ruvel_py::TextList texts) {
    if (!texts.assign($input)) SWIG_fail;
    $1 = ($1_ltype) texts.pointers();
    $2 = texts.count();
}
%apply (const char** ARRAY, int ARRAY_COUNT) {
    (const char** values, int count),
    (const char** path, int path_length)
};

/* Output parameters come back as the result; the status is dropped, since a
   failure raises. */
%apply long* OUTPUT { long* value, long* numerator, long* denominator };
%typemap(out) int ruvel_type_get_integer_lower_bound, int ruvel_type_get_integer_upper_bound,
              int ruvel_type_get_rational_lower_bound, int ruvel_type_get_rational_upper_bound,
              int ruvel_expr_get_integer_constant, int ruvel_expr_get_rational_constant
    "$result = SWIG_Py_Void();";

/* Callables handed to the adapters are checked when they are given. */
%typemap(check) PyObject* pyfunc {
    if (!PyCallable_Check($1)) {
        PyErr_SetString(PyExc_TypeError, "expected a callable");
        SWIG_fail;
    }
}

/* The state vector comes back as a list of the simulator's state size,
   whatever length the caller passes; the library's array is released. */
%typemap(out) float* ruvel_get_state_values {
    const int size = ruvel_get_state_size(arg1);
    if (size < 0) {
        ruvel_state_values_destroy($1);
        ruvel_py::raise_after_call();
        SWIG_fail;
    }
    $result = PyList_New(size);
    for (int k = 0; $result != nullptr && k < size; ++k) {
        PyList_SET_ITEM($result, k, PyFloat_FromDouble($1[k]));
    }
    ruvel_state_values_destroy($1);
    if ($result == nullptr) SWIG_fail;
}

%include "ruvel_declarations.i"
%include "ruvel/api/ruvel.h"
%include "callbacks.i"
