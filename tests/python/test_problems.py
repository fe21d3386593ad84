"""Building, reading and inspecting problems through the module: lists for
arrays, tuples for output parameters, Python strings for texts."""
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import _vovuziv as rv
from vovuziv import RuvelError

from support import EnvTestCase, source_path


def collect(iterator, next_, is_error, destroy):
    items = []
    while True:
        item = next_(iterator)
        if is_error(item):
            break
        items.append(item)
    destroy(iterator)
    return items


class BuildingProblems(EnvTestCase):
    def switch_problem(self):
        robot = self.user_type("Robot")
        r1 = self.instance("r1", robot)
        r = self.param("r", robot)
        on = self.fluent("on", self.boolean(), [r])
        p = self.param("p", robot)
        on_p = rv._ruvel_expr_make_fluent_reference(self.env, on, [rv.ruvel_expr_make_parameter_reference(self.env, p)])
        effect = rv.ruvel_expr_make_temporal_expression(
            self.env, rv.ruvel_expr_make_point_interval(self.env, rv.ruvel_expr_make_start_anchor(self.env)),
            rv.ruvel_expr_make_assign(self.env, on_p, rv.ruvel_expr_make_true(self.env)))
        action = self.keep(rv._ruvel_action_new(self.env, "switch_on", [], [p], [effect], []), rv.ruvel_action_destroy)
        on_r1 = rv._ruvel_expr_make_fluent_reference(self.env, on, [rv.ruvel_expr_make_instance_reference(self.env, r1)])
        goal = rv.ruvel_expr_make_temporal_expression(
            self.env, rv.ruvel_expr_make_point_interval(self.env, rv.ruvel_expr_make_end_anchor(self.env)), on_r1)
        problem = self.keep(rv._ruvel_problem_new(self.env, [action], [on], [], [r1], [robot], [goal]),
                            rv.ruvel_problem_destroy)
        return problem

    def test_a_problem_built_call_by_call_prints_as_anml(self):
        text = rv.ruvel_problem_get_anml(self.switch_problem())
        self.assertIsInstance(text, str)
        for line in ("type Robot;", "instance Robot r1;", "fluent boolean on(Robot r);", "action switch_on(Robot p)"):
            with self.subTest(line=line):
                self.assertIn(line, text)

    def test_iterators_walk_the_problem(self):
        problem = self.switch_problem()
        actions = collect(rv.ruvel_problem_get_actions(problem), rv.ruvel_action_iter_next,
                          rv.ruvel_action_is_error, rv.ruvel_action_iter_destroy)
        self.assertEqual([rv.ruvel_action_get_name(a) for a in actions], ["switch_on"])
        for a in actions:
            rv.ruvel_action_destroy(a)
        fluents = collect(rv.ruvel_problem_get_fluents(problem), rv.ruvel_fluent_iter_next,
                          rv.ruvel_fluent_is_error, rv.ruvel_fluent_iter_destroy)
        self.assertEqual([rv.ruvel_fluent_get_name(f) for f in fluents], ["on"])
        for f in fluents:
            rv.ruvel_fluent_destroy(f)

    def test_output_parameters_come_back_as_results(self):
        integer = self.keep(rv.ruvel_integer_type_lub(self.env, -3, 7), rv.ruvel_type_destroy)
        rational = self.keep(rv.ruvel_rational_type_lb(self.env, 1.5), rv.ruvel_type_destroy)
        self.assertEqual(rv._ruvel_type_get_integer_lower_bound(integer), -3)
        self.assertEqual(rv._ruvel_type_get_integer_upper_bound(integer), 7)
        self.assertEqual(rv._ruvel_type_get_rational_lower_bound(rational), [3, 2])
        self.assertEqual(rv._ruvel_expr_get_integer_constant(self.env, rv.ruvel_expr_make_integer_constant(self.env, 42)), 42)
        half = rv.ruvel_expr_make_rational_constant(self.env, 2, 4)
        self.assertEqual(rv._ruvel_expr_get_rational_constant(self.env, half), [1, 2])

    def test_a_missing_output_raises(self):
        unbounded = self.keep(rv.ruvel_integer_type(self.env), rv.ruvel_type_destroy)
        with self.assertRaises(RuvelError):
            rv._ruvel_type_get_integer_lower_bound(unbounded)

    def test_constant_field_takes_instance_value_pairs(self):
        robot = self.user_type("Robot")
        r1, r2 = self.instance("r1", robot), self.instance("r2", robot)
        integer = self.keep(rv.ruvel_integer_type(self.env), rv.ruvel_type_destroy)
        values = [self.keep(rv.ruvel_function_value_new_default_value(rv.ruvel_expr_make_integer_constant(self.env, v)),
                            rv.ruvel_function_value_destroy) for v in (3, 4)]
        weight = self.keep(rv._ruvel_constant_field_new(self.env, "w", integer, ["Robot"], [], [(r1, values[0]), (r2, values[1])]),
                           rv.ruvel_constant_destroy)
        self.assertEqual(rv.ruvel_constant_get_name(weight), "w")
        with self.assertRaises(TypeError):
            rv._ruvel_constant_field_new(self.env, "v", integer, ["Robot"], [], [r1, values[0]])

    def test_string_lists_set_list_options(self):
        self.assertEqual(rv._ruvel_env_set_vector_string_option(self.env, "ftp-heuristic", ["hadd", "hmax"]), 0)
        with self.assertRaises(RuvelError):
            rv._ruvel_env_set_vector_string_option(self.env, "no-such-option", [])


