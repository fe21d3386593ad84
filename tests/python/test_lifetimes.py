"""Handle lifetimes: a Python program cannot make the library read freed
memory. A destroyed handle is emptied and destroying it again does nothing;
passing it, or a handle whose environment was destroyed, to any function
raises RuvelError; and what the module hands out or takes back leaks
nothing (LeakChecks, under the sanitizers)."""
import os
import re
import subprocess
import sys
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

from support import CallbackTestCase, ONE_ACTION, source_path

ENVIRONMENT_GONE = "InvalidParameterError: The environment of this handle was destroyed"


def destroyed(kind):
    return f"InvalidParameterError: This {kind} handle was destroyed"


class Handles(CallbackTestCase):
    """Each kind of handle with a destroyer, made in the test's environment."""

    def handles(self):
        """(kind, handle, destroy, a use of it) for every kind of handle."""
        problem = rv.ruvel_parse_anml(self.env, source_path("examples", "match_and_fuse.anml"))
        plan = rv.ruvel_do_ftp_planning(problem)
        steps = rv.ruvel_ttplan_get_steps(plan)
        step = rv.ruvel_ttplan_step_iter_next(steps)
        fluents = rv.ruvel_problem_get_fluents(problem)
        fluent = rv.ruvel_fluent_iter_next(fluents)
        sim = rv.ruvel_new_simulator(self.env, problem, 100, *[1] * 10, 8)
        state = rv.ruvel_get_initial_state(sim)
        boolean = rv.ruvel_boolean_type(self.env)
        value = rv.ruvel_function_value_new_default_value(rv.ruvel_expr_make_true(self.env))
        return [
            ("ruvel_problem", problem, rv.ruvel_problem_destroy, rv.ruvel_problem_get_anml),
            ("ruvel_ttplan", plan, rv.ruvel_ttplan_destroy, rv.ruvel_ttplan_get_string),
            ("ruvel_ttplan_step_iter", steps, rv.ruvel_ttplan_step_iter_destroy, rv.ruvel_ttplan_step_iter_next),
            ("ruvel_ttplan_step", step, rv.ruvel_ttplan_step_destroy, rv.ruvel_ttplan_step_get_start_time),
            ("ruvel_fluent_iter", fluents, rv.ruvel_fluent_iter_destroy, rv.ruvel_fluent_iter_next),
            ("ruvel_fluent", fluent, rv.ruvel_fluent_destroy, rv.ruvel_fluent_get_anml),
            ("ruvel_simulator", sim, rv.ruvel_simulator_destroy, rv.ruvel_get_state_size),
            ("ruvel_state", state, rv.ruvel_state_destroy, rv.ruvel_state_goal_eval),
            ("ruvel_type", boolean, rv.ruvel_type_destroy, rv.ruvel_type_get_name),
            ("ruvel_function_value", value, rv.ruvel_function_value_destroy,
             rv.ruvel_function_value_get_default_value),
        ]

    def test_a_destroyed_handle_raises_and_a_second_destroy_does_nothing(self):
        for kind, handle, destroy, use in reversed(self.handles()):
            with self.subTest(kind=kind):
                use(handle)
                self.assertEqual(destroy(handle), 0)
                self.assertEqual(destroy(handle), 0)
                with self.assertRaises(RuvelError) as raised:
                    use(handle)
                self.assertEqual(str(raised.exception), destroyed(kind))

    def test_a_destroyed_handle_in_a_list_raises(self):
        boolean = rv.ruvel_boolean_type(self.env)
        fluent = rv._ruvel_fluent_new(self.env, "f", boolean, [], [])
        rv.ruvel_fluent_destroy(fluent)
        with self.assertRaises(RuvelError) as raised:
            rv._ruvel_problem_new(self.env, [], [fluent], [], [], [], [])
        self.assertEqual(str(raised.exception), destroyed("ruvel_fluent"))
        rv.ruvel_type_destroy(boolean)

    def test_the_handles_of_a_destroyed_environment_raise(self):
        made = self.handles()
        reference = rv._ruvel_expr_make_fluent_reference(self.env, made[5][1], [])
        rv.ruvel_env_destroy(self.env)
        uses = [(kind, lambda h=handle, u=use: u(h)) for kind, handle, _, use in made]
        uses += [("ruvel_expr", lambda: rv.ruvel_expr_get_anml(reference)),
                 ("the environment itself", lambda: rv.ruvel_boolean_type(self.env)),
                 ("a destroyer", lambda: rv.ruvel_problem_destroy(made[0][1]))]
        for kind, use in uses:
            with self.subTest(kind=kind):
                with self.assertRaises(RuvelError) as raised:
                    use()
                expected = destroyed("ruvel_env") if kind == "the environment itself" else ENVIRONMENT_GONE
                self.assertEqual(str(raised.exception), expected)
        self.assertEqual(rv.ruvel_env_destroy(self.env), 0)

    def test_an_environment_is_not_destroyed_while_a_call_runs_in_it(self):
        refused = []

        def heuristic(state, interpretation):
            try:
                rv.ruvel_env_destroy(self.env)
            except RuvelError as error:
                refused.append(str(error))
            return 0

        self.assertIsNotNone(self.solve(self.read(ONE_ACTION), heuristic))
        self.assertTrue(refused)
        self.assertEqual(set(refused),
                         {"InvalidParameterError: An environment cannot be destroyed while a library call runs"})

    def test_a_plan_prints_after_its_problem_is_destroyed(self):
        problem = rv.ruvel_parse_anml(self.env, source_path("examples", "rover.anml"))
        plan = self.keep(rv.ruvel_do_ftp_planning(problem), rv.ruvel_ttplan_destroy)
        partial = self.keep(rv.ruvel_potplan_from_ttplan(plan), rv.ruvel_potplan_destroy)
        texts = rv.ruvel_ttplan_get_string(plan), rv.ruvel_potplan_get_string(partial)
        self.assertEqual(rv.ruvel_problem_destroy(problem), 0)
        self.assertEqual((rv.ruvel_ttplan_get_string(plan), rv.ruvel_potplan_get_string(partial)), texts)

    def test_transformation_results_are_destroyed_each_on_its_own(self):
        # Grounding twice gives one problem object, flattening a flat
        # problem gives the input's: each handle is still the caller's own.
        problem = rv.ruvel_parse_anml(self.env, source_path("examples", "rover.anml"))
        results = [rv.ruvel_problem_ground(problem, 1, 1), rv.ruvel_problem_ground(problem, 1, 1),
                   rv.ruvel_problem_flatten(problem), rv.ruvel_problem_flatten(problem)]
        text = rv.ruvel_problem_get_anml(results[0])
        self.assertEqual(rv.ruvel_problem_destroy(problem), 0)
        self.assertEqual(rv.ruvel_problem_get_anml(results[1]), text)
        for result in results:
            self.assertEqual(rv.ruvel_problem_destroy(result), 0)
            self.assertEqual(rv.ruvel_problem_destroy(result), 0)


