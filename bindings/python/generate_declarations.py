#!/usr/bin/env python3
"""Writes the SWIG declarations that follow from the C header's signatures.

The module exposes every C function under its own name, except the ones with
array or output parameters, which it exposes under a leading underscore (their
Python form takes lists and returns the outputs, so it differs from the C
signature). Each handle type becomes a handle class (RUVEL_HANDLE) and each
destroyer of one is replaced by the module's own (RUVEL_DESTROYER), which
empties the handle; the environment's destroyer is written by hand in
vovuziv.i. Functions that return a `char*` hand the caller a text to free:
SWIG frees it after copying it into a Python string. A function that returns
something the caller owns (a handle with a destroyer, a text, the state
values) releases it when the call raises (RUVEL_RELEASING_CALL, with the
`release` overloads written here).

Every function gets a docstring: its Python signature, the header's comment
for it and its section's heading, and its C declaration (see `documented`).

Usage: generate_declarations.py HEADER OUTPUT
"""
import re
import sys
import textwrap


# The header read in order: comments, declarations, blank lines and other
# lines (typedefs, preprocessor lines), which end the reach of a comment.
TOKENS = re.compile(
    r"(?P<comment>/\*.*?\*/)"
    r"|(?P<decl>RUVEL_API\s+(?P<result>[^;(/]+?)\s*\b(?P<name>ruvel_\w+)\s*\((?P<params>[^;]*?)\)\s*;)"
    r"|(?P<blank>\n[ \t]*(?=\n))"
    r"|(?P<other>^[ \t]*(?:typedef|#)[^\n]*)", re.S | re.M)
RULE = re.compile(r"/\*\s*-{8,}\s*\*/")


def comment_text(comment):
    """The words of a block comment, its lines joined."""
    lines = comment[2:-2].splitlines()
    return " ".join(line.strip().lstrip("*").strip() for line in lines).strip()


def documented(header_text):
    """(name, result, parameters, comment, section) for every function.

    A section starts with a heading boxed by two rules of dashes; a comment
    that stands alone after it (a blank line follows it) adds to the
    section's text. Any other comment belongs to the declarations that follow
    it up to the next comment, blank line or other line.
    """
    section, heading, in_heading = "", [], False
    comment, loose = None, None
    for match in TOKENS.finditer(header_text):
        kind = match.lastgroup if match.lastgroup in ("comment", "blank", "other") else "decl"
        if kind == "comment":
            text = match.group("comment")
            if RULE.fullmatch(text):
                if in_heading:
                    section = " ".join(heading)
                in_heading, heading = not in_heading, []
                comment = loose = None
            elif in_heading:
                heading.append(comment_text(text))
            else:
                comment = loose = comment_text(text)
        elif kind == "blank":
            if loose is not None and section:
                section = f"{section}. {loose}" if not section.endswith((".", ":")) else f"{section} {loose}"
            comment = loose = None
        elif kind == "other":
            comment = loose = None
        else:
            loose = None
            result = " ".join(match.group("result").split())
            parameters = [" ".join(p.split()) for p in match.group("params").split(",")]
            parameters = [p for p in parameters if p and p != "void"]
            yield match.group("name"), result, parameters, comment, section


def declarations(header_text):
    """(name, result, parameters) for every function of the header."""
    for name, result, parameters, _, _ in documented(header_text):
        yield name, result, parameters


def split_parameter(parameter):
    """(kind without spaces, name) of a C parameter."""
    name = re.search(r"\w+$", parameter).group(0)
    return parameter[: -len(name)].replace(" ", ""), name


PYTHON_RESULTS = {"void": "None", "int": "int", "long": "int", "unsignedint": "int", "size_t": "int",
                  "double": "float", "float": "float", "char*": "str", "constchar*": "str",
                  "float*": "list of float"}


