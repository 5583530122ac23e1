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
  end on a side it does not name.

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
    ("Sin(x)/x", -10, 10, {"gap kinds": ["undefined"]}),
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
    ("ArcTg(1/x)", -3, 3, {}),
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
    # x - 10, written with an exponent and a run of zeros each past 100000.
    ("x-0." + "0" * 100001 + "1e100003", 0, 20, {"roots": 1}),
    ("x-0.000000000000000000000000000000000000000000000000000000000000000000000000003e76", 0, 40,
     {"roots": 1}),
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
                            [k * mp.pi / 2 for k in range(-64, 65) if xmin < k * mp.pi / 2 < xmax]))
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
