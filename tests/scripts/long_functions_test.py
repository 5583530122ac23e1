#!/usr/bin/python3
"""scripts/long-functions: where each function starts and ends, and what the command prints.

Usage: tests/scripts/long_functions_test.py

Each test works in a folder of its own. Exits 0 when every test passes.
"""

import sys

sys.dont_write_bytecode = True

import importlib.machinery
import importlib.util
import os
import subprocess
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "long-functions")
_LOADER = importlib.machinery.SourceFileLoader("long_functions", SCRIPT)
_SPEC = importlib.util.spec_from_loader("long_functions", _LOADER)
long_functions = importlib.util.module_from_spec(_SPEC)
_LOADER.exec_module(long_functions)

# Each case: a source text and the (first line, name, last line) of every function it defines.
CASES = [
    ("braces in literals and comments", r'''
        int F() {
          const char* a = "}{\"}";
          char b = '{';  // }
          /* { */ const char* c = R"x(} ")" {)x";
          long d = 1'000'000;
          return a[0] + b + c[0] + (int)d;
        }
        int G() { return 1; }
        ''', [(1, "F", 7), (8, "G", 8)]),
    ("a constructor's initializers in braces", '''
        struct A {
          A(int a) : x{a}, v{1, 2},
                     w(a) {
            x += 1;
          }
          int x, v[2], w;
        };
        ''', [(2, "A::A", 5)]),
    ("lambdas and local classes count in their function", '''
        void F() {
          auto f = [](int q) {
            struct Local { int M() { return 1; } };
            return q + Local{}.M();
          };
        }
        ''', [(1, "F", 6)]),
    ("data in braces, a table of lambdas, an enum", '''
        const struct { int (*f)(int); } Table[] = {
            {[](int x) { return x; }},
        };
        int Plain{3};
        enum class E : int { A, B };
        int After(int a = Plain) { return a; }
        ''', [(6, "After", 6)]),
    ("template heads, trailing return types, decltype", '''
        template <typename T = decltype(sizeof(int))>
        T Get() {
          return T{};
        }
        auto Next(int a) -> decltype(a + 1) {
          return a + 1;
        }
        template <typename T>
        void TList<T>::Append(T) {
        }
        ''', [(2, "Get", 4), (5, "Next", 7), (9, "TList<T>::Append", 10)]),
    ("operators, conversions, destructors, out-of-class names", '''
        struct B {
          bool operator==(const B&) const { return true; }
          int operator()(int y) const { return y; }
          explicit operator long double() const { return 0; }
          ~B() {}
        };
        B& B::operator=(const B&) {
          return *this;
        }
        ''', [(2, "B::operator==", 2), (3, "B::operator()", 3), (4, "B::operator long double", 4),
              (5, "B::~B", 5), (7, "B::operator=", 9)]),
    ("macros, Qt classes, namespaces, extern blocks, try blocks", '''
        #define MAKE(n) int n() { return 1; }
        Q_DECLARE_METATYPE(X)
        namespace outer::inner {
        class W : public QObject {
          Q_OBJECT
         public:
          W() {}
         signals:
          void Changed();
        };
        }  // namespace outer::inner
        extern "C" {
        int Tried(int a) try {
          return a;
        } catch (...) {
          return 0;
        }
        }
        TEST(Suite, Case) {
        }
        ''', [(7, "W::W", 7), (13, "Tried", 17), (19, "TEST(Suite, Case)", 20)]),
]


def run(*arguments):
    """The command's exit status, standard output and standard error."""
    done = subprocess.run([sys.executable, SCRIPT, *arguments], capture_output=True, text=True,
                          check=False)
    return done.returncode, done.stdout, done.stderr


def function(name, lines):
    """A function of the given number of lines, its signature first and its brace last."""
    return "void " + name + "() {\n" + "  Step();\n" * (lines - 2) + "}\n"


class LongFunctionsTest(unittest.TestCase):
    def test_each_function_from_its_signature_to_its_brace(self):
        for name, source, expected in CASES:
            with self.subTest(name):
                self.assertEqual(long_functions.Functions(textwrap.dedent(source)[1:]), expected)

    def test_prints_those_over_sixty_lines_and_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "sub"))
            with open(os.path.join(folder, "sub", "a.cpp"), "w") as source:
                source.write(function("Sixty", 60) + function("SixtyOne", 61))
            with open(os.path.join(folder, "b.h"), "w") as source:
                source.write("struct S {\n" + function("Long", 70) + "};\n")
            with open(os.path.join(folder, "notes.txt"), "w") as text:
                text.write(function("NotSource", 99))
            self.assertEqual(run(folder), (1, f"{folder}/b.h:2 S::Long 70\n"
                                              f"{folder}/sub/a.cpp:61 SixtyOne 61\n", ""))
            os.remove(os.path.join(folder, "b.h"))
            with open(os.path.join(folder, "sub", "a.cpp"), "w") as source:
                source.write(function("Sixty", 60))
            self.assertEqual(run(folder), (0, "", ""))

    def test_brackets_that_do_not_pair_up_stop_it(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "a.cpp")
            with open(path, "w") as source:
                source.write("void F() {\n#if A\n  {\n#endif\n}\n")
            self.assertEqual(run(folder), (2, "", f"{path}:1: brackets do not pair up\n"))
        self.assertEqual(run()[0], 2)


if __name__ == "__main__":
    unittest.main()
