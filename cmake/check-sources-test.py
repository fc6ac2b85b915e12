#!/usr/bin/env python3
"""Runs check-sources.py over small made-up trees and checks what it flags."""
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
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
