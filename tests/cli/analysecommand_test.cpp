// curvana-plot --analyse and --table, run as a separate process.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TResult {
  int Status = -1;
  std::string Out, Err;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shell's quoting of one argument.
std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class AnalyseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (std::filesystem::temp_directory_path() / "curvana-analyse-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  TResult Run(const std::vector<std::string>& args) {
    std::string command = Quoted(CURVANA_PLOT);
    for (const std::string& arg : args) command.append(" ").append(Quoted(arg));
    command += " >" + Quoted((folder_ / "out").string()) + " 2>" + Quoted((folder_ / "err").string());
    const int status = std::system(command.c_str());
    TResult result;
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = ReadFile(folder_ / "out");
    result.Err = ReadFile(folder_ / "err");
    return result;
  }

  std::filesystem::path folder_;
};

TEST_F(AnalyseTest, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--analyse", "--ymin", "0"}, "curvana-plot: option --ymin cannot be used with --analyse\n"},
      {{"--grid", "--table"}, "curvana-plot: option --grid cannot be used with --table\n"},
      {{"--analyse", "--table"}, "curvana-plot: option --table cannot be used with --analyse\n"},
      {{"--analyse", "--eval", "1"}, "curvana-plot: option --eval cannot be used with --analyse\n"},
      {{"--table", "--samples", "1"}, "curvana-plot: option --samples needs a whole number from 2 to 10000000, not 1\n"},
      {{"--table", "--samples", "10000001"}, "curvana-plot: option --samples needs a whole number from 2 to 10000000, not 10000001\n"},
      {{"--table", "--samples", "+5"}, "curvana-plot: option --samples needs a whole number from 2 to 10000000, not +5\n"},
      {{"--table", "--samples", "000000005"}, "curvana-plot: option --samples needs a whole number from 2 to 10000000, not 000000005\n"},
      {{"--samples", "5", "--analyse"}, "curvana-plot: option --samples can be used only with --table\n"},
      {{"--analyse", "--budget", "0"}, "curvana-plot: option --budget needs a whole number from 1 to 100000000, not 0\n"},
      {{"--analyse", "--budget", "100000001"}, "curvana-plot: option --budget needs a whole number from 1 to 100000000, not 100000001\n"},
      {{"--analyse", "--budget", "0000000005"}, "curvana-plot: option --budget needs a whole number from 1 to 100000000, not 0000000005\n"},
      {{"--analyse", "--budget", "1e6"}, "curvana-plot: option --budget needs a whole number from 1 to 100000000, not 1e6\n"},
      {{"--budget", "5", "--table"}, "curvana-plot: option --budget can be used only with --analyse\n"},
      {{"--analyse", "--output"}, "curvana-plot: option --output needs a value\n"},
      {{"--analyse", "extra"}, "curvana-plot: unexpected argument extra\n"},
      {{"--table", "--threads", "2"}, "curvana-plot: option --threads needs --jobs\n"},
      {{"--jobs", "-", "--analyse"}, "curvana-plot: option --analyse cannot be used with --jobs: it belongs in the jobs\n"},
      {{"--table", "--level", "1"}, "curvana-plot: option --level can be used only with --analyse\n"},
      {{"--analyse", "--level", "1/2"}, "curvana-plot: option --level needs a decimal number, such as 0.5 or -2e3, not 1/2\n"},
      {{"--analyse", "--level", "."}, "curvana-plot: option --level needs a decimal number, such as 0.5 or -2e3, not .\n"},
      {{"--analyse", "--level", "1e"}, "curvana-plot: option --level needs a decimal number, such as 0.5 or -2e3, not 1e\n"},
      {{"--analyse", "--level", "--5"}, "curvana-plot: option --level needs a decimal number, such as 0.5 or -2e3, not --5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const TResult result = Run(c.args);
    EXPECT_EQ(result.Status, 1);
    EXPECT_TRUE(result.Err.starts_with(c.message)) << result.Err;
    EXPECT_NE(result.Err.find("--analyse"), std::string::npos);  // the help follows
    EXPECT_TRUE(result.Out.empty());
  }
}

