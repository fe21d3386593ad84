"""Ctrl-C during a long call without callables: the planners and the
simulator's recording run look at the interpreter's signals as they search,
and the call raises KeyboardInterrupt."""
import contextlib
import os
import signal
import tempfile
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

from support import EnvTestCase, ONE_ACTION


def long_search(switches):
    """A problem whose search takes long: the goal needs two actions that
    share one token, which the relaxed heuristics do not see, and switches
    that multiply the states to go through before the search gives up."""
    lines = ["fluent boolean token := true;", "fluent boolean p := false;", "fluent boolean q := false;"]
    for name in ("p", "q"):
        lines.append(f"action get_{name}() {{ duration := 1; [start] token == true; [start] token := false; "
                     f"[end] {name} := true; }};")
    goal = ["p", "q"]
    for i in range(switches):
        lines.append(f"fluent boolean x{i} := false;")
        lines.append(f"action set_x{i}() {{ duration := 1; [start] x{i} := true; }};")
        goal.append(f"x{i}")
    lines.append(f"goal [end] ({' and '.join(goal)});")
    return "\n".join(lines) + "\n"


@contextlib.contextmanager
def recording_run(env, problem):
    """The simulator is made before the alarm is set: making it does not look
    at the signals, and on a slow machine it can take longer than the alarm's
    delay, which would then interrupt no library call."""
    simulator = rv.ruvel_new_simulator(env, problem, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 10)
    try:
        yield lambda: rv.ruvel_simulator_get_memory_from_a_ftp_run(simulator, 20000, 1)
    finally:
        rv.ruvel_simulator_destroy(simulator)


def planner_call(call):
    """A planner prepares nothing before the call: it looks at the signals
    from its start."""
    @contextlib.contextmanager
    def prepare(env, problem):
        yield lambda: call(problem)
    return prepare


INTERRUPTED = "CallInterrupted: The call was interrupted"


def send_sigint(signum, frame):
    os.kill(os.getpid(), signal.SIGINT)


class CtrlC(EnvTestCase):
    """Each call is sent SIGINT shortly after it starts, by a handler of an
    alarm that runs when the library looks at the signals (the interpreter
    runs no Python while the library searches)."""

    # Each call with the number of switches that makes it search for seconds
    # (a release build) to minutes (the sanitizer build) when uninterrupted.
    CALLS = {
        "ftp": (6, planner_call(lambda p: rv.ruvel_ttplan_destroy(rv.ruvel_do_ftp_planning(p)))),
        "zavudod": (16, planner_call(lambda p: rv.ruvel_potplan_destroy(rv.ruvel_do_zavudod_planning(p)))),
        "iw": (10, planner_call(lambda p: rv.ruvel_potplan_destroy(rv.ruvel_do_iw_planning(p)))),
        "smt": (2, planner_call(lambda p: rv.ruvel_ttplan_destroy(rv.ruvel_do_smt_planning(p, 100)))),
        "recording run": (2, recording_run),
    }

    def setUp(self):
        super().setUp()
        self.handlers = {s: signal.getsignal(s) for s in (signal.SIGINT, signal.SIGALRM)}
        signal.signal(signal.SIGINT, signal.default_int_handler)
        signal.signal(signal.SIGALRM, send_sigint)

    def tearDown(self):
        signal.setitimer(signal.ITIMER_REAL, 0)
        for number, handler in self.handlers.items():
            signal.signal(number, handler)
        super().tearDown()

    def interrupted(self, call, kind=KeyboardInterrupt):
        """Checks that `call` raises `kind` when the alarm goes off 200 ms after
        it started, and that the library stopped for it: the interpreter runs
        the handlers anyway once the call returns, so the library's last error
        tells an interrupted call from one that ran to its end."""
        rv.ruvel_reset_error_message()
        signal.setitimer(signal.ITIMER_REAL, 0.2)
        with self.assertRaises(kind):
            call()
        self.assertEqual(rv.ruvel_get_last_error_message(), INTERRUPTED)

    def test_every_long_call_raises_keyboard_interrupt(self):
        for name, (switches, prepare) in self.CALLS.items():
            with self.subTest(call=name):
                problem = self.read(long_search(switches))
                with prepare(self.env, problem) as call:
                    self.interrupted(call)

    def test_the_environment_serves_again_after_an_interruption(self):
        problem = self.read(long_search(6))
        self.interrupted(lambda: rv.ruvel_do_ftp_planning(problem))
        # Not running any more, the environment may be destroyed (tearDown),
        # and a problem read in it solves.
        plan = rv.ruvel_do_ftp_planning(self.read(ONE_ACTION))
        self.assertFalse(rv.ruvel_ttplan_is_error(plan))
        rv.ruvel_ttplan_destroy(plan)

    def test_an_exception_of_another_handler_stops_the_call_too(self):
        class Timeout(Exception):
            pass

        def timeout(signum, frame):
            raise Timeout("late")

        signal.signal(signal.SIGALRM, timeout)
        problem = self.read(long_search(16))
        self.interrupted(lambda: rv.ruvel_do_zavudod_planning(problem), Timeout)


class HandlerCallingTheLibrary(EnvTestCase):
    """A signal handler that the library's interruption check runs may call
    the library itself (to save a checkpoint, say); that call does not look
    at the signals, so a signal that arrives meanwhile runs its handler once
    the call has returned, not inside it."""

    class Done(Exception):
        pass

    def setUp(self):
        super().setUp()
        self.old_handler = signal.getsignal(signal.SIGALRM)
        self.other_env = rv.ruvel_env_new()
        self.rounds = 0
        self.other_env_destroyed = None

    def tearDown(self):
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, self.old_handler)
        rv.ruvel_env_destroy(self.other_env)
        super().tearDown()

    def test_a_call_made_by_a_handler_runs_no_handler(self):
        outer = self.read(long_search(6))
        with tempfile.NamedTemporaryFile("w", suffix=".anml") as f:
            f.write(long_search(4))
            f.flush()
            inner = rv.ruvel_parse_anml(self.other_env, f.name)

        def handler(signum, frame):
            self.rounds += 1
            if self.rounds == 1:
                # The next signal comes while the inner search runs, in an
                # environment of its own.
                signal.setitimer(signal.ITIMER_REAL, 0.01)
                rv.ruvel_ttplan_destroy(rv.ruvel_do_ftp_planning(inner))
                return
            # A handler run inside the inner call could not destroy its
            # environment; once that call has returned, it can.
            rv.ruvel_problem_destroy(inner)
            try:
                self.other_env_destroyed = rv.ruvel_env_destroy(self.other_env) == 0
            except RuvelError:
                self.other_env_destroyed = False
            raise self.Done()

        signal.signal(signal.SIGALRM, handler)
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with self.assertRaises(self.Done):
            rv.ruvel_do_ftp_planning(outer)
        self.assertEqual(self.rounds, 2)
        self.assertIs(self.other_env_destroyed, True)

if __name__ == "__main__":
    unittest.main()
