"""The module offers every C function under the name its signature calls for,
one class per handle type, the error class of the package, and help() for
each function."""
import importlib.util
import inspect
import pydoc
import unittest

import _vovuziv as rv
import vovuziv

from support import source_path


def load_generator():
    spec = importlib.util.spec_from_file_location(
        "generate_declarations", source_path("bindings", "python", "generate_declarations.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class ModuleShape(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        generator = load_generator()
        with open(source_path("include", "ruvel", "api", "ruvel.h"), encoding="utf-8") as f:
            header = f.read()
        cls.functions = list(generator.declarations(header))
        cls.documented = list(generator.documented(header))
        cls.takes_array_or_output = staticmethod(generator.takes_array_or_output)
        cls.handles = generator.handle_types(header)

    def test_every_function_is_there_under_its_module_name(self):
        self.assertGreater(len(self.functions), 200)
        missing = []
        for name, _, parameters in self.functions:
            module_name = "_" + name if self.takes_array_or_output(parameters) else name
            if not hasattr(rv, module_name):
                missing.append(module_name)
        self.assertEqual(missing, [])

    def test_functions_with_arrays_or_outputs_have_no_plain_name(self):
        for name in ("ruvel_problem_new", "ruvel_action_new", "ruvel_type_get_integer_lower_bound",
                     "ruvel_env_set_vector_string_option"):
            with self.subTest(name=name):
                self.assertFalse(hasattr(rv, name))
                self.assertTrue(hasattr(rv, "_" + name))

    def test_one_class_per_handle_type(self):
        self.assertIn("ruvel_env", self.handles)
        for handle in self.handles:
            with self.subTest(handle=handle):
                self.assertIsInstance(getattr(rv, handle), type)
                self.assertIsInstance(getattr(rv, handle)(), getattr(rv, handle))

    def test_package_defines_the_error_class(self):
        self.assertTrue(issubclass(vovuziv.RuvelError, Exception))

    def test_callback_adapters_are_there(self):
        for name in ("py_ruvel_simulated_effect_new", "py_ruvel_do_ftp_planning_with_custom_heuristic",
                     "py_ruvel_do_zavudod_planning_with_custom_heuristic"):
            with self.subTest(name=name):
                self.assertTrue(callable(getattr(rv, name)))


def module_functions():
    """(name, function) for every function of the module."""
    for name in dir(rv):
        item = getattr(rv, name)
        if not name.startswith("__") and callable(item) and not isinstance(item, type):
            yield name, item


def words(text):
    return " ".join(text.split())


class Help(unittest.TestCase):
    """help() shows each function's Python signature and what the header says of it."""

    @classmethod
    def setUpClass(cls):
        generator = load_generator()
        with open(source_path("include", "ruvel", "api", "ruvel.h"), encoding="utf-8") as f:
            cls.documented = list(generator.documented(f.read()))
        cls.takes_array_or_output = staticmethod(generator.takes_array_or_output)

    def test_every_function_has_a_docstring_and_a_signature_of_its_arity(self):
        # Called with one argument too many, each function names the number
        # its signature gives (SWIG's own check of the argument count).
        functions = list(module_functions())
        self.assertGreater(len(functions), 300)
        for name, function in functions:
            with self.subTest(name=name):
                self.assertTrue(function.__doc__ and function.__doc__.strip())
                count = len(inspect.signature(function).parameters)
                with self.assertRaises(TypeError) as raised:
                    function(*[None] * (count + 1))
                expected = {0: "takes no arguments", 1: "takes exactly one argument"}
                self.assertIn(expected.get(count, f"expected {count} arguments"), str(raised.exception))

    def test_docstrings_hold_the_headers_text_and_the_c_declaration(self):
        for name, _, parameters, comment, section in self.documented:
            module_name = "_" + name if self.takes_array_or_output(parameters) else name
            with self.subTest(name=module_name):
                function = getattr(rv, module_name)
                doc = words(function.__doc__)
                self.assertIsNotNone(function.__text_signature__)
                self.assertIn(f" {name}(", doc)
                for text in (comment, section):
                    if text:
                        self.assertIn(words(text), doc)

    def test_the_header_gives_examples_of_each_kind_of_text(self):
        doc = {name: words(getattr(rv, name).__doc__) for name in
               ("ruvel_problem_ground", "ruvel_problem_destroy", "ruvel_expr_make_not", "ruvel_ttplan_get_size",
                "ruvel_potplan_step_get_action", "_ruvel_type_get_rational_lower_bound")}
        # Its own comment, a comment that a group of functions shares, a
        # section's text, the destroyer's Python behaviour, outputs returned.
        self.assertIn("A new problem with every action ground", doc["ruvel_problem_ground"])
        self.assertIn("As the ruvel_ttplan_step_ function of the same name", doc["ruvel_potplan_step_get_action"])
        self.assertIn("Each maker returns the environment's node", doc["ruvel_expr_make_not"])
        self.assertNotIn("binary number", doc["ruvel_expr_make_not"])
        self.assertIn("Times and durations are texts", doc["ruvel_ttplan_get_size"])
        self.assertIn("destroying it again does nothing", doc["ruvel_problem_destroy"])
        self.assertIn("Returns [numerator, denominator].", doc["_ruvel_type_get_rational_lower_bound"])

    def test_help_renders_for_the_module(self):
        text = pydoc.render_doc(rv, renderer=pydoc.plaintext)
        self.assertIn("Ruvel's C interface for Python", text)
        self.assertIn("ruvel_parse_anml(env, path)", text)


if __name__ == "__main__":
    unittest.main()
