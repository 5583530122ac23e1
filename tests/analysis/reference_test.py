#!/usr/bin/env python3
"""Checks curvana-plot --analyse against an independent reference: mpmath at 50 digits.

For a table of formulas covering all 25 functions (simple, touching and clustered roots, roots
at a domain's edge, poles of odd and even order and one-sided ones, jumps, kinks, functions
undefined on part of the range or all of it):
- every certified root, extremum and inflection interval holds a true one, and only one: its
  function (f, f' or f'') changes sign across it, or is 0 at its point, and no more than once
  inside;
- every sign change of f that dense sampling finds lies in a certified root, a gap or an
  uncertain region;
- every integral lies within its bound, and the highest and lowest values enclose the samples
  and are attained where f is defined (none where it is defined nowhere);
- each pole grows towards its point on the sides it names, and f is not defined at the gap's
  end on a side it does not name;
- every "proven": true is confirmed: at a pole |f| grows past bounds towards its point, an
  undefined gap holds a point where f is undefined, a jump keeps its step however fine the
  samples, and an integral said not to exist has a pole where the integral of |f| diverges, or
  f undefined on an interval; a gap of kind unknown claims nothing.
- each removable point's limit, and each jump's limits from the left and right, hold f's
  values beside the point where f is not defined, and at the gap's ends.

Usage: reference_test.py CURVANA_PLOT [WORKERS]   (WORKERS: how many cases are checked at once)
"""
import concurrent.futures
import itertools
import json
import re
import subprocess
import sys

import mpmath as mp

mp.mp.dps = 50
sys.set_int_max_str_digits(0)  # mpmath reads a number's digits as one whole number


class Undefined(Exception):
    pass


def trunc(x):
    return mp.floor(x) if x >= 0 else mp.ceil(x)


def checked(condition, value):
    if not condition:
        raise Undefined()
    return value


# The engine's definitions of its 25 functions, in real arithmetic.
FUNCTIONS = {
    "SQR": lambda x: x * x,
    "SQRT": lambda x: checked(x >= 0, lambda: mp.sqrt(x))(),
    "SIN": mp.sin,
    "COS": mp.cos,
    "TG": lambda x: mp.sin(x) / checked(mp.cos(x) != 0, mp.cos(x)),
    "CTG": lambda x: mp.cos(x) / checked(mp.sin(x) != 0, mp.sin(x)),
    "ABS": abs,
    "EXP": mp.exp,
    "LN": lambda x: checked(x > 0, lambda: mp.log(x))(),
    "LG": lambda x: checked(x > 0, lambda: mp.log10(x))(),
    "ARCTG": mp.atan,
    "FRAC": lambda x: x - trunc(x),
    "INT": trunc,
    "SGN": lambda x: mp.mpf(1) if x >= 0 else mp.mpf(-1),
    "KUB": lambda x: x * x * x,
    "ARCCTG": lambda x: mp.pi / 2 - mp.atan(x),
    "SEC": lambda x: 1 / checked(mp.cos(x) != 0, mp.cos(x)),
    "COSEC": lambda x: 1 / checked(mp.sin(x) != 0, mp.sin(x)),
    "SH": mp.sinh,
    "CH": mp.cosh,
    "TH": mp.tanh,
    "CTH": lambda x: mp.cosh(x) / checked(x != 0, mp.sinh(x)),
    "ARSH": mp.asinh,
    "ARCH": lambda x: checked(x >= 1, lambda: mp.acosh(x))(),
    "ARTH": lambda x: checked(abs(x) < 1, lambda: mp.atanh(x))(),
}