// The plot update's checks and messages, without its trial evaluation.
TEST_F(AnalyseTest, RefusalsAndRaisedErrors) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"--xmin", "1e-5"}, 2, "Error in minimal X\n"},
      {{"--xmax", "abc"}, 2, "Error in maximal X\n"},
      {{"--xmin", "5", "--xmax", "5"}, 2, "XMin >= XMax\n"},
      {{"--function", "(x"}, 2, "Revise the number of brackets!\n"},
      {{"--function", "Sin[x]"}, 2, "Impermissible symbol in function\n"},
      {{"--function", "x^2"}, 2, "Impermissible symbol in function\n"},
      {{"--function", "a+x"}, 2, "Warning! Unknown identifier : a\n"},
      {{"--function", " "}, 2, "The null string entered.\n"},
      {{"--function", "2x"}, 2, "Cannot calculate the function!\n"},
      {{"--xmin", "1e39"}, 3, "Floating point overflow\n"},
  };
  for (const char* mode : {"--analyse", "--table"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(mode) + " " + c.message);
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), mode);
      const TResult result = Run(args);
      EXPECT_EQ(result.Status, c.status);
      EXPECT_EQ(result.Err, c.message);
      EXPECT_TRUE(result.Out.empty());
    }
  }
}

TEST_F(AnalyseTest, AnalyseWritesOneDeterministicJsonObject) {
  const std::vector<std::string> args = {"--analyse", "--function", "Sin(x) * x/2", "--xmin", "-10", "--xmax", "1e1"};
  const TResult first = Run(args);
  ASSERT_EQ(first.Status, 0) << first.Err;
  EXPECT_TRUE(first.Err.empty());
  EXPECT_EQ(Run(args).Out, first.Out);
  EXPECT_TRUE(first.Out.starts_with("{\n  \"function\": \"Sin(x) * x/2\",\n  \"xmin\": -10,\n  \"xmax\": 10,\n"));
  EXPECT_NE(first.Out.find("{\"x\": 0, \"low\": 0, \"high\": 0, \"y\": {\"value\": 0, \"error\": 0}, \"kind\": \"touching\"}"),
            std::string::npos);
  EXPECT_NE(first.Out.find("\"gaps\": [],\n  \"uncertain\": [],\n"), std::string::npos);
  // Ln(x) from -10 fails the plot's trial evaluation, but is analysed where it is defined.
  const TResult logarithm = Run({"--analyse", "--function", "Ln(x)"});
  EXPECT_EQ(logarithm.Status, 0);
  EXPECT_NE(logarithm.Out.find("{\"low\": -10, \"high\": 0, \"kind\": \"undefined\", \"proven\": true}"),
            std::string::npos);
  EXPECT_NE(logarithm.Out.find("\"integral\": {\"value\": null, \"reason\": \"f is not defined on an interval "
                               "near x = -5\", \"proven\": true}"),
            std::string::npos);
  // A gap whose kind is not proven, and an integral that is only not proven, say so.
  const TResult unknown = Run({"--analyse", "--function", "Tg(x)*Tg(x)", "--xmin", "1", "--xmax", "2"});
  EXPECT_NE(unknown.Out.find("\"kind\": \"unknown\", \"proven\": false}"), std::string::npos);
  EXPECT_NE(unknown.Out.find("\"reason\": \"f is not proven finite near x = 1.5707963\", \"proven\": false}"),
            std::string::npos);
}

// --budget bounds the work: a small one leaves regions uncertain for want of it, the same ones
// on every run, and one large enough decides the worked example whole.
TEST_F(AnalyseTest, TheBudgetIsTheCallersToSet) {
  const std::vector<std::string> args = {"--analyse", "--function", "Sin(x)*x/2", "--budget", "200"};
  const TResult small = Run(args);
  ASSERT_EQ(small.Status, 0) << small.Err;
  EXPECT_NE(small.Out.find("\"reason\": \"not decided within the budget\""), std::string::npos);
  EXPECT_EQ(Run(args).Out, small.Out);
  const TResult whole = Run({"--analyse", "--function", "Sin(x)*x/2", "--budget", "100000"});
  EXPECT_EQ(whole.Out, Run({"--analyse", "--function", "Sin(x)*x/2"}).Out);
  EXPECT_NE(whole.Out.find("\"uncertain\": [],"), std::string::npos);
}

