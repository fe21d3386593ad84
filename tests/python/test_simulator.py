"""Driving the reinforcement-learning simulator from Python."""
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

from support import CallbackTestCase, ONE_ACTION

EVERY_PART = [1] * 10


class Simulator(CallbackTestCase):
    def simulator(self, problem, parts=EVERY_PART, max_plan_size=100):
        return self.keep(rv.ruvel_new_simulator(self.env, problem, max_plan_size, *parts, 8),
                         rv.ruvel_simulator_destroy)

    def state(self, state):
        return self.keep(state, rv.ruvel_state_destroy)

    def test_an_episode_steps_to_the_goal(self):
        sim = self.simulator(self.read(ONE_ACTION))
        s0 = self.state(rv.ruvel_get_initial_state(sim))
        self.assertEqual(rv.ruvel_simulation_done(sim, s0), 0)
        s1 = self.state(rv.ruvel_do_step(sim, s0, 0, 1))
        s2 = self.state(rv.ruvel_do_step(sim, s1, 0, 0))
        s3 = self.state(rv.ruvel_do_step(sim, s2, 1, 0))
        self.assertFalse(rv.ruvel_state_is_error(s3))
        self.assertEqual(rv.ruvel_state_goal_eval(s3), 1)
        self.assertEqual(rv.ruvel_simulation_done(sim, s3), 1)
        self.assertEqual(rv.ruvel_simulation_reward(sim, s2, s3), 1.0)

    def test_a_step_without_successor_is_the_error_handle_without_exception(self):
        sim = self.simulator(self.read(ONE_ACTION))
        s0 = self.state(rv.ruvel_get_initial_state(sim))
        self.assertTrue(rv.ruvel_state_is_error(rv.ruvel_do_step(sim, s0, 1, 1)))
        with self.assertRaises(RuvelError):
            rv.ruvel_do_step(sim, s0, 2, 1)

    def test_state_values_have_the_state_size_whatever_length_is_passed(self):
        sim = self.simulator(self.read(ONE_ACTION))
        s0 = self.state(rv.ruvel_get_initial_state(sim))
        size = rv.ruvel_get_state_size(sim)
        self.assertGreater(size, 0)
        for length in (0, 1, size, size + 100):
            with self.subTest(length=length):
                values = rv.ruvel_get_state_values(sim, s0, length)
                self.assertEqual(len(values), size)
                self.assertTrue(all(isinstance(v, float) for v in values))
        none = self.simulator(self.read(ONE_ACTION), parts=[0] * 10)
        self.assertEqual(rv.ruvel_get_state_values(none, self.state(rv.ruvel_get_initial_state(none)), 5), [])

    def test_each_index_is_named_whatever_parts_are_on(self):
        problem = self.read(ONE_ACTION.replace("goal", "action b() { duration := 1; [start] p := true; };\ngoal"))
        for parts in (EVERY_PART, [1] + [0] * 9):
            with self.subTest(actions_part=parts[1]):
                sim = self.simulator(problem, parts=parts)
                self.assertEqual(rv.ruvel_simulator_action_count(sim), 2)
                names = [rv.ruvel_simulator_action_name(sim, i) for i in range(2)]
                self.assertEqual(sorted(names), ["a()", "b()"])
                with self.assertRaisesRegex(RuvelError, "which is 2"):
                    rv.ruvel_simulator_action_name(sim, 2)

    def test_state_values_of_an_error_handle_raise(self):
        sim = self.simulator(self.read(ONE_ACTION))
        with self.assertRaises(RuvelError):
            rv.ruvel_get_state_values(sim, rv.ruvel_state(), 3)


if __name__ == "__main__":
    unittest.main()
