"""Python callables as custom heuristics and simulated effects: what they
receive, what their results mean, and what happens when they raise or are
interrupted."""
import gc
import os
import signal
import subprocess
import sys
import tempfile
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

from support import CallbackTestCase, ONE_ACTION, TWO_WAYS

RETURNED_VIEW = "InvalidParameterError: A view lent to a callback was used after the callback returned"


class CustomHeuristics(CallbackTestCase):
    def test_the_callable_reads_the_state_it_is_given(self):
        problem = self.read(ONE_ACTION)
        p = self.first_fluent_reference(problem)
        seen = []

        def heuristic(state, interpretation):
            seen.append(rv.ruvel_expr_get_anml(rv.ruvel_state_get_value(state, interpretation, p)))
            return 0

        self.assertIn("a()", self.solve(problem, heuristic))
        self.assertIn("false", seen)
        self.assertIn("true", seen)

    def test_the_callable_reads_the_problems_own_fluents_beside_member_constants(self):
        # A type that owns constants only, read through its objects' names:
        # the states hold the problem's fluents over its objects.
        problem = self.read(
            "type Vehicle with { constant integer seats; };\n"
            "instance Vehicle b1, b2;\n"
            "b1.seats := 3;\n"
            "b2.seats := 1;\n"
            "fluent boolean moved(Vehicle v) := false;\n"
            "action go() { duration := 1; [start] b1.seats > 2; [end] moved(b1) := true; };\n"
            "action jump() { duration := 1; [start] b2.seats > 2; [end] moved(b1) := true; };\n"
            "goal [end] moved(b1);\n")
        fluents = rv.ruvel_problem_get_fluents(problem)
        moved = self.keep(rv.ruvel_fluent_iter_next(fluents), rv.ruvel_fluent_destroy)
        rv.ruvel_fluent_iter_destroy(fluents)
        instances = rv.ruvel_problem_get_instances(problem)
        b1 = self.keep(rv.ruvel_instance_iter_next(instances), rv.ruvel_instance_destroy)
        rv.ruvel_instance_iter_destroy(instances)
        self.assertEqual(rv.ruvel_instance_get_name(b1), "b1")
        moved_b1 = rv._ruvel_expr_make_fluent_reference(
            self.env, moved, [rv.ruvel_expr_make_instance_reference(self.env, b1)])
        seen = []

        def heuristic(state, interpretation):
            seen.append(rv.ruvel_expr_get_anml(rv.ruvel_state_get_value(state, interpretation, moved_b1)))
            return 0

        plan = self.solve(problem, heuristic)
        self.assertIn("go()", plan)
        self.assertNotIn("jump", plan)
        self.assertEqual(set(seen), {"false", "true"})

    def test_results_convert_like_float(self):
        # An integer serves as a float; None and other results without a float
        # conversion make every state a dead end, so no plan is found.
        cases = [(lambda s, i: 3, True), (lambda s, i: 2.5, True), (lambda s, i: -1, False),
                 (lambda s, i: None, False), (lambda s, i: "x", False)]
        problem = self.read(ONE_ACTION)
        for heuristic, solved in cases:
            with self.subTest(solved=solved):
                self.assertEqual(self.solve(problem, heuristic) is not None, solved)
                self.assertIsNone(rv.ruvel_get_last_error_message())

    def test_a_plan_found_despite_an_exception_is_released(self):
        # The second state evaluated is a dead end, and the planner finds a
        # plan through the other action; when the heuristic raises there
        # instead, the call raises and the plan it never hands out is
        # released (LeakChecks sees that nothing is lost).
        problem = self.read(TWO_WAYS)

        def failing_at_second(failure):
            calls = []

            def heuristic(state, interpretation):
                calls.append(1)
                return failure() if len(calls) == 2 else 0
            return heuristic

        self.assertIsNotNone(self.solve(problem, failing_at_second(lambda: -1)))

        def raise_key_error():
            raise KeyError("second")

        with self.assertRaises(KeyError):
            self.plan_with(problem, failing_at_second(raise_key_error))

    def test_an_exception_of_the_callable_is_raised_by_the_planning_call(self):
        problem = self.read(ONE_ACTION)
        calls = []

        def heuristic(state, interpretation):
            calls.append(1)
            raise KeyError(f"call {len(calls)}")

        with self.assertRaises(KeyError) as raised:
            self.plan_with(problem, heuristic)
        self.assertEqual(raised.exception.args, ("call 1",))
        # Nothing is left pending: the next call runs normally.
        self.assertEqual(rv.ruvel_get_version(), "Ruvel v0.0.1")

    def test_an_error_the_callable_catches_does_not_fail_the_call(self):
        # Library calls inside the callable fail and the callable handles
        # their errors: the planning call goes on and returns its plan.
        problem = self.read(ONE_ACTION)
        caught = []

        def heuristic(state, interpretation):
            for failing in (lambda: rv.ruvel_type_get_name(rv.ruvel_type()),
                            lambda: rv.ruvel_state_get_value(state, interpretation, rv.ruvel_expr())):
                try:
                    failing()
                except RuvelError as error:
                    caught.append(str(error))
                    # The callable may read the text it caught.
                    self.assertEqual(rv.ruvel_get_last_error_message(), str(error))
            return 0

        self.assertIn("a()", self.solve(problem, heuristic))
        self.assertEqual(set(caught), {"InternalError: Error-object passed to deref function"})
        self.assertIsNone(rv.ruvel_get_last_error_message())

    def test_an_error_of_a_nested_call_that_escapes_fails_the_call(self):
        def heuristic(state, interpretation):
            rv.ruvel_type_get_name(rv.ruvel_type())

        with self.assertRaises(RuvelError) as raised:
            self.plan_with(self.read(ONE_ACTION), heuristic)
        self.assertEqual(str(raised.exception), "InternalError: Error-object passed to deref function")

    def test_kept_views_stop_working_when_the_callable_returns(self):
        problem = self.read(ONE_ACTION)
        p = self.first_fluent_reference(problem)
        kept = []

        def heuristic(state, interpretation):
            kept.append((state, interpretation))
            return 0

        self.solve(problem, heuristic)
        state, interpretation = kept[0]
        with self.assertRaises(RuvelError) as raised:
            rv.ruvel_state_get_value(state, interpretation, p)
        self.assertEqual(str(raised.exception), RETURNED_VIEW)

    def test_the_callable_is_not_kept(self):
        problem = self.read(ONE_ACTION)

        def heuristic(state, interpretation):
            return 0

        before = sys.getrefcount(heuristic)
        self.solve(problem, heuristic)
        gc.collect()
        self.assertEqual(sys.getrefcount(heuristic), before)

    def test_a_non_callable_is_refused(self):
        with self.assertRaises(TypeError):
            self.plan_with(self.read(ONE_ACTION), 3)

    def counting(self, at_second_call):
        """A heuristic that runs `at_second_call` at its second call and
        returns its result (0 at the other calls), and the list of its calls.
        Unstopped, the search makes at least three calls (the initial state
        and the two ways)."""
        calls = []

        def heuristic(state, interpretation):
            calls.append(1)
            return at_second_call() if len(calls) == 2 else 0
        return heuristic, calls

    def test_an_exception_that_is_no_exception_ends_the_call_at_once(self):
        # KeyboardInterrupt, SystemExit and the like stop the program, not
        # one evaluation: the planning call ends at the call that raised it,
        # and raises it.
        class Stop(BaseException):
            pass

        def stop_with(kind):
            def stop():
                raise kind()
            return stop

        class Interrupting:
            def __float__(self):
                raise KeyboardInterrupt

        def ctrl_c():
            signal.raise_signal(signal.SIGINT)
            return 0

        cases = [(KeyboardInterrupt, stop_with(KeyboardInterrupt)), (SystemExit, stop_with(SystemExit)),
                 (GeneratorExit, stop_with(GeneratorExit)), (Stop, stop_with(Stop)),
                 (KeyboardInterrupt, Interrupting), (KeyboardInterrupt, ctrl_c)]
        problem = self.read(TWO_WAYS)
        previous = signal.signal(signal.SIGINT, signal.default_int_handler)
        try:
            for kind, at_second_call in cases:
                with self.subTest(kind=kind.__name__, by=at_second_call.__name__):
                    heuristic, calls = self.counting(at_second_call)
                    before = sys.getrefcount(heuristic)
                    with self.assertRaises(kind):
                        self.plan_with(problem, heuristic)
                    self.assertEqual(len(calls), 2)
                    gc.collect()
                    self.assertEqual(sys.getrefcount(heuristic), before)
        finally:
            signal.signal(signal.SIGINT, previous)

    def test_an_interruption_after_an_ordinary_exception_is_raised(self):
        # The first exception is kept unless an interruption follows it: the
        # interruption is raised, the earlier exception as its context.
        problem = self.read(TWO_WAYS)
        calls = []

        def heuristic(state, interpretation):
            calls.append(1)
            if len(calls) == 2:
                raise ValueError("first")
            if len(calls) == 3:
                raise KeyboardInterrupt("then")
            return 0

        with self.assertRaises(KeyboardInterrupt) as raised:
            self.plan_with(problem, heuristic)
        self.assertEqual(len(calls), 3)
        self.assertIsInstance(raised.exception.__context__, ValueError)
        self.assertEqual(raised.exception.__context__.args, ("first",))