def python_form(name, result, parameters):
    """(signature, what it returns) of the module function for a C function:
    an array and its count are one list, output parameters are returned."""
    arguments, outputs = [], []
    items = [split_parameter(p) for p in parameters]
    i = 0
    while i < len(items):
        kind, pname = items[i]
        if kind == "long*":
            outputs.append(pname)
            i += 1
        elif takes_array_or_output([parameters[i]]):
            if kind == "ruvel_instance*" and i + 1 < len(items) and items[i + 1][0] == "ruvel_function_value*":
                arguments.append("instance_values")
                i += 1
            else:
                arguments.append(pname)
            # The count after the array is the list's length.
            counted = i + 1 < len(items) and items[i + 1][0] in ("int", "unsignedint")
            i += 2 if counted else 1
        else:
            arguments.append(pname)
            i += 1
    module_name = "_" + name if takes_array_or_output(parameters) else name
    if outputs:
        returns = outputs[0] if len(outputs) == 1 else "[" + ", ".join(outputs) + "]"
    else:
        kind = result.replace(" ", "")
        returns = PYTHON_RESULTS.get(kind, kind)
    return f"{module_name}({', '.join(arguments)})", returns


def docstring(name, result, parameters, comment, section, destroyer):
    signature, returns = python_form(name, result, parameters)
    paragraphs = [f"{signature}\n--", f"Returns {returns}."]
    if comment:
        paragraphs.append(comment)
    if destroyer:
        paragraphs.append("The handle is emptied: destroying it again does nothing, and any other use "
                          "of it raises RuvelError.")
    if any(split_parameter(p)[0].endswith("_callback") for p in parameters):
        paragraphs.append(f"From Python, call py_{name} with a callable instead.")
    if section:
        paragraphs.append(section if section.endswith((".", ")")) else section + ".")
    # Option names, messages and identifiers are never cut.
    wrap = textwrap.TextWrapper(72, break_long_words=False, break_on_hyphens=False)
    paragraphs = [paragraphs[0]] + [wrap.fill(p) for p in paragraphs[1:]]
    wrap.subsequent_indent = "    "
    paragraphs.append(wrap.fill(f"C: {result} {name}({', '.join(parameters) or 'void'})"))
    return "\n\n".join(paragraphs)


def swig_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def handle_types(header_text):
    return re.findall(r"typedef struct (ruvel_\w+) \{ void\* repr; \}", header_text)


def takes_array_or_output(parameters):
    for parameter in parameters:
        kind = re.sub(r"\w+$", "", parameter).replace(" ", "")
        if kind == "constchar*" or "(*" in parameter:
            continue
        if "*" in kind and kind != "void*":
            return True
    return False


def destroyers(functions, handles):
    """Destroyer name -> the handle type it destroys."""
    found = {}
    for name, result, parameters in functions:
        if not name.endswith("_destroy") or result != "int" or len(parameters) != 1:
            continue
        kind = parameters[0].rsplit(" ", 1)[0]
        if kind in handles:
            found[name] = kind
    return found


def main(header, output):
    with open(header, encoding="utf-8") as f:
        text = f.read()
    functions = list(declarations(text))
    handles = handle_types(text)
    destroyed = destroyers(functions, handles)
    owned_results = set(destroyed.values()) | {"char*", "float*"}

    lines = ["/* Generated from the C header: do not edit. */"]
    # Docstrings come first: a feature applies to the declarations after it.
    for name, result, parameters, comment, section in documented(text):
        destroyer = name in destroyed
        wrapper = ("ruvel_py_env_destroy" if name == "ruvel_env_destroy"
                   else f"ruvel_py_{name}" if destroyer else name)
        doc = docstring(name, result, parameters, comment, section, destroyer)
        lines.append(f'%feature("docstring") {wrapper} {swig_string(doc)};')
    lines += [f"RUVEL_HANDLE({handle})" for handle in handles]
    for name, handle in destroyed.items():
        if handle != "ruvel_env":
            lines.append(f"RUVEL_DESTROYER({name}, {handle})")
    lines.append("%{")
    lines.append("namespace ruvel_py {")
    lines.append("// What a call returned, released when the call raises.")
    for name, handle in destroyed.items():
        lines.append(f"inline void release({handle} h) {{ {name}(h); }}")
    lines.append("inline void release(char* text) { std::free(text); }")
    lines.append("inline void release(float* values) { ruvel_state_values_destroy(values); }")
    lines.append("}  // namespace ruvel_py")
    lines.append("%}")
    for name, result, parameters in functions:
        if takes_array_or_output(parameters):
            lines.append(f'%rename("_{name}") {name};')
        if result.replace(" ", "") == "char*":
            lines.append(f"%newobject {name};")
        if result.replace(" ", "") in owned_results and name not in destroyed:
            lines.append(f"RUVEL_RELEASING_CALL({name})")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: generate_declarations.py HEADER OUTPUT")
    main(sys.argv[1], sys.argv[2])
