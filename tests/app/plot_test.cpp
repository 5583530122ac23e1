// curvana-plot as its users meet it: a separate process with arguments, an exit status, one
// line per outcome on stdout or stderr, and a picture file.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "real.h"

namespace {

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

constexpr QRgb Red = 0xFFFF0000, Blue = 0xFF0000FF, White = 0xFFFFFFFF, Gray = 0xFF808080;

// The diagram's plot area for tick-label font 20 on 529 x 353 pixels.
constexpr int PlotLeft = 100, PlotTop = 20, PlotRight = 473, PlotBottom = 318;

class PlotTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work_.isValid());
    ASSERT_TRUE(QDir(work_.path()).mkpath("config"));
  }

  // Runs the tool with no display at all and with its own empty settings folder.
  TRun Run(const std::vector<std::string>& args) {
    QStringList arguments;
    for (const std::string& arg : args) arguments << QString::fromStdString(arg);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");  // the tool must choose offscreen by itself
    env.insert("XDG_CONFIG_HOME", Path("config"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work_.path());
    process.start(CURVANA_PLOT, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << "curvana-plot did not finish";
    TRun run;
    run.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
  }

  QString Path(const QString& name) const { return work_.filePath(name); }
  std::string File(const QString& name) const { return Path(name).toStdString(); }

  // Runs a plot written to name and loads the picture.
  QImage Plot(std::vector<std::string> args, const QString& name = "p.bmp",
              int expectedStatus = 0) {
    args.insert(args.end(), {"--output", File(name)});
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, expectedStatus) << run.Err;
    return QImage(Path(name)).convertToFormat(QImage::Format_RGB32);
  }

  QTemporaryDir work_;
};

