#!/usr/bin/env python3
"""Runs the Python module's tests with pytest (python3-pytest) on the
interpreter the module was built for: run.py [PYTEST ARGS...].

Without pytest or NumPy the run fails and says which is missing, unless
RESITAB_SKIP_PYTHON=1, which skips it (exit 77, CTest's skip).
"""
import importlib.util
import os
import sys

missing = [name for name in ("pytest", "numpy") if importlib.util.find_spec(name) is None]
if missing:
    why = f"{sys.executable} has no {' and no '.join(missing)} (Debian: python3-pytest, python3-numpy)"
    if os.environ.get("RESITAB_SKIP_PYTHON") == "1":
        print(f"skipped: {why}")
        sys.exit(77)
    sys.exit(f"cannot run the Python module's tests: {why}; RESITAB_SKIP_PYTHON=1 skips them")

import pytest  # noqa: E402

# The tests and the interpreters they start may work in other folders.
for name in ("PYTHONPATH", "RESITAB_BINARY"):
    if os.environ.get(name):
        os.environ[name] = os.pathsep.join(os.path.abspath(p) for p in os.environ[name].split(os.pathsep))
sys.path[:0] = [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]

# No cache folder and no byte code in the source tree.
sys.dont_write_bytecode = True
sys.exit(pytest.main(["-p", "no:cacheprovider", "-q", *sys.argv[1:]]))
