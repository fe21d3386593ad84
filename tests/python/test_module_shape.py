"""The module offers every C function under the name its signature calls for,
one class per handle type, and the error class of the package."""
import importlib.util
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


if __name__ == "__main__":
    unittest.main()