# (formula, xmin, xmax, expectations): the expectations name counts and kinds that must hold;
# "budget" runs the analysis with that budget, which must leave something uncertain.
CASES = [
    ("Sin(x)*x/2", -10, 10, {"roots": 7, "touching": [0], "extrema": 7, "gaps": 0}),
    ("Sqr(x-1)", -10, 10, {"roots": 1, "touching": [1]}),
    ("Sin(x)-0.99999999999999999999", 0, 3, {}),
    ("5", -10, 10, {"roots": 0}),
    ("x-x", -10, 10, {"roots": 0}),
    ("Abs(x)", -1, 1, {"integral": 1}),
    ("Int(x)", 0.5, 3, {"integral": 3}),
    ("Frac(x)", 0.5, 3, {"integral": 1.375}),
    ("Sgn(x)", -1, 2, {"integral": 1}),
    ("1/x", -10, 10, {"gap kinds": ["pole"]}),
    ("Tg(x)", -2, 2, {"gap kinds": ["pole", "pole"], "roots": 1}),
    ("Ctg(x)", 0.5, 6, {"roots": 2, "gap kinds": ["pole"]}),
    ("Ln(x)", -10, 10, {"roots": 1, "gap kinds": ["undefined", "pole"], "sides": ["right"]}),
    ("Lg(x)-1", 0.5, 20, {"roots": 1}),
    ("Sqrt(x)-1", -10, 10, {"roots": 1}),
    ("Exp(x)-2", -3, 3, {"roots": 1}),
    ("ArcTg(x)-0.5", -10, 10, {"roots": 1}),
    ("ArcCtg(x)-1", -10, 10, {"roots": 1}),
    ("Sec(x)", -1, 1, {"extrema": 1}),
    ("Cosec(x)", 0.5, 3, {"extrema": 1}),
    ("Sh(x)-1", -3, 3, {"roots": 1}),
    ("Ch(x)-2", -3, 3, {"roots": 2, "extrema": 1}),
    ("Th(x)-0.5", -3, 3, {"roots": 1}),
    ("Cth(x)-1.5", 0.5, 3, {"roots": 1}),
    ("ArSh(x)-1", -10, 10, {"roots": 1}),
    ("ArCh(x)-1", 1, 5, {"roots": 1}),
    ("ArTh(x)-0.25", -0.9, 0.9, {"roots": 1}),
    ("Kub(x)-2*x", -3, 3, {"roots": 3, "extrema": 2, "inflections": 1}),
    ("Cos(x)*Exp(0-x/5)", -10, 10, {"roots": 6}),
    ("Sqr(Sin(x))", -7, 7, {}),
    ("Sin(x)/x", -10, 10, {"gap kinds": ["removable"], "integral": 3.3166951884377481}),
    ("Sqrt(Abs(x))-1", -5, 5, {"roots": 2}),
    ("Int(x)*x", -3, 3, {}),
    ("x*Frac(x)", -2, 2, {}),
    ("Sin(3*x)+Cos(2*x)", -5, 5, {}),
    ("(x-1)*(x-1.0000001)", 0, 2, {"roots": 2}),
    ("Sqr(x-0.5)-0.0000000001", 0, 1, {"roots": 2, "extrema": 1}),
    ("Ln(Sqr(x)+1)-1", -10, 10, {"roots": 2}),
    ("Exp(Sin(x))-1.5", -10, 10, {}),
    ("Abs(Sin(x))-0.5", -5, 5, {}),
    ("Tg(x)-x", 0.1, 4.6, {"roots": 1, "gap kinds": ["pole"]}),
    ("Sgn(Sin(x))", -5, 5, {}),
    ("Kub(x-2)", -10, 10, {}),
    ("ArcTg(1/x)", -3, 3, {"gap kinds": ["jump"]}),
    ("Sqrt(1-Sqr(x))", -2, 2, {}),
    ("0.1*x-0.3", -10, 10, {"roots": 1}),
    # Roots closer than a double's spacing: each finding's interval in doubles holds one root
    # only, or the cluster is uncertain.
    ("(x-1)*(x-1.0000000000000000001)", 0, 2, {"roots": 0, "extrema": 1}),
    ("(x-1)*(x-1.00000000000000000001)", 0, 2, {"roots": 0}),
    ("(x-0.5)*(x-0.5000000000000000000001)", 0, 1, {"roots": 0}),
    ("(x+2)*(x+2.0000000000000000000000001)", -3, 0, {"roots": 0}),
    ("(x-3)*(x-3.000000000000000000001)*(x-1)", 0, 4, {"roots": 1}),
    ("Sin(x)*(x-0.00000000000000000001)", -1, 1, {}),
    ("Sqr(x-1)-0.0000000000000000000000000000000000000001", 0, 2, {"roots": 0}),
    # Defined nowhere, alone or after a piece where f is defined: no highest or lowest value.
    ("Sqrt(-1-x*x)", -1, 1, {"no values": True, "gap kinds": ["undefined"]}),
    ("Ln(-1-x*x)", 0, 5, {"no values": True}),
    ("Sqrt(x)*Sqrt(-x-1)", -3, 3, {"no values": True}),
    ("ArCh(x)", -3, 0, {"no values": True}),
    ("ArTh(x)", 2, 5, {"no values": True}),
    ("Sqrt(1-x)", 0, 3, {"edge": [1]}),
    ("Sqrt(1-x)+Sqrt(-1-x*x)", 0, 3, {"no values": True}),
    # Continuous on a closed domain: its roots at the domain's ends, and its integral.
    ("Sqrt(1-x*x)", -1, 1, {"edge": [-1, 1], "gaps": 0, "integral": 1.5707963267948966}),
    ("Sqrt(1-x*x)", -1.5, 1.5, {"edge": [-1, 1]}),
    ("Sqrt(4-x*x)", -2, 2, {"edge": [-2, 2], "integral": 6.283185307179586}),
    ("Sqrt(x*x-4)", -3, 3, {"edge": [-2, 2], "gap kinds": ["undefined"]}),
    ("Sqrt(x)", 0, 1, {"edge": [0], "integral": 0.6666666666666666}),
    ("Sqrt(x)", -1, 1, {"edge": [0]}),
    ("ArCh(x)", 0, 2, {"edge": [1]}),
    ("ArCh(x*x)", -2, 2, {"edge": [-1, 1]}),
    ("ArCh(x+1)", -2, 1, {"edge": [0]}),
    # Even and one-sided poles.
    ("1/(x*x)", -10, 10, {"gap kinds": ["pole"], "sides": ["both"]}),
    ("1/Abs(x)", -1, 1, {"gap kinds": ["pole"], "sides": ["both"]}),
    ("1/(x*x*x)", -10, 10, {"gap kinds": ["pole"], "sides": ["both"]}),
    ("Ln(x)", 0, 1, {"gap kinds": ["pole"], "sides": ["right"]}),
    ("Lg(2-x)", 0, 3, {"gap kinds": ["pole", "undefined"], "sides": ["left"]}),
    ("ArTh(x)", -2, 2, {"gap kinds": ["undefined", "pole", "pole", "undefined"], "sides": ["right", "left"]}),
    # The integral is said not to exist only where that is proven; a logarithm's pole, and a
    # point where f is undefined, leave it not proven.
    ("1/x", -1, 2, {"integral proven": True}),
    ("1/(x*x)", -1, 1, {"integral proven": True}),
    ("2-1/(x*x*x)", -1, 1, {"integral proven": True}),
    ("Tg(x)", -2, 2, {"integral proven": True}),
    ("Cosec(x)*Exp(x)", -1, 1, {"integral proven": True}),
    ("Cth(x)", -1, 2, {"integral proven": True}),
    ("Ln(x)", -10, 10, {"integral proven": True}),
    ("Sqrt(-1-x*x)", -1, 1, {"integral proven": True}),
    ("Ln(x)", 0, 1, {"integral proven": False}),
    ("Sqr(Ln(x))", 0, 1, {"integral proven": False}),
    ("ArTh(x)", 0, 1, {"integral proven": False}),
    ("1/Sqrt(x)", 0, 1, {"integral proven": False}),
    ("Tg(x)*Tg(x)", 1, 2, {"integral proven": False}),
    # x - 10, written with an exponent and a run of zeros each past 100000.
    ("x-0." + "0" * 100001 + "1e100003", 0, 20, {"roots": 1}),
    ("x-0.000000000000000000000000000000000000000000000000000000000000000000000000003e76", 0, 40,
     {"roots": 1}),
    # Removable points and jumps with their limits, and what is neither.
    ("(x*x-1)/(x-1)", -10, 10, {"gap kinds": ["removable"], "integral": 20}),
    ("(1-Cos(x))/(x*x)", -10, 10, {"gap kinds": ["removable"]}),
    ("x/Sin(x)", -3, 3, {"gap kinds": ["removable"]}),
    ("Sin(x*x)/(x*x)", -3, 3, {"gap kinds": ["removable"]}),
    ("Sin(x)/Sh(x)-0.5", -3, 3, {"gap kinds": ["removable"], "roots": 2}),
    ("ArcTg(1/x)*x", -3, 3, {"gap kinds": ["removable"]}),
    ("ArcTg(1/x)", -10, 10, {"gap kinds": ["jump"]}),
    ("ArcCtg(1/(x-0.3))", -1, 1, {"gap kinds": ["jump"]}),
    ("ArcTg(1/x)+Sin(x)/x", -10, 10, {"gap kinds": ["jump"]}),
    ("Sin(x)/(x*x)", -1, 1, {}),
    ("Abs(x)/x", -1, 1, {}),
    # A jump at each whole number but 0, and at both ends; the thousand each way of -1000..1000
    # are counted in analysis_tests, where checking each with mpmath would take a minute.
    ("Int(x)", -100, 100, {"gaps": 200, "integral": 0}),
    ("Frac(x)", -100, 100, {"gaps": 200, "integral": 0}),
    # A slope that keeps one sign but touches 0 (-(1 + sin x) at -pi/2 + 2k pi): no extremum,
    # nothing undecided; and values that stay within the functions' ranges.
    ("Cos(x)-x", -10, 10, {"roots": 1, "extrema": 0, "inflections": 6, "decided": True}),
    ("x+Sin(x)", -10, 10, {"roots": 1, "extrema": 0, "inflections": 7, "decided": True}),
    ("Cos(3*x)-3*x", -2, 2, {"roots": 1, "extrema": 0, "decided": True}),
    ("1-x/2-Sin(x/2)", -20, 20, {"roots": 1, "extrema": 0, "decided": True}),
    ("1+Sin(x)", -10, 10, {"extrema": 6, "inflections": 7, "lowest from": 0}),
    ("Sqr(Sin(x))", -3, 3, {"lowest from": 0}),
    ("Ch(x)-1", -3, 3, {"touching": [0], "lowest from": 0}),
    ("1-Cos(x)", -7, 7, {"lowest from": 0}),
    ("Th(x*x*40)", -3, 3, {"extrema": 1}),
    # Budgets too small to decide all: what they decide is still true.
    ("Sin(x)*x/2", -10, 10, {"budget": 300}),
    ("Sin(3*x)+Cos(2*x)", -5, 5, {"budget": 2000}),
    ("Tg(x)-x", 0.1, 4.6, {"budget": 1000}),
    ("(x-1)*(x-1.0000001)", 0, 2, {"budget": 300}),
    ("Sgn(Sin(x))", -5, 5, {"budget": 100}),
]

