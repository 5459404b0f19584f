"""The module's numbers are the command line's, bit for bit: every catalogue
curve in both orientations and both units, a custom set, a custom R0, an
ITS-90 subrange model, a fit and a table file, against `resitab convert`
and `resitab table -f csv` (and its other text formats, and the tolerance and
uncertainty columns) of the built program, and its refusals' messages.
Two doubles are the same when their shortest texts are, which float.hex
compares without a layout's quirks.
"""
import json
import math
import re

import numpy as np
import pytest

import resitab


def bits(x):
    return "none" if x is None or math.isnan(x) else float(x).hex()


def csv_rows(text):
    """The two columns of a CSV table, None for an empty cell."""
    rows = [line.split(",") for line in text.splitlines()[1:]]
    return [(float(a), float(b) if b else None) for a, b in rows]


def convert(cli, target, values, unit_in, *extra):
    """`resitab convert` of values (each written as Python writes it, one a
    line on standard input): the answers' numbers and the messages, in
    order, as (number or None, message or None)."""
    import subprocess

    done = subprocess.run(
        [cli.binary, "convert", *target, "--in", unit_in, *extra],
        input="".join(repr(float(v)) + "\n" for v in values),
        capture_output=True,
        text=True,
    )
    answers = iter(line.split(" ")[0] for line in done.stdout.splitlines())
    messages = iter(line.removeprefix("resitab: ") for line in done.stderr.splitlines())
    return answers, messages


@pytest.fixture(scope="session")
def cli_with_binary(cli, binary):
    cli.binary = binary
    return cli


def check_convert(cli, target, pycurve, values, unit_in, out_unit):
    """Each value converted by the command line and by the module: the same
    number, or the same refusal (the module's strict message)."""
    answers, messages = convert(cli, target, values, "ohm" if unit_in == "R" else unit_in, "--unit", out_unit)
    for v in values:
        v = float(v)
        try:
            got = (pycurve.temperature(v, out_unit, strict=True) if unit_in == "R"
                   else pycurve.resistance(v, unit_in, strict=True))
        except ValueError as e:
            assert next(messages) == str(e), f"{target} {v!r}"
            lax = pycurve.temperature(v, out_unit) if unit_in == "R" else pycurve.resistance(v, unit_in)
            assert math.isnan(lax)
            continue
        assert bits(float(next(answers))) == bits(got), f"{target} {v!r} {unit_in}"
    assert next(answers, None) is None and next(messages, None) is None


def probe_temperatures(pycurve, unit):
    lo, hi = pycurve.range
    if unit == "F":
        lo, hi = lo * 9 / 5 + 32, hi * 9 / 5 + 32
    inside = np.linspace(lo, hi, 97)
    return [*inside, np.nextafter(lo, -np.inf), np.nextafter(hi, np.inf), lo - 1, hi + 1]


def probe_resistances(pycurve):
    lo, hi = pycurve.range
    r_lo, r_hi = pycurve.resistance(lo), pycurve.resistance(hi)
    # The ends and just past them (inside 1 mK, then outside), shown with
    # fewer digits, and nothing at all.
    near = [r_lo, r_hi, r_lo * (1 - 1e-9), r_hi * (1 + 1e-9), r_lo - 1, r_hi + 1, round(r_hi, 3), round(r_lo, 3)]
    return [*np.linspace(r_lo, r_hi, 97), *near, 0.0, -5.0]


@pytest.mark.parametrize("unit", ["C", "F"])
def test_every_catalogue_curve_converts_as_the_command_line(cli_with_binary, codes, unit):
    for code in codes:
        c = resitab.curve(code)
        check_convert(cli_with_binary, [code], c, probe_temperatures(c, unit), unit, unit)
        check_convert(cli_with_binary, [code], c, probe_resistances(c), "R", unit)


