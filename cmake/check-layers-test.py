#!/usr/bin/env python3
"""Runs check-layers.py over small made-up trees and checks what it flags."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers.py")

CASES = [
    # (files of the tree, text the fault names or None)
    ({"engine/cursor/DataCursor.h": "class TDataCursor {\n private:\n  friend class TTableRepair;\n};\n"},
     "DataCursor.h:3: the face grants friendship"),
    ({"engine/cursor/DataCursor.h": "class TDataCursor {\n  friend bool operator==(const TDataCursor&, int);\n};\n"},
     "grants friendship"),
    ({"engine/cursor/DataCursor.h": "// No friend reaches into the face.\nclass TDataCursor {\n  bool friendly;\n};\n"},
     None),
    ({"engine/cursor/local/LocalCursorBackend.h": '#include "engine/cursor/remote/RemoteCursorBackend.h"\n'},
     "local includes remote"),
    ({"engine/cursor/maintenance/TableRepair.h": '#include "engine/cursor/DataCursor.h"\n'}, None),
    ({"engine/cursor/maintenance/TableRepair.cpp": "void TTableCopy::Run() {}\n"},
     "defines members of TTableCopy outside the files named after it"),
]


def main():
    failures = 0
    for files, fault in CASES:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "engine/core"))
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
            flagged = result.returncode != 0
            if flagged != (fault is not None) or (fault is not None and fault not in result.stdout):
                failures += 1
                print(f"expected {fault or 'no fault'} for {sorted(files)}\n{result.stdout}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