TOKEN = re.compile(r"\s*(?:(?P<number>[0-9.]+(?:[eE]-?[0-9]+)?)|(?P<name>[A-Za-z][A-Za-z0-9.]*)|(?P<other>\S))")


def compile_formula(text):
    """The formula as a function of an mpf x; it raises Undefined where f is not defined."""
    parts = []
    for match in TOKEN.finditer(text):
        if match.group("number"):
            parts.append("mp.mpf('%s')" % match.group("number"))
        elif match.group("name"):
            name = match.group("name").upper()
            parts.append("F['%s']" % name if name in FUNCTIONS else "x")
        else:
            parts.append(match.group("other"))
    code = compile("".join(parts), text, "eval")

    def f(x):
        try:
            return eval(code, {"mp": mp, "F": FUNCTIONS, "x": mp.mpf(x)})
        except (ZeroDivisionError, ValueError):
            raise Undefined()
    return f


def value(f, x, order=0):
    """f^(order)(x) at 50 digits, or None where it is not defined nearby."""
    try:
        return f(x) if order == 0 else mp.diff(f, mp.mpf(x), order)
    except Undefined:
        return None


def sign(v):
    return 0 if v == 0 else (1 if v > 0 else -1)


failures = []


def fail(case, text):
    failures.append("%s over [%s, %s]: %s" % (case[0], case[1], case[2], text))


