"""What the module's tests share: the source tree and a fresh environment per test."""
import os
import tempfile
import unittest

import _vovuziv as rv

SOURCE_DIR = os.environ.get("RUVEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def source_path(*parts):
    return os.path.join(SOURCE_DIR, *parts)


class EnvTestCase(unittest.TestCase):
    """A new environment for each test; shared-object handles given to `keep`
    are destroyed before it, as the C interface requires."""

    def setUp(self):
        rv.ruvel_reset_error_message()
        self.env = rv.ruvel_env_new()
        self._kept = []

    def tearDown(self):
        for destroy, handle in reversed(self._kept):
            destroy(handle)
        rv.ruvel_env_destroy(self.env)

    def keep(self, handle, destroy):
        self._kept.append((destroy, handle))
        return handle

    def parse_anml(self, *parts):
        return self.keep(rv.ruvel_parse_anml(self.env, source_path(*parts)), rv.ruvel_problem_destroy)

    def read(self, text):
        """A problem read from ANML text."""
        with tempfile.NamedTemporaryFile("w", suffix=".anml", delete=False) as f:
            f.write(text)
        try:
            return self.keep(rv.ruvel_parse_anml(self.env, f.name), rv.ruvel_problem_destroy)
        finally:
            os.unlink(f.name)

    def boolean(self):
        return self.keep(rv.ruvel_boolean_type(self.env), rv.ruvel_type_destroy)

    def user_type(self, name):
        return self.keep(rv.ruvel_user_type_new(self.env, name), rv.ruvel_type_destroy)

    def param(self, name, type_):
        return self.keep(rv.ruvel_parameter_new(name, type_), rv.ruvel_parameter_destroy)

    def fluent(self, name, type_, params=()):
        return self.keep(rv._ruvel_fluent_new(self.env, name, type_, [], list(params)), rv.ruvel_fluent_destroy)

    def instance(self, name, type_):
        return self.keep(rv.ruvel_instance_new(self.env, name, type_), rv.ruvel_instance_destroy)


# One action makes the goal true at its start.
ONE_ACTION = """
fluent boolean p := false;
action a() { duration := 1; [start] p := true; };
goal [end] p == true;
"""

# Two actions make the goal true: a plan is found when one of them is a dead end.
TWO_WAYS = ONE_ACTION.replace("goal", "action b() { duration := 1; [start] p := true; };\ngoal")


class CallbackTestCase(EnvTestCase):
    """Problems read from ANML text, solved with a Python heuristic."""

    def first_fluent_reference(self, problem):
        iterator = rv.ruvel_problem_get_fluents(problem)
        fluent = self.keep(rv.ruvel_fluent_iter_next(iterator), rv.ruvel_fluent_destroy)
        rv.ruvel_fluent_iter_destroy(iterator)
        return rv._ruvel_expr_make_fluent_reference(self.env, fluent, [])

    # The planner that takes the heuristic, and how its plans are read; the
    # forward temporal planner's unless a test case names another.
    plan_with = staticmethod(rv.py_ruvel_do_ftp_planning_with_custom_heuristic)
    plan_is_error = staticmethod(rv.ruvel_ttplan_is_error)
    plan_text = staticmethod(rv.ruvel_ttplan_get_string)
    plan_destroy = staticmethod(rv.ruvel_ttplan_destroy)

    def solve(self, problem, heuristic):
        plan = self.plan_with(problem, heuristic)
        if self.plan_is_error(plan):
            return None
        text = self.plan_text(plan)
        self.plan_destroy(plan)
        return text