class ZavudodCustomHeuristics(CustomHeuristics):
    """The same callables guiding the simple temporal planner."""

    plan_with = staticmethod(rv.py_ruvel_do_zavudod_planning_with_custom_heuristic)
    plan_is_error = staticmethod(rv.ruvel_potplan_is_error)
    plan_text = staticmethod(rv.ruvel_potplan_get_string)
    plan_destroy = staticmethod(rv.ruvel_potplan_destroy)


class SimulatedEffects(CallbackTestCase):
    """A counter raised by one by a simulated effect at the end of `inc`."""

    def counter_problem(self, effect):
        integer = self.keep(rv.ruvel_integer_type_lub(self.env, 0, 5), rv.ruvel_type_destroy)
        x = self.fluent("x", integer)
        x_ref = rv._ruvel_expr_make_fluent_reference(self.env, x, [])
        e = self.env
        at_end = rv.ruvel_expr_make_point_interval(e, rv.ruvel_expr_make_end_anchor(e))
        at_start = rv.ruvel_expr_make_point_interval(e, rv.ruvel_expr_make_start_anchor(e))
        simulated = self.keep(rv.py_ruvel_simulated_effect_new(at_end, [x_ref], lambda *a: effect(x_ref, *a)),
                              rv.ruvel_simulated_effect_destroy)
        duration = rv.ruvel_expr_make_assign(e, rv.ruvel_expr_make_duration_anchor(e),
                                             rv.ruvel_expr_make_integer_constant(e, 1))
        inc = self.keep(rv._ruvel_action_new(e, "inc", [], [], [duration], [simulated]), rv.ruvel_action_destroy)
        init = rv.ruvel_expr_make_temporal_expression(
            e, at_start, rv.ruvel_expr_make_assign(e, x_ref, rv.ruvel_expr_make_integer_constant(e, 0)))
        goal = rv.ruvel_expr_make_temporal_expression(
            e, rv.ruvel_expr_make_point_interval(e, rv.ruvel_expr_make_end_anchor(e)),
            rv.ruvel_expr_make_equals(e, x_ref, rv.ruvel_expr_make_integer_constant(e, 2)))
        return self.keep(rv._ruvel_problem_new(e, [inc], [x], [], [], [], [init, goal]), rv.ruvel_problem_destroy)

    def test_the_callable_computes_the_effects_values(self):
        env = self.env
        arguments = []

        def add_one(x_ref, state, interpretation, parameters, values):
            arguments.append(type(parameters).__name__)
            x = rv._ruvel_expr_get_integer_constant(env, rv.ruvel_state_get_value(state, interpretation, x_ref))
            rv.ruvel_vector_add_expr(values, rv.ruvel_expr_make_integer_constant(env, x + 1))

        plan = rv.ruvel_do_ftp_planning(self.counter_problem(add_one))
        self.assertFalse(rv.ruvel_ttplan_is_error(plan))
        self.assertEqual(rv.ruvel_ttplan_get_size(plan), 2)
        rv.ruvel_ttplan_destroy(plan)
        self.assertEqual(set(arguments), {"ruvel_vector_expr"})

    def test_boolean_effects_beside_a_number_without_bounds_plan_with_every_heuristic(self):
        """Simulated effects that write booleans only, in a problem that
        lowers an integer without bounds by ordinary effects: the max
        heuristic reads the simulated fluents from their type and plans."""
        e = self.env
        problem = self.read("""
fluent boolean p0 := false;
fluent boolean p3 := true;
fluent integer c := 0;
action a3() { duration := 1.5; [all] p3; [end] not p0; };
action a4() { duration >= 1; duration <= 3; [end] c :-= 1; };
goal [end] not p3;
goal [end] c <= -1;
""")

        def handles(iterator, next_, is_error, destroy_iterator, destroy):
            found = []
            while True:
                item = next_(iterator)
                if is_error(item):
                    break
                found.append(self.keep(item, destroy) if destroy else item)
            destroy_iterator(iterator)
            return found

        fluents = handles(rv.ruvel_problem_get_fluents(problem), rv.ruvel_fluent_iter_next, rv.ruvel_fluent_is_error,
                          rv.ruvel_fluent_iter_destroy, rv.ruvel_fluent_destroy)
        by_name = {rv.ruvel_fluent_get_name(f): rv._ruvel_expr_make_fluent_reference(e, f, []) for f in fluents}

        def negate_p3(state, interpretation, parameters, values):
            p3 = rv.ruvel_expr_get_boolean_constant(e, rv.ruvel_state_get_value(state, interpretation, by_name["p3"]))
            rv.ruvel_vector_add_expr(values, rv.ruvel_expr_make_false(e) if p3 else rv.ruvel_expr_make_true(e))

        def copy_p0(state, interpretation, parameters, values):
            rv.ruvel_vector_add_expr(values, rv.ruvel_state_get_value(state, interpretation, by_name["p0"]))

        at_start = rv.ruvel_expr_make_point_interval(e, rv.ruvel_expr_make_start_anchor(e))
        at_end = rv.ruvel_expr_make_point_interval(e, rv.ruvel_expr_make_end_anchor(e))
        simulated = {"a3": (at_start, by_name["p0"], negate_p3), "a4": (at_end, by_name["p3"], copy_p0)}
        actions = []
        for action in handles(rv.ruvel_problem_get_actions(problem), rv.ruvel_action_iter_next,
                              rv.ruvel_action_is_error, rv.ruvel_action_iter_destroy, rv.ruvel_action_destroy):
            timing, target, function = simulated[rv.ruvel_action_get_name(action)]
            effect = self.keep(rv.py_ruvel_simulated_effect_new(timing, [target], function),
                               rv.ruvel_simulated_effect_destroy)
            statements = handles(rv.ruvel_action_get_expressions(action), rv.ruvel_expr_iter_next,
                                 rv.ruvel_expr_is_error, rv.ruvel_expr_iter_destroy, None)
            actions.append(self.keep(rv._ruvel_action_new(e, rv.ruvel_action_get_name(action), [], [], statements,
                                                          [effect]), rv.ruvel_action_destroy))
        statements = handles(rv.ruvel_problem_get_expressions(problem), rv.ruvel_expr_iter_next,
                             rv.ruvel_expr_is_error, rv.ruvel_expr_iter_destroy, None)
        with_effects = self.keep(rv._ruvel_problem_new(e, actions, fluents, [], [], [], statements),
                                 rv.ruvel_problem_destroy)
        for heuristic in ("hff", "hmax", "hadd", "blind"):
            with self.subTest(heuristic=heuristic):
                self.assertEqual(rv._ruvel_env_set_vector_string_option(e, "ftp-heuristic", [heuristic]), 0)
                plan = rv.ruvel_do_ftp_planning(with_effects)
                self.assertFalse(rv.ruvel_ttplan_is_error(plan), rv.ruvel_get_last_error_message())
                self.assertEqual(rv.ruvel_ttplan_get_string(plan), "0: a4() [1]\n")
                self.assertEqual(rv.ruvel_ttplan_validate(with_effects, plan), 1)
                rv.ruvel_ttplan_destroy(plan)

    def test_the_callable_outlives_the_callers_reference(self):
        env = self.env

        def add_one(x_ref, state, interpretation, parameters, values):
            x = rv._ruvel_expr_get_integer_constant(env, rv.ruvel_state_get_value(state, interpretation, x_ref))
            rv.ruvel_vector_add_expr(values, rv.ruvel_expr_make_integer_constant(env, x + 1))

        problem = self.counter_problem(add_one)
        del add_one
        gc.collect()
        plan = rv.ruvel_do_ftp_planning(problem)
        self.assertFalse(rv.ruvel_ttplan_is_error(plan))
        rv.ruvel_ttplan_destroy(plan)

    def test_kept_views_stop_working_when_the_callable_returns(self):
        env = self.env
        kept = []

        def add_one(x_ref, state, interpretation, parameters, values):
            kept.append((x_ref, state, interpretation, parameters, values))
            x = rv._ruvel_expr_get_integer_constant(env, rv.ruvel_state_get_value(state, interpretation, x_ref))
            rv.ruvel_vector_add_expr(values, rv.ruvel_expr_make_integer_constant(env, x + 1))

        plan = rv.ruvel_do_ftp_planning(self.counter_problem(add_one))
        rv.ruvel_ttplan_destroy(plan)
        x_ref, state, interpretation, parameters, values = kept[0]
        uses = [lambda: rv.ruvel_state_get_value(state, interpretation, x_ref),
                lambda: rv.ruvel_vector_get_expr(parameters, 0),
                lambda: rv.ruvel_vector_add_expr(values, x_ref)]
        for i, use in enumerate(uses):
            with self.subTest(use=i):
                with self.assertRaises(RuvelError) as raised:
                    use()
                self.assertEqual(str(raised.exception), RETURNED_VIEW)

    def test_an_error_the_callable_catches_does_not_fail_the_call(self):
        env = self.env

        def add_one(x_ref, state, interpretation, parameters, values):
            try:
                rv.ruvel_vector_get_expr(parameters, 5)
            except RuvelError:
                pass
            x = rv._ruvel_expr_get_integer_constant(env, rv.ruvel_state_get_value(state, interpretation, x_ref))
            rv.ruvel_vector_add_expr(values, rv.ruvel_expr_make_integer_constant(env, x + 1))

        plan = rv.ruvel_do_ftp_planning(self.counter_problem(add_one))
        self.assertFalse(rv.ruvel_ttplan_is_error(plan))
        self.assertEqual(rv.ruvel_ttplan_get_size(plan), 2)
        rv.ruvel_ttplan_destroy(plan)

    def test_an_exception_of_the_callable_is_raised_by_the_planning_call(self):
        def broken(x_ref, state, interpretation, parameters, values):
            raise ValueError("no value")

        with self.assertRaises(ValueError) as raised:
            rv.ruvel_do_ftp_planning(self.counter_problem(broken))
        self.assertEqual(raised.exception.args, ("no value",))

    def test_an_interruption_in_the_callable_ends_the_call_at_once(self):
        # The callable gives its value, then meets Ctrl-C: the value is not
        # used.
        env = self.env
        calls = []

        def interrupted(x_ref, state, interpretation, parameters, values):
            calls.append(1)
            rv.ruvel_vector_add_expr(values, rv.ruvel_expr_make_integer_constant(env, 1))
            raise KeyboardInterrupt

        problem = self.counter_problem(interrupted)
        for plan in (rv.ruvel_do_ftp_planning, rv.ruvel_do_zavudod_planning):
            with self.subTest(plan=plan.__name__):
                calls.clear()
                with self.assertRaises(KeyboardInterrupt):
                    plan(problem)
                self.assertEqual(len(calls), 1)