@pytest.mark.parametrize("unit", ["C", "F"])
def test_every_catalogue_curve_tabulates_as_the_command_line(cli, codes, unit):
    for code in codes:
        c = resitab.curve(code)
        for orientation, increment in (("t-r", 0.5), ("r-t", 0.25)):
            text = cli("table", code, "-f", "csv", "--unit", unit, "--orientation", orientation,
                       "--increment", repr(increment))
            assert c.table_text(unit=unit, orientation=orientation, increment=increment) == text
            rows = csv_rows(text)
            array = c.table(unit=unit, orientation=orientation, increment=increment)
            assert len(array) == len(rows)
            first = np.array([a for a, _ in rows])
            second = [b for _, b in rows]
            assert [bits(x) for x in array[array.dtype.names[0]]] == [bits(x) for x in first]
            assert [bits(x) for x in array[array.dtype.names[1]]] == [bits(x) for x in second]
            if orientation == "t-r":
                assert [bits(x) for x in c.resistance(first, unit)] == [bits(x) for x in second], code
                continue
            # A resistance-first table runs between whole ohms, which may lie
            # a little past the curve's range: there the table shows what
            # the inverse gives and convert (as temperature()) refuses it or
            # takes the end.
            lo, hi = (x * 9 / 5 + 32 for x in c.range) if unit == "F" else c.range
            for got, shown in zip(c.temperature(first, unit), second):
                if shown is not None and lo <= shown <= hi:
                    assert bits(got) == bits(shown), code
                else:
                    assert math.isnan(got) or got in (lo, hi), code


def test_custom_set_and_custom_r0_are_the_command_lines(cli_with_binary):
    abc = (3.9083e-3, -5.775e-7, -4.183e-12)
    for r0 in (100.0, 1000.0, 99.9876):
        custom = resitab.cvd(*abc, r0=r0)
        target = ["PE1", "--cvd", ",".join(map(repr, abc)), "--r0", repr(r0)]
        check_convert(cli_with_binary, target, custom, probe_temperatures(custom, "C"), "C", "C")
        check_convert(cli_with_binary, target, custom, probe_resistances(custom), "R", "C")
    assert resitab.cvd(*abc, r0=99.9876).code == "PX"
    # A custom R0 on a catalogue curve, as --r0 gives it.
    p2 = resitab.curve("P1", r0=200.5)
    check_convert(cli_with_binary, ["P1", "--r0", "200.5"], p2, probe_resistances(p2), "R", "C")
    assert p2.code == "PX"


def test_its90_subrange_curve_is_the_model_files(cli_with_binary, tmp_path):
    # A certificate's subranges 4 and 7, as a model file by the README's
    # schema and as resitab.its90().
    sub = {4: (-2.5e-4, 1.2e-5), 7: (-2.98e-4, -2.35e-5, 5.06e-6)}
    model = {
        "format": "resitab-model", "version": 2,
        "model": {
            "kind": "its90-subranges", "R_TPW_ohm": 25.5,
            "subranges": [
                {"subrange": 4, "coefficients": {"a4": -2.5e-4, "b4": 1.2e-5}},
                {"subrange": 7, "coefficients": {"a7": -2.98e-4, "b7": -2.35e-5, "c7": 5.06e-6}},
            ],
            "range": {"low": -189.3442, "high": 660.323, "unit": "degC"},
        },
    }
    path = tmp_path / "pt25.json"
    path.write_text(json.dumps(model))
    for made in (resitab.its90(25.5, sub), resitab.curve(str(path))):
        assert made.range == (-189.3442, 660.323)
        assert made.coefficients == {"a4": -2.5e-4, "b4": 1.2e-5, "a7": -2.98e-4, "b7": -2.35e-5, "c7": 5.06e-6}
        for unit in ("C", "F"):
            check_convert(cli_with_binary, [str(path)], made, probe_temperatures(made, unit), unit, unit)
            check_convert(cli_with_binary, [str(path)], made, probe_resistances(made), "R", unit)
        text = cli_with_binary("table", str(path), "-f", "csv", "--orientation", "r-t", "--increment", "0.01")
        assert made.table_text(orientation="r-t", increment=0.01) == text


def without_origin(doc):
    """A model file without what names where and when it was made: the
    date, the points file and each point's line in it."""
    del doc["source"]["date"], doc["source"]["points_file"]
    for residual in doc["source"]["residuals"]:
        del residual["line"]
    return doc


