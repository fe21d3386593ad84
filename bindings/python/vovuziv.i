/*
 * The Python extension module "_vovuziv": every function of the C interface
 * under its own name (those with array or output parameters under a leading
 * underscore, taking lists and returning their outputs), one class per handle
 * type, and the adapters that let Python callables serve as custom
 * heuristics and simulated effects.
 *
 * Every wrapper clears the library's last error before the call and raises
 * vovuziv.RuvelError with its text when the call left one; a Python exception
 * raised inside a callback during the call is raised instead, and what the
 * call returned is released then. A destroyed handle is emptied, destroying
 * it again does nothing, and passing it, or a handle whose environment was
 * destroyed, to any function raises RuvelError (python_support.h).
 */
%module vovuziv

%{
#include <cstdlib>

#include "ruvel/api/ruvel.h"
#include "python_support.h"
%}

%include "typemaps.i"

%exception {
    ruvel_py::LibraryCall call;
    $action
    if (call.failed()) SWIG_fail;
}
/* A call that returns something the caller owns releases it when it raises. */
%define RUVEL_RELEASING_CALL(NAME)
%exception NAME {
    ruvel_py::LibraryCall call;
    $action
    if (call.failed()) {
        ruvel_py::release(result);
        SWIG_fail;
    }
}
%enddef
/* Reading and resetting the last error leave it alone. */
%exception ruvel_get_last_error_message "$action"
%exception ruvel_reset_error_message "$action"

/* A handle class: its objects hold a record of the handle (python_support.h);
   a handle argument is checked and its environment noted, a handle result
   gets the environment of the call's arguments. */
%define RUVEL_HANDLE(HANDLE)
%feature("novaluewrapper") HANDLE;
%exception HANDLE::HANDLE "$action"
%exception HANDLE::~HANDLE "$action"
%ignore HANDLE::repr;
%extend HANDLE {
    HANDLE() { return ruvel_py::new_tracked<HANDLE>(); }
    ~HANDLE() { ruvel_py::delete_tracked($self); }
}
%typemap(in) HANDLE (void* argp = nullptr, int res = 0) {
    res = SWIG_ConvertPtr($input, &argp, $descriptor(HANDLE*), 0);
    if (!SWIG_IsOK(res)) {
        SWIG_exception_fail(SWIG_ArgError(res), "in method '$symname', argument $argnum of type '$1_type'");
    }
    if (argp == nullptr) {
        SWIG_exception_fail(SWIG_ValueError, "invalid null reference in method '$symname', argument $argnum of type '$1_type'");
    }
    if (!ruvel_py::check_argument(static_cast<HANDLE*>(argp), "$1_type")) SWIG_fail;
    $1 = *static_cast<HANDLE*>(argp);
}
%typemap(freearg) HANDLE "ruvel_py::forget_arguments();"
%typemap(out) HANDLE {
    $result = ruvel_py::new_handle_object($1, $descriptor(HANDLE*), ruvel_py::result_environment());
    if ($result == nullptr) SWIG_fail;
}
%enddef

/* The destroyer of a handle class, in place of the C function. */
%define RUVEL_DESTROYER(NAME, HANDLE)
%ignore NAME;
%rename(NAME) ruvel_py_##NAME;
%exception ruvel_py_##NAME {
    $action
    if (PyErr_Occurred()) SWIG_fail;
}
%inline %{
int ruvel_py_##NAME(PyObject* handle) {
    return ruvel_py::destroy_handle<HANDLE>(handle, SWIGTYPE_p_##HANDLE, #HANDLE, NAME);
}
%}
%enddef

/* Texts the caller owns are freed once copied into a Python string. */
%typemap(newfree) char* "free($1);";