def check_interval(case, f, order, item, what):
    """item's interval holds exactly one zero of f^(order)."""
    low, high = mp.mpf(item["low"]), mp.mpf(item["high"])
    if low == high:
        v = value(f, low, order)
        if v is None or abs(v) > mp.mpf(10) ** -30:
            fail(case, "%s at %s: f^(%d) is %s, not 0" % (what, item["low"], order, v))
        return
    a, b = value(f, low, order), value(f, high, order)
    if a is None or b is None or sign(a) * sign(b) > 0:
        fail(case, "%s [%s, %s]: f^(%d) has no sign change (%s, %s)" % (what, item["low"], item["high"], order, a, b))
        return
    samples = [value(f, low + (high - low) * k / 16, order) for k in range(17)]
    changes = sum(1 for s, t in zip(samples, samples[1:]) if s is not None and t is not None and sign(s) * sign(t) < 0)
    if changes > 1:
        fail(case, "%s [%s, %s]: f^(%d) changes sign %d times" % (what, item["low"], item["high"], order, changes))
    # y encloses f at the true point: for a root 0, otherwise f where the reference finds it.
    y = item["y"]
    if y["value"] is None:
        fail(case, "%s [%s, %s] has no value of f" % (what, item["low"], item["high"]))
        return
    if order == 0:
        point_value = mp.mpf(0)
    else:
        try:
            point = mp.findroot(lambda t: value(f, t, order), (low, high), solver="anderson")
        except (ValueError, ZeroDivisionError, TypeError):
            return
        point_value = value(f, point)
    if point_value is not None and abs(point_value - mp.mpf(y["value"])) > mp.mpf(y["error"]) * (1 + mp.mpf(10) ** -10) + mp.mpf(10) ** -40:
        fail(case, "%s [%s, %s]: f = %s there lies outside %s" % (what, item["low"], item["high"], point_value, y))


