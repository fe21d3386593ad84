"""The example of the Python page runs as printed and says what it finds."""
import os
import re
import subprocess
import sys
import unittest

from support import SOURCE_DIR, source_path


def python_examples(page):
    """The Python code blocks of a page."""
    return re.findall(r"```python\n(.*?)```", page, re.S)


class PythonPageExample(unittest.TestCase):
    def test_the_example_solves_walks_and_validates(self):
        with open(source_path("docs", "python.md"), encoding="utf-8") as f:
            examples = python_examples(f.read())
        self.assertEqual(len(examples), 1)
        run = subprocess.run([sys.executable, "-c", examples[0]], cwd=SOURCE_DIR, env=os.environ,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        lines = run.stdout.splitlines()
        self.assertEqual(lines[-1], "valid")
        # One line per step, as `solve -R` prints them.
        self.assertEqual(len(lines), 5)
        for line in lines[:-1]:
            self.assertRegex(line, r"^\d+(/\d+)?: (light_match|mend_fuse)\([mf]\d\) \[\d+\]$")


if __name__ == "__main__":
    unittest.main()