/* A list of handles for a pointer and its count. */
%define RUVEL_HANDLE_ARRAY(HANDLE, COUNT)
%typemap(in) (HANDLE* ARRAY, COUNT ARRAY_COUNT) (std::vector<HANDLE> items) {
    if (!ruvel_py::handles_from_sequence($input, $descriptor(HANDLE*), #HANDLE, items)) SWIG_fail;
    $1 = items.data();
    $2 = static_cast<COUNT>(items.size());
}
%typemap(freearg) (HANDLE* ARRAY, COUNT ARRAY_COUNT) "ruvel_py::forget_arguments();"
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
    if (!pairs.assign($input, $descriptor(ruvel_instance*), "ruvel_instance", $descriptor(ruvel_function_value*),
                      "ruvel_function_value")) {
        SWIG_fail;
    }
    $1 = pairs.first.data();
    $2 = pairs.second.data();
    $3 = static_cast<int>(pairs.first.size());
}
%typemap(freearg) (ruvel_instance* instances, ruvel_function_value* values, int count)
    "ruvel_py::forget_arguments();"

/* Texts: a str, refused when it is None or another type (TypeError) or
   holds a NUL character, where the C text would end (ValueError). The name
   given to a maker (a function ending in _new) must not be empty. */
%typemap(in) const char* (const char* text = nullptr) {
    if (!ruvel_py::text_argument($input, "$1_name", false, text)) SWIG_fail;
    $1 = ($1_ltype) text;
}
%typemap(in) const char* name (const char* text = nullptr) {
    if (!ruvel_py::text_argument($input, "$1_name", ruvel_py::makes_named_object("$symname"), text)) SWIG_fail;
    $1 = ($1_ltype) text;
}
%typemap(freearg) const char* "";

/* A list of texts for a text array and its count; a str is refused, not
   taken for the list of its characters. The scope path of a maker is a list
   of names, none of them empty. */
%typemap(in) (const char** ARRAY, int ARRAY_COUNT) (ruvel_py::TextList texts) {
    if (!texts.assign($input)) SWIG_fail;
    $1 = ($1_ltype) texts.pointers();
    $2 = texts.count();
}
%apply (const char** ARRAY, int ARRAY_COUNT) { (const char** values, int count) };
%typemap(in) (const char** path, int path_length) (ruvel_py::TextList texts) {
    if (!texts.assign($input, true)) SWIG_fail;
    $1 = ($1_ltype) texts.pointers();
    $2 = texts.count();
}

/* Output parameters come back as the result; the status is dropped, since a
   failure raises. */
%apply long* OUTPUT { long* value, long* numerator, long* denominator };
%typemap(out) int ruvel_type_get_integer_lower_bound, int ruvel_type_get_integer_upper_bound,
              int ruvel_type_get_rational_lower_bound, int ruvel_type_get_rational_upper_bound,
              int ruvel_expr_get_integer_constant, int ruvel_expr_get_rational_constant
    "$result = SWIG_Py_Void();";

/* File names: a str, bytes or any path-like object (pathlib.Path), in the
   file system's encoding. The value of a string option may name a file too. */
%typemap(in) const char* PATH_LIKE (PyObject* bytes = nullptr) {
    if (!PyUnicode_FSConverter($input, &bytes)) SWIG_fail;
    $1 = PyBytes_AS_STRING(bytes);
}
%typemap(freearg) const char* PATH_LIKE "Py_XDECREF(bytes$argnum);";
%apply const char* PATH_LIKE { const char* path, const char* domain_path, const char* problem_path };
%apply const char* PATH_LIKE { const char* value };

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
        const char* message = ruvel_get_last_error_message();
        ruvel_py::raise(message != nullptr ? message : "The state size is unknown");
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

/* An environment handle gets a serial of its own. Its destroyer is refused
   while a library call runs in the environment, and afterwards every handle
   made in the environment raises. */
%typemap(out) ruvel_env {
    $result = ruvel_py::new_environment_object($1, $descriptor(ruvel_env*));
    if ($result == nullptr) SWIG_fail;
}
%ignore ruvel_env_destroy;
%rename(ruvel_env_destroy) ruvel_py_env_destroy;
%exception ruvel_py_env_destroy {
    $action
    if (PyErr_Occurred()) SWIG_fail;
}
%inline %{
int ruvel_py_env_destroy(PyObject* env) { return ruvel_py::destroy_environment(env, SWIGTYPE_p_ruvel_env); }
%}

%include "ruvel/api/ruvel.h"
%include "callbacks.i"

/* The module's text for help(), and the functions' docstrings
   (ruvel_declarations.i) without the line feed SWIG puts before a docstring
   of several lines: their first line is then the signature that help() and
   inspect.signature read. */
%init %{
    for (PyMethodDef* method = SwigMethods; method->ml_name != nullptr; ++method) {
        if (method->ml_doc != nullptr && method->ml_doc[0] == '\n') ++method->ml_doc;
    }
    if (PyObject* text = PyUnicode_FromString(ruvel_py::kModuleDoc)) {
        PyDict_SetItemString(d, "__doc__", text);
        Py_DECREF(text);
    }
%}