class ReadingAndWriting(EnvTestCase):
    def test_an_example_reads_and_writes_back(self):
        problem = self.parse_anml("examples", "rover.anml")
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "rover.anml")
            self.assertEqual(rv.ruvel_dump_anml(problem, path), 0)
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), rv.ruvel_problem_get_anml(problem) + "\n")

    def test_grounding_gives_a_new_problem(self):
        problem = self.parse_anml("examples", "rover.anml")
        ground = self.keep(rv.ruvel_problem_ground(problem, 0, 1), rv.ruvel_problem_destroy)
        self.assertIn("action drive_", rv.ruvel_problem_get_anml(ground))

    def test_a_file_read_twice_into_one_environment_gives_its_problem_each_time(self):
        # Types with members: the second read must not clash with the first.
        for name in ("robots.anml", "rover.anml"):
            with self.subTest(name=name):
                first = rv.ruvel_parse_anml(self.env, source_path("examples", name))
                text = sorted(rv.ruvel_problem_get_anml(first).splitlines())
                second = self.parse_anml("examples", name)
                self.assertEqual(sorted(rv.ruvel_problem_get_anml(second).splitlines()), text)
                rv.ruvel_problem_destroy(first)
                third = self.parse_anml("examples", name)
                self.assertEqual(sorted(rv.ruvel_problem_get_anml(third).splitlines()), text)
                plan = rv.ruvel_do_ftp_planning(third)
                self.assertFalse(rv.ruvel_ttplan_is_error(plan))
                self.assertEqual(rv.ruvel_ttplan_validate(third, plan), 1)
                rv.ruvel_ttplan_destroy(plan)

    def test_a_problem_whose_type_owns_constants_is_bounded(self):
        # Each read of the type makes a type of its own: bounded by a larger
        # problem and by itself, read apart.
        seats = ("type Vehicle with { constant integer seats; };\n"
                 "instance Vehicle b1, b2;\nb1.seats := 3;\nb2.seats := 1;\n"
                 "fluent boolean ok := false;\n"
                 "action go(Vehicle v) { duration := 1; [start] v.seats > 2; [end] ok := true; };\n"
                 "goal [end] ok;\n")
        larger = seats.replace("b1, b2;", "b1, b2, b3;") + "b3.seats := 5;\n"
        problem = self.read(seats)
        for bounding, instances in ((larger, 3), (seats, 2)):
            with self.subTest(instances=instances):
                bounded = self.keep(rv.ruvel_problem_bound(problem, self.read(bounding)), rv.ruvel_problem_destroy)
                self.assertEqual(rv.ruvel_problem_get_anml(bounded).count("instance _Vehicle "), instances)
                plan = rv.ruvel_do_ftp_planning(bounded)
                self.assertFalse(rv.ruvel_ttplan_is_error(plan))
                self.assertEqual(rv.ruvel_ttplan_validate(bounded, plan), 1)
                rv.ruvel_ttplan_destroy(plan)

    def test_pddl_without_a_problem_or_a_domain_is_refused(self):
        domain = "(define (domain d) (:predicates (p)))\n"
        problem = "(define (problem q) (:domain d) (:init) (:goal (p)))\n"
        cases = [(domain, "", "no problem definition"), ("", problem, "no domain definition"),
                 ("", "", "no domain definition")]
        with tempfile.TemporaryDirectory() as directory:
            for domain_text, problem_text, words in cases:
                with self.subTest(words=words, domain=domain_text, problem=problem_text):
                    paths = []
                    for name, text in (("d.pddl", domain_text), ("p.pddl", problem_text)):
                        paths.append(os.path.join(directory, name))
                        with open(paths[-1], "w", encoding="utf-8") as f:
                            f.write(text)
                    with self.assertRaises(RuvelError) as raised:
                        rv.ruvel_parse_pddl(self.env, *paths)
                    self.assertEqual(str(raised.exception), f"ParserError: The PDDL input has {words}")

    def test_a_syntax_error_names_its_line(self):
        with tempfile.NamedTemporaryFile("w", suffix=".anml", delete=False) as f:
            f.write("type A;\nfluent boolean ;\n")
        try:
            with self.assertRaises(RuvelError) as raised:
                rv.ruvel_parse_anml(self.env, f.name)
            self.assertTrue(str(raised.exception).startswith("ParserError: "))
            self.assertTrue(str(raised.exception).endswith(" at line 2"))
        finally:
            os.unlink(f.name)

    def test_slips_in_a_text_name_their_file_line_and_subject(self):
        domain = ("(define (domain d) (:requirements :typing :durative-actions) (:types thing)\n"
                  " (:predicates (done ?x - thing) (seen ?x - (either))))\n")
        problem = "(define (problem q) (:domain d) (:objects a - thing)\n (:init) (:goal (been-at a)))\n"
        with tempfile.TemporaryDirectory() as directory:
            paths = {}
            for name, text in (("t.anml", "type Loc;\nfluent bool ready;\n"), ("d.pddl", domain),
                               ("p.pddl", problem), ("fixed.pddl", domain.replace(" (seen ?x - (either))", ""))):
                paths[name] = os.path.join(directory, name)
                with open(paths[name], "w", encoding="utf-8") as f:
                    f.write(text)
            cases = [
                (lambda: rv.ruvel_parse_anml(self.env, paths["t.anml"]),
                 f"UnresolvedSymbolError: bool: type unknown, for the fluent ready, in {paths['t.anml']} at line 2"),
                # A group of no member is refused, not read.
                (lambda: rv.ruvel_parse_pddl(self.env, paths["d.pddl"], paths["p.pddl"]),
                 f"ParserError: {paths['d.pddl']}: The group (either) names no type: a group is the union of one or "
                 "more types at line 2"),
                (lambda: rv.ruvel_parse_pddl(self.env, paths["p.pddl"], paths["fixed.pddl"]),
                 f"UnresolvedSymbolError: been-at: not declared in expression [end] been-at(a), in {paths['p.pddl']} "
                 "at line 2"),
            ]
            for parse, message in cases:
                with self.subTest(message=message):
                    with self.assertRaises(RuvelError) as raised:
                        parse()
                    self.assertEqual(str(raised.exception), message)

    def test_a_plan_reads_objects_named_like_truth_values(self):
        domain = ("(define (domain d) (:requirements :typing :durative-actions) (:types switch)\n"
                  " (:predicates (on ?s - switch))\n"
                  " (:durative-action turn-on :parameters (?s - switch) :duration (= ?duration 1)\n"
                  "  :condition (and) :effect (at end (on ?s))))\n")
        problem = ("(define (problem q) (:domain d) (:objects true-north falsework - switch)\n"
                   " (:init) (:goal (and (on true-north) (on falsework))))\n")
        plan_text = "0: action_turn_on(true_north) [1]\n0: action_turn_on(falsework) [1]\n"
        with tempfile.TemporaryDirectory() as directory:
            paths = []
            for name, text in (("d.pddl", domain), ("p.pddl", problem), ("plan.txt", plan_text)):
                paths.append(os.path.join(directory, name))
                with open(paths[-1], "w", encoding="utf-8") as f:
                    f.write(text)
            read = self.keep(rv.ruvel_parse_pddl(self.env, paths[0], paths[1]), rv.ruvel_problem_destroy)
            plan = self.keep(rv.ruvel_parse_ttplan(read, paths[2]), rv.ruvel_ttplan_destroy)
            self.assertEqual(rv.ruvel_ttplan_get_string(plan), plan_text)
            self.assertEqual(rv.ruvel_ttplan_validate(read, plan), 1)


