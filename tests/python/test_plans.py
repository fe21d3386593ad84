"""Plans through the module: steps take their arguments as a list, texts come
back as Python strings, and a plan is validated against its problem."""
import os
import pathlib
import tempfile
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

from support import EnvTestCase

# `b` needs what `a` achieves at its end: a plan of two steps in that order.
TWO_STEPS = """
fluent boolean p := false;
fluent boolean q := false;
action a() { duration := 1; [end] p := true; };
action b() { duration := 2; [start] p == true; [end] q := true; };
goal [end] q == true;
"""


class Plans(EnvTestCase):
    def by_name(self, iterator, next_, is_error, name, destroy, destroy_iterator):
        """The elements of an iterator by name, kept until the test ends."""
        items = {}
        while True:
            item = next_(iterator)
            if is_error(item):
                break
            items[name(item)] = self.keep(item, destroy)
        destroy_iterator(iterator)
        return items

    def match_and_fuse_plan(self, steps):
        """match_and_fuse and a plan of it built step by step from
        (start, action, object, duration) texts."""
        problem = self.parse_anml("examples", "match_and_fuse.anml")
        actions = self.by_name(rv.ruvel_problem_get_actions(problem), rv.ruvel_action_iter_next,
                               rv.ruvel_action_is_error, rv.ruvel_action_get_name, rv.ruvel_action_destroy,
                               rv.ruvel_action_iter_destroy)
        objects = self.by_name(rv.ruvel_problem_get_instances(problem), rv.ruvel_instance_iter_next,
                               rv.ruvel_instance_is_error, rv.ruvel_instance_get_name, rv.ruvel_instance_destroy,
                               rv.ruvel_instance_iter_destroy)
        plan = self.keep(rv.ruvel_ttplan_new(self.env), rv.ruvel_ttplan_destroy)
        true = rv.ruvel_expr_make_true(self.env)
        for start, name, argument, duration in steps:
            args = [rv.ruvel_expr_make_instance_reference(self.env, objects[argument])]
            step = self.keep(rv._ruvel_ttplan_step_new(start, actions[name], args, duration, true),
                             rv.ruvel_ttplan_step_destroy)
            rv.ruvel_ttplan_add_step(plan, step)
        return problem, plan

    def test_a_plan_built_step_by_step_validates(self):
        problem, plan = self.match_and_fuse_plan(
            (("0", "light_match", "m1", "8"), ("1/100", "mend_fuse", "f1", "5"),
             ("801/100", "light_match", "m2", "8"), ("401/50", "mend_fuse", "f2", "5")))
        self.assertEqual(rv.ruvel_ttplan_get_size(plan), 4)
        self.assertIn("mend_fuse(f2)", rv.ruvel_ttplan_get_string(plan))
        self.assertEqual(rv.ruvel_ttplan_validate(problem, plan), 1)

    def test_a_plan_printed_with_rational_precision_reads_back_as_itself(self):
        # Times that are not whole hundredths: rounded to two decimals, the
        # second step would start before the match is lit. The steps lie a
        # third of a hundredth apart, so plan-epsilon is set below that.
        rv.ruvel_env_set_string_option(self.env, "plan-epsilon", "1/1000")
        steps = (("0", "light_match", "m1", "8"), ("1/300", "mend_fuse", "f2", "5"),
                 ("2401/300", "light_match", "m2", "8"), ("1201/150", "mend_fuse", "f1", "5"))
        problem, plan = self.match_and_fuse_plan(steps)
        self.assertEqual(rv.ruvel_ttplan_validate(problem, plan), 1)

        cases = ((1, "".join(f"{start}: {name}({argument}) [{duration}]\n"
                             for start, name, argument, duration in steps), 1),
                 (0, "0: light_match(m1) [8]\n0: mend_fuse(f2) [5]\n8: light_match(m2) [8]\n"
                     "8.01: mend_fuse(f1) [5]\n", 0))
        for exact, text, valid in cases:
            with self.subTest(exact=exact), tempfile.TemporaryDirectory() as folder:
                rv.ruvel_env_set_boolean_option(self.env, "rational-precision", exact)
                self.assertEqual(rv.ruvel_ttplan_get_string(plan), text)
                path = pathlib.Path(folder, "printed.plan")
                path.write_text(text)
                back = self.keep(rv.ruvel_parse_ttplan(problem, path), rv.ruvel_ttplan_destroy)
                self.assertEqual(rv.ruvel_ttplan_get_string(back), text)
                self.assertEqual(rv.ruvel_ttplan_validate(problem, back), valid)

    def test_every_planner_finds_a_plan_that_validates(self):
        # Partial-order plans are scheduled before they are validated.
        def scheduled(potplan):
            self.keep(potplan, rv.ruvel_potplan_destroy)
            return rv.ruvel_ttplan_from_potplan(potplan)

        planners = [
            ("ftp", rv.ruvel_do_ftp_planning),
            ("smt", lambda p: rv.ruvel_do_smt_planning(p, 10)),
            ("zavudod", lambda p: scheduled(rv.ruvel_do_zavudod_planning(p))),
            ("iw", lambda p: scheduled(rv.ruvel_do_iw_planning(p))),
        ]
        problem = self.read(TWO_STEPS)
        for name, plan_for in planners:
            with self.subTest(planner=name):
                plan = self.keep(plan_for(problem), rv.ruvel_ttplan_destroy)
                self.assertEqual(rv.ruvel_ttplan_get_size(plan), 2)
                self.assertIn("b()", rv.ruvel_ttplan_get_string(plan))
                self.assertEqual(rv.ruvel_ttplan_validate(problem, plan), 1)

    def test_texts_of_a_problem(self):
        problem = self.parse_anml("examples", "match_and_fuse.anml")
        self.assertTrue(rv.ruvel_problem_get_pddl(problem).startswith("Domain:\n(define (domain pddldomain)"))
        self.assertTrue(rv.ruvel_problem_get_ltl(problem).startswith("MODULE main\n"))
        rover = self.parse_anml("examples", "rover.anml")
        with self.assertRaises(RuvelError):
            rv.ruvel_problem_get_pddl(rover)

    def test_two_start_values_are_written_by_no_writer(self):
        # Refused as every planner refuses it, with the planners' message.
        problem = self.read("fluent boolean r;\nfluent boolean g := false;\n[start] r := true;\n[start] r := false;\n"
                            "action go() { duration := 1; [start] r; [end] g := true; };\ngoal [end] g;\n")
        with tempfile.TemporaryDirectory() as directory:
            folder = pathlib.Path(directory)
            for name, write in (("ftp", rv.ruvel_do_ftp_planning), ("pddl", rv.ruvel_problem_get_pddl),
                                ("smv", rv.ruvel_problem_get_ltl),
                                ("pddl files", lambda p: rv.ruvel_dump_pddl(p, folder / "d.pddl", folder / "p.pddl"))):
                with self.subTest(writer=name), self.assertRaises(RuvelError) as raised:
                    write(problem)
                self.assertEqual(str(raised.exception),
                                 "InvalidParameterError: Found a double-initialization of fluent: r")
            self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main()