def test_fit_writes_the_command_lines_model_file(cli_with_binary, tmp_path):
    points = [(-100, 60.2570), (-38.8344, 84.7326), (0.01, 100.0051), (156.5985, 159.7896), (231.928, 187.5399)]
    u_r = [0.0005, 0.0005, 0.0005, 0.0008, 0.0008]
    (tmp_path / "run.txt").write_text(
        "t_degC R_ohm u_R_ohm\n" + "".join(f"{t!r} {r!r} {u!r}\n" for (t, r), u in zip(points, u_r)))
    cli_with_binary("fit", str(tmp_path / "run.txt"), "--model", str(tmp_path / "cli.json"))
    t, r = zip(*points)
    fit = resitab.fit_cvd(t, r, u_r)
    fit.write_model(tmp_path / "py.json")
    ours, theirs = (json.loads((tmp_path / name).read_text()) for name in ("py.json", "cli.json"))
    assert without_origin(ours) == without_origin(theirs)
    assert fit.chi2 == theirs["source"]["chi2"] and fit.dof == theirs["source"]["dof"] == 1
    assert list(fit.parameters) == theirs["model"]["covariance"]["parameters"]
    assert fit.covariance.tolist() == theirs["model"]["covariance"]["matrix"]
    # Its curve is the model file's, here and on the command line.
    check_convert(cli_with_binary, [str(tmp_path / "py.json")], fit.curve, probe_resistances(fit.curve), "R", "C")
    assert resitab.curve(tmp_path / "cli.json").temperature(150.0) == fit.curve.temperature(150.0)

    # An ITS-90 fit of subranges 4 and 8, the same way.
    cli_with_binary("fit", str(tmp_path / "run.txt"), "--kind", "its90", "--low", "4", "--high", "8",
                    "--model", str(tmp_path / "its.json"))
    its = resitab.fit_its90(t, r, 4, 8, u_r)
    its.write_model(tmp_path / "its_py.json")
    ours, theirs = (json.loads((tmp_path / name).read_text()) for name in ("its_py.json", "its.json"))
    assert without_origin(ours) == without_origin(theirs)


def test_refusals_carry_the_command_lines_messages(cli_with_binary, binary):
    import subprocess

    def message(*args):
        done = subprocess.run([binary, *args], capture_output=True, text=True)
        assert done.returncode != 0
        return done.stderr.strip().removeprefix("resitab: ")

    cases = [
        (lambda: resitab.curve("XX"), ("convert", "XX", "100C")),
        (lambda: resitab.curve("P1", r0=7000.0), ("convert", "P1", "--r0", "7000.0", "1C")),
        (lambda: resitab.curve("PE1").table(low=0, high=2000), ("table", "PE1", "--from", "0", "--to", "2000")),
        (lambda: resitab.curve("PE1").table(increment=0.0001), ("table", "PE1", "--increment", "0.0001")),
        (lambda: resitab.curve("C1").tolerance(0, "B"), ("convert", "C1", "0C", "--tolerance", "B")),
        (lambda: resitab.curve("P1").tolerance(0, "Q"), ("convert", "P1", "0C", "--tolerance", "Q")),
    ]
    for call, args in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == message(*args)
    # The command line names the table a custom set replaces; a custom curve
    # of the module has no name but its own.
    with pytest.raises(ValueError) as e:
        resitab.cvd(5e-3, -5.775e-7, -4.183e-12)
    expected = message("convert", "PE1", "--cvd", "5e-3,-5.775e-7,-4.183e-12", "1C")
    assert str(e.value) == expected.replace("PE1: ", "PX: ", 1)


def test_a_table_files_settings_are_the_tables_defaults(tmp_path, cli):
    points = tmp_path / "run.txt"
    points.write_text("-100 60.2570\n0.01 100.0051\n156.5985 159.7896\n231.928 187.5399\n")
    cli("fit", str(points), "--tbl", str(tmp_path / "s.tbl"), "--unit", "F")
    curve = resitab.curve(tmp_path / "s.tbl")
    assert curve.code == "PX"
    assert curve.table_text() == cli("table", str(tmp_path / "s.tbl"), "-f", "csv")
    assert curve.table().dtype.names[0] == "temperature_degF"


def columns_of(text):
    """The columns of a CSV table by heading, None for an empty cell."""
    lines = text.splitlines()
    heads = lines[0].split(",")
    rows = [[float(x) if x else None for x in line.split(",")] for line in lines[1:]]
    return {h: [row[i] for row in rows] for i, h in enumerate(heads)}