def check_pole(case, f, gap):
    """On each side the pole claims, f is defined at the gap's end and |f| grows towards the pole;
    on a side it does not claim, f is not defined at the gap's end."""
    if gap.get("sides") not in ("left", "right", "both"):
        fail(case, "pole %s: no sides" % gap)
        return
    low, high = mp.mpf(gap["low"]), mp.mpf(gap["high"])
    width = high - low
    for side, end, beyond in (("left", low, low - width), ("right", high, high + width)):
        near, far = value(f, end), value(f, beyond)
        if gap["sides"] in (side, "both"):
            if near is None or (far is not None and not abs(near) > abs(far)):
                fail(case, "pole %s: |f| does not grow towards it from the %s (%s, %s)" % (gap, side, far, near))
        elif near is not None:
            fail(case, "pole %s: f is defined at its %s end" % (gap, side))


def magnitude(f, x):
    """|f(x)|, infinite where f is not defined (at a pole's very point)."""
    v = value(f, x)
    return mp.inf if v is None else abs(v)


def pole_point(f, gap):
    """The point of a pole in the gap, to about 1e-40 of its width: where |f| peaks for a pole on
    both sides, else where f's domain ends; None where the gap shows neither."""
    low, high = mp.mpf(gap["low"]), mp.mpf(gap["high"])
    if gap["sides"] == "both":
        a, b = low, high
        for _ in range(200):
            m1, m2 = a + (b - a) * 0.382, a + (b - a) * 0.618
            if magnitude(f, m1) < magnitude(f, m2):
                a = m1
            else:
                b = m2
        return (a + b) / 2
    inside, outside = (low, high) if gap["sides"] == "left" else (high, low)
    if value(f, inside) is None or value(f, outside) is not None:
        return None
    for _ in range(200):
        m = (inside + outside) / 2
        if value(f, m) is None:
            outside = m
        else:
            inside = m
    return outside


def check_proven_pole(case, f, gap):
    """|f| grows past bounds towards the pole's point on each side the pole names."""
    p = pole_point(f, gap)
    if p is None:
        fail(case, "pole %s: no point where f's domain ends" % gap)
        return
    width = mp.mpf(gap["high"]) - mp.mpf(gap["low"])
    for side, direction in (("left", -1), ("right", 1)):
        if gap["sides"] not in (side, "both"):
            continue
        grows = [magnitude(f, p + direction * width * mp.mpf(10) ** -k) for k in (5, 10, 20, 30)]
        if not all(s < t for s, t in zip(grows, grows[1:])) or not grows[-1] > 2 * grows[0]:
            fail(case, "pole %s: |f| does not grow past bounds from the %s (%s)" % (gap, side, grows))


def probe_points(low, high):
    """The ends, the middle, 256 points between, and the whole and short binary numbers near
    the middle of [low, high]."""
    middle = (low + high) / 2
    points = [low, high, middle] + [low + (high - low) * k / 256 for k in range(257)]
    points += [mp.nint(middle * 2 ** bits) / 2 ** bits for bits in range(0, 41)]
    return [p for p in points if low <= p <= high]


def undefined_run(f, gap):
    """Whether f is undefined throughout some interval of the gap, as 17 samples across it show."""
    low, high = mp.mpf(gap["low"]), mp.mpf(gap["high"])
    for k in range(256):
        a, b = low + (high - low) * k / 256, low + (high - low) * (k + 1) / 256
        if all(value(f, a + (b - a) * j / 16) is None for j in range(17)):
            return True
    return False


