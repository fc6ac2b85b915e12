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


SHARED_MUTEX_CASES = [
    # (file, file text, flagged)
    ("engine/core/Cache.h", "class T { std::shared_mutex FLock; };\n", True),
    ("engine/core/Cache.cpp", "std::unique_lock<std::shared_timed_mutex> g(L);\n", True),
    ("engine/core/Cache.cpp", "std::shared_lock<TSharedMutex> g(L);\n", False),
    ("engine/core/Cache.cpp", "// std::shared_mutex starves writers there\n", False),
    ("platform/rtl/SharedMutex.h", "std::shared_mutex FLock;\n", False),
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


def checks_as_expected(path, text, marker, flagged):
    """Whether the script, run over a tree of this one file, flags it (by `marker`) as expected."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
        result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        got = marker in result.stdout
        if got != flagged or (result.returncode != 0) != flagged:
            print(result.stdout)
            return False
        return True


def main():
    failures = 0
    long_cases = LONG_CASES + listed_exception_cases()
    for kind, marker, cases in (("bool-parameter", "bool parameters", [("Sample.h", t, f) for t, f in CASES]),
                                ("long-function", "named steps", long_cases),
                                ("lock", "use TSharedMutex", SHARED_MUTEX_CASES)):
        for path, text, flagged in cases:
            if not checks_as_expected(path, text, marker, flagged):
                failures += 1
                print(f"expected {'a' if flagged else 'no'} {kind} fault in {path}:\n{text[:80]}")
    total = len(CASES) + len(long_cases) + len(SHARED_MUTEX_CASES)
    print(f"{total - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
