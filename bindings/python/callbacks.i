/*
 * Adapters that let Python callables take the place of the C callbacks: the
 * callable travels as the callback's user data. Each call lends the library's
 * views to the callable as proxies that stop working when it returns. A
 * callable that raises gives the library a neutral answer (no values, or a
 * dead end); its exception is raised by the module function that ran the
 * library call. An exception that is no Exception (KeyboardInterrupt) also
 * stops that call at once: the library asks the module's interruption check
 * after every callback (python_support.h). A library call the callable
 * makes and whose error it catches is no failure of the call that runs the
 * callable.
 */
%{
static void PythonCallBack(ruvel_classical_state s, ruvel_interpretation i, ruvel_vector_expr p,
                           ruvel_vector_expr v, void* clientdata) {
    PyObject* callable = static_cast<PyObject*>(clientdata);
    ruvel_py::CallbackFrame frame;
    ruvel_py::LentView<ruvel_classical_state> state(s, SWIGTYPE_p_ruvel_classical_state);
    ruvel_py::LentView<ruvel_interpretation> interpretation(i, SWIGTYPE_p_ruvel_interpretation);
    ruvel_py::LentView<ruvel_vector_expr> parameters(p, SWIGTYPE_p_ruvel_vector_expr);
    ruvel_py::LentView<ruvel_vector_expr> values(v, SWIGTYPE_p_ruvel_vector_expr);
    ruvel_py::run_python([&] {
        PyObject* arguments = Py_BuildValue("(OOOO)", state.proxy(), interpretation.proxy(),
                                            parameters.proxy(), values.proxy());
        PyObject* result = arguments != nullptr ? PyObject_CallObject(callable, arguments) : nullptr;
        Py_XDECREF(arguments);
        Py_XDECREF(result);
    });
}

static double PythonHeuristic(ruvel_classical_state s, ruvel_interpretation i, void* clientdata) {
    PyObject* callable = static_cast<PyObject*>(clientdata);
    ruvel_py::CallbackFrame frame;
    ruvel_py::LentView<ruvel_classical_state> state(s, SWIGTYPE_p_ruvel_classical_state);
    ruvel_py::LentView<ruvel_interpretation> interpretation(i, SWIGTYPE_p_ruvel_interpretation);
    return ruvel_py::run_python([&] {
        PyObject* arguments = Py_BuildValue("(OO)", state.proxy(), interpretation.proxy());
        PyObject* result = arguments != nullptr ? PyObject_CallObject(callable, arguments) : nullptr;
        Py_XDECREF(arguments);
        // The frame keeps an exception of the callable for the running call.
        if (result == nullptr) return -1.0;
        // A result without a float conversion (None, say) is a dead end, as
        // the conversion's own failure value says; it is no error of the
        // callable. An exception that stops the call (KeyboardInterrupt
        // raised by a __float__ or by a signal handler while it ran) stays
        // for the frame.
        double value = PyFloat_AsDouble(result);
        Py_DECREF(result);
        if (value == -1.0 && PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_Exception)) PyErr_Clear();
        return value;
    });
}
%}

/* The adapters hand out what the caller owns, like the C functions. */
RUVEL_RELEASING_CALL(py_ruvel_simulated_effect_new)
RUVEL_RELEASING_CALL(py_ruvel_do_ftp_planning_with_custom_heuristic)
RUVEL_RELEASING_CALL(py_ruvel_do_zavudod_planning_with_custom_heuristic)

%feature("docstring") py_ruvel_simulated_effect_new
"py_ruvel_simulated_effect_new(timing, fluents, pyfunc)\n--\n\n"
"Returns ruvel_simulated_effect.\n\n"
"A new simulated effect at the point interval `timing` on the fluent references `fluents`, "
"its values computed by pyfunc(state, interpretation, parameters, values): it reads fluents with "
"ruvel_state_get_value(state, interpretation, fluent), the action's arguments with "
"ruvel_vector_get_expr(parameters, index), and appends one value per fluent, in order, with "
"ruvel_vector_add_expr(values, value). The four views work during the call only. An exception "
"raised by pyfunc leaves the values empty and is raised by the module function that ran the library; "
"one that is no Exception (KeyboardInterrupt) ends that function's call at once. "
"The effect keeps pyfunc for as long as the module is loaded; destroy it with "
"ruvel_simulated_effect_destroy.\n\n"
"C: ruvel_simulated_effect_new with a callback that calls pyfunc";
%feature("docstring") py_ruvel_do_ftp_planning_with_custom_heuristic
"py_ruvel_do_ftp_planning_with_custom_heuristic(problem, pyfunc)\n--\n\n"
"Returns ruvel_ttplan.\n\n"
"The forward temporal planner with pyfunc(state, interpretation) as its first heuristic, called once per "
"evaluated state: it reads fluents with ruvel_state_get_value(state, interpretation, fluent) and returns "
"a number, -1 (or anything without a float value, such as None) for a dead end. The views work during "
"the call only. An exception raised by pyfunc makes the state a dead end and is raised by this function "
"when the planner returns; a plan found all the same is released. An exception that is no Exception "
"(KeyboardInterrupt, SystemExit) ends the planning at once, as Ctrl-C does. Without a plan the result is the "
"error handle (ruvel_ttplan_is_error). Problems that need flattening or have sets are refused.\n\n"
"C: ruvel_do_ftp_planning_with_custom_heuristic with a callback that calls pyfunc";
%feature("docstring") py_ruvel_do_zavudod_planning_with_custom_heuristic
"py_ruvel_do_zavudod_planning_with_custom_heuristic(problem, pyfunc)\n--\n\n"
"Returns ruvel_potplan.\n\n"
"The simple temporal planner with pyfunc(state, interpretation) in place of its heuristic, called once "
"per evaluated state, as for py_ruvel_do_ftp_planning_with_custom_heuristic. Without a plan the result "
"is the error handle (ruvel_potplan_is_error).\n\n"
"C: ruvel_do_zavudod_planning_with_custom_heuristic with a callback that calls pyfunc";

%inline %{
/* A simulated effect whose values are computed by a Python callable; the
   effect holds the callable for as long as the module is loaded. */
ruvel_simulated_effect py_ruvel_simulated_effect_new(ruvel_expr timing, ruvel_expr* fluents, int length,
                                                     PyObject* pyfunc) {
    Py_INCREF(pyfunc);
    return ruvel_simulated_effect_new(timing, fluents, length, PythonCallBack, pyfunc);
}
%}

%inline %{
/* The forward temporal planner with a Python callable as its first
   heuristic; the callable is used during the call only. */
ruvel_ttplan py_ruvel_do_ftp_planning_with_custom_heuristic(ruvel_problem problem, PyObject* pyfunc) {
    return ruvel_do_ftp_planning_with_custom_heuristic(problem, PythonHeuristic, pyfunc);
}
%}

%inline %{
/* The simple temporal planner with a Python callable in place of its
   heuristic; the callable is used during the call only. */
ruvel_potplan py_ruvel_do_zavudod_planning_with_custom_heuristic(ruvel_problem problem, PyObject* pyfunc) {
    return ruvel_do_zavudod_planning_with_custom_heuristic(problem, PythonHeuristic, pyfunc);
}
%}
