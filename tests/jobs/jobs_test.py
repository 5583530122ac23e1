#!/usr/bin/python3
"""curvana-plot --jobs as a pipeline runs it: a job file of command lines, run on threads.

Usage: tests/jobs/jobs_test.py PATH/TO/curvana-plot

Each test works in a folder of its own. Exits 0 when every test passes.
"""

import sys

sys.dont_write_bytecode = True

import os
import pty
import resource
import select
import signal
import subprocess
import tempfile
import time
import unittest

PLOT = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "curvana-plot"

# Formulas the plot update takes, with the range and options varied from job to job, so that
# a thread's reused diagram meets every kind of change between two jobs.
FORMULAS = ["Sin(x)", "Cos(x)*x/3", "x*x/10-5", "Exp(x/4)", "Ln(x)", "1/x", "Sqrt(x)*3",
            "Sin(x)*x/2", "x*x*x/100", "ARCTG(x)"]


def job_lines(count, folder):
    """count plot jobs into folder, every one a different picture; the tenth ones refused."""
    lines = []
    for k in range(count):
        formula = FORMULAS[k % len(FORMULAS)]
        words = ["--function", f"'{formula}+{k}/100'", "--xmin", str(-10 - k % 7),
                 "--xmax", str(10 + k % 5)]
        if k % 3 == 0:
            words.append("--derivative")
        if k % 4 == 1:
            words.append("--no-grid")
        if k % 9 == 4:
            words += ["--size", "300x200"]
        if k % 10 == 7:
            words += ["--xmin", "5", "--xmax", "5"]  # refused: equal limits
        extension = ["png", "bmp", "svg"][k % 3]
        words += ["--output", os.path.join(folder, f"{k:04}.{extension}")]
        lines.append(" ".join(words))
    return lines


def run(args, stdin=None, **kwargs):
    return subprocess.run([PLOT, *args], input=stdin, capture_output=True, timeout=300, **kwargs)


def files_of(folder):
    """Every file in folder, by name, with its bytes."""
    contents = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as file:
            contents[name] = file.read()
    return contents


