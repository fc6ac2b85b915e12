#!/usr/bin/env python3
"""Runs check-sources.py over small made-up trees and checks what it flags."""
import importlib.util
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-sources.py")

CASES = [
    # (file text, flagged)
    ("void Append(Byte* r, bool a, bool b, bool c, bool d);\n", True),
    ("void Append(Byte* r, const bool a, bool b = false, bool c, bool);\n", True),
    ("struct T { T(bool a, bool b, bool c, bool d) {} };\n", True),
    ("void Append(Byte* r, bool a, bool b, bool c);\n", False),
    ("void Run() { Append(r, true, false, false, true); }\n", False),
    ("void Run(bool& a, bool& b, bool& c, bool& d);\n", False),
    ("// void Append(bool a, bool b, bool c, bool d);\n", False),
]


def body(lines):
    return "".join(f"  Step({n});\n" for n in range(lines))


LONG_CASES = [
    # (file, file text, flagged)
    ("engine/sql/Query.cpp", "void TQuery::Run() {\n" + body(81) + "}\n", True),
    ("engine/sql/Query.cpp", "void TQuery::Run() {\n" + body(80) + "}\n", False),
    # A method defined in its class, and a brace on a line of its own.
    ("engine/sql/Query.h", "class TQuery {\n  void Run() {\n" + body(81) + "  }\n};\n", True),
    ("engine/sql/Query.cpp", "void TQuery::Run(int a,\n                 int b)\n{\n" + body(81) + "}\n", True),
    # Blocks inside a function are not functions of their own.
    ("engine/sql/Query.cpp", "void TQuery::Run() {\n  if (a) {\n" + body(40) + "  }\n" + body(30) + "}\n", False),
    # Lines of a comment or a literal are not blocks.
    ("engine/sql/Query.cpp", "// void Run() {\n" + "".join("// x\n" for _ in range(90)) + "// }\n", False),
    # Only the engine is checked.
    ("tools/Bench.cpp", "int main() {\n" + body(81) + "}\n", False),
]


def listed_exception_cases():
    """A function the script lists as an exception stays, whichever it lists today."""
    spec = importlib.util.spec_from_file_location("check_sources", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return [(path, f"void {name}() {{\n" + body(81) + "}\n", False)
            for path, name in sorted(module.LONG_FUNCTION_EXCEPTIONS)[:1]]


def main():
    failures = 0
    for text, flagged in CASES:
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "Sample.h"), "w") as f:
                f.write(text)
            result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            got = "bool parameters" in result.stdout
            if got != flagged or (result.returncode != 0) != flagged:
                failures += 1
                print(f"expected {'a' if flagged else 'no'} fault for: {text.strip()}\n{result.stdout}")
    long_cases = LONG_CASES + listed_exception_cases()
    for path, text, flagged in long_cases:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
            result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            got = "named steps" in result.stdout
            if got != flagged or (result.returncode != 0) != flagged:
                failures += 1
                print(f"expected {'a' if flagged else 'no'} long-function fault in {path}:\n{text[:80]}\n{result.stdout}")
    total = len(CASES) + len(long_cases)
    print(f"{total - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
