#!/usr/bin/env python3
"""Writes the SWIG declarations that follow from the C header's signatures.

The module exposes every C function under its own name, except the ones with
array or output parameters, which it exposes under a leading underscore (their
Python form takes lists and returns the outputs, so it differs from the C
signature). The handle classes stay out of the error protocol. Functions that return a `char*` hand the caller a text to free:
SWIG frees it after copying it into a Python string.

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


def main(header, output):
    with open(header, encoding="utf-8") as f:
        text = f.read()
    functions = list(declarations(text))
    lines = ["/* Generated from the C header: do not edit. */"]
    # A handle class is only a holder: making, copying and freeing one is no
    # library call, so it must leave the last error alone; its pointer member
    # is no business of Python's.
    for handle in handle_types(text):
        lines.append(f'%exception {handle}::{handle} "$action"')
        lines.append(f'%exception {handle}::~{handle} "$action"')
        lines.append(f"%ignore {handle}::repr;")
    for name, result, parameters in functions:
        if takes_array_or_output(parameters):
            lines.append(f'%rename("_{name}") {name};')
        if result.replace(" ", "") == "char*":
            lines.append(f"%newobject {name};")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: generate_declarations.py HEADER OUTPUT")
    main(sys.argv[1], sys.argv[2])