# Run by LeakChecks in an interpreter of its own: every path that hands a
# library object to Python or takes one back, then a leak check whose report
# names the library when one of its objects was lost.
LEAK_SCENARIO = r"""
import ctypes, os, signal, sys
sys.path.insert(0, sys.argv[1])
import support
import _vovuziv as rv
from test_interruption import long_search

class Scenario(support.CallbackTestCase):
    def runTest(self):
        problem = self.read(support.TWO_WAYS)
        calls = []
        def raises_once(state, interpretation):
            calls.append(1)
            if len(calls) == 2:
                raise KeyError("second")
            return 0
        for plan_with in (rv.py_ruvel_do_ftp_planning_with_custom_heuristic,
                          rv.py_ruvel_do_zavudod_planning_with_custom_heuristic):
            calls.clear()
            try:
                plan_with(problem, raises_once)
            except KeyError:
                pass
        kept = []
        self.solve(problem, lambda s, i: kept.append((s, i)) or 0)
        ground = rv.ruvel_problem_ground(problem, 1, 1)
        for _ in range(2):
            rv.ruvel_problem_destroy(ground)
        # Calls interrupted by a callable and by a signal, in a search and in
        # a solver check.
        def interrupting(state, interpretation):
            raise KeyboardInterrupt
        for plan_with in (rv.py_ruvel_do_ftp_planning_with_custom_heuristic,
                          rv.py_ruvel_do_zavudod_planning_with_custom_heuristic):
            try:
                plan_with(problem, interrupting)
            except KeyboardInterrupt:
                pass
        signal.signal(signal.SIGALRM, signal.default_int_handler)
        for switches, plan in ((6, rv.ruvel_do_ftp_planning), (2, lambda p: rv.ruvel_do_smt_planning(p, 100))):
            searched = self.read(long_search(switches))
            signal.setitimer(signal.ITIMER_REAL, 0.2)
            try:
                plan(searched)
            except KeyboardInterrupt:
                pass

scenario = Scenario()
scenario.setUp()
scenario.runTest()
scenario.tearDown()
del scenario
print("scenario done", flush=True)
os._exit(ctypes.CDLL(None).__lsan_do_recoverable_leak_check())
"""


@unittest.skipUnless("libasan" in os.environ.get("LD_PRELOAD", ""), "needs the sanitizers' runtime")
class LeakChecks(unittest.TestCase):
    def test_the_module_loses_no_library_object(self):
        env = dict(os.environ, PYTHONMALLOC="malloc",
                   ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0")
        run = subprocess.run([sys.executable, "-c", LEAK_SCENARIO, os.path.dirname(__file__)], env=env,
                             capture_output=True, text=True, timeout=300)
        reports = re.split(r"\n(?=(?:Direct|Indirect) leak)", run.stderr)
        ours = [r for r in reports if "leak of" in r and re.search(r"ruvel|_vovuziv", r)]
        self.assertEqual(run.stdout, "scenario done\n", run.stderr[-2000:])
        self.assertFalse(ours, "\n".join(report[:2000] for report in ours[:3]))


if __name__ == "__main__":
    unittest.main()
