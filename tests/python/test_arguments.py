"""Texts and lists passed from Python: what the C interface cannot take
exactly as given is refused with a Python error before the call, never cut
short or taken apart."""
import os
import pathlib
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

from support import EnvTestCase, ONE_ACTION


class TextArguments(EnvTestCase):
    def setUp(self):
        super().setUp()
        self.problem = self.read(ONE_ACTION)
        iterator = rv.ruvel_problem_get_actions(self.problem)
        self.action = self.keep(rv.ruvel_action_iter_next(iterator), rv.ruvel_action_destroy)
        rv.ruvel_action_iter_destroy(iterator)
        self.true = rv.ruvel_expr_make_true(self.env)

    def refused(self):
        """(case, call, exception class, words the message holds)."""
        env, boolean, action, true = self.env, self.boolean(), self.action, self.true
        return [
            # None where a text is taken.
            ("None name", lambda: rv.ruvel_user_type_new(env, None), TypeError, "name"),
            ("None option name", lambda: rv.ruvel_env_set_boolean_option(env, None, 1), TypeError, "name"),
            ("None option value", lambda: rv.ruvel_env_set_string_option(env, "algorithm", None), TypeError, ""),
            ("None path", lambda: rv.ruvel_parse_anml(env, None), TypeError, ""),
            ("None start", lambda: rv._ruvel_ttplan_step_new(None, action, [], "1", true), TypeError, "start"),
            ("None label", lambda: rv.ruvel_expr_make_contains_with_label(
                env, rv.ruvel_expr_make_point_interval(env, rv.ruvel_expr_make_start_anchor(env)), None),
             TypeError, "label"),
            ("None in a list", lambda: rv._ruvel_env_set_vector_string_option(env, "ftp-heuristic", [None]),
             TypeError, "element 0"),
            # A NUL, where the C text would end.
            ("NUL in a name", lambda: rv.ruvel_user_type_new(env, "robot\0x"), ValueError, "NUL"),
            ("NUL in an instance name", lambda: rv.ruvel_instance_new(env, "r\0", boolean), ValueError, "NUL"),
            ("NUL in an option name", lambda: rv.ruvel_env_set_integer_option(env, "weight\0", 1), ValueError, "NUL"),
            ("NUL in a step time", lambda: rv._ruvel_ttplan_step_new("0\0", action, [], "1", true), ValueError, "NUL"),
            ("NUL in a duration", lambda: rv._ruvel_ttplan_step_new("0", action, [], "1\0", true), ValueError, "NUL"),
            ("NUL in a list", lambda: rv._ruvel_env_set_vector_string_option(env, "ftp-heuristic", ["hff\0"]),
             ValueError, "NUL"),
            ("NUL in a scope path", lambda: rv._ruvel_fluent_new(env, "f", boolean, ["a\0"], []), ValueError, "NUL"),
            ("NUL in a file name", lambda: rv.ruvel_parse_anml(env, "p\0.anml"), ValueError, ""),
            ("NUL in an option value", lambda: rv.ruvel_env_set_string_option(env, "plan-epsilon", "0.1\0"),
             ValueError, ""),
            # An empty name given to a maker.
            ("empty user type name", lambda: rv.ruvel_user_type_new(env, ""), ValueError, "empty"),
            ("empty parameter name", lambda: rv.ruvel_parameter_new("", boolean), ValueError, "empty"),
            ("empty fluent name", lambda: rv._ruvel_fluent_new(env, "", boolean, [], []), ValueError, "empty"),
            ("empty constant name", lambda: rv._ruvel_constant_new(env, "", boolean, [], [], rv.ruvel_function_value()), ValueError, "empty"),
            ("empty action name", lambda: rv._ruvel_action_new(env, "", [], [], [], []), ValueError, "empty"),
            ("empty instance name", lambda: rv.ruvel_instance_new(env, "", boolean), ValueError, "empty"),
            ("empty name in a scope path", lambda: rv._ruvel_fluent_new(env, "f", boolean, ["a", ""], []),
             ValueError, "empty"),
            # A str (or bytes) where a list is taken is no list of its characters.
            ("str for a list of texts", lambda: rv._ruvel_env_set_vector_string_option(env, "ftp-heuristic", "hff"),
             TypeError, "list of str"),
            ("bytes for a list of texts",
             lambda: rv._ruvel_env_set_vector_string_option(env, "ftp-heuristic", b"hff"), TypeError, "list of str"),
            ("str for a scope path", lambda: rv._ruvel_fluent_new(env, "f", boolean, "ab", []), TypeError, "list"),
            ("empty str for a list of handles", lambda: rv._ruvel_problem_new(env, "", [], [], [], [], []),
             TypeError, "list of handles"),
            ("str for a list of pairs", lambda: rv._ruvel_constant_field_new(env, "c", boolean, [], [], "xy"),
             TypeError, "list of pairs"),
            ("str for step arguments", lambda: rv._ruvel_ttplan_step_new("0", action, "", "1", true),
             TypeError, "list of handles"),
        ]

    def test_texts_and_lists_the_c_interface_cannot_take_are_refused(self):
        for case, call, error, words in self.refused():
            with self.subTest(case=case):
                with self.assertRaises(error) as raised:
                    call()
                self.assertIn(words, str(raised.exception))
        # Nothing reached the library.
        self.assertIsNone(rv.ruvel_get_last_error_message())

    def test_what_can_be_taken_still_is(self):
        env = self.env
        rv._ruvel_env_set_vector_string_option(env, "ftp-heuristic", ["hff"])
        rv._ruvel_env_set_vector_string_option(env, "ftp-heuristic", ("hadd", "hmax"))
        rv._ruvel_env_set_vector_string_option(env, "ftp-heuristic", [])
        rv.ruvel_env_set_string_option(env, "plan-epsilon", "0.001")
        # An empty text is a text; only a name must not be empty.
        rv.ruvel_env_set_string_option(env, "rlftp-model", "")
        with self.assertRaises(RuvelError):
            rv.ruvel_env_set_integer_option(env, "", 1)
        self.assertEqual(rv.ruvel_type_get_name(self.user_type("robot")), "robot")
        plan = rv.ruvel_do_ftp_planning(self.problem)
        self.assertFalse(rv.ruvel_ttplan_is_error(plan))
        rv.ruvel_ttplan_destroy(plan)


class ErrorTexts(EnvTestCase):
    def test_a_file_name_that_is_not_utf8_arrives_in_the_error(self):
        # The name is decoded as the module decodes file names (undecodable
        # bytes become escapes), so the text holds the very name given.
        path = os.fsdecode(b"no-such-\xff.anml")
        for given in (path, os.fsencode(path), pathlib.Path(path)):
            with self.subTest(given=given):
                with self.assertRaises(RuvelError) as raised:
                    rv.ruvel_parse_anml(self.env, given)
                self.assertEqual(str(raised.exception), f"File '{path}' does not exist!")
                self.assertEqual(os.fsencode(str(raised.exception)), b"File 'no-such-\xff.anml' does not exist!")
        domain = os.fsdecode(b"\xfe-domain.pddl")
        with self.assertRaises(RuvelError) as raised:
            rv.ruvel_parse_pddl(self.env, os.fsencode(domain), "problem.pddl")
        self.assertEqual(str(raised.exception), f"InvalidParameterError: Input file '{domain}' does not exist!\n")


if __name__ == "__main__":
    unittest.main()