class Jobs(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="curvana-jobs-")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.work], check=True)

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path

    def start_writing(self, jobs, out):
        """Starts a run of the job file on four threads and returns it once 50 files are in
        out; its standard error is a pipe."""
        process = subprocess.Popen([PLOT, "--jobs", jobs, "--threads", "4"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 120
        while len(os.listdir(out)) < 50 and process.poll() is None:
            self.assertLess(time.monotonic(), deadline, "no file was written")
            time.sleep(0.002)
        return process

    def write_jobs(self, lines, name="jobs.txt"):
        path = os.path.join(self.work, name)
        with open(path, "w") as file:
            file.write("\n".join(lines) + "\n")
        return path

    def test_same_bytes_for_any_thread_count_and_as_single_commands(self):
        runs = []
        for threads in (1, 4, 15):
            out = self.folder(f"t{threads}")
            jobs = self.write_jobs(job_lines(200, out), f"jobs{threads}.txt")
            done = run(["--jobs", jobs, "--threads", str(threads)])
            self.assertEqual(done.returncode, 2, done.stderr)
            runs.append(files_of(out))
        self.assertEqual(len(runs[0]), 200)
        self.assertEqual(runs[0], runs[1])
        self.assertEqual(runs[0], runs[2])
        # A thread's diagram drew other jobs before: each picture is what a process of its own
        # draws.
        single = self.folder("single")
        for k, line in enumerate(job_lines(200, single)):
            if k % 7 == 0:
                subprocess.run(["sh", "-c", f"exec '{PLOT}' {line}"], capture_output=True,
                               timeout=60)
        for name, contents in files_of(single).items():
            self.assertEqual(runs[0][name], contents, name)

    def test_standard_output_in_line_order(self):
        lines = []
        expected = b""
        for k in range(120):
            if k % 3 == 0:
                # A picture of its own size, so that a slow job and a fast one alternate.
                size = f"{200 + k * 10}x{150 + k * 5}"
                lines.append(f"--function 'x*{k}' --size {size} --output - --format png")
                expected += run(["--function", f"x*{k}", "--size", size, "--output", "-",
                                 "--format", "png"]).stdout
            else:
                lines.append(f"--function 'x*x+{k}' --eval {k} -{k}")
                expected += run(["--function", f"x*x+{k}", "--eval", str(k), f"-{k}"]).stdout
        jobs = "\n".join(lines).encode() + b"\n"
        for threads in ("1", "8"):
            done = run(["--jobs", "-", "--threads", threads], stdin=jobs)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stderr, b"")
            self.assertTrue(done.stdout == expected, f"{threads} threads")

    def test_analysis_jobs_among_plots_and_eval(self):
        """--analyse and --table run in jobs as on the command line, on any count of threads at
        once, their output in the order of the lines and their files the same bytes."""
        analysed = ["Sin(x)*x/2", "Sqr(x-1)", "TG(x)", "Ln(x)", "Int(x)", "Abs(x)-1", "1/x",
                    "Sin(x)-0.99999999999999999999"]
        def lines_into(out):
            lines = []
            for k in range(48):
                formula = analysed[k % len(analysed)]
                rng = f"--xmin {-3 - k % 4} --xmax {4 + k % 3}"
                kind = k % 6
                if kind == 0:
                    lines.append(f"--analyse --function '{formula}' {rng}")
                elif kind == 1:
                    lines.append(f"--table --samples {5 + k} --function '{formula}' {rng}")
                elif kind == 2:
                    lines.append(f"--function '{formula}' --eval {k / 7} -{k}")
                elif kind == 3:
                    lines.append(f"--function 'x*{k}' {rng} --output - --format png")
                elif kind == 4:
                    lines.append(f"--analyse --function '{formula}' {rng} --output {out}/{k}.json")
                else:
                    lines.append(f"--table --function '{formula}' {rng} --output {out}/{k}.csv")
            return lines

        expected = b""
        single = self.folder("single")
        for line in lines_into(single):
            expected += subprocess.run(["sh", "-c", f"exec '{PLOT}' {line}"],
                                       capture_output=True, timeout=60).stdout
        self.assertIn(b'"kind": "touching"', expected)
        for threads in ("1", "4", "15"):
            out = self.folder(f"t{threads}")
            done = run(["--jobs", self.write_jobs(lines_into(out)), "--threads", threads])
            self.assertEqual((done.returncode, done.stderr), (0, b""), threads)
            self.assertTrue(done.stdout == expected, f"{threads} threads")
            self.assertEqual(files_of(out), files_of(single), threads)

        # Refusals, usage errors and skipped files, each in its line's place.
        out = self.folder("failures")
        with open(os.path.join(out, "kept.json"), "wb") as file:
            file.write(b"kept")
        lines = [
            "--analyse --function 'x*'",
            "--table --xmin 2 --xmax 1",
            "--analyse --ymin 1",
            "--table --skip-existing",
            "--analyse --table",
            f"--analyse --output {out}/kept.json",
            "--table --samples 2 --function x --xmin 0 --xmax 1",
        ]
        done = run(["--jobs", self.write_jobs(lines), "--threads", "4", "--skip-existing"])
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stdout, b"x,f(x),f'(x)\n0,0,1\n1,1,1\n")
        self.assertEqual(done.stderr.decode().splitlines(), [
            "line 1: Cannot calculate the function!",
            "line 2: XMin >= XMax",
            "line 3: option --ymin cannot be used with --analyse",
            "line 4: option --skip-existing belongs to the run, not to a job",
            "line 5: option --table cannot be used with --analyse",
            "curvana-plot: 5 of 7 jobs failed, on lines 1, 2, 3, 4, 5",
        ])
        self.assertEqual(files_of(out), {"kept.json": b"kept"})

    def test_files_go_in_place_in_the_order_of_the_lines(self):
        """The files of jobs committed together are renamed in line order: of two jobs that
        write one name, the later line's picture stays, as in a run one job at a time; a file
        that cannot be written fails its own line alone. One thread leaves the writing to the
        run's writer, more write their own files: both are checked."""
        last = run(["--function", "x*39", "--output", "-", "--format", "png"]).stdout
        for threads in ("1", "8"):
            out = self.folder(f"out{threads}")
            folder = self.folder(f"a folder {threads}")
            lines = []
            for k in range(40):
                lines.append(f"--function 'x*{k}' --output {out}/same.png")
                lines.append(f"--function 'x+{k}' --output {out}/{k}.bmp")
            lines.append(f"--output '{folder}'")
            lines.append(f"--function 'x*{threads}' --eval 2")
            done = run(["--jobs", self.write_jobs(lines), "--threads", threads])
            self.assertEqual(done.returncode, 3, threads)
            self.assertEqual(done.stdout.decode(), f"{2 * int(threads)}\n", threads)
            self.assertEqual(done.stderr.decode().splitlines(), [
                f"line 81: Cannot write file {folder}: Is a directory",
                "curvana-plot: 1 of 82 jobs failed, on line 81",
            ], threads)
            files = files_of(out)
            self.assertTrue(files.pop("same.png") == last, threads)
            self.assertEqual(sorted(files), sorted(f"{k}.bmp" for k in range(40)), threads)

    def test_a_low_descriptor_limit_fails_no_job(self):
        """Files waiting for their batch hold descriptors; under a limit of 300, well below the
        usual 1,024, fewer wait and the rest are written at once, so no job runs out of them,
        neither for new names nor for replaced files."""
        out = self.folder("out")
        jobs = self.write_jobs([f"--function 'x*{k}' --output {out}/{k}.png" for k in range(600)])
        limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (300, 300))
        for attempt in ("new", "replaced"):
            done = run(["--jobs", jobs, "--threads", "15"], preexec_fn=limit)
            self.assertEqual((done.returncode, done.stderr.decode()[:300]), (0, ""), attempt)
            self.assertEqual(len(os.listdir(out)), 600, attempt)

    def test_failing_lines_report_and_the_status_is_the_highest(self):
        out = self.folder("out")
        lines = [
            "# pictures and their failures",
            f"--output {out}/a.png",
            "--xmin",
            "",
            f"--function 'x*' --output {out}/b.png",
            f"--xmin 1 --xmax 1 --output {out}/c.png",
            "--threads 2 --eval 0",
            "--function \"Sin(x)",
            f"--output '{out}/d.png'",
        ]
        done = run(["--jobs", self.write_jobs(lines), "--threads", "3"])
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.stderr.decode().splitlines(), [
            "line 3: option --xmin needs a value",
            "line 5: Cannot calculate the function!",
            "line 6: XMin >= XMax",
            "line 7: option --threads belongs to the run, not to a job",
            "line 8: the double quote is not closed",
            "curvana-plot: 5 of 7 jobs failed, on lines 3, 5, 6, 7, 8",
        ])
        self.assertEqual(sorted(os.listdir(out)), ["a.png", "b.png", "c.png", "d.png"])
        # A raised error (3) outranks a refusal (2) and a usage error (1).
        raised = run(["--jobs", "-"], stdin=b"--xmin 1 --xmax 1\n--function 'x^x' --ymax 1e39\n--xmin\n")
        self.assertEqual(raised.returncode, 3, raised.stderr)
        usage = run(["--jobs", "-"], stdin=b"--eval\n--eval 1\n")
        self.assertEqual(usage.returncode, 1, usage.stderr)
        # A line beyond 1 MiB is refused without being held whole; the next line still runs.
        long = run(["--jobs", "-"],
                   stdin=b"--eval " + b"1 " * 600000 + b"\n--function x --eval 2\n")
        self.assertEqual(long.returncode, 1)
        self.assertEqual(long.stdout, b"2\n")
        self.assertEqual(long.stderr.decode().splitlines()[0],
                         "line 1: a job cannot be longer than 1048576 bytes")

    def test_at_most_twenty_failed_lines_are_listed(self):
        done = run(["--jobs", "-"], stdin=b"--xmin\n" * 25 + b"--eval 1\n")
        self.assertEqual(done.returncode, 1)
        last = done.stderr.decode().splitlines()[-1]
        self.assertEqual(last, "curvana-plot: 25 of 26 jobs failed, on lines " +
                         ", ".join(str(k) for k in range(1, 21)) + " and 5 more")

    def test_run_options_and_usage(self):
        cases = [
            (["--jobs", "-", "--xmin", "1"],
             "option --xmin cannot be used with --jobs: it belongs in the jobs"),
            (["--threads", "2"], "option --threads needs --jobs"),
            (["--skip-existing", "--output", "a.png"], "option --skip-existing needs --jobs"),
            (["--jobs", "-", "--threads", "0"], "option --threads needs a whole number from 1 to 1024, not 0"),
            (["--jobs", "-", "--shard", "3/3"], "option --shard needs K/N with 0 <= K < N, such as 0/4, not 3/3"),
            (["--jobs", "-", "--shard", "1/0"], "option --shard needs K/N with 0 <= K < N, such as 0/4, not 1/0"),
            (["--jobs", "-", "--shard", "-1/2"], "option --shard needs K/N with 0 <= K < N, such as 0/4, not -1/2"),
            (["--jobs", ""], "option --jobs needs a file name, or - for standard input"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = run(args, stdin=b"")
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode().splitlines()[0], "curvana-plot: " + message)
        missing = run(["--jobs", os.path.join(self.work, "none.txt")])
        self.assertEqual(missing.returncode, 1)
        self.assertIn("cannot read the job file", missing.stderr.decode())

    def test_shards_cover_the_run_exactly_once(self):
        lines = job_lines(50, "OUT")
        # Blank and comment lines are no jobs: they do not move the count.
        for k in (0, 7, 20):
            lines.insert(k, "# comment" if k % 2 else "")
        whole = self.folder("whole")
        self.assertEqual(run(["--jobs", self.write_jobs([l.replace("OUT", whole) for l in lines])]).returncode, 2)
        shards = []
        for k in range(3):
            out = self.folder(f"shard{k}")
            jobs = self.write_jobs([l.replace("OUT", out) for l in lines], f"jobs{k}.txt")
            run(["--jobs", jobs, "--shard", f"{k}/3", "--threads", "2"])
            shards.append(files_of(out))
        self.assertEqual(sorted(shards[0]), [f"{k:04}.{['png', 'bmp', 'svg'][k % 3]}"
                                             for k in range(0, 50, 3)])
        together = {}
        for shard in shards:
            self.assertFalse(set(shard) & set(together))
            together.update(shard)
        self.assertEqual(together, files_of(whole))

    def test_skip_existing_makes_only_what_is_missing(self):
        out = self.folder("out")
        jobs = self.write_jobs(job_lines(30, out))
        run(["--jobs", jobs])
        made = files_of(out)
        for name in list(made)[:10]:
            os.remove(os.path.join(out, name))
        kept = os.path.join(out, list(made)[20])
        with open(kept, "wb") as file:
            file.write(b"kept")
        done = run(["--jobs", jobs, "--skip-existing"])
        self.assertEqual(done.returncode, 2, done.stderr)
        after = files_of(out)
        self.assertEqual(after.pop(os.path.basename(kept)), b"kept")
        made.pop(os.path.basename(kept))
        self.assertEqual(after, made)

    def run_on_terminal(self, args, stdin):
        """Runs with standard error on a pseudo-terminal; (status, what the terminal got)."""
        master, slave = pty.openpty()
        process = subprocess.Popen([PLOT, *args], stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        process.stdin.write(stdin)
        process.stdin.close()
        seen = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            if not ready:
                break
            try:
                got = os.read(master, 65536)
            except OSError:  # the terminal's other end was closed: the process has ended
                break
            if not got:
                break
            seen += got
        os.close(master)
        return process.wait(timeout=60), seen

    def test_progress_line_on_a_terminal_only(self):
        jobs = b"--eval 1\n" * 300 + b"--xmin\n"
        status, seen = self.run_on_terminal(["--jobs", "-", "--threads", "2"], jobs)
        self.assertEqual(status, 1)
        text = seen.decode()
        self.assertRegex(text, r"\r301 jobs in [0-9.]+ s, [0-9.]+ a second, 1 failed\x1b\[K\r?\n")
        self.assertIn("line 301: option --xmin needs a value", text)
        self.assertTrue(text.rstrip().endswith("curvana-plot: 1 of 301 jobs failed, on line 301"))
        status, seen = self.run_on_terminal(["--jobs", "-", "--no-progress"], jobs)
        self.assertEqual(seen.decode().replace("\r", ""),
                         "line 301: option --xmin needs a value\n"
                         "curvana-plot: 1 of 301 jobs failed, on line 301\n")
        piped = run(["--jobs", "-"], stdin=jobs)
        self.assertNotIn(b"jobs in", piped.stderr)
        forced = run(["--jobs", "-", "--progress"], stdin=jobs)
        self.assertIn(b"301 jobs in", forced.stderr)

    def test_sigterm_leaves_no_temporary_file_and_whole_files(self):
        reference = self.folder("reference")
        out = self.folder("out")
        count = 2000
        lines = job_lines(count, "OUT")
        self.assertEqual(run(["--jobs", self.write_jobs([l.replace("OUT", reference) for l in lines],
                                                        "reference.txt")]).returncode, 2)
        process = self.start_writing(self.write_jobs([l.replace("OUT", out) for l in lines]), out)
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=120)
        self.assertEqual(process.returncode, -signal.SIGTERM)
        left = files_of(out)
        self.assertLess(len(left), count, "the run ended before the signal")
        expected = files_of(reference)
        for name, contents in left.items():
            self.assertFalse(name.startswith("."), f"temporary file {name} left")
            self.assertEqual(contents, expected[name], f"{name} is not whole")

    def test_sigkill_leaves_no_temporary_file_for_new_names(self):
        """A new name's file has no name until it is whole and synced, so even a run killed
        outright leaves no temporary file among new names."""
        out = self.folder("out")
        process = self.start_writing(self.write_jobs(job_lines(2000, out)), out)
        process.kill()
        process.communicate(timeout=120)
        left = os.listdir(out)
        self.assertLess(len(left), 2000, "the run ended before the signal")
        self.assertEqual([name for name in left if name.startswith(".")], [])


if __name__ == "__main__":
    unittest.main()
