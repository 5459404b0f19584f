"""Values in and out: the kinds and shapes of input a NumPy user passes, the
range's ends from both sides in every unit, NaN and inf, strict mode's
messages, tolerance bands and uncertainties against their formulas, and
calls from two threads at once."""
import math
import threading

import mpmath
import numpy as np
import pytest

import resitab

PE1 = resitab.curve("PE1")
A, B, C = 3.9083e-3, -5.775e-7, -4.183e-12


def cvd_reference(t, r0=100):
    """Callendar-Van Dusen at 40 digits."""
    mpmath.mp.dps = 40
    t = mpmath.mpf(t)
    c = C if t < 0 else 0
    return float(r0 * (1 + A * t + B * t**2 + c * (t - 100) * t**3))


def cvd_slope(t, r0=100):
    c = C if t < 0 else 0
    return r0 * (A + 2 * B * t + c * (4 * t**3 - 300 * t**2))


def test_resistance_and_temperature_against_the_equation():
    for temp in (-200, -38.8344, 0, 0.01, 156.5985, 419.527, 850):
        assert PE1.resistance(temp) == pytest.approx(cvd_reference(temp), rel=1e-15)
        # The inverse to within the engine's 1e-9 K, from an exact R.
        assert PE1.temperature(cvd_reference(temp)) == pytest.approx(temp, abs=1e-9)