def test_tolerance_and_uncertainty_are_the_tables_columns(cli, tmp_path):
    # The calibration columns of `resitab table` at full precision: the
    # bands of two classes, and the propagated uncertainty, of a catalogue
    # curve and of a fitted model with its covariance, both orientations.
    pe1 = resitab.curve("PE1")
    cols = columns_of(cli("table", "PE1", "-f", "csv", "--from", "-200", "--to", "850", "--increment", "2.5",
                          "--tolerance", "A", "--tolerance", "B", "--film", "--u-t", "0.02", "--coverage", "3"))
    t = np.array(cols["temperature (degC)"])
    for cls in ("A", "B"):
        band = pe1.tolerance(t, cls, film=True)
        for field, head in (("band", f"tol {cls} (degC)"), ("band_ohm", f"tol {cls} (ohm)"),
                            ("r_min", f"R min {cls} (ohm)"), ("r_max", f"R max {cls} (ohm)")):
            assert [bits(x) for x in getattr(band, field)] == [bits(x) for x in cols[head]], (cls, field)
    u = pe1.resistance_uncertainty(t, 0.02, k=3)
    assert [bits(x) for x in u.u] == [bits(x) for x in cols["u(R) (ohm)"]]
    assert [bits(x) for x in u.expanded] == [bits(x) for x in cols["U(R) k=3 (ohm)"]]

    points = tmp_path / "run.txt"
    points.write_text("t_degC R_ohm u_R_mohm\n-100 60.2570 0.5\n-38.8344 84.7326 0.5\n0.01 100.0051 0.5\n"
                      "156.5985 159.7896 0.8\n231.928 187.5399 0.8\n")
    cli("fit", str(points), "--model", str(tmp_path / "m.json"))
    fitted = resitab.curve(tmp_path / "m.json")
    assert fitted.covariance is not None
    cols = columns_of(cli("table", str(tmp_path / "m.json"), "-f", "csv", "--orientation", "r-t",
                          "--increment", "0.5", "--u-r", "0.001"))
    r = np.array(cols["resistance (ohm)"])
    u = fitted.temperature_uncertainty(r, 0.001)
    expected = cols["u(t) (K)"]
    # Where the module gives the table's temperature (not where the table
    # runs past the range), the same uncertainty, the coefficients' part in it.
    temps = cols["temperature (degC)"]
    inside = [x is not None and bits(x) == bits(y) for x, y in zip(temps, fitted.temperature(r))]
    assert sum(inside) > 100
    assert [bits(a) for a, ok in zip(u.u, inside) if ok] == [bits(b) for b, ok in zip(expected, inside) if ok]
    assert (u.u_model[np.array(inside)] > 0).all()


def test_every_text_format_is_the_command_lines(cli):
    # The printed document and the single-column layout as well as CSV and
    # JSON; the PDF, which is not text, is refused with the ones there are.
    curve = resitab.curve("PIS")
    for fmt in ("printer", "column", "csv", "json", "CSV"):
        got = curve.table_text(fmt, low=-50, high=30, unit="F", orientation="r-t")
        assert got == cli("table", "PIS", "-f", fmt, "--from", "-50", "--to", "30", "--unit", "F",
                          "--orientation", "r-t"), fmt
    for fmt in ("pdf", "csvv", ""):
        with pytest.raises(ValueError, match=rf"^format '{fmt}': use '") as e:
            curve.table_text(fmt)
        offered = re.findall(r"'([^']*)'", str(e.value))[1:]
        assert {"printer", "column", "csv", "json"} <= set(offered) and "pdf" not in offered, str(e.value)


def test_json_tables_are_the_command_lines(cli, tmp_path):
    for code, args in (("PE1", {"increment": 0.1, "low": -10, "high": 10}),
                       ("PIS", {"orientation": "r-t", "unit": "F"}),
                       ("N2", {})):
        flags = []
        for key, option in (("increment", "--increment"), ("low", "--from"), ("high", "--to"),
                            ("orientation", "--orientation"), ("unit", "--unit")):
            if key in args:
                flags += [option, str(args[key])]
        assert resitab.curve(code).table_text("json", **args) == cli("table", code, "-f", "json", *flags), code
