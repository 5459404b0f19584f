"""Files in and out: model and table files named as curves (and how each
kind of refusal surfaces), the 16 MiB limit from both sides, the catalogue
built in against one beside the notebook, another catalogue read with its
CP437 text as UTF-8, and the model writer's refusal in a read-only folder."""
import errno
import json
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import resitab

MODEL = {
    "format": "resitab-model",
    "version": 1,
    "model": {
        "kind": "callendar-van-dusen",
        "R0_ohm": 100.0012,
        "coefficients": {"A": 0.0039083, "B": -5.775e-07, "C": -4.183e-12},
        "range": {"low": -200.0, "high": 420.0, "unit": "degC"},
    },
}
LIMIT = 16 << 20


def test_a_model_file_by_path_or_name(tmp_path, monkeypatch):
    path = tmp_path / "sensor.json"
    path.write_text(json.dumps(MODEL))
    by_str, by_path = resitab.curve(str(path)), resitab.curve(path)
    assert by_str.r0 == by_path.r0 == 100.0012 and by_str.range == (-200.0, 420.0)
    assert by_str.resistance(419.9) == by_path.resistance(419.9)
    # A name that is no code is tried as a file (a table file without .TBL).
    monkeypatch.chdir(tmp_path)
    (tmp_path / "sensor").write_text(json.dumps(MODEL))
    assert resitab.curve("sensor").r0 == 100.0012


@pytest.mark.parametrize("extra,accepted", [(0, True), (1, False)], ids=["at the limit", "a byte over"])
def test_a_model_file_of_16_mib_is_read_and_one_byte_more_is_not(tmp_path, extra, accepted):
    text = json.dumps(MODEL)
    path = tmp_path / "padded.json"
    path.write_text(text + " " * (LIMIT - len(text) + extra))
    assert path.stat().st_size == LIMIT + extra
    if accepted:
        assert resitab.curve(path).r0 == 100.0012
        return
    with pytest.raises(OSError) as e:
        resitab.curve(path)
    assert e.value.errno == errno.EFBIG
    assert e.value.strerror == f"{path}: longer than 16 MiB"


@pytest.mark.parametrize(
    "content,why",
    [
        ("{", "not a valid JSON file"),
        ('{"format": "resitab-model", "version": 3, "model": {}}', "version 3 is not supported"),
        (json.dumps({**MODEL, "model": {**MODEL["model"], "coefficients": {"A": 0.0039083, "C": 0}}}),
         "model.coefficients.B is missing"),
        (json.dumps({**MODEL, "model": {**MODEL["model"], "R0_ohm": 1e400}}), ""),
        ("\x00" * 300, "not a table file"),
    ],
    ids=["truncated", "version", "missing field", "not finite", "binary"],
)
def test_a_damaged_file_is_a_value_error_naming_it(tmp_path, content, why):
    path = tmp_path / "bad.json"
    path.write_text(content)
    with pytest.raises(ValueError) as e:
        resitab.curve(path)
    assert str(e.value).startswith(f"{path}: ") and why in str(e.value)


def test_files_that_cannot_be_read_are_os_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as e:
        resitab.curve(tmp_path / "none.json")
    assert str(e.value) == f"[Errno 2] {tmp_path / 'none.json'}: cannot open: No such file or directory"
    with pytest.raises(IsADirectoryError):
        resitab.curve(str(tmp_path) + "/")
    fifo = tmp_path / "pipe.json"
    os.mkfifo(fifo)
    with pytest.raises(OSError, match="not a regular file"):  # read without waiting for a writer
        resitab.curve(fifo)
    with pytest.raises(ValueError, match=r"^XX: no such table in the catalogue"):
        resitab.curve("XX")


