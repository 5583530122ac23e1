#!/usr/bin/python3
"""scripts/check-includes on small trees of its own, each in a temporary folder.

Usage: tests/scripts/check_includes_test.py PATH/TO/check-includes

Exits 0 when every test passes.
"""

import sys

sys.dont_write_bytecode = True

import os
import subprocess
import tempfile
import unittest

CHECK = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "check-includes"

# (what the tree shows, {file: its text}, the exit status, what the check prints).
CASES = [
    ("a tree without cycles; tests/ and build folders are no product, a name beside the includer "
     "is its own folder's, generated and system headers are no module",
     {"a/x.h": '#include "t.h"\n#include "bench.h"\n#include "built.h"\n#include "generated.h"\n'
               '#include "stdio.h"\n',
      "a/x.cpp": '#include "x.h"\n#include "util.h"\n',
      "a/util.h": "",
      "b/util.h": '#  include "x.h"\n#include "../a/util.h"\n#include <vector>\n',
      "b/generated.h.in": "",
      "tests/t.h": '#include "x.h"\n',
      "bench/bench.h": '#include "x.h"\n',
      "build-release/built.h": '#include "x.h"\n'},
     0, ""),
    ("three modules in two folders, each using the next",
     {"a/x.h": "", "a/x.cpp": '#include "x.h"\n#include "y.h"\n',
      "a/y.h": '#include "z.h"\n',
      "b/z.h": "", "b/z.cpp": '#include "z.h"\n#include "x.h"\n'},
     1, "check-includes: modules include each other: a/x -> a/y -> b/z -> a/x\n"
        "  a/x.cpp includes a/y.h\n"
        "  a/y.h includes b/z.h\n"
        "  b/z.cpp includes a/x.h\n"
        "check-includes: folders include each other: a -> b -> a\n"
        "  a/y.h includes b/z.h\n"
        "  b/z.cpp includes a/x.h\n"),
    ("three folders in a cycle, though no module uses itself",
     {"a/p.h": '#include "q.h"\n', "a/u.h": "",
      "b/q.h": "", "b/r.h": '#include "s.h"\n',
      "c/s.h": "", "c/t.cpp": '#include "u.h"\n'},
     1, "check-includes: folders include each other: a -> b -> c -> a\n"
        "  a/p.h includes b/q.h\n"
        "  b/r.h includes c/s.h\n"
        "  c/t.cpp includes a/u.h\n"),
    ("a name that two headers have",
     {"a/x.cpp": '#include "util.h"\n', "b/util.h": "", "c/util.h": ""},
     1, 'check-includes: a/x.cpp includes "util.h", which is the name of b/util.h, c/util.h\n'),
]


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        for what, tree, status, output in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                for path, text in tree.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w") as file:
                        file.write(text)
                run = subprocess.run([CHECK, root], capture_output=True, text=True, timeout=60)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (status, "", output))


if __name__ == "__main__":
    unittest.main()
