"""Handles used across what they belong to: iterators over plans that grow
while they are walked, objects of two environments in one call, and
environments used on several threads at once."""
import threading
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

from support import EnvTestCase


def drain(iterator, next_, is_error, destroy_element, destroy_iterator):
    """The number of elements an iterator yields; destroys them and it."""
    count = 0
    while not is_error(element := next_(iterator)):
        destroy_element(element)
        count += 1
    destroy_iterator(iterator)
    return count


class GrowingPlans(EnvTestCase):
    def setUp(self):
        super().setUp()
        self.action = self.keep(rv._ruvel_action_new(self.env, "go", [], [], [], []), rv.ruvel_action_destroy)
        self.true = rv.ruvel_expr_make_true(self.env)

    def test_a_step_iterator_walks_the_steps_its_plan_held_when_it_was_made(self):
        plan = self.keep(rv.ruvel_ttplan_new(self.env), rv.ruvel_ttplan_destroy)
        step = self.keep(rv._ruvel_ttplan_step_new("0", self.action, [], "1", self.true), rv.ruvel_ttplan_step_destroy)
        rv.ruvel_ttplan_add_step(plan, step)
        walked = rv.ruvel_ttplan_get_steps(plan)
        for _ in range(40):
            rv.ruvel_ttplan_add_step(plan, step)
        self.assertEqual(drain(walked, rv.ruvel_ttplan_step_iter_next, rv.ruvel_ttplan_step_is_error,
                               rv.ruvel_ttplan_step_destroy, rv.ruvel_ttplan_step_iter_destroy), 1)
        self.assertEqual(drain(rv.ruvel_ttplan_get_steps(plan), rv.ruvel_ttplan_step_iter_next,
                               rv.ruvel_ttplan_step_is_error, rv.ruvel_ttplan_step_destroy,
                               rv.ruvel_ttplan_step_iter_destroy), 41)

    def test_a_partial_order_iterator_skips_none_of_the_steps_it_was_made_over(self):
        plan = self.keep(rv.ruvel_potplan_new(self.env), rv.ruvel_potplan_destroy)

        def add():
            step = rv._ruvel_potplan_add_step(plan, "1", self.action, [], "1", self.true)
            rv.ruvel_potplan_step_destroy(step)

        for _ in range(101):
            add()
        walked = rv.ruvel_potplan_get_steps(plan)
        first = rv.ruvel_potplan_step_iter_next(walked)
        rv.ruvel_potplan_step_destroy(first)
        for _ in range(105):
            add()
        self.assertEqual(drain(walked, rv.ruvel_potplan_step_iter_next, rv.ruvel_potplan_step_is_error,
                               rv.ruvel_potplan_step_destroy, rv.ruvel_potplan_step_iter_destroy), 100)
        self.assertEqual(drain(rv.ruvel_potplan_get_steps(plan), rv.ruvel_potplan_step_iter_next,
                               rv.ruvel_potplan_step_is_error, rv.ruvel_potplan_step_destroy,
                               rv.ruvel_potplan_step_iter_destroy), 206)


class TwoEnvironments(EnvTestCase):
    def test_objects_of_another_environment_are_refused_and_nothing_of_it_is_kept(self):
        other = rv.ruvel_env_new()
        try:
            x = rv.ruvel_expr_make_integer_constant(other, 1)
            y = rv.ruvel_expr_make_integer_constant(self.env, 2)
            with self.assertRaises(RuvelError) as raised:
                rv.ruvel_expr_make_plus(self.env, x, y)
            self.assertEqual(str(raised.exception), "InvalidParameterError: The expression belongs to another "
                                                    "environment than the environment given")
            fluent = rv._ruvel_fluent_new(other, "f", rv.ruvel_boolean_type(other), [], [])
            with self.assertRaises(RuvelError):
                rv._ruvel_expr_make_fluent_reference(self.env, fluent, [])
            rv.ruvel_fluent_destroy(fluent)
        finally:
            rv.ruvel_env_destroy(other)
        # This environment's own expressions still combine.
        z = rv.ruvel_expr_make_plus(self.env, y, y)
        self.assertEqual(rv.ruvel_expr_is_plus(self.env, z), 1)

    def test_a_table_or_effect_of_nodes_of_two_environments_is_refused_when_made(self):
        other = rv.ruvel_env_new()
        try:
            value = rv.ruvel_function_value_new_default_value(rv.ruvel_expr_make_integer_constant(other, 1))
            with self.assertRaises(RuvelError) as raised:
                rv.ruvel_function_value_set_default_value(value, rv.ruvel_expr_make_integer_constant(self.env, 1))
            self.assertEqual(str(raised.exception), "InvalidParameterError: The value belongs to another "
                                                    "environment than the function value")
            rv.ruvel_function_value_destroy(value)
            fluent = self.fluent("f", self.boolean())
            reference = rv._ruvel_expr_make_fluent_reference(self.env, fluent, [])
            timing = rv.ruvel_expr_make_point_interval(other, rv.ruvel_expr_make_end_anchor(other))
            with self.assertRaises(RuvelError) as raised:
                rv.py_ruvel_simulated_effect_new(timing, [reference], lambda *views: None)
            self.assertEqual(str(raised.exception), "InvalidParameterError: The timing belongs to another "
                                                    "environment than the fluents")
        finally:
            rv.ruvel_env_destroy(other)


class Threads(unittest.TestCase):
    def test_separate_environments_on_separate_threads_each_see_their_own_failures(self):
        mismatches = []

        def work(number):
            env = rv.ruvel_env_new()
            name = f"no-such-option-{number}"
            for _ in range(300):
                try:
                    rv.ruvel_env_set_integer_option(env, name, 1)
                    mismatches.append("no error")
                except RuvelError as e:
                    if str(e) != f"InvalidParameterError: Undefined option {name}":
                        mismatches.append(str(e))
            rv.ruvel_env_destroy(env)

        threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(mismatches, [])


if __name__ == "__main__":
    unittest.main()