TEST_F(AnalyseTest, TableWritesTrueValuesAndEmptyCells) {
  const TResult table = Run({"--table", "--samples", "3", "--function", "Ln(x)", "--xmin", "-1", "--xmax", "1"});
  ASSERT_EQ(table.Status, 0) << table.Err;
  EXPECT_EQ(table.Out, "x,f(x),f'(x)\n-1,,\n0,,\n1,0,1\n");
  // The true 3/10, not the 48-bit plot value; a kink has no derivative.
  EXPECT_EQ(Run({"--table", "--samples", "2", "--function", "0.1*3+Abs(x)", "--xmin", "0", "--xmax", "1"}).Out,
            "x,f(x),f'(x)\n0,0.3,\n1,1.3,1\n");
  const std::string defaults = Run({"--table"}).Out;
  EXPECT_EQ(std::count(defaults.begin(), defaults.end(), '\n'), 22);  // the header and 21 rows
  const std::string file = (folder_ / "table.csv").string();
  const TResult written = Run({"--table", "--output", file});
  EXPECT_EQ(written.Status, 0);
  EXPECT_TRUE(written.Out.empty());
  EXPECT_EQ(ReadFile(file), defaults);
  const TResult unwritable = Run({"--table", "--output", (folder_ / "missing" / "t.csv").string()});
  EXPECT_EQ(unwritable.Status, 3);
  EXPECT_NE(unwritable.Err.find("Cannot write file"), std::string::npos);
}

// Row i's x is the double nearest to xmin + i (xmax - xmin) / (N - 1), worked out exactly from
// the texts, and f and f' are taken at that double.
TEST_F(AnalyseTest, TableRowsAreTheDecimalGrid) {
  const struct {
    const char* samples;
    const char* xmin;
    const char* xmax;
    const char* xs;  // the x column, joined by blanks
  } cases[] = {
      {"11", "0", "1", "0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1"},
      {"4", "0", "0.9", "0 0.3 0.6 0.9"},
      {"10", "-1", "-0.1", "-1 -0.9 -0.8 -0.7 -0.6 -0.5 -0.4 -0.3 -0.2 -0.1"},
      {"5", "-0.2", "0.2", "-0.2 -0.1 0 0.1 0.2"},
      {"3", "-1e15", "1e15", "-1e+15 0 1e+15"},
      {"4", "1000000000000000.1", "1000000000300000.1",
       "1000000000000000.1 1000000000100000.1 1000000000200000.1 1000000000300000.1"},
      {"3", "+1.5e3", " 2.5E+3 ", "1500 2000 2500"},
      {"4", "0.0000000000000000000000000000001", "0.0000000000000000000000000000004",
       "1e-31 2e-31 3e-31 4e-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xmin) + ".." + c.xmax + " in " + c.samples);
    const TResult table = Run({"--table", "--samples", c.samples, "--function", "x", "--xmin", c.xmin, "--xmax", c.xmax});
    ASSERT_EQ(table.Status, 0) << table.Err;
    std::istringstream rows(table.Out);
    std::string row, xs, expected;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
      const std::string x = row.substr(0, row.find(','));
      // f(x) = x and f'(x) = 1 at that very double.
      EXPECT_EQ(row, x + "," + x + ",1");
      xs += (xs.empty() ? "" : " ") + x;
    }
    EXPECT_EQ(xs, c.xs);
  }
  const TResult same = Run({"--table", "--xmin", "1", "--xmax", "1"});
  EXPECT_EQ(same.Status, 2);
  EXPECT_EQ(same.Err, "XMin >= XMax\n");
}

// At their jumps INT, FRAC and SGN have the values the formula language defines; f' does not
// exist there.
TEST_F(AnalyseTest, TableHasValuesAtJumps) {
  const struct {
    const char* function;
    const char* rows;
  } cases[] = {
      {"Frac(x)", "-2,0,\n-1,0,\n0,0,1\n1,0,\n2,0,\n"},
      {"Int(x)", "-2,-2,\n-1,-1,\n0,0,0\n1,1,\n2,2,\n"},
      {"Sgn(x)", "-2,-1,0\n-1,-1,0\n0,1,\n1,1,0\n2,1,0\n"},
      {"Frac(x/2)+Sgn(x-1)", "-2,-1,\n-1,-1.5,0.5\n0,-1,0.5\n1,1.5,\n2,1,\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    const TResult table = Run({"--table", "--samples", "5", "--function", c.function, "--xmin", "-2", "--xmax", "2"});
    ASSERT_EQ(table.Status, 0) << table.Err;
    EXPECT_EQ(table.Out, std::string("x,f(x),f'(x)\n") + c.rows);
  }
}

TEST_F(AnalyseTest, HelpTellsOfBoth) {
  const TResult help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("curvana-plot --analyse"), std::string::npos);
  EXPECT_NE(help.Out.find("curvana-plot --table"), std::string::npos);
  EXPECT_EQ(Run({"--table", "--help"}).Out, help.Out);
}