def test_the_built_in_catalogue_ignores_one_beside_the_notebook(tmp_path):
    (tmp_path / "RESITAB.DAT").write_text("P1, 500, 0.00385, -328, 1562,a stray copy\n")
    script = textwrap.dedent("""
        import resitab
        print(resitab.curve("P1").r0, len(resitab.catalogue()), resitab.catalogue().path)
        other = resitab.catalogue("RESITAB.DAT")
        print(other["p1"].r0, len(other), other.path, resitab.curve("P1", catalogue=other).r0)
    """)
    done = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    # As many entries as the catalogue the program ships holds lines.
    shipped = Path(__file__).resolve().parents[2] / "data" / "RESITAB.DAT"
    entries = sum(1 for line in shipped.read_text(encoding="latin-1").splitlines() if line.strip())
    assert done.stdout == f"100.0 {entries} None\n500.0 1 RESITAB.DAT 500.0\n"


def test_another_catalogues_text_comes_as_utf8(tmp_path):
    # Saved in UTF-8, held as CP437 inside: descriptions, codes and messages
    # come back as the file wrote them, a file name outside ASCII too.
    path = tmp_path / "caf\u00e9.dat"
    path.write_text("P\u00b0, 100, 0.00385, -328, 1562,Pt100 \u00b10.1 \u00b0C at 0 \u00b0C, 100 \u03a9\n",
                    encoding="utf-8")
    cat = resitab.catalogue(path)
    assert list(cat) == ["P\u00b0"]
    assert cat["P\u00b0"].description == "Pt100 \u00b10.1 \u00b0C at 0 \u00b0C, 100 \u03a9"
    assert cat.path == str(path) and isinstance(cat["p\u00b0"], resitab.Curve)
    assert "P\u00b0" in cat and "PX" not in cat and cat.get("PX") is None and len(cat.items()) == 1
    with pytest.raises(KeyError):
        cat["PX"]
    # A message carrying both signs.
    path.write_text("\u00b0\u03a9, 100, 0.00385, -328, 1562,first\n\u00b0\u03a9, 100, 0.00385, -328, 1562,again\n",
                    encoding="utf-8")
    with pytest.raises(ValueError) as e:
        resitab.catalogue(path)
    assert str(e.value) == f"{path} line 2: code \u00b0\u03a9 already on line 1."
    with pytest.raises(FileNotFoundError):
        resitab.catalogue(tmp_path / "none.dat")


def write_in_readonly_folder(folder, target):
    """Runs a fit's write_model into target in folder made read-only, as a
    user whom permissions stop (root without its capability to pass them)."""
    script = textwrap.dedent(f"""
        import errno, os, resitab
        probe = os.path.join({str(folder)!r}, "probe")
        try:
            open(probe, "w").close()
            raise SystemExit("the folder is writable here: the test cannot make a read-only one")
        except PermissionError:
            pass
        fit = resitab.fit_cvd([0, 100, 200], [100, 138.5, 175.8])
        try:
            fit.write_model({str(target)!r})
        except PermissionError as e:
            print(e.errno == errno.EACCES, e.strerror)
    """)
    command = [sys.executable, "-c", script]
    if os.geteuid() == 0:
        command = ["setpriv", "--bounding-set=-all", "--inh-caps=-all", "--"] + command
    return subprocess.run(command, capture_output=True, text=True)


def test_the_model_writer_in_a_read_only_folder_changes_nothing(tmp_path):
    folder = tmp_path / "ro"
    folder.mkdir()
    old = folder / "sensor.json"
    old.write_text("the older file\n")
    folder.chmod(0o555)
    try:
        done = write_in_readonly_folder(folder, old)
    finally:
        folder.chmod(0o755)
    assert done.returncode == 0, done.stderr + done.stdout
    assert done.stdout == f"True {old}: cannot write: Permission denied\n"
    assert old.read_text() == "the older file\n" and sorted(os.listdir(folder)) == ["sensor.json"]
    # Where it may write, it does, and the file reads back as the fit.
    fit = resitab.fit_cvd([0, 100, 200], [100, 138.5, 175.8])
    fit.write_model(old)
    assert resitab.curve(old).coefficients == fit.curve.coefficients
    assert json.loads(old.read_text())["source"]["points"] == 3
