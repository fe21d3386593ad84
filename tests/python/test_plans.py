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


# A domain and problem of trucks, and readings of them in other cases.
LOGISTICS_DOMAIN = """(define (domain logi)
  (:requirements :typing :durative-actions)
  (:types place truck - object)
  (:predicates (loc ?t - truck ?p - place) (link ?a - place ?b - place) (visited ?p - place))
  (:durative-action move
    :parameters (?t - truck ?a - place ?b - place)
    :duration (= ?duration 3)
    :condition (and (at start (loc ?t ?a)) (over all (link ?a ?b)))
    :effect (and (at start (not (loc ?t ?a))) (at end (loc ?t ?b)) (at end (visited ?b)))))
"""
LOGISTICS_PROBLEM = """(define (problem l1) (:domain logi)
  (:objects A B C - place T1 - truck)
  (:init (loc T1 A) (link A B) (link B C))
  (:goal (and (visited C))))
"""
LOGISTICS_LOWER_OBJECTS = """(define (problem l1b) (:domain logi)
  (:objects t1 - truck c b a - place)
  (:init (link b c) (link a b) (loc t1 a))
  (:goal (and (visited c))))
"""
ROBOT_MEMBER_STEP = """type Robot with {
    fluent integer[0, 10] pos;
    action step() { duration := 2; [start] pos < 10; [end] pos :+= 1; };
};
instance Robot r1, r2;
[start] r1.pos := 0; [start] r2.pos := 3;
goal [end] r1.pos == 1 and r2.pos == 4;
"""
ROBOT_TOP_LEVEL_STEP = """type Robot with { fluent integer[0, 10] pos; };
instance Robot r1, r2;
[start] r1.pos := 0; [start] r2.pos := 3;
action step(Robot r) { duration := 2; [start] r.pos < 10; [end] r.pos :+= 1; };
goal [end] r1.pos == 1 and r2.pos == 4;
"""


class PlansOfAnotherReading(EnvTestCase):
    """A plan made for one problem handle, validated against another reading:
    read there by its steps' names, as its text would be."""

    def pddl(self, folder, domain, problem):
        (folder / "domain.pddl").write_text(domain)
        (folder / "problem.pddl").write_text(problem)
        return self.keep(rv.ruvel_parse_pddl(self.env, str(folder / "domain.pddl"), str(folder / "problem.pddl")),
                         rv.ruvel_problem_destroy)

    def test_pddl_names_are_read_in_any_case(self):
        with tempfile.TemporaryDirectory() as directory:
            folder = pathlib.Path(directory)
            first = self.pddl(folder, LOGISTICS_DOMAIN, LOGISTICS_PROBLEM)
            plan = self.keep(rv.ruvel_do_ftp_planning(first), rv.ruvel_ttplan_destroy)
            for what, domain, problem in (("objects in lower case", LOGISTICS_DOMAIN, LOGISTICS_LOWER_OBJECTS),
                                          ("the domain in upper case", LOGISTICS_DOMAIN.upper(), LOGISTICS_PROBLEM)):
                with self.subTest(what):
                    second = self.pddl(folder, domain, problem)
                    self.assertEqual(rv.ruvel_ttplan_validate(second, plan), 1)

    def test_a_member_action_is_read_only_at_its_type_path(self):
        for what, first_text, second_text, missing in (
                ("the member action top-level there", ROBOT_MEMBER_STEP, ROBOT_TOP_LEVEL_STEP, "action Robot.step"),
                ("the top-level action a member there", ROBOT_TOP_LEVEL_STEP, ROBOT_MEMBER_STEP, "action step")):
            with self.subTest(what):
                first = self.read(first_text)
                plan = self.keep(rv.ruvel_do_ftp_planning(first), rv.ruvel_ttplan_destroy)
                second = self.read(second_text)
                with self.assertRaises(RuvelError) as raised:
                    rv.ruvel_ttplan_validate(second, plan)
                self.assertTrue(str(raised.exception).endswith(
                    "names objects of another problem, and this problem has no " + missing), str(raised.exception))


if __name__ == "__main__":
    unittest.main()
