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
  EXPECT_NE(logarithm.Out.find("\"kind\": \"undefined\""), std::string::npos);
  EXPECT_NE(logarithm.Out.find("\"integral\": {\"value\": null, \"reason\": \"f is not defined near x = "),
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

TEST_F(AnalyseTest, HelpTellsOfBoth) {
  const TResult help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("curvana-plot --analyse"), std::string::npos);
  EXPECT_NE(help.Out.find("curvana-plot --table"), std::string::npos);
  EXPECT_EQ(Run({"--table", "--help"}).Out, help.Out);
}

}  // namespace
