#!/usr/bin/python3
"""The analysis within its limits, as curvana-plot runs it.

- Formulas whose values lie astronomically far apart in magnitude (Exp(x) down to -1e20, and
  the like) end with status 0 and uncertain regions under a 1 GB address space: alone, in a job
  run among plot lines (which goes on to its last line), and as --points on a plot.
- Every number text is read as the number it writes, as --eval reads it: the root of x - T
  holds T's exact value, and --eval's value of T is that value rounded; a number beyond the
  analysis's exponents is refused.

Usage: tests/analysis/limits_test.py PATH/TO/curvana-plot

Each test works in a folder of its own. Exits 0 when every test passes.
"""

import sys

sys.dont_write_bytecode = True

import json
import os
import resource
import subprocess
import tempfile
import unittest
from fractions import Fraction

sys.set_int_max_str_digits(0)  # the number texts run to 100000 digits

PLOT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "curvana-plot"

# The address space the runs get, as ulimit -v 1000000 gives it.
ADDRESS_SPACE = 1000000 * 1024

# Formulas and ranges that once took the machine's memory in exact sums of far-apart numbers;
# the plot update refuses the first (its value overflows) and takes the next three.
FAR_APART = [
    ("Exp(1/Kub(Kub(x)))", "0.01", "1"),
    ("Exp(x)", "-1e20", "-1"),
    ("Exp(x)", "-1e10", "-1"),
    ("Sqr(Exp(x))", "-1e10", "-1"),
    ("Exp(x)*Exp(-x)", "-1e20", "1e20"),
    ("Kub(Kub(Kub(Kub(Kub(Exp(x))))))", "-1e38", "1e38"),
]


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


def run(args, stdin=None, limited=True):
    return subprocess.run([PLOT, *args], input=stdin, capture_output=True, timeout=300,
                          preexec_fn=limit_memory if limited else None)


def analyse_args(formula, xmin, xmax):
    return ["--analyse", "--function", formula, "--xmin", xmin, "--xmax", xmax]


class FarApartTest(unittest.TestCase):
    def test_each_alone_leaves_regions_uncertain(self):
        for formula, xmin, xmax in FAR_APART:
            with self.subTest(formula=formula, xmin=xmin):
                result = run(analyse_args(formula, xmin, xmax))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                self.assertTrue(json.loads(result.stdout)["uncertain"])

    def test_a_job_run_goes_on_past_them(self):
        with tempfile.TemporaryDirectory() as folder:
            lines = []
            for k in range(40):
                if k % 10 == 3:
                    formula, xmin, xmax = FAR_APART[k // 10]
                    lines.append(" ".join(["--analyse", "--function", f"'{formula}'",
                                           "--xmin", xmin, "--xmax", xmax]))
                elif k % 10 == 6:
                    formula, xmin, xmax = FAR_APART[1 + k // 10 % 3]
                    lines.append(f"--function '{formula}' --xmin {xmin} --xmax {xmax} --points"
                                 f" --output {folder}/{k:02}.png")
                else:
                    lines.append(f"--function 'Sin(x)+{k}' --output {folder}/{k:02}.png")
            job_file = os.path.join(folder, "jobs.txt")
            with open(job_file, "w") as file:
                file.write("\n".join(lines) + "\n")
            result = run(["--jobs", job_file, "--threads", "4", "--no-progress"])
            self.assertEqual(result.returncode, 0, result.stderr)
            # One JSON object per analysis line, in the order of the lines.
            decoder = json.JSONDecoder()
            text, analyses = result.stdout.decode(), []
            while text.strip():
                analysis, end = decoder.raw_decode(text.lstrip())
                analyses.append(analysis)
                text = text.lstrip()[end:]
            self.assertEqual([a["function"] for a in analyses], [f for f, _, _ in FAR_APART[:4]])
            self.assertTrue(all(a["uncertain"] for a in analyses))
            # Every picture, and no temporary file left.
            self.assertEqual(sorted(os.listdir(folder)),
                             [f"{k:02}.png" for k in range(40) if k % 10 != 3] + ["jobs.txt"])

    def test_points_on_a_plot(self):
        with tempfile.TemporaryDirectory() as folder:
            for formula, xmin, xmax in FAR_APART[1:4]:
                with self.subTest(formula=formula, xmin=xmin):
                    picture = os.path.join(folder, "points.png")
                    result = run(["--function", formula, "--xmin", xmin, "--xmax", xmax,
                                  "--points", "--output", picture])
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertGreater(os.path.getsize(picture), 0)
                    os.remove(picture)


def exact(text):
    """The number a decimal text writes, exactly."""
    mantissa, _, exponent = text.lower().partition("e")
    whole, _, fraction = mantissa.partition(".")
    value = Fraction(int(whole + fraction or "0"), 10 ** len(fraction))
    power = int(exponent or "0")
    return value * Fraction(10) ** power


# Number texts: long mantissas, huge and tiny exponents, leading and trailing zeros.
NUMBER_TEXTS = [
    "0." + "0" * 100001 + "1e100003",  # 10: the exponent and the zeros both past 100000
    "0." + "0" * 99990 + "1",  # 1e-99991, read whole
    "000000000000000000000000000012.5",
    "12.500000000000000000000000000000000000000000000000000000000000e0",
    "1" + "0" * 60 + "e-60",
    "3.14159265358979323846264338327950288419716939937510582097494459230781640628",
    "123456789012345678901234567890123456789e-40",
    "0.1",
    "2.5e-3",
    "1e-0000000000000000000000000000005",
    "1e38",
    "1.7e38",
    "1e-50",
    "4.5e-200000",
    "12345678901234567890e-300010",
    "0.000000000000000000000000000000000000000000000000000000000000000000000000007e77",
]


def root_of(formula, low, high):
    """The interval of the one root that the analysis certifies over [low, high]."""
    result = run(analyse_args(formula, repr(low), repr(high)), limited=False)
    if result.returncode != 0:
        raise AssertionError(result.stderr.decode())
    roots = json.loads(result.stdout)["roots"]
    if len(roots) != 1:
        raise AssertionError(f"roots of {formula[:60]}: {roots}")
    return Fraction(roots[0]["low"]), Fraction(roots[0]["high"])


def evaluated(formula):
    """--eval's value of the formula at x = 0."""
    result = run(["--function", formula, "--eval", "0"], limited=False)
    return Fraction(float(result.stdout.decode()))


class NumberTextTest(unittest.TestCase):
    def test_the_analysis_reads_what_eval_reads(self):
        for text in NUMBER_TEXTS:
            with self.subTest(text=text[:40]):
                value = exact(text)
                bound = float(abs(value)) * 1.000001 + 1  # the range stays below 2^127
                low, high = root_of("x-" + text, -bound, bound)
                self.assertTrue(low <= value <= high, f"{float(value)} not in [{low}, {high}]")
                # The engine rounds to 40 bits, and reads below 2^-128 as 0.
                engine = evaluated(text)
                if abs(value) < Fraction(1, 2 ** 129):
                    self.assertEqual(engine, 0)
                else:
                    self.assertLessEqual(abs(engine - value), abs(value) / 2 ** 39)

    def test_a_number_beyond_the_exponents_is_refused(self):
        for text in ["1e-1000000000001", "1e-99999999999999999999999999999999",
                     "0.000000000000000000000000000000001e-999999999999"]:
            with self.subTest(text=text):
                result = run(analyse_args("x+" + text, "-1", "1"))
                self.assertEqual((result.returncode, result.stderr),
                                 (2, b"Cannot calculate the function!\n"))
                self.assertEqual(evaluated("x+" + text), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
