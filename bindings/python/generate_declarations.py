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

Usage: generate_declarations.py HEADER OUTPUT
"""
import re
import sys


def declarations(header_text):
    text = re.sub(r"/\*.*?\*/", " ", header_text, flags=re.S)
    pattern = re.compile(r"RUVEL_API\s+([^;(]+?)\s*\b(ruvel_\w+)\s*\(([^;]*?)\)\s*;", re.S)
    for match in pattern.finditer(text):
        result = " ".join(match.group(1).split())
        parameters = [" ".join(p.split()) for p in match.group(3).split(",")]
        yield match.group(2), result, [p for p in parameters if p and p != "void"]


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