def abs_integral_diverges(f, gap):
    """Whether the integral of |f| towards the point of a pole on both sides grows by as much
    per four decades nearer as it did in the four before (as for 1/x), not less and less (as
    for Ln(x), whose integral converges)."""
    p = pole_point(f, gap)
    if p is None:
        return False
    h = mp.mpf(gap["high"]) - p
    if not h > 0:
        return False
    g = lambda t: magnitude(f, t)
    steps = [mp.quad(g, [p + h * mp.mpf(10) ** -j for j in range(k + 4, k - 1, -1)]) for k in (0, 4, 8)]
    return steps[0] > 0 and steps[1] > steps[0] / 2 and steps[2] > steps[1] / 2


def check_proven(case, f, analysis):
    """Every "proven": true is confirmed by mpmath; unknown gaps and missing ones claim nothing."""
    for gap in analysis["gaps"]:
        if not isinstance(gap.get("proven"), bool):
            fail(case, "gap %s has no proven flag" % gap)
            continue
        if gap["kind"] == "unknown" and gap["proven"]:
            fail(case, "gap %s: an unknown kind is proven" % gap)
        if not gap["proven"]:
            continue
        low, high = mp.mpf(gap["low"]), mp.mpf(gap["high"])
        if gap["kind"] == "pole":
            check_proven_pole(case, f, gap)
        elif gap["kind"] == "undefined":
            if all(value(f, p) is not None for p in probe_points(low, high)):
                fail(case, "gap %s: f is defined at every point probed" % gap)
        elif gap["kind"] == "jump":
            # A step stays between two neighbouring samples however many there are.
            steps = []
            for n in (16, 4096):
                # Neighbours among the samples where f is defined: the jump's own point may be
                # one where it is not.
                ys = [y for y in (value(f, low + (high - low) * k / n) for k in range(n + 1)) if y is not None]
                steps.append(max((abs(t - s) for s, t in zip(ys, ys[1:])), default=0))
            if not (steps[0] > 0 and steps[1] > steps[0] / 4):
                fail(case, "gap %s: no step in f (%s)" % (gap, steps))
    integral = analysis["integral"]
    if integral["value"] is None:
        if not isinstance(integral.get("proven"), bool):
            fail(case, "integral %s has no proven flag" % integral)
        elif integral["proven"]:
            confirmed = any(
                (gap["kind"] == "undefined" and undefined_run(f, gap)) or
                (gap["kind"] == "pole" and gap.get("sides") == "both" and abs_integral_diverges(f, gap))
                for gap in analysis["gaps"])
            if not confirmed:
                fail(case, "integral %s: no pole where |f| does not integrate, nor an undefined interval" % integral)
    elif "proven" in integral:
        fail(case, "integral %s has a value and a proven flag" % integral)


def undefined_point(f, gap):
    """The point of the gap where f is not defined: the binary number with the fewest bits, or
    the decimal with the fewest digits, nearest the gap's middle where f raises Undefined."""
    low, high = mp.mpf(gap["low"]), mp.mpf(gap["high"])
    middle = (low + high) / 2
    candidates = [mp.nint(middle * 2 ** bits) / 2 ** bits for bits in range(64)]
    candidates += [mp.mpf(str(round(float(middle), digits))) for digits in range(18)]
    return next((p for p in candidates if low <= p <= high and value(f, p) is None), None)


def check_limits(case, f, gap):
    """A removable point's limit, or a jump's limits from the left and right, hold f beside the
    point where f is not defined, and at the gap's ends within what f moves there."""
    left, right = (gap["limit"], gap["limit"]) if "limit" in gap else (gap.get("left"), gap.get("right"))
    if left is None or right is None:
        if gap["kind"] == "removable":
            fail(case, "removable %s: no limit" % gap)
        return
    point = undefined_point(f, gap)
    if gap["kind"] == "removable" and point is None:
        fail(case, "removable %s: f is defined throughout" % gap)
    for limit, near, end in ((left, -1, gap["low"]), (right, 1, gap["high"])):
        lo, hi = mp.mpf(limit["value"]) - mp.mpf(limit["error"]), mp.mpf(limit["value"]) + mp.mpf(limit["error"])
        if point is not None:
            # 1e-30 beside it, at digits enough for 1 - cos(x) there.
            with mp.workdps(150):
                beside = value(f, point + near * mp.mpf(10) ** -30)
            if beside is None or not lo - mp.mpf(10) ** -25 <= beside <= hi + mp.mpf(10) ** -25:
                fail(case, "%s: f = %s beside the point %s, outside the limit %s" % (gap, beside, point, limit))
        at_end = value(f, mp.mpf(end))
        if at_end is None or not lo - 1e-6 <= at_end <= hi + 1e-6:
            fail(case, "%s: f = %s at its end, far from the limit %s" % (gap, at_end, limit))