@pytest.mark.parametrize(
    "given",
    [
        [],
        [100.0],
        np.linspace(-200, 850, 1_000_000),
        np.linspace(-200, 850, 12).reshape(3, 4),
        np.linspace(-200, 850, 12).reshape(3, 4, order="F"),
        np.linspace(-200, 850, 30)[::3],
        np.linspace(-200, 850, 24).reshape(4, 6)[:, ::2],
        np.arange(-200, 850, 7, dtype=np.int64),
        np.linspace(-200, 850, 9, dtype=np.float32),
        [[0, 100], [200.5, 300]],
        (1, 2.5, 3),
    ],
    ids=["empty", "one", "million", "2-D", "Fortran", "strided", "2-D view", "int64", "float32", "nested list",
         "tuple"],
)
def test_arrays_of_every_kind_give_float64_arrays_of_their_shape(given):
    values = np.asarray(given, dtype=np.float64)
    got = PE1.resistance(given)
    assert isinstance(got, np.ndarray) and got.dtype == np.float64 and got.shape == values.shape
    assert got.flags.c_contiguous
    expected = np.array([cvd_reference(v) for v in values.flat[:: max(1, values.size // 1000)]])
    np.testing.assert_allclose(got.flat[:: max(1, values.size // 1000)], expected, rtol=1e-15)
    # Element by element, each is the scalar call's float.
    for v, r in list(zip(values.flat, got.flat))[:: max(1, values.size // 50)]:
        assert r == PE1.resistance(float(v))
    back = PE1.temperature(got)
    assert back.shape == values.shape
    np.testing.assert_allclose(back, values, atol=1e-9)


@pytest.mark.parametrize("given", [100, 100.0, np.float64(100), np.float32(100), np.int32(100), np.array(100.0)],
                         ids=["int", "float", "float64", "float32", "int32", "0-d"])
def test_scalars_give_floats(given):
    got = PE1.resistance(given)
    assert type(got) is float and got == 138.50549999999998
    assert type(PE1.temperature(given + 38.5)) is float
    assert type(PE1.within_tolerance(given, 138.5, "B")) is bool


def test_strings_are_no_values():
    for bad in ("100", b"100"):
        with pytest.raises(TypeError, match="t must be a number or an array of numbers"):
            PE1.resistance(bad)
    with pytest.raises(ValueError):  # NumPy's own refusal of text in an array
        PE1.resistance(["100C"])


# The ends of each unit's range, accepted, and the next double past them,
# refused.  K is degC + 273.15.
@pytest.mark.parametrize("unit,low,high", [("C", -200, 850), ("F", -328, 1562), ("K", -200 + 273.15, 850 + 273.15)])
def test_the_range_ends_from_both_sides(unit, low, high):
    inside = PE1.resistance([low, high], unit)
    assert np.isfinite(inside).all()
    outside = PE1.resistance([np.nextafter(low, -np.inf), np.nextafter(high, np.inf)], unit)
    assert np.isnan(outside).all()
    with pytest.raises(ValueError, match=r"is outside .* \(at index 1\)"):
        PE1.resistance([low, np.nextafter(high, np.inf)], unit, strict=True)
    # The resistance at an end gives (within the inverse's 1e-9 K) the end;
    # one whose temperature lies up to 1 mK past it gives the end itself,
    # one 2 mK past it none.
    for end, step in ((low, -1), (high, 1)):
        r_end = PE1.resistance(end, unit)
        slope = cvd_slope((end - 32) * 5 / 9 if unit == "F" else end - 273.15 if unit == "K" else end)
        assert PE1.temperature(r_end, unit) == pytest.approx(end, abs=1e-9)
        assert PE1.temperature(r_end + step * 0.0009 * slope, unit) == end
        assert math.isnan(PE1.temperature(r_end + step * 0.002 * slope, unit))


def test_units_are_converted_as_documented():
    assert PE1.resistance(212, "F") == PE1.resistance(100)
    assert PE1.resistance(373.15, "K") == PE1.resistance(373.15 - 273.15)
    r = np.array([80.0, 100.0, 250.0])
    assert (PE1.temperature(r, "K") == PE1.temperature(r) + 273.15).all()
    np.testing.assert_allclose(PE1.temperature(r, "F"), PE1.temperature(r) * 9 / 5 + 32, rtol=1e-15)
    assert PE1.resistance(100, "c") == PE1.resistance(100)
    with pytest.raises(ValueError, match="unit 'degC': use 'C', 'F' or 'K'"):
        PE1.resistance(100, "degC")


def test_nan_gives_nan_and_inf_is_outside():
    got = PE1.resistance([np.nan, np.inf, -np.inf, 0.0])
    assert np.isnan(got[:3]).all() and got[3] == 100
    assert math.isnan(PE1.temperature(float("nan"), strict=True))  # NaN in, NaN out: no refusal
    with pytest.raises(ValueError, match=r"^PE1: inf degC is outside -200..850 degC \(at index 1\)$"):
        PE1.resistance([np.nan, np.inf], strict=True)
    with pytest.raises(ValueError, match=r"^PE1: -inf ohm gives no temperature within -200..850 degC$"):
        PE1.temperature(-np.inf, strict=True)


def test_strict_names_the_first_refused_index_in_numpy_terms():
    grid = np.array([[0.0, 100.0, 900.0], [1000.0, 50.0, 20.0]])
    with pytest.raises(ValueError, match=r"^PE1: 900 degC is outside -200..850 degC \(at index \(0, 2\)\)$"):
        PE1.resistance(grid, strict=True)
    with pytest.raises(ValueError, match=r"^PE1: 900 degC is outside -200..850 degC$"):
        PE1.resistance(900, strict=True)
    lax = PE1.resistance(grid)
    assert np.isnan(lax[0, 2]) and np.isnan(lax[1, 0]) and lax[1, 1] == PE1.resistance(50)


def test_tolerance_bands_are_the_classes_formulas():
    # IEC 60751 class A: +-(0.15 + 0.002|t|) for wire-wound elements from
    # -100 to 450 degC; class B: +-(0.3 + 0.005|t|) from -196 to 600.
    temps = np.array([-196.0, -100.0, 0.0, 450.0, 600.0])
    a = PE1.tolerance(temps, "A")
    b = PE1.tolerance(temps, "B")
    np.testing.assert_allclose(b.band, 0.3 + 0.005 * abs(temps), rtol=1e-15)
    expected_a = np.where((temps >= -100) & (temps <= 450), 0.15 + 0.002 * abs(temps), np.nan)
    np.testing.assert_allclose(a.band, expected_a, rtol=1e-15)
    slopes = np.array([cvd_slope(x) for x in temps])
    np.testing.assert_allclose(b.band_ohm, b.band * slopes, rtol=1e-12)
    r = np.array([cvd_reference(x) for x in temps])
    np.testing.assert_allclose(b.r_min, r - b.band * slopes, rtol=1e-14)
    np.testing.assert_allclose(b.r_max, r + b.band * slopes, rtol=1e-14)
    # In degF the band is 1.8 times larger, at the same point.
    f = PE1.tolerance(32.0, "B", unit="F")
    assert f.band == pytest.approx(0.3 * 1.8, rel=1e-15) and f.r_min == PE1.tolerance(0.0, "B").r_min
    # A pair is within the class when its resistance lies in the band,
    # ends included, and not when just outside; nowhere without a band.
    band = PE1.tolerance(100.0, "B")
    inside = PE1.within_tolerance(100.0, [band.r_min, band.r_max], "B")
    outside = PE1.within_tolerance(100.0, [np.nextafter(band.r_min, 0), np.nextafter(band.r_max, 1e9)], "B")
    assert inside.tolist() == [True, True] and outside.tolist() == [False, False]
    assert PE1.within_tolerance([-150.0, 0.0], 100.0, "A").tolist() == [False, True]


def test_uncertainty_propagates_through_the_slope():
    temps = np.array([-100.0, 0.0, 300.0])
    u = PE1.resistance_uncertainty(temps, 0.01, k=2)
    slopes = np.array([cvd_slope(x) for x in temps])
    np.testing.assert_allclose(u.u, 0.01 * slopes, rtol=1e-12)
    np.testing.assert_allclose(u.expanded, 2 * u.u, rtol=1e-15)
    assert (u.u_model == 0).all()
    back = PE1.temperature_uncertainty(PE1.resistance(temps), [0.001, 0.002, 0.003], k=3)
    np.testing.assert_allclose(back.u, np.array([0.001, 0.002, 0.003]) / slopes, rtol=1e-12)
    np.testing.assert_allclose(back.expanded, 3 * back.u, rtol=1e-15)
    assert math.isnan(PE1.resistance_uncertainty(900.0, 0.01).u)
    with pytest.raises(ValueError, match=r"^u_t: '-0.01' is not an uncertainty \(a number of 0 or more\) \(at index 1\)$"):
        PE1.resistance_uncertainty([0.0, 1.0], [0.01, -0.01])
    for k in (0.0, -1.0, float("nan")):
        with pytest.raises(ValueError, match="is not a number above 0"):
            PE1.resistance_uncertainty(0.0, 0.01, k=k)
    # A fitted curve adds its coefficients' part.
    fit = resitab.fit_cvd([-100, -38.8344, 0.01, 156.5985, 231.928], [60.257, 84.7326, 100.0051, 159.7896, 187.5399])
    with_model = fit.curve.resistance_uncertainty(100.0, 0.0)
    assert with_model.u_model > 0 and with_model.u == pytest.approx(with_model.u_model, rel=1e-12)


def test_tables_keep_the_curves_settings_unless_asked():
    rows = PE1.table(low=0, high=2, increment=0.5)
    assert rows.dtype.names == ("temperature_degC", "resistance_ohm")
    assert rows["temperature_degC"].tolist() == [0, 0.5, 1, 1.5, 2]
    assert rows["resistance_ohm"].tolist() == PE1.resistance(rows["temperature_degC"]).tolist()
    r_first = PE1.table(low=0, high=10, unit="F", orientation="r-t")
    assert r_first.dtype.names == ("resistance_ohm", "temperature_degF")
    assert len(PE1.table()) == 1051
    with pytest.raises(ValueError, match="a table is in 'C' or 'F'"):
        PE1.table(unit="K")
    with pytest.raises(ValueError, match="orientation 'up': use 't-r' or 'r-t'"):
        PE1.table(orientation="up")


def test_two_threads_at_once_each_get_their_own_curves_values():
    # Two ITS-90 subrange curves keep their subranges in a per-thread cache
    # of the engine: two threads compute with one each at the same time.
    first = resitab.its90(25.5, {4: (-2.5e-4, 1.2e-5), 7: (-2.98e-4, -2.35e-5, 5.06e-6)})
    second = resitab.its90(100.0, {1: (1e-4, -1e-5, 1e-6, 0, 0, 0, 0), 11: (3e-4,)})
    inputs = {id(first): np.linspace(5.0, 80.0, 400_000), id(second): np.linspace(20.0, 110.0, 400_000)}
    expected = {k: (first if k == id(first) else second).temperature(v.copy()) for k, v in inputs.items()}
    results, errors = {}, []
    start = threading.Barrier(3)

    def work(curve, name):
        try:
            start.wait()
            for round_ in range(4):
                data = inputs[id(curve)].copy()
                results[(name, round_)] = (curve.temperature(data), id(curve))
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(c, n)) for c, n in ((first, "a"), (second, "b"))]
    for th in threads:
        th.start()
    start.wait()
    for th in threads:
        th.join()
    assert not errors
    for (got, key) in results.values():
        np.testing.assert_array_equal(got, expected[key])