class FileNames(EnvTestCase):
    """Every function that takes a file name takes a str, bytes or path-like object."""

    def test_file_names_of_every_kind(self):
        problem = self.parse_anml("examples", "match_and_fuse.anml")
        plan = self.keep(rv.ruvel_do_ftp_planning(problem), rv.ruvel_ttplan_destroy)
        with tempfile.TemporaryDirectory() as directory:
            folder = pathlib.Path(directory)
            (folder / "plan.txt").write_text(rv.ruvel_ttplan_get_string(plan), encoding="utf-8")
            for kind in (pathlib.Path, os.fsencode, str):
                with self.subTest(kind=kind.__name__):
                    anml, domain, task = (kind(folder / name) for name in ("p.anml", "domain.pddl", "problem.pddl"))
                    self.assertEqual(rv.ruvel_dump_anml(problem, anml), 0)
                    self.assertEqual(rv.ruvel_dump_pddl(problem, domain, task), 0)
                    for read in (lambda: rv.ruvel_parse_anml(self.env, anml),
                                 lambda: rv.ruvel_parse_pddl(self.env, domain, task)):
                        read_back = self.keep(read(), rv.ruvel_problem_destroy)
                        self.assertIn("light_match", rv.ruvel_problem_get_anml(read_back))
                    read_plan = self.keep(rv.ruvel_parse_ttplan(problem, kind(folder / "plan.txt")),
                                          rv.ruvel_ttplan_destroy)
                    self.assertEqual(rv.ruvel_ttplan_get_string(read_plan), rv.ruvel_ttplan_get_string(plan))
                    # A string option may name a file too.
                    self.assertEqual(rv.ruvel_env_set_string_option(self.env, "rlftp-model", kind(folder)), 0)

    def test_a_problem_is_never_written_over_its_input(self):
        with tempfile.TemporaryDirectory() as directory:
            folder = pathlib.Path(directory)
            source = folder / "in.anml"
            source.write_bytes(pathlib.Path(source_path("examples", "match_and_fuse.anml")).read_bytes())
            (folder / "link.anml").symlink_to("in.anml")
            original = source.read_bytes()
            problem = self.keep(rv.ruvel_parse_anml(self.env, source), rv.ruvel_problem_destroy)
            ground = self.keep(rv.ruvel_problem_ground(problem, 0, 1), rv.ruvel_problem_destroy)
            for output in (source, folder / "link.anml", os.fsencode(os.path.join(directory, ".", "in.anml"))):
                for written, dump in ((problem, lambda p: rv.ruvel_dump_anml(p, output)),
                                      (ground, lambda p: rv.ruvel_dump_pddl(p, folder / "d.pddl", output))):
                    with self.subTest(output=output), self.assertRaises(RuvelError) as raised:
                        dump(written)
                    self.assertEqual(str(raised.exception), "InvalidParameterError: The output file "
                                     f"'{os.fsdecode(output)}' would replace the input file '{source}'")
            self.assertEqual(source.read_bytes(), original)
            self.assertFalse((folder / "d.pddl").exists())

    def test_one_file_for_the_pddl_domain_and_problem_is_refused(self):
        # However the two names are spelled, relative ones read from the
        # current folder; nothing is written.
        problem = self.parse_anml("examples", "match_and_fuse.anml")
        before = os.getcwd()
        with tempfile.TemporaryDirectory() as directory:
            folder = pathlib.Path(directory)
            (folder / "sub").mkdir()
            os.chdir(folder)
            try:
                for domain, task in (("x.pddl", "./x.pddl"), ("x.pddl", pathlib.Path("sub/../x.pddl")),
                                     (b"x.pddl", folder / "x.pddl")):
                    with self.subTest(domain=domain, task=task):
                        with self.assertRaises(RuvelError) as raised:
                            rv.ruvel_dump_pddl(problem, domain, task)
                        self.assertEqual(str(raised.exception), "InvalidParameterError: The PDDL domain and problem "
                                         f"cannot be written to one file: '{os.fsdecode(domain)}'")
                self.assertEqual(os.listdir(folder), ["sub"])
            finally:
                os.chdir(before)

    def test_a_path_that_cannot_be_written_is_refused_with_its_cause(self):
        problem = self.parse_anml("examples", "match_and_fuse.anml")
        with tempfile.TemporaryDirectory() as directory:
            folder = pathlib.Path(directory)
            (folder / "sub").mkdir()
            (folder / "afile").write_text("text")
            (folder / "a.anml").symlink_to("b.anml")
            (folder / "b.anml").symlink_to("a.anml")
            cases = [(folder / "sub", "Is a directory"),
                     (folder / "no" / "t.anml", f"No such file or directory: there is no folder '{folder / 'no'}'"),
                     (folder / "afile" / "t.anml", f"Not a directory: '{folder / 'afile'}' is no folder"),
                     (folder / "a.anml", "Too many levels of symbolic links")]
            for path, cause in cases:
                for dump in (lambda: rv.ruvel_dump_anml(problem, path),
                             lambda: rv.ruvel_dump_pddl(problem, folder / "d.pddl", path)):
                    with self.subTest(path=path), self.assertRaises(RuvelError) as raised:
                        dump()
                    self.assertEqual(str(raised.exception), f"Unable to open file '{path}' for writing! {cause}")
            self.assertEqual(sorted(os.listdir(folder)), ["a.anml", "afile", "b.anml", "sub"])

    def test_what_is_no_file_name_is_refused(self):
        missing = pathlib.Path(tempfile.gettempdir()) / "no-such-dir" / "missing.anml"
        cases = [(3, TypeError, "expected str, bytes or os.PathLike object, not int"),
                 (None, TypeError, "expected str, bytes or os.PathLike object, not NoneType"),
                 ("a\0b.anml", ValueError, "embedded null"),
                 (missing, RuvelError, f"File '{missing}' does not exist!")]
        for path, error, text in cases:
            with self.subTest(path=path):
                with self.assertRaises(error) as raised:
                    rv.ruvel_parse_anml(self.env, path)
                self.assertIn(text, str(raised.exception))


