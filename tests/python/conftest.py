"""Set-up of the Python module's tests (tests/python/run.py starts them).

The module is the one the build made (PYTHONPATH names its folder); the
command line it is compared with is RESITAB_BINARY.  Every test works in a
folder of its own (pytest's tmp_path), so that runs of several build trees
on one machine do not meet.
"""
import os
import subprocess

import pytest

import resitab


@pytest.fixture(scope="session")
def binary():
    path = os.environ.get("RESITAB_BINARY", "")
    if not path or not os.access(path, os.X_OK):
        pytest.fail(f"RESITAB_BINARY ({path!r}) names no built program to compare with")
    return path


@pytest.fixture(scope="session")
def cli(binary):
    """Runs the command line with args; its standard output, which must
    come with status 0 unless status says otherwise."""

    def run(*args, stdin="", status=0, cwd=None):
        done = subprocess.run([binary, *args], input=stdin, capture_output=True, text=True, cwd=cwd)
        assert done.returncode == status, f"{args}: status {done.returncode}: {done.stderr}"
        return done.stdout

    return run


@pytest.fixture(scope="session")
def codes(cli):
    """Every code of the bundled catalogue, from the command line's list."""
    rows = cli("list", "--format", "csv").splitlines()[1:]
    return [row.split(",")[0] for row in rows]
