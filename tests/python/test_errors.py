"""Failures arrive as vovuziv.RuvelError with the library's text; the last
error is cleared before every call."""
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