class InterpreterEnding(unittest.TestCase):
    def test_daemon_threads_inside_callables_when_the_interpreter_ends(self):
        # Each daemon thread plans with a callable that sleeps, so that it
        # is inside the callable, without the interpreter lock, while the
        # main thread ends the interpreter; the ending interpreter ends such
        # a thread when it asks for the lock back, unwinding it through the
        # library, which must let it go and touch Python no more.
        with tempfile.TemporaryDirectory() as directory:
            anml = os.path.join(directory, "one.anml")
            with open(anml, "w", encoding="utf-8") as f:
                f.write(TWO_WAYS)
            run = subprocess.run([sys.executable, "-c", END_WHILE_CALLABLES_SLEEP, anml], env=os.environ,
                                 capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertNotIn("FATAL", run.stderr)


# Daemon threads plan with a sleeping callable, two with each planner that
# takes one; the main thread ends the interpreter once all are inside their
# callables, and a global object that ends slowly keeps the ending
# interpreter waiting while their sleeps end.
END_WHILE_CALLABLES_SLEEP = r"""
import sys, threading, time
import _vovuziv as rv
anml = sys.argv[1]
planners = [rv.py_ruvel_do_ftp_planning_with_custom_heuristic,
            rv.py_ruvel_do_zavudod_planning_with_custom_heuristic] * 2
inside = [threading.Event() for _ in planners]
def plan(i, planner):
    env = rv.ruvel_env_new()
    problem = rv.ruvel_parse_anml(env, anml)
    def heuristic(state, interpretation):
        inside[i].set()
        time.sleep(0.01)
        return 1.0
    while True:
        planner(problem, heuristic)
class EndsSlowly:
    def __del__(self, sleep=time.sleep):
        sleep(0.5)
ends_slowly = EndsSlowly()
for i, planner in enumerate(planners):
    threading.Thread(target=plan, args=(i, planner), daemon=True).start()
for event in inside:
    event.wait()
sys.exit(0)
"""


if __name__ == "__main__":
    unittest.main()
