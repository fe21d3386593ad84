"""Ruvel for Python.

The extension module `_vovuziv` holds the C interface of the library: every
function under its own name (those with array or output parameters under a
leading underscore) and one class per handle type. Its functions raise
`RuvelError`, defined here, with the library's error text.
"""


class RuvelError(Exception):
    """A failure reported by the Ruvel library; the text is the library's."""