def check_extremum(case, f, item):
    """A zero of f' in its interval, or at a point where f' jumps (a kink), a local extremum."""
    p = mp.mpf(item["low"])
    slope = value(f, p, 1) if item["low"] == item["high"] else 0
    if item["low"] != item["high"] or (slope is not None and abs(slope) < mp.mpf(10) ** -30):
        check_interval(case, f, 1, item, "extremum")
        return
    delta = mp.mpf(10) ** -20 * max(1, abs(p))
    fp, left, right = value(f, p), value(f, p - delta), value(f, p + delta)
    higher = item["kind"] == "minimum"
    if None in (fp, left, right) or (higher and not (left > fp < right)) or (not higher and not (left < fp > right)):
        fail(case, "the %s at %s is no local %s (%s, %s, %s)" % (item["kind"], item["low"], item["kind"], left, fp, right))


def covered(analysis, a, b):
    """Whether [a, b] meets a root interval, a gap or an uncertain region of roots or gaps."""
    for root in analysis["roots"]:
        if root["low"] <= b and a <= root["high"]:
            return True
    for gap in analysis["gaps"]:
        if gap["low"] <= b and a <= gap["high"]:
            return True
    for region in analysis["uncertain"]:
        if region["search"] in ("roots", "gaps") and region["low"] <= b and a <= region["high"]:
            return True
    return False