// Every pixel of the outermost rows and columns is red, every other one white.
void ExpectEmptyFramedDiagram(const QImage& picture) {
  ASSERT_EQ(picture.size(), QSize(529, 353));
  int wrong = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const bool edge = x == 0 || y == 0 || x == picture.width() - 1 || y == picture.height() - 1;
      if (picture.pixel(x, y) != (edge ? Red : White)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

int CountColour(const QImage& picture, QRgb colour) {
  int count = 0;
  for (int y = 1; y < picture.height() - 1; ++y) {
    for (int x = 1; x < picture.width() - 1; ++x) count += picture.pixel(x, y) == colour;
  }
  return count;
}

// Over X -10..10 and the given Y range, the curve of f in colour passes near its row in each
// checked column.
void ExpectCurve(const QImage& picture, double (*f)(double), double yMin, double yMax,
                 QRgb colour) {
  const double scaleX = (PlotRight - PlotLeft) / 20.0;
  const double scaleY = (PlotBottom - PlotTop) / (yMax - yMin);
  int checked = 0;
  for (int column = PlotLeft + 3; column < PlotRight - 2; column += 11) {
    const double y = f(-10 + (column - PlotLeft) / scaleX);
    const int row = static_cast<int>(std::lround(PlotBottom - (y - yMin) * scaleY));
    if (row < PlotTop + 3 || row > PlotBottom - 3) continue;
    bool found = false;
    for (int r = row - 3; r <= row + 3; ++r) found = found || picture.pixel(column, r) == colour;
    EXPECT_TRUE(found) << "column " << column << " row " << row;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

std::string Shortest(double value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// ---------------------------------------------------------------------------------------------
// --eval

struct TEvalCase {
  std::string Function;
  std::vector<std::string> Points;
  std::string Lines;
  int Status;
};

TEST_F(PlotTool, EvalPrintsOneLinePerX) {
  const TEvalCase cases[] = {
      {"x*x", {"3", "-3", "0.5", "-.5e1"}, "9\n9\n0.25\n25\n", 0},
      {"a + x", {"5"}, "5\n", 0},  // blanks removed, other variables are 0
      {"(x+1)*(x-1)/4", {"3", "1"}, "2\n0\n", 0},
      {"1/x", {"0", "2"}, "Floating point division by zero\n0.5\n", 3},
      {"Ln(x)", {"-1", "1"}, "Invalid floating point operation\n0\n", 3},
      {"2x", {"1"}, "Invalid floating point operation\n", 3},
      {"2*-x", {"1"}, "Invalid floating point operation\n", 3},
      {"x", {"1.2.3", "1e40", "", "7", "1\n2", "x"},
       "Invalid number 1.2.3\nFloating point overflow\n0\n7\nInvalid number 1?2\nInvalid number x\n",
       3},
      {"1E40*x", {"1", "2"}, "Floating point overflow\nFloating point overflow\n", 3},
      {"a+b+c+d+e+f+g+h+i+j+k", {"1"}, "Too many variables in function\n", 3},
  };
  for (const TEvalCase& c : cases) {
    SCOPED_TRACE(c.Function);
    std::vector<std::string> args = {"--function", c.Function, "--eval"};
    args.insert(args.end(), c.Points.begin(), c.Points.end());
    const TRun run = Run(args);
    EXPECT_EQ(run.Out, c.Lines);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Err, "");
  }
}

TEST_F(PlotTool, EvalPrintsTheShortestTextOfThe48BitValue) {
  const TRun run = Run({"--function", "x+0.1", "--eval", "0", "1e-45"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const double tenth = Real48(0.1L).ToDouble();
  EXPECT_NE(tenth, 0.1);  // the 48-bit value is not the double nearest to 1/10
  EXPECT_EQ(run.Out, Shortest(tenth) + "\n" + Shortest(tenth) + "\n");
  EXPECT_EQ(std::stod(run.Out), tenth);
}

TEST_F(PlotTool, EvalAcceptsWhatTheWindowRefuses) {
  const TRun run = Run({"--function", "x^2 + pi", "--eval", "3", "-3"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::size_t newline = run.Out.find('\n');
  EXPECT_NEAR(std::stod(run.Out.substr(0, newline)), 9, 1e-9);
  EXPECT_NEAR(std::stod(run.Out.substr(newline + 1)), 9, 1e-9);
}

// ---------------------------------------------------------------------------------------------
// Usage

TEST_F(PlotTool, UsageErrorsExitWithOneAndTheUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},        {"--function"},           {"--eval"},
      {"plot.bmp"},       {"--output", ""},         {"--xmin", "1", "--eval", "2"},
      {"--derivative", "--eval", "1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err.rfind("curvana-plot: ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find("Usage:"), std::string::npos);
  }
}

TEST_F(PlotTool, HelpDescribesBothModes) {
  const TRun run = Run({"--help"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  for (const char* word : {"--eval", "--output", "--derivative", "--no-grid", "Exit status"}) {
    EXPECT_NE(run.Out.find(word), std::string::npos) << word;
  }
}

// ---------------------------------------------------------------------------------------------
// Plotting

TEST_F(PlotTool, DefaultPlotIsTheSineWithGrid) {
  const TRun run = Run({"--output", File("p.bmp")});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "");  // Qt's own diagnostics stay out
  const QImage picture = QImage(Path("p.bmp")).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(picture.size(), QSize(529, 353));
  EXPECT_EQ(picture.pixel(0, 0), Red);
  EXPECT_EQ(picture.pixel(528, 352), Red);
  ExpectCurve(picture, [](double x) { return std::sin(x); }, -10, 10, Blue);
  EXPECT_GT(CountColour(picture, Gray), 100);
  EXPECT_EQ(CountColour(picture, Red), 0);
  // The settings folder stays as it was.
  EXPECT_TRUE(QDir(Path("config")).isEmpty());
}

TEST_F(PlotTool, NoGridDrawsNoGreyAndKeepsTheRest) {
  const QImage grid = Plot({}, "grid.bmp");
  const QImage plain = Plot({"--no-grid"}, "plain.bmp");
  EXPECT_EQ(CountColour(plain, Gray), 0);
  int differing = 0;
  for (int y = 0; y < grid.height(); ++y) {
    for (int x = 0; x < grid.width(); ++x) {
      if (grid.pixel(x, y) != plain.pixel(x, y)) {
        ++differing;
        EXPECT_EQ(plain.pixel(x, y), White);
      }
    }
  }
  EXPECT_GT(differing, 0);
}

TEST_F(PlotTool, PngAndBmpHoldTheSamePicture) {
  const QImage bmp = Plot({"--function", "x*x/10-5"}, "p.bmp");
  const QImage png = Plot({"--function", "x*x/10-5"}, "p.PNG");
  EXPECT_EQ(bmp, png);
  QFile bmpFile(Path("p.bmp")), pngFile(Path("p.PNG"));
  ASSERT_TRUE(bmpFile.open(QIODevice::ReadOnly));
  ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(bmpFile.read(2), "BM");
  EXPECT_EQ(pngFile.read(4), "\x89PNG");
}

TEST_F(PlotTool, DerivativeAddsTheRedCosineOverThePlot) {
  const QImage plain = Plot({"--ymin", "-2", "--ymax", "2"}, "plain.bmp");
  const QImage derived = Plot({"--ymin", "-2", "--ymax", "2", "--derivative"}, "derived.bmp");
  ExpectCurve(derived, [](double x) { return std::cos(x); }, -2, 2, Red);
  ExpectCurve(derived, [](double x) { return std::sin(x); }, -2, 2, Blue);
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      if (plain.pixel(x, y) != derived.pixel(x, y)) {
        ASSERT_EQ(derived.pixel(x, y), Red) << x << "," << y;
      }
    }
  }
}

struct TRefusalCase {
  std::vector<std::string> Args;
  std::string Message;
};

TEST_F(PlotTool, RefusalPrintsItsMessageAndWritesTheEmptyDiagram) {
  const TRefusalCase cases[] = {
      {{"--xmin", "1e-5"}, "Error in minimal X"},
      {{"--ymax", "5+"}, "Error in maximal Y"},
      {{"--xmin", "5", "--xmax", "5", "--ymin", "1", "--ymax", "0"}, "XMin >= XMax"},
      {{"--ymin", "3", "--ymax", "-3"}, "YMin >= YMax"},
      {{"--function", "(x"}, "Revise the number of brackets!"},
      {{"--function", "Sin[x]"}, "Impermissible symbol in function"},
      {{"--function", "2^x"}, "Impermissible symbol in function"},
      {{"--function", "X*x"}, "Warning! Unknown identifier : X"},
      {{"--function", "Ln(x)", "--derivative"}, "Cannot calculate the function!"},
      {{"--function", "2*-x"}, "Cannot calculate the function!"},
      {{"--function", "  "}, "The null string entered."},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {"--output", File("r.bmp")});
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, c.Message + "\n");
    EXPECT_EQ(run.Out, "");
    ExpectEmptyFramedDiagram(QImage(Path("r.bmp")).convertToFormat(QImage::Format_RGB32));
    ASSERT_TRUE(QFile::remove(Path("r.bmp")));
  }
}

TEST_F(PlotTool, RaisedErrorPrintsItsTextAndExitsThree) {
  const TRefusalCase cases[] = {
      {{"--xmin", "-1e39"}, "Floating point overflow"},
      {{"--function", "1E40*x"}, "Floating point overflow"},
  };
  for (const TRefusalCase& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {"--output", File("e.png")});
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 3);
    EXPECT_EQ(run.Err, c.Message + "\n");
    ExpectEmptyFramedDiagram(QImage(Path("e.png")).convertToFormat(QImage::Format_RGB32));
  }
}

TEST_F(PlotTool, UnwritableOutputNamesTheFile) {
  const std::string file = File("missing/p.bmp");
  const TRun run = Run({"--output", file});
  EXPECT_EQ(run.Status, 3);
  EXPECT_NE(run.Err.find(file), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
}

TEST_F(PlotTool, WithoutOutputNothingIsWritten) {
  EXPECT_EQ(Run({"--function", "x"}).Status, 0);
  EXPECT_EQ(Run({"--function", "Sin[x]"}).Status, 2);
  QDir work(work_.path());
  EXPECT_EQ(work.entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"config"});
}

// The README's picture is what the tool draws today, pixel for pixel.
TEST_F(PlotTool, ReadmePictureIsCurrent) {
  const QImage made = Plot({"--function", "Sin(x)*x/2", "--ymin", "-6", "--ymax", "6",
                            "--derivative"},
                           "readme.png");
  const QImage committed =
      QImage(CURVANA_SOURCE_DIR "/docs/curvana.png").convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(committed.isNull());
  EXPECT_TRUE(made == committed)
      << "docs/curvana.png is out of date: remake it with the command in README.md";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