// The text of the JSON array named key, from its "[" to its "]".
std::string JsonArrayText(const std::string& json, const std::string& key) {
  const std::size_t start = json.find("\"" + key + "\": [");
  if (start == std::string::npos) return {};
  return json.substr(start, json.find(']', start) - start + 1);
}

// The x of each finding of a JSON array, in its order.
std::vector<double> XsOf(const std::string& array) {
  std::vector<double> xs;
  for (std::size_t at = array.find("{\"x\": "); at != std::string::npos;
       at = array.find("{\"x\": ", at + 1))
    xs.push_back(std::stod(array.substr(at + 6)));
  return xs;
}

// f(x) = c as the roots of f - c: each solution's interval holds the true one, its value is c,
// and where f never reaches c there are none; with c = 0 the solutions are the roots.
TEST_F(AnalyseTest, LevelSolutions) {
  const struct {
    const char* function;
    const char* xmin;
    const char* xmax;
    const char* level;
    std::vector<double> solutions;
    const char* kind;
  } cases[] = {
      {"Sin(x)", "-4", "4", "0.5", {-3.6651914291880923, 0.5235987755982989, 2.6179938779914944}, "simple"},
      {"x*x", "-3", "3", "4", {-2, 2}, "simple"},
      {"x*x", "-3", "3", " 4 ", {-2, 2}, "simple"},
      {"x*x", "-3", "3", "-1", {}, ""},
      {"1/x", "-1", "1", "2", {0.5}, "simple"},
      {"Cos(x)", "-1", "1", "1", {0}, "touching"},
      {"x*x*x", "-2", "2", "-1e0", {-1}, "simple"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " = " + c.level);
    const TResult result =
        Run({"--analyse", "--function", c.function, "--xmin", c.xmin, "--xmax", c.xmax, "--level", c.level});
    ASSERT_EQ(result.Status, 0) << result.Err;
    const std::string solutions = JsonArrayText(result.Out, "solutions");
    const std::vector<double> xs = XsOf(solutions);
    ASSERT_EQ(xs.size(), c.solutions.size()) << solutions;
    for (std::size_t k = 0; k < xs.size(); ++k) EXPECT_NEAR(xs[k], c.solutions[k], 1e-9);
    std::string level = c.level;
    std::erase(level, ' ');
    EXPECT_NE(result.Out.find("\"level\": \"" + level + "\""), std::string::npos);
    if (!xs.empty()) {
      EXPECT_NE(solutions.find(std::string("\"kind\": \"") + c.kind + "\""), std::string::npos);
      // f's value at each solution is c.
      for (std::size_t at = solutions.find("\"y\": {\"value\": "); at != std::string::npos;
           at = solutions.find("\"y\": {\"value\": ", at + 1))
        EXPECT_NEAR(std::stod(solutions.substr(at + 15)), std::stod(level), 1e-12);
    }
  }
}

TEST_F(AnalyseTest, LevelZeroGivesTheRootsAndNoLevelKeepsTheOutput) {
  const std::vector<std::string> args = {"--analyse", "--function", "Sin(x)*x/2"};
  const TResult plain = Run(args);
  std::vector<std::string> withLevel = args;
  withLevel.insert(withLevel.end(), {"--level", "0.000e5"});
  const TResult level = Run(withLevel);
  ASSERT_EQ(level.Status, 0) << level.Err;
  const std::string roots = JsonArrayText(level.Out, "roots");
  EXPECT_EQ(JsonArrayText(level.Out, "solutions").substr(std::string("\"solutions\"").size()),
            roots.substr(std::string("\"roots\"").size()));
  // Without --level the output is as it was: no level, no solutions.
  EXPECT_EQ(plain.Out.find("\"solutions\""), std::string::npos);
  EXPECT_EQ(level.Out.substr(0, level.Out.find(",\n  \"level\"")), plain.Out.substr(0, plain.Out.rfind("\n}")));
}

// Where the search for the solutions runs out of its budget, its regions are uncertain of the
// search "level", beside f's own.
TEST_F(AnalyseTest, UndecidedSolutionsAreUncertainOfTheLevelSearch) {
  const TResult result = Run({"--analyse", "--function", "Sin(1/x)", "--xmin", "0.0001", "--xmax",
                              "1", "--level", "0.5"});
  ASSERT_EQ(result.Status, 0) << result.Err;
  const std::string uncertain = JsonArrayText(result.Out, "uncertain");
  EXPECT_NE(uncertain.find("\"search\": \"level\""), std::string::npos);
  EXPECT_NE(uncertain.find("\"search\": \"roots\""), std::string::npos);
}

}  // namespace