def check(program, case):
    text, xmin, xmax, expected = case
    budget = ["--budget", str(expected["budget"])] if "budget" in expected else []
    run = subprocess.run([program, "--analyse", "--function", text, "--xmin", str(xmin), "--xmax", str(xmax),
                          *budget], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail(case, "exit status %d: %s" % (run.returncode, run.stderr.strip()))
        return
    analysis = json.loads(run.stdout)
    f = compile_formula(text)
    for root in analysis["roots"]:
        check_interval(case, f, 0, root, "root")
    for extremum in analysis["extrema"]:
        check_extremum(case, f, extremum)
    for inflection in analysis["inflections"]:
        check_interval(case, f, 2, inflection, "inflection")

    # Dense sampling: every sign change is accounted for.
    n = 2000
    xs = [mp.mpf(xmin) + (mp.mpf(xmax) - mp.mpf(xmin)) * k / n for k in range(n + 1)]
    ys = [value(f, x) for x in xs]
    for k in range(n):
        if ys[k] is not None and ys[k + 1] is not None and sign(ys[k]) * sign(ys[k + 1]) <= 0 and (ys[k] != 0 or ys[k + 1] != 0):
            if not covered(analysis, float(xs[k]), float(xs[k + 1])):
                fail(case, "a sign change in [%s, %s] is not accounted for" % (mp.nstr(xs[k], 17), mp.nstr(xs[k + 1], 17)))

    defined = [y for y in ys if y is not None]
    for key, pick in (("highest", max), ("lowest", min)):
        extreme = analysis[key]
        if extreme is not None:
            # It is attained where f is defined.
            low, high = mp.mpf(extreme["low"]), mp.mpf(extreme["high"])
            if all(value(f, low + (high - low) * k / 64) is None for k in range(65)):
                fail(case, "%s %s where f is not defined" % (key, extreme))
        if extreme is not None and defined:
            bound = mp.mpf(extreme["y"]["value"])
            error = mp.mpf(extreme["y"]["error"]) + mp.mpf(10) ** -40
            sampled = pick(defined)
            if (key == "highest" and sampled > bound + error) or (key == "lowest" and sampled < bound - error):
                fail(case, "%s %s does not enclose the sampled %s" % (key, extreme["y"], sampled))

    integral = analysis["integral"]
    if integral["value"] is not None:
        points = sorted(set([mp.mpf(xmin), mp.mpf(xmax)] +
                            [mp.mpf(xmin) + (mp.mpf(xmax) - mp.mpf(xmin)) * k / 256 for k in range(257)] +
                            [mp.mpf(k) for k in range(int(mp.floor(xmin)), int(mp.ceil(xmax)) + 1) if xmin < k < xmax] +
                            [k * mp.pi / 2 for k in range(-64, 65) if xmin < k * mp.pi / 2 < xmax] +
                            [p for p in (undefined_point(f, g) for g in analysis["gaps"]) if p is not None]))
        reference = mp.quad(f, points)
        if abs(reference - mp.mpf(integral["value"])) > mp.mpf(integral["error"]) + mp.mpf(10) ** -30:
            fail(case, "integral %s, the reference %s" % (integral, mp.nstr(reference, 20)))

    if "budget" in expected and not analysis["uncertain"]:
        fail(case, "nothing uncertain within a budget of %d" % expected["budget"])
    if "roots" in expected and len(analysis["roots"]) != expected["roots"]:
        fail(case, "%d roots, not %d" % (len(analysis["roots"]), expected["roots"]))
    for name in ("extrema", "inflections"):
        if name in expected and len(analysis[name]) != expected[name]:
            fail(case, "%d %s, not %d" % (len(analysis[name]), name, expected[name]))
    if "gaps" in expected and len(analysis["gaps"]) != expected["gaps"]:
        fail(case, "%d gaps, not %d" % (len(analysis["gaps"]), expected["gaps"]))
    if "gap kinds" in expected and [g["kind"] for g in analysis["gaps"]] != expected["gap kinds"]:
        fail(case, "gaps %s, not of the kinds %s" % (analysis["gaps"], expected["gap kinds"]))
    for gap in analysis["gaps"]:
        if gap["kind"] == "pole":
            check_pole(case, f, gap)
        if gap["kind"] in ("removable", "jump"):
            check_limits(case, f, gap)
    check_proven(case, f, analysis)
    if "integral proven" in expected and (integral["value"] is not None or
                                          integral.get("proven") != expected["integral proven"]):
        fail(case, "integral %s, not proven %s" % (integral, expected["integral proven"]))
    if "sides" in expected and [g.get("sides") for g in analysis["gaps"] if g["kind"] == "pole"] != expected["sides"]:
        fail(case, "gaps %s, not poles on the sides %s" % (analysis["gaps"], expected["sides"]))
    if expected.get("no values") and (analysis["highest"] is not None or analysis["lowest"] is not None):
        fail(case, "highest %s and lowest %s where f is defined nowhere" % (analysis["highest"], analysis["lowest"]))
    for x in expected.get("edge", []):
        if not any(r["low"] <= x <= r["high"] and r["kind"] == "edge" for r in analysis["roots"]):
            fail(case, "no edge root at %s" % x)
    for x in expected.get("touching", []):
        if not any(r["low"] <= x <= r["high"] and r["kind"] == "touching" for r in analysis["roots"]):
            fail(case, "no touching root at %s" % x)
    if expected.get("decided") and analysis["uncertain"]:
        fail(case, "undecided: %s" % analysis["uncertain"])
    if "lowest from" in expected:
        lowest = analysis["lowest"]
        if lowest is None or lowest["y"]["value"] - lowest["y"]["error"] < expected["lowest from"]:
            fail(case, "lowest %s reaches below %s" % (lowest, expected["lowest from"]))
    if "integral" in expected:
        got = integral["value"]
        if got is None or abs(got - expected["integral"]) > integral["error"]:
            fail(case, "integral %s, not %s" % (integral, expected["integral"]))


def failures_of(program, case):
    """The failures that check finds in one case, in whichever process runs it."""
    start = len(failures)
    check(program, case)
    return failures[start:]


def main():
    program = sys.argv[1]
    workers = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    # The cases are shared among WORKERS processes: mpmath's work is all Python, which runs on
    # one core per process. The failures come back in the table's order.
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        for found in pool.map(failures_of, itertools.repeat(program), CASES):
            failures.extend(found)
    functions = set()
    for text, _, _, _ in CASES:
        functions |= {name.upper() for name in re.findall(r"[A-Za-z]+", text)} & set(FUNCTIONS)
    if functions != set(FUNCTIONS):
        failures.append("the table lacks %s" % sorted(set(FUNCTIONS) - functions))
    for failure in failures:
        print("FAIL:", failure)
    print("%d formulas checked, %d failures" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
