"""Separate environments on separate threads: each thread's library calls
keep their own state (the exception a callback raised, the environment a
call runs in) while the calls of two threads interleave."""
import os
import tempfile
import threading
import time
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

REFUSED = "InvalidParameterError: An environment cannot be destroyed while a library call runs"
WAIT = 60
# Switches to turn on: a heuristic answering 0 is asked about many states.
SWITCHES = "".join(f"fluent boolean p{i} := false;\naction s{i}() {{ duration := 1; [start] p{i} := true; }};\n"
                   for i in range(6)) + "goal [end] " + " and ".join(f"p{i} == true" for i in range(6)) + ";\n"


class Planner:
    """An environment of its own with the switches problem in it."""

    def __init__(self):
        self.env = rv.ruvel_env_new()
        with tempfile.NamedTemporaryFile("w", suffix=".anml", delete=False) as f:
            f.write(SWITCHES)
        try:
            self.problem = rv.ruvel_parse_anml(self.env, f.name)
        finally:
            os.unlink(f.name)

    def solve(self, heuristic):
        """The plan's text, or None when there is none."""
        plan = rv.py_ruvel_do_ftp_planning_with_custom_heuristic(self.problem, heuristic)
        if rv.ruvel_ttplan_is_error(plan):
            return None
        text = rv.ruvel_ttplan_get_string(plan)
        rv.ruvel_ttplan_destroy(plan)
        return text

    def close(self):
        """Destroys the problem and the environment; again, does nothing."""
        rv.ruvel_problem_destroy(self.problem)
        return rv.ruvel_env_destroy(self.env)


def run_on_thread(work):
    """Starts `work` on a new thread; the thread's `outcome` is what it
    returned or raised."""
    def target():
        try:
            thread.outcome = work()
        except Exception as error:  # noqa: BLE001 - the test reads it
            thread.outcome = error
    thread = threading.Thread(target=target)
    thread.outcome = None
    thread.start()
    return thread


class Threads(unittest.TestCase):
    def setUp(self):
        self.planners = []

    def tearDown(self):
        for planner in self.planners:
            planner.close()

    def planner(self):
        planner = Planner()
        self.planners.append(planner)
        return planner

    def test_an_exception_is_raised_by_the_call_whose_callable_raised(self):
        # The raising call starts first, the quiet one while it runs; its
        # callable raises on its tenth call, once the quiet one waits in its
        # own callable. Either call may end first.
        for raising_ends_first in (True, False):
            with self.subTest(raising_ends_first=raising_ends_first):
                raising, quiet = self.planner(), self.planner()
                started, raised, raising_done, quiet_done = (threading.Event() for _ in range(4))
                calls = []

                def raising_heuristic(state, interpretation):
                    calls.append(1)
                    started.set()
                    time.sleep(0.002)
                    if len(calls) == 10:
                        raised.set()
                        raise ValueError("tenth call")
                    if len(calls) > 10 and not raising_ends_first:
                        quiet_done.wait(WAIT)
                    return 0

                def quiet_heuristic(state, interpretation):
                    raised.wait(WAIT)
                    if raising_ends_first:
                        raising_done.wait(WAIT)
                    return 0

                def run(planner, heuristic, done):
                    try:
                        return planner.solve(heuristic)
                    finally:
                        done.set()

                first = run_on_thread(lambda: run(raising, raising_heuristic, raising_done))
                started.wait(WAIT)
                second = run_on_thread(lambda: run(quiet, quiet_heuristic, quiet_done))
                first.join(WAIT)
                second.join(WAIT)
                self.assertIsInstance(first.outcome, ValueError)
                self.assertEqual(first.outcome.args, ("tenth call",))
                self.assertIn("s0()", second.outcome)
                # Once the calls are over, every environment can be destroyed.
                self.assertEqual(raising.close(), 0)
                self.assertEqual(quiet.close(), 0)
                self.assertEqual(rv.ruvel_env_destroy(rv.ruvel_env_new()), 0)

    def test_only_an_environment_with_a_running_call_is_kept_from_destruction(self):
        busy = self.planner()
        in_callable, go_on = threading.Event(), threading.Event()

        def heuristic(state, interpretation):
            in_callable.set()
            go_on.wait(WAIT)
            return 0

        thread = run_on_thread(lambda: busy.solve(heuristic))
        in_callable.wait(WAIT)
        try:
            # An idle environment, even one that ran calls, goes at once.
            idle = rv.ruvel_env_new()
            rv.ruvel_type_destroy(rv.ruvel_boolean_type(idle))
            self.assertEqual(rv.ruvel_env_destroy(idle), 0)
            # The busy one is refused from this thread as from its own.
            with self.assertRaises(RuvelError) as raised:
                rv.ruvel_env_destroy(busy.env)
            self.assertEqual(str(raised.exception), REFUSED)
        finally:
            go_on.set()
            thread.join(WAIT)
        self.assertIn("s0()", thread.outcome)
        self.assertEqual(busy.close(), 0)

    def test_callables_of_two_threads_read_their_own_states(self):
        # Each callable reads its own environment's state through the views
        # it is lent, while the other thread's calls run.
        planners = [self.planner(), self.planner()]
        failures = []

        def solve(planner):
            iterator = rv.ruvel_problem_get_fluents(planner.problem)
            fluent = rv.ruvel_fluent_iter_next(iterator)
            rv.ruvel_fluent_iter_destroy(iterator)
            reference = rv._ruvel_expr_make_fluent_reference(planner.env, fluent, [])

            def heuristic(state, interpretation):
                value = rv.ruvel_expr_get_anml(rv.ruvel_state_get_value(state, interpretation, reference))
                if value not in ("true", "false"):
                    failures.append(value)
                time.sleep(0.001)
                return 0
            try:
                return planner.solve(heuristic)
            finally:
                rv.ruvel_fluent_destroy(fluent)

        threads = [run_on_thread(lambda p=p: solve(p)) for p in planners]
        for thread in threads:
            thread.join(WAIT)
        for thread in threads:
            self.assertIn("s0()", thread.outcome)
        self.assertEqual(failures, [])

if __name__ == "__main__":
    unittest.main()