# Writes the problem of an ANML file as PDDL (two outputs) or ANML (one)
# under a limit on the size of files: the kernel's SIGXFSZ for a write past
# the limit ends the process in the middle of the call, as any signal whose
# action ends it would.
DUMP_UNDER_A_FILE_SIZE_LIMIT = r"""
import resource, signal, sys
import _vovuziv as rv
anml, limit, outputs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
env = rv.ruvel_env_new()
problem = rv.ruvel_parse_anml(env, anml)
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)  # Python ignores it
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
if len(outputs) == 2:
    rv.ruvel_dump_pddl(problem, *outputs)
else:
    rv.ruvel_dump_anml(problem, outputs[0])
print("written")
"""


class SignalsWhileWriting(unittest.TestCase):
    """A process ended by a signal inside ruvel_dump_pddl or ruvel_dump_anml
    leaves the files as they were and nothing beside them."""

    @staticmethod
    def folder_state(folder):
        return {entry.name: (entry.stat(follow_symlinks=False).st_ino,
                             os.readlink(entry) if entry.is_symlink() else
                             entry.read_bytes() if entry.is_file() else "not a file")
                for entry in folder.iterdir()}

    def test_the_old_files_are_kept(self):
        boxes = ", ".join(f"box_with_a_long_name_{i}" for i in range(3000))
        cases = [("the domain half written", ["soft.pddl", "hard.pddl"], 100),
                 ("the problem half written", ["soft.pddl", "hard.pddl"], 64 << 10),
                 ("the problem half written, the domain made", ["new.pddl", "hard.pddl"], 64 << 10),
                 ("the ANML file half written", ["hard.pddl"], 64 << 10)]
        with tempfile.TemporaryDirectory() as directory:
            folder = pathlib.Path(directory) / "outputs"
            anml = pathlib.Path(directory) / "boxes.anml"
            anml.write_text(f"type Box;\ninstance Box {boxes};\nfluent boolean packed(Box b);\n"
                            "action pack(Box b) { duration := 1; [end] packed(b) := true; };\n"
                            "goal [end] packed(box_with_a_long_name_0);\n", encoding="utf-8")
            folder.mkdir()
            (folder / "domain.pddl").write_text("OLD DOMAIN\n")
            (folder / "soft.pddl").symlink_to("domain.pddl")
            (folder / "problem.pddl").write_text("OLD PROBLEM\n")
            os.link(folder / "problem.pddl", folder / "hard.pddl")
            before = self.folder_state(folder)
            for what, outputs, limit in cases:
                with self.subTest(what):
                    run = subprocess.run([sys.executable, "-c", DUMP_UNDER_A_FILE_SIZE_LIMIT, str(anml), str(limit)]
                                         + [str(folder / name) for name in outputs],
                                         env=os.environ, capture_output=True, text=True, timeout=300)
                    self.assertEqual(run.returncode, -signal.SIGXFSZ, run.stdout + run.stderr[-2000:])
                    self.assertEqual(self.folder_state(folder), before)

    def test_a_signal_taken_by_the_main_thread_while_a_worker_writes(self):
        # The worker writes the PDDL domain into a pipe that nobody reads:
        # the new problem is written beside its file, and the worker waits
        # for a reader before it renames anything. SIGTERM, held off on the
        # worker, goes to the main thread waiting in join().
        boxes = ", ".join(f"box_{i}" for i in range(3000))
        with tempfile.TemporaryDirectory() as directory:
            folder = pathlib.Path(directory) / "outputs"
            folder.mkdir()
            anml = pathlib.Path(directory) / "boxes.anml"
            anml.write_text(f"type Box;\ninstance Box {boxes};\nfluent boolean packed(Box b);\n"
                            "action pack(Box b) { duration := 1; [end] packed(b) := true; };\n"
                            "goal [end] packed(box_0);\n", encoding="utf-8")
            os.mkfifo(folder / "domain.fifo")
            (folder / "problem.pddl").write_text("OLD PROBLEM\n")
            os.link(folder / "problem.pddl", folder / "hard.pddl")
            before = self.folder_state(folder)
            child = subprocess.Popen([sys.executable, "-c", DUMP_ON_A_WORKER_THREAD, str(anml),
                                      str(folder / "domain.fifo"), str(folder / "hard.pddl")], env=os.environ)
            try:
                deadline = time.monotonic() + 60
                while not any(name.startswith(".ruvel-") for name in os.listdir(folder)):
                    self.assertIsNone(child.poll(), "the child ended before it wrote")
                    self.assertLess(time.monotonic(), deadline, "no new text is written")
                    time.sleep(0.001)
                child.send_signal(signal.SIGTERM)
                self.assertEqual(child.wait(timeout=60), -signal.SIGTERM)
            finally:
                child.kill()
                child.wait()
            self.assertEqual(self.folder_state(folder), before)


# Writes the problem of an ANML file as PDDL on a worker thread, which holds
# SIGTERM off, so that the main thread, waiting for it, takes the signal.
DUMP_ON_A_WORKER_THREAD = r"""
import signal, sys, threading
import _vovuziv as rv
anml, domain, problem = sys.argv[1:4]
def work():
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
    env = rv.ruvel_env_new()
    rv.ruvel_dump_pddl(rv.ruvel_parse_anml(env, anml), domain, problem)
worker = threading.Thread(target=work)
worker.start()
worker.join()
"""


if __name__ == "__main__":
    unittest.main()
