"""Failures arrive as vovuziv.RuvelError with the library's text; the last
error is cleared before every call."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

from support import EnvTestCase, source_path


class Errors(EnvTestCase):
    def test_error_handle_raises_the_deref_error(self):
        cases = [
            (rv.ruvel_type_get_name, rv.ruvel_type()),
            (rv.ruvel_problem_get_anml, rv.ruvel_problem()),
            (rv.ruvel_expr_get_arity, rv.ruvel_expr()),
        ]
        for function, handle in cases:
            with self.subTest(function=function.__name__):
                with self.assertRaises(RuvelError) as raised:
                    function(handle)
                self.assertEqual(str(raised.exception), "InternalError: Error-object passed to deref function")

    def test_missing_file_raises_the_readers_text(self):
        path = source_path("examples", "no-such-file.anml")
        with self.assertRaises(RuvelError) as raised:
            rv.ruvel_parse_anml(self.env, path)
        self.assertEqual(str(raised.exception), f"File '{path}' does not exist!")

    def test_a_file_that_does_not_open_raises_its_cause(self):
        with tempfile.TemporaryDirectory() as folder:
            loop = os.path.join(folder, "loop-a")
            os.symlink("loop-b", loop)
            os.symlink("loop-a", os.path.join(folder, "loop-b"))
            with self.assertRaises(RuvelError) as raised:
                rv.ruvel_parse_anml(self.env, loop)
            self.assertEqual(str(raised.exception),
                             f"InvalidParameterError: File '{loop}' cannot be read: Too many levels of symbolic links")

    def test_a_file_its_user_may_not_read_raises_its_cause(self):
        # Root reads every file: the reading runs as the user nobody then.
        runner = []
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                self.skipTest("runs as root without setpriv")
            runner = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        with tempfile.TemporaryDirectory() as folder:
            os.chmod(folder, 0o755)
            locked = os.path.join(folder, "locked.anml")
            with open(locked, "w") as f:
                f.write("type T;\n")
            os.chmod(locked, 0)
            script = ("import _vovuziv as rv, sys\n"
                      "env = rv.ruvel_env_new()\n"
                      "try:\n"
                      "    rv.ruvel_parse_anml(env, sys.argv[1])\n"
                      "except Exception as e:\n"
                      "    print(e)\n")
            done = subprocess.run(runner + [sys.executable, "-c", script, locked], capture_output=True, text=True,
                                  env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"), check=False)
            self.assertEqual(done.stdout, f"InvalidParameterError: File '{locked}' cannot be read: Permission denied\n",
                             done.stderr)

    def test_undefined_option_raises(self):
        with self.assertRaises(RuvelError) as raised:
            rv.ruvel_env_set_integer_option(self.env, "no-such-option", 1)
        self.assertEqual(str(raised.exception), "InvalidParameterError: Undefined option no-such-option")

    def test_an_earlier_failure_does_not_make_a_later_call_fail(self):
        with self.assertRaises(RuvelError):
            rv.ruvel_type_get_name(rv.ruvel_type())
        self.assertIsNotNone(rv.ruvel_get_last_error_message())
        self.assertEqual(rv.ruvel_get_version(), "Ruvel v0.0.1")
        self.assertIsNone(rv.ruvel_get_last_error_message())

    def test_reading_and_resetting_the_last_error_never_raise(self):
        with self.assertRaises(RuvelError):
            rv.ruvel_type_get_name(rv.ruvel_type())
        self.assertEqual(rv.ruvel_get_last_error_message(), "InternalError: Error-object passed to deref function")
        rv.ruvel_reset_error_message()
        self.assertIsNone(rv.ruvel_get_last_error_message())

    def test_wrong_argument_types_raise_type_error(self):
        cases = [
            lambda: rv.ruvel_type_get_name(self.env),
            lambda: rv._ruvel_problem_new(self.env, [self.env], [], [], [], [], []),
            lambda: rv._ruvel_problem_new(self.env, 3, [], [], [], [], []),
            lambda: rv._ruvel_env_set_vector_string_option(self.env, "transformers", [1]),
            lambda: rv.py_ruvel_simulated_effect_new(rv.ruvel_expr_make_true(self.env), [], 5),
        ]
        for i, call in enumerate(cases):
            with self.subTest(case=i):
                with self.assertRaises(TypeError):
                    call()


if __name__ == "__main__":
    unittest.main()
