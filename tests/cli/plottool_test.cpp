// curvana-plot as its users meet it: a separate process with arguments, an exit status, one
// line per outcome on stdout or stderr, and a picture file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>

#include "canvas.h"
#include "diagram.h"
#include "filewrite.h"
#include "real.h"
#include "windowfacts.h"

namespace {

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// The read end of a fifo, opened before the writer comes so that the writer never waits, and
// what came through it.
struct TFifoReader {
  int Descriptor = -1;
  std::string Data;
};

// A process to start: the program (looked up on PATH when its name has no slash), its
// arguments after its name, the folder it starts in, its whole environment, and where its
// standard output goes (-1: captured in TRun::Out).
struct TSpawn {
  std::string Program;
  std::vector<std::string> Args;
  std::string Folder;
  std::vector<std::string> Environment;
  int StandardOutput = -1;
  TFifoReader* Fifo = nullptr;
};

// The test's environment without a display, with the settings folder given.
std::vector<std::string> ToolEnvironment(const std::string& configFolder) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    bool dropped = false;
    for (const char* name :
         {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "XDG_CONFIG_HOME="})
      dropped = dropped || variable.starts_with(name);
    if (!dropped) environment.emplace_back(variable);
  }
  environment.emplace_back("QT_QPA_PLATFORM=xcb");  // a tool that started Qt's GUI would fail
  environment.push_back("XDG_CONFIG_HOME=" + configFolder);
  return environment;
}

// Runs the process to its end, reading its stderr, its stdout unless it goes elsewhere, and the
// fifo while it runs. Once the process has closed its outputs (it has ended), what the fifo
// still holds is read and the fifo is left.
TRun Spawn(const TSpawn& spawn) {
  TRun run;
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if ((spawn.StandardOutput < 0 && pipe2(out, O_CLOEXEC) != 0) || pipe2(err, O_CLOEXEC) != 0) {
    run.Err = "no pipe";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(
      &actions, spawn.StandardOutput < 0 ? out[1] : spawn.StandardOutput, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, spawn.Folder.c_str());
  std::vector<std::string> words = spawn.Args;
  words.insert(words.begin(), spawn.Program);
  std::vector<char*> argv, envp;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = spawn.Environment;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t child = -1;
  const int started = posix_spawnp(&child, spawn.Program.c_str(), &actions, nullptr, argv.data(),
                                   envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (out[1] >= 0) close(out[1]);
  close(err[1]);

  pollfd watched[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0},
                       {spawn.Fifo != nullptr ? spawn.Fifo->Descriptor : -1, POLLIN, 0}};
  std::string* targets[3] = {&run.Out, &run.Err,
                             spawn.Fifo != nullptr ? &spawn.Fifo->Data : nullptr};
  // One read per wake-up, so that a full stderr pipe never waits behind a blocked read of stdout.
  const auto readSome = [&](int k) {
    char buffer[65536];
    const ssize_t got = read(watched[k].fd, buffer, sizeof buffer);
    if (got > 0) targets[k]->append(buffer, static_cast<std::size_t>(got));
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      if (k < 2) close(watched[k].fd);
      watched[k].fd = -1;
    }
    return got > 0;
  };
  while (watched[0].fd >= 0 || watched[1].fd >= 0) {
    if (poll(watched, 3, -1) < 0 && errno != EINTR) break;
    for (int k = 0; k < 3; ++k) {
      if (watched[k].fd >= 0 && (watched[k].revents & (POLLIN | POLLHUP)) != 0) readSome(k);
    }
  }
  while (watched[2].fd >= 0 && readSome(2)) {
  }
  if (started != 0) {
    run.Err = "cannot start " + spawn.Program + ": " + std::strerror(started);
    return run;
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

constexpr QRgb Red = 0xFFFF0000, Blue = 0xFF0000FF, White = 0xFFFFFFFF, Gray = 0xFF808080;

class PlotTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(work_.isValid());
    ASSERT_TRUE(QDir(work_.path()).mkpath("config"));
  }

  // Runs the tool with no display at all and with its own empty settings folder; the arguments
  // go to it as bytes.
  TRun Run(const std::vector<std::string>& args, int standardOutput = -1,
           TFifoReader* fifo = nullptr) {
    TSpawn spawn;
    spawn.Program = CURVANA_PLOT;
    spawn.Args = args;
    spawn.Folder = work_.path().toStdString();
    spawn.Environment = ToolEnvironment(File("config"));
    spawn.StandardOutput = standardOutput;
    spawn.Fifo = fifo;
    return Spawn(spawn);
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

// The names in the folder, as bytes.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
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
      {"x", {"1.2.3", "1e40", "", "7", "1\n2", "x", "   ", " 2.5 "},
       "Invalid number 1.2.3\nFloating point overflow\nInvalid number \n7\nInvalid number 1?2\n"
       "Invalid number x\nInvalid number    \n2.5\n",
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
  const struct {
    std::vector<std::string> Args;
    std::string Message;  // the first line, after the program's name
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"plot.bmp"}, "unexpected argument plot.bmp"},
      {{"--function"}, "option --function needs a value"},
      {{"--xmin", "1", "--size"}, "option --size needs a value"},
      {{"--format"}, "option --format needs a value"},
      {{"--eval"}, "option --eval needs at least one value of x"},
      {{"--output", ""}, "option --output needs a file name"},
      {{"--format", "gif"}, "option --format needs bmp, png or svg, not gif"},
      {{"--threads", "1025"}, "option --threads needs a whole number from 1 to 1024, not 1025"},
      {{"--shard", "2/2"}, "option --shard needs K/N with 0 <= K < N, such as 0/4, not 2/2"},
      // The first plotting option is the one named.
      {{"--xmin", "1", "--eval", "2"}, "option --xmin cannot be used with --eval"},
      {{"--function", "x", "--derivative", "--grid", "--eval", "1"},
       "option --derivative cannot be used with --eval"},
      {{"--format", "png", "--eval", "1"}, "option --format cannot be used with --eval"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    const TRun run = Run(c.Args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(run.Err.starts_with("curvana-plot: " + c.Message + "\n\nUsage:")) << run.Err;
  }
}

TEST_F(PlotTool, HelpDescribesBothModes) {
  const TRun run = Run({"--help"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  for (const char* word :
       {"--eval", "--output", "--format", "--derivative", "--no-grid", "--size", "--font-size",
        "svg", "Exit status"}) {
    EXPECT_NE(run.Out.find(word), std::string::npos) << word;
  }
}

// ---------------------------------------------------------------------------------------------
// Plotting

// The tool loads no Qt library, directly or through another: Qt's GUI libraries cost most of a
// run's start-up, and Qt Core alone some milliseconds and megabytes.
TEST_F(PlotTool, LoadsNoQtLibrary) {
  TSpawn spawn;
  spawn.Program = "ldd";
  spawn.Args = {CURVANA_PLOT};
  spawn.Folder = work_.path().toStdString();
  spawn.Environment = ToolEnvironment(File("config"));
  const TRun run = Spawn(spawn);
  ASSERT_EQ(run.Status, 0) << run.Err;
  ASSERT_NE(run.Out.find("libc.so"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("libQt"), std::string::npos) << run.Out;
}

TEST_F(PlotTool, DefaultPlotIsTheSineWithGrid) {
  const TRun run = Run({"--output", File("p.bmp")});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "");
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
  // A folder is told in the system's own words.
  const TRun folder = Run({"--output", File("config")});
  EXPECT_EQ(folder.Status, 3);
  EXPECT_EQ(folder.Err, "Cannot write file " + File("config") + ": Is a directory\n");
}

TEST_F(PlotTool, WithoutOutputNothingIsWritten) {
  EXPECT_EQ(Run({"--function", "x"}).Status, 0);
  EXPECT_EQ(Run({"--function", "Sin[x]"}).Status, 2);
  QDir work(work_.path());
  EXPECT_EQ(work.entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"config"});
}

// ---------------------------------------------------------------------------------------------
// Where the picture goes

struct TFormatCase {
  std::vector<std::string> Args;
  QString Name;
  const char* Magic;
};

TEST_F(PlotTool, FormatOptionOverridesTheNameAndStandardOutputTakesBmp) {
  const QImage reference = Plot({}, "reference.bmp");
  const TFormatCase cases[] = {
      {{}, "-", "BM"},
      {{"--format", "bmp"}, "-", "BM"},
      {{"--format", "png"}, "-", "\x89PNG"},
      {{"--format", "png"}, "p.bmp", "\x89PNG"},
      {{"--format", "bmp"}, "p.png", "BM"},
  };
  for (const TFormatCase& c : cases) {
    SCOPED_TRACE(c.Name.toStdString() + " " + (c.Args.empty() ? "" : c.Args[1]));
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {"--output", c.Name.toStdString()});
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    QByteArray bytes = QByteArray::fromStdString(run.Out);
    if (c.Name != "-") {
      EXPECT_EQ(run.Out, "");
      QFile file(Path(c.Name));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      bytes = file.readAll();
    }
    EXPECT_TRUE(bytes.startsWith(c.Magic));
    EXPECT_EQ(QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32), reference);
  }
  EXPECT_FALSE(QFile::exists(Path("-")));
}

// A full device, and a pipe whose reader has gone (| head -c1): the failure is told and the
// status is 3, never a silent death by SIGPIPE.
TEST_F(PlotTool, StandardOutputThatCannotBeWrittenIsReported) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  close(pipeEnds[0]);
  const struct {
    int Output;
    const char* Reason;
  } outputs[] = {{full, "No space left on device"}, {pipeEnds[1], "Broken pipe"}};
  for (const auto& output : outputs) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--eval", "1"}, {"--help"}, {"--version"}, {"--output", "-"},
             {"--format", "png", "--output", "-"}, {"--output", "/dev/stdout"}}) {
      SCOPED_TRACE(args.back() + " to " + output.Reason);
      const TRun run = Run(args, output.Output);
      EXPECT_EQ(run.Status, 3);
      EXPECT_EQ(run.Err, args.back() == "/dev/stdout"
                             ? "Cannot write file /dev/stdout: " + std::string(output.Reason) + "\n"
                             : "curvana-plot: cannot write to standard output: " +
                                   std::string(output.Reason) + "\n");
    }
  }
  close(full);
  close(pipeEnds[1]);
}

// The names of open descriptors are written to the descriptor, as --output - is, at its offset
// or appending: what the file held before stays, and no file is put in its place.
TEST_F(PlotTool, DescriptorNamesAreWrittenToTheDescriptor) {
  const std::string picture = Run({"--output", "-"}).Out;
  ASSERT_TRUE(picture.starts_with("BM"));
  const std::string file = File("g");
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    for (const int append : {O_APPEND, 0}) {
      SCOPED_TRACE(std::string(name) + (append != 0 ? " appending" : " at the end"));
      const int output = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | append, 0600);
      ASSERT_GE(output, 0);
      ASSERT_EQ(write(output, "hdr\n", 4), 4);
      const TRun run = Run({"--output", name}, output);
      EXPECT_EQ(run.Status, 0) << run.Err;
      close(output);
      QFile written(QString::fromStdString(file));
      ASSERT_TRUE(written.open(QIODevice::ReadOnly));
      EXPECT_TRUE(written.readAll().toStdString() == "hdr\n" + picture);
      EXPECT_EQ(NamesIn(work_.path().toStdString()), (std::vector<std::string>{"config", "g"}));
    }
  }
  const TRun toError = Run({"--output", "/dev/stderr"});
  EXPECT_EQ(toError.Status, 0);
  EXPECT_TRUE(toError.Err == picture);
  const TRun closed = Run({"--output", "/dev/fd/9"});
  EXPECT_EQ(closed.Status, 3);
  EXPECT_EQ(closed.Err, "Cannot write file /dev/fd/9: Bad file descriptor\n");

  // A deleted file's descriptor: the file of the name its link shows is none of its business.
  const std::string deleted = File("victim.bin");
  const int output = open(deleted.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(output, 0);
  ASSERT_EQ(unlink(deleted.c_str()), 0);
  {
    QFile unrelated(QString::fromStdString(deleted + " (deleted)"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.write("unrelated");
  }
  const TRun run = Run({"--output", "/proc/self/fd/1"}, output);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(lseek(output, 0, SEEK_END), static_cast<off_t>(picture.size()));
  close(output);
  QFile unrelated(QString::fromStdString(deleted + " (deleted)"));
  ASSERT_TRUE(unrelated.open(QIODevice::ReadOnly));
  EXPECT_EQ(unrelated.readAll(), QByteArray("unrelated"));
}

bool IsCharacterDevice(const std::string& path) {
  struct stat entry {};
  return lstat(path.c_str(), &entry) == 0 && S_ISCHR(entry.st_mode);
}

// A device is written to, never replaced by a file. As root the devices are nodes of the test's
// own (the null and the full device), so that a fault cannot replace the system's.
TEST_F(PlotTool, DevicesAreWrittenToNotReplaced) {
  std::string null = "/dev/null", full = "/dev/full";
  if (geteuid() == 0) {
    null = File("null");
    full = File("full");
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
      GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);
  }
  const TRun toNull = Run({"--output", null});
  EXPECT_EQ(toNull.Status, 0) << toNull.Err;
  EXPECT_EQ(toNull.Err, "");
  const TRun toFull = Run({"--output", full});
  EXPECT_EQ(toFull.Status, 3);
  EXPECT_EQ(toFull.Err, "Cannot write file " + full + ": No space left on device\n");
  EXPECT_TRUE(IsCharacterDevice(null));
  EXPECT_TRUE(IsCharacterDevice(full));
}

TEST_F(PlotTool, FifoGetsThePicture) {
  const std::string fifo = File("picture.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TFifoReader reader;
  reader.Descriptor = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader.Descriptor, 0);
  const TRun run = Run({"--function", "x", "--output", fifo}, -1, &reader);
  close(reader.Descriptor);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(reader.Data.starts_with("\x89PNG"));
  EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(reader.Data)).size(), QSize(529, 353));
  struct stat entry {};
  ASSERT_EQ(lstat(fifo.c_str(), &entry), 0);
  EXPECT_TRUE(S_ISFIFO(entry.st_mode));
}

TEST_F(PlotTool, FileNamesAreBytes) {
  const TRun saved = Run({"--output", "plot\xff.bmp"});
  EXPECT_EQ(saved.Status, 0) << saved.Err;
  EXPECT_EQ(NamesIn(work_.path().toStdString()),
            (std::vector<std::string>{"config", "plot\xff.bmp"}));
  // Qt cannot name this file, so its temporary folder could not remove it.
  EXPECT_EQ(unlink((work_.path().toStdString() + "/plot\xff.bmp").c_str()), 0);
  const TRun failed = Run({"--output", "missing\xff/plot.bmp"});
  EXPECT_EQ(failed.Status, 3);
  EXPECT_EQ(failed.Err, "Cannot write file missing\xff/plot.bmp: No such file or directory\n");
}

struct TFullCase {
  const char* Extension;
  int FreeBytes;  // left free after the file system was filled
};

// On a full file system the old picture stays byte for byte and no temporary file is left. The
// small file system is a tmpfs in a private mount namespace of a user namespace of the test's
// own, where any user may mount one. The picture drawn is larger than the one page left free.
TEST_F(PlotTool, FullFileSystemKeepsTheOldPicture) {
  static constexpr char script[] =
      "fs=\"$2/fs\"; picture=\"$fs/plot.$3\"\n"
      "mount -t tmpfs -o size=1m tmpfs \"$fs\" || exit 77\n"
      "cp \"$2/old.$3\" \"$picture\" || exit 78\n"
      "dd if=/dev/zero of=\"$fs/fill\" bs=4k 2>/dev/null\n"
      "truncate -s \"-$4\" \"$fs/fill\" || exit 78\n"
      "\"$1\" --function 'Sin(x)*x/2' --derivative --size 1200x800 --output \"$picture\"\n"
      "status=$?\n"
      "cp \"$picture\" \"$2/after\" && ls -A \"$fs\" > \"$2/list\" || exit 78\n"
      "exit $status\n";
  const TFullCase cases[] = {{"png", 0}, {"png", 4096}, {"bmp", 0}, {"bmp", 4096}};
  for (const TFullCase& c : cases) {
    const std::string extension = c.Extension;
    SCOPED_TRACE(extension + " with " + std::to_string(c.FreeBytes) + " bytes free");
    const QString folder = QString("%1-%2").arg(c.Extension).arg(c.FreeBytes);
    ASSERT_TRUE(QDir(work_.path()).mkpath(folder + "/fs"));
    const QString old = folder + "/old." + extension.c_str();
    ASSERT_EQ(Run({"--output", File(old)}).Status, 0);
    TSpawn spawn;
    spawn.Program = "unshare";
    spawn.Args = {"--map-root-user", "--mount", "--propagation", "private", "sh", "-c", script,
                  "sh", CURVANA_PLOT, File(folder), extension, std::to_string(c.FreeBytes)};
    spawn.Folder = work_.path().toStdString();
    spawn.Environment = ToolEnvironment(File("config"));
    const TRun run = Spawn(spawn);
    if (run.Status == -1 || run.Status == 77 || run.Err.starts_with("unshare"))
      GTEST_SKIP() << "this system allows no user namespace with a mount of its own: " << run.Err;
    EXPECT_EQ(run.Status, 3);
    EXPECT_EQ(run.Err, "Cannot write file " + File(folder) + "/fs/plot." + extension +
                           ": No space left on device\n");
    QFile before(Path(old)), after(Path(folder + "/after")), list(Path(folder + "/list"));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(before.readAll() == after.readAll());
    EXPECT_EQ(list.readAll(), "fill\nplot." + QByteArray(c.Extension) + "\n");
  }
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


// ---------------------------------------------------------------------------------------------
// SVG and sizes

// Runs a checking tool found on PATH (xmllint, rsvg-convert) in the test's folder.
TRun RunTool(const std::string& program, const std::vector<std::string>& args,
             const std::string& folder) {
  TSpawn spawn;
  spawn.Program = program;
  spawn.Args = args;
  spawn.Folder = folder;
  for (char** entry = environ; *entry != nullptr; ++entry) spawn.Environment.emplace_back(*entry);
  return Spawn(spawn);
}

std::string ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The cell boxes of the drawing's texts: each text, or glyph outline path with its title, comes
// right after the <rect> of its box.
std::vector<QRect> TextBoxes(const std::string& svg) {
  std::vector<QRect> boxes;
  std::size_t at = 0;
  while ((at = svg.find("\n<rect ", at)) != std::string::npos) {
    const std::size_t end = svg.find('\n', at + 1);
    int x = 0, y = 0, width = 0, height = 0;
    const std::size_t lineEnd = svg.find('\n', end + 1);
    const std::string_view line(svg.data() + end + 1, lineEnd - end - 1);
    const bool text = line.starts_with("<text ") ||
                      (line.starts_with("<path ") && line.find("<title>") != std::string::npos);
    if (text && std::sscanf(svg.c_str() + at, "\n<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"",
                            &x, &y, &width, &height) == 4)
      boxes.emplace_back(x, y, width, height);
    at = end;
  }
  return boxes;
}

// How strongly a pixel shows a pure red or blue: that channel above the larger of the others.
int Tint(QRgb pixel, QRgb colour) {
  if (colour == Blue) return qBlue(pixel) - std::max(qRed(pixel), qGreen(pixel));
  return qRed(pixel) - std::max(qGreen(pixel), qBlue(pixel));
}

// The rendered SVG against the bitmap: outside the texts and the curves' antialiased edges
// every pixel is the same (frame, axes, ticks, grid, background); every curve pixel (blue or
// red inside the frame) has a clearly tinted pixel within one pixel (but where the curves
// cross), and every strongly tinted
// pixel lies within one pixel of a curve pixel of its colour; each text box holds ink in both,
// centred within 3 pixels.
void ExpectSamePicture(const QImage& bitmap, const QImage& rendered,
                       const std::vector<QRect>& texts) {
  ASSERT_EQ(rendered.size(), bitmap.size());
  const int width = bitmap.width(), height = bitmap.height();
  const auto curve = [&](int x, int y, QRgb colour) {
    return x > 0 && y > 0 && x < width - 1 && y < height - 1 && bitmap.pixel(x, y) == colour;
  };
  const auto near = [&](int x, int y, auto test) {
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        if (x + i >= 0 && y + j >= 0 && x + i < width && y + j < height && test(x + i, y + j))
          return true;
    return false;
  };
  int different = 0, missing = 0, stray = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (std::any_of(texts.begin(), texts.end(),
                      [&](const QRect& box) { return box.adjusted(-3, -3, 3, 3).contains(x, y); }))
        continue;
      const bool nearCurve = near(x, y, [&](int u, int v) {
        return curve(u, v, Blue) || curve(u, v, Red);
      });
      if (!nearCurve && rendered.pixel(x, y) != bitmap.pixel(x, y)) {
        if (++different <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
      }
      for (const QRgb colour : {Blue, Red}) {
        // Where the curves cross, the one drawn later covers the other's antialiased edge.
        const QRgb other = colour == Blue ? Red : Blue;
        if (curve(x, y, colour) &&
            !near(x, y, [&](int u, int v) { return Tint(rendered.pixel(u, v), colour) >= 80; }) &&
            !near(x, y, [&](int u, int v) { return curve(u, v, other); }))
          if (++missing <= 5) ADD_FAILURE() << "curve pixel (" << x << ", " << y << ") not shown";
        const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
        if (!edge && Tint(rendered.pixel(x, y), colour) >= 160 &&
            !near(x, y, [&](int u, int v) { return curve(u, v, colour); }))
          ++stray;
      }
    }
  }
  EXPECT_EQ(different, 0);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(stray, 0);
  for (const QRect& box : texts) {
    const auto inkCentre = [&](const QImage& picture) {
      const QRect area = box.adjusted(-3, -3, 3, 3).intersected(picture.rect());
      QRect ink;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          if (qGray(picture.pixel(x, y)) < 128 || Tint(picture.pixel(x, y), Red) > 100)
            ink |= QRect(x, y, 1, 1);
      return ink;
    };
    const QRect drawn = inkCentre(bitmap), shown = inkCentre(rendered);
    ASSERT_FALSE(drawn.isEmpty());
    ASSERT_FALSE(shown.isEmpty()) << "no text at " << box.x() << ", " << box.y();
    EXPECT_LE((drawn.center() - shown.center()).manhattanLength(), 3)
        << "text at " << box.x() << ", " << box.y();
  }
}

class SvgPicture : public PlotTool {
 protected:
  // Checks the SVG file with xmllint, renders it at 1:1 and compares it with the bitmap.
  void ExpectRendersAs(const QString& svgName, const QImage& bitmap) {
    const std::string folder = work_.path().toStdString();
    const TRun xml = RunTool("xmllint", {"--noout", File(svgName)}, folder);
    EXPECT_EQ(xml.Status, 0) << xml.Err;
    EXPECT_EQ(xml.Err, "");
    const QString png = svgName + ".png";
    const TRun render = RunTool("rsvg-convert", {File(svgName), "-o", File(png)}, folder);
    ASSERT_EQ(render.Status, 0) << render.Err;
    const QImage rendered = QImage(Path(png)).convertToFormat(QImage::Format_RGB32);
    ExpectSamePicture(bitmap.convertToFormat(QImage::Format_RGB32), rendered,
                      TextBoxes(ReadText(Path(svgName))));
  }
};

// The worked example of the window's diagram: -10..10 x -2..2 with the grid.
TEST_F(SvgPicture, WorkedExampleRendersAsTheBitmap) {
  const std::vector<std::string> args = {"--ymin", "-2", "--ymax", "2"};
  const QImage bitmap = Plot(args, "p.bmp");
  Plot(args, "p.svg");
  const std::string svg = ReadText(Path("p.svg"));
  EXPECT_NE(svg.find("viewBox=\"0 0 529 353\""), std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray=\"1 1\""), std::string::npos);
  EXPECT_NE(svg.find(">-10.0000</text>"), std::string::npos);
  EXPECT_NE(svg.find("font-family=\"'Times New Roman', 'Liberation Serif', serif\""),
            std::string::npos);
  ExpectRendersAs("p.svg", bitmap);
}

// A curve with a gap (the function fails for |x| < 2) and the derivative's red spline over it,
// drawn by the diagram into its bitmap and into its SVG, with text and with glyph outlines.
TEST_F(SvgPicture, GapAndDerivativeRenderAsTheBitmap) {
  TSplineUnit splines;
  TDiagramImage diagram(DiagramWidth, DiagramHeight, splines);
  ApplyStoredDiagramValues(diagram);
  ApplyPlotValues(diagram, true, PlotFontSize);
  diagram.XMin = -10;
  diagram.XMax = 10;
  diagram.YMin = -2;
  diagram.YMax = 2;
  diagram.ClearDiagram();
  diagram.Ramka(clRed, 1);
  auto gapped = [](Real48 x) {
    if (std::fabs(x.ToDouble()) < 2) RaiseFloatError(TFloatErrorKind::InvalidOperation);
    return Real48(std::sin(x.ToDouble()) * 1.5);
  };
  diagram.GraphFunction(TRealFunction(gapped));
  std::vector<TRealPoint> points(DerivativePointCount);
  for (int k = 0; k < DerivativePointCount; ++k) {
    const long double x = -10 + k * (20.0L / DerivativePointCount);
    points[k] = {Real48(x), Real48(1.5 * std::cos(x))};
  }
  diagram.PenColor = clRed;
  diagram.PlotSpline(points.data(), DerivativePointCount, Real48(2.0L));
  diagram.Canvas().SaveToFile(File("p.bmp"), TPictureFormat::Bmp);
  diagram.Canvas().SaveToFile(File("p.svg"), TPictureFormat::Svg);
  WriteFileBytes(File("outlines.svg"), diagram.Canvas().EncodeSvg(TSvgText::Outlines));
  const QImage bitmap(Path("p.bmp"));
  // The gap: no blue in the columns of -1.5..1.5.
  const QImage rendered = [&] {
    RunTool("rsvg-convert", {File("p.svg"), "-o", File("gap.png")}, work_.path().toStdString());
    return QImage(Path("gap.png")).convertToFormat(QImage::Format_RGB32);
  }();
  for (int x = diagram.XToPixel(Real48(-1.5)); x <= diagram.XToPixel(Real48(1.5)); ++x)
    for (int y = 1; y < DiagramHeight - 1; ++y) ASSERT_LT(Tint(rendered.pixel(x, y), Blue), 40);
  ExpectRendersAs("p.svg", bitmap);
  const std::string outlines = ReadText(Path("outlines.svg"));
  EXPECT_EQ(outlines.find("<text"), std::string::npos);
  ExpectRendersAs("outlines.svg", bitmap);
}

TEST_F(PlotTool, SvgFromTheNameTheFormatOrToStandardOutput) {
  ASSERT_EQ(Run({"--output", File("a.SVG")}).Status, 0);
  ASSERT_EQ(Run({"--output", File("b.bmp"), "--format", "svg"}).Status, 0);
  const TRun out = Run({"--output", "-", "--format", "svg"});
  ASSERT_EQ(out.Status, 0) << out.Err;
  const std::string a = ReadText(Path("a.SVG"));
  EXPECT_EQ(a.rfind("<?xml", 0), 0u);
  EXPECT_EQ(ReadText(Path("b.bmp")), a);
  EXPECT_EQ(out.Out, a);
}

// A picture at another size follows the layout's formulas: with font size 16 on 800 x 600,
// LabelWidth = (16 div 2) * 5 = 40 and LabelHeight = 16, so the plot area runs from column
// 2 * 40 = 80 to 800 - 40 - 40 div 8 = 755 and from row 16 to 600 - 15 - 16 = 569.
TEST_F(PlotTool, OtherSizeFollowsTheLayout) {
  const QImage picture = Plot({"--size", "800x600", "--font-size", "16", "--ymin", "-2",
                               "--ymax", "2"});
  ASSERT_EQ(picture.size(), QSize(800, 600));
  const QRgb black = 0xFF000000;
  EXPECT_EQ(picture.pixel(0, 0), Red);
  EXPECT_EQ(picture.pixel(799, 599), Red);
  // The Y axis from row 569 up to 4 above the plot area, the X axis 25 beyond its right end.
  EXPECT_EQ(picture.pixel(80, 569), black);
  EXPECT_EQ(picture.pixel(80, 13), black);
  EXPECT_NE(picture.pixel(80, 12), black);
  EXPECT_EQ(picture.pixel(779, 569), black);
  EXPECT_NE(picture.pixel(780, 569), black);
  // The last X tick at the plot area's right edge, the top Y tick at its top.
  EXPECT_EQ(picture.pixel(755, 571), black);
  EXPECT_EQ(picture.pixel(77, 16), black);
  // sin(x) * 0 + 0 at x = 0, the middle column: row 569 - (0 + 2) * (569 - 16) / 4.
  const int middle = 80 + (755 - 80) / 2;
  EXPECT_TRUE(picture.pixel(middle, 569 - 2 * 553 / 4) == Blue ||
              picture.pixel(middle, 569 - 2 * 553 / 4 + 1) == Blue);
}

TEST_F(PlotTool, SizesTheLayoutCannotFitAreRefusedUpFront) {
  struct TCase {
    std::vector<std::string> Args;
    std::string Message;
  };
  const std::string noRoom = "leaves no room for the plot area inside the margins";
  const TCase cases[] = {
      {{"--size", "156x353"}, "size 156x353 " + noRoom + ": with font size 20 the width must be "
                                                         "at least 157 and the height at least 56"},
      {{"--size", "529x55"}, noRoom},
      {{"--size", "0x0"}, noRoom},
      {{"--size", "100x100", "--font-size", "30"}, "at least 235 and the height at least 76"},
      {{"--size", "10001x353"}, "size 10001x353 is too large: at most 10000 pixels either way"},
      {{"--size", "529x10001"}, "too large"},
      {{"--size", "99999x1"}, "size 99999x1 is too large"},
      {{"--size", "100000x1"}, "size 100000x1 is too large"},
      {{"--size", "99999999999999999999x1"}, "too large"},
      {{"--size", "1x000000000000010001"}, "size 1x000000000000010001 is too large"},
      {{"--size", "529"}, "needs WIDTHxHEIGHT"},
      {{"--size", "529x"}, "needs WIDTHxHEIGHT"},
      {{"--size", "-5x10"}, "needs WIDTHxHEIGHT"},
      {{"--size", "529x353x1"}, "needs WIDTHxHEIGHT"},
      {{"--size", " 529x353"}, "needs WIDTHxHEIGHT"},
      {{"--font-size", "0"}, "needs a whole number from 1 to 255"},
      {{"--font-size", "256"}, "needs a whole number from 1 to 255"},
      {{"--font-size", "1e1"}, "needs a whole number from 1 to 255"},
      {{"--size", "529x353", "--eval", "1"}, "cannot be used with --eval"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args[1]);
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {"--output", File("refused.bmp")});
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_FALSE(QFile::exists(Path("refused.bmp")));
  }
  // The smallest size that fits draws.
  const QImage smallest = Plot({"--size", "157x56"});
  EXPECT_EQ(smallest.size(), QSize(157, 56));
  // Each number is read whole, leading zeros and all.
  EXPECT_EQ(Plot({"--size", "00000157x0056", "--font-size", "020"}).size(), QSize(157, 56));
}

// ---------------------------------------------------------------------------------------------
// Files under signals and races

// The tool's environment with the file calls shim preloaded and the variables given. The
// sanitizer runtime would refuse to run behind a library loaded before it.
std::vector<std::string> ShimEnvironment(const std::string& configFolder,
                                         const std::vector<std::string>& variables) {
  std::vector<std::string> environment = ToolEnvironment(configFolder);
  bool asanOptions = false;
  for (std::string& variable : environment) {
    if (variable.starts_with("ASAN_OPTIONS=")) {
      variable += ":verify_asan_link_order=0";
      asanOptions = true;
    }
  }
  if (!asanOptions) environment.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0");
  environment.push_back(std::string("LD_PRELOAD=") + CURVANA_FILE_CALLS_SHIM);
  environment.insert(environment.end(), variables.begin(), variables.end());
  return environment;
}

// Starts the tool without waiting for it, its output thrown away, with the signals under test
// at their default action; with ignoreHangup, SIGHUP ignored from the start, as nohup does.
pid_t StartTool(const std::vector<std::string>& args, const std::string& folder,
                const std::vector<std::string>& environment, bool ignoreHangup) {
  std::vector<std::string> words = {CURVANA_PLOT};
  if (ignoreHangup) words = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", CURVANA_PLOT};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = environment;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
    child = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return child;
}

// Waits until a file whose name starts with prefix is made in the folder that inotify watches,
// or the child has ended; whether the file came.
bool WaitForCreated(int inotify, pid_t child, const std::string& prefix) {
  const int childEnd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  pollfd watched[2] = {{inotify, POLLIN, 0}, {childEnd, POLLIN, 0}};
  bool created = false;
  while (!created) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if ((watched[1].revents & POLLIN) != 0) break;
    alignas(inotify_event) char events[4096];
    const ssize_t got = read(inotify, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && std::string_view(event->name).starts_with(prefix)) created = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (childEnd >= 0) close(childEnd);
  return created;
}

// A signal while a large picture is being written: the tool removes its temporary file and ends
// by that signal, and the target is the old file byte for byte, or the whole new picture when
// the signal came after the rename. A hangup ignored from the start stays ignored.
TEST_F(PlotTool, SignalDuringTheWriteLeavesNoTemporaryFile) {
  const struct {
    int Signal;
    bool Ignored;
  } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGHUP, true}};
  const std::string target = File("big.bmp");
  const std::size_t pictureSize = 54 + std::size_t{4000} * 4000 * 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.Signal)) + (c.Ignored ? ", ignored" : ""));
    {
      QFile old(QString::fromStdString(target));
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old picture");
    }
    const int inotify = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(inotify_add_watch(inotify, work_.path().toLocal8Bit().constData(), IN_CREATE), 0);
    const pid_t child = StartTool({"--size", "4000x4000", "--output", target},
                                  work_.path().toStdString(), ToolEnvironment(File("config")),
                                  c.Ignored);
    ASSERT_GT(child, 0);
    const bool created = WaitForCreated(inotify, child, ".big.bmp.");
    close(inotify);
    EXPECT_TRUE(created);
    kill(child, c.Signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.Ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << status;
    }
    EXPECT_EQ(NamesIn(work_.path().toStdString()),
              (std::vector<std::string>{"big.bmp", "config"}));
    QFile after(QString::fromStdString(target));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray start = after.read(2);
    if (c.Ignored || start == "BM") {
      EXPECT_EQ(start, QByteArray("BM"));
      EXPECT_EQ(static_cast<std::size_t>(after.size()), pictureSize);
    } else {
      EXPECT_EQ(start + after.readAll(), QByteArray("old picture"));
    }
  }
}

// In a sticky folder anyone may write to, another user swaps the link the tool was given
// between two of its looks at it, from a file of his own to a root-owned file the tool would
// otherwise replace with his file's mode. The tool refuses the link that is not its own.
TEST_F(PlotTool, SwappedLinkCannotCarryAModeToAnotherFile) {
  if (geteuid() != 0) GTEST_SKIP() << "the race needs a second user, whose links only root can make";
  const std::string sticky = File("sticky");
  ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const uid_t nobody = 65534;
  const std::string secret = sticky + "/secret", bait = sticky + "/bait.bmp";
  const std::string picture = sticky + "/pic.bmp", swap = sticky + "/swap";
  for (const auto& [file, mode] : {std::pair{secret, 0600}, {bait, 0666}}) {
    QFile made(QString::fromStdString(file));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("old");
    made.close();
    ASSERT_EQ(chmod(file.c_str(), static_cast<mode_t>(mode)), 0);
  }
  ASSERT_EQ(chown(bait.c_str(), nobody, nobody), 0);
  ASSERT_EQ(symlink("bait.bmp", picture.c_str()), 0);
  ASSERT_EQ(symlink("secret", swap.c_str()), 0);
  ASSERT_EQ(lchown(picture.c_str(), nobody, nobody), 0);
  ASSERT_EQ(lchown(swap.c_str(), nobody, nobody), 0);

  TSpawn spawn;
  spawn.Program = CURVANA_PLOT;
  spawn.Args = {"--output", picture};
  spawn.Folder = work_.path().toStdString();
  spawn.Environment =
      ShimEnvironment(File("config"), {"CURVANA_SHIM_SWAP=pic.bmp:" + swap + ":" + picture});
  const TRun run = Spawn(spawn);
  EXPECT_EQ(run.Status, 3);
  EXPECT_EQ(run.Err, "Cannot write file " + picture + ": Permission denied\n");
  char linked[64] = {};
  ASSERT_GT(readlink(picture.c_str(), linked, sizeof linked - 1), 0);
  EXPECT_STREQ(linked, "secret") << "the shim did not swap the link";
  struct stat after {};
  ASSERT_EQ(stat(secret.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  QFile kept(QString::fromStdString(secret));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("old"));

  // A link of the caller's own is followed there as anywhere.
  const std::string own = sticky + "/own.bmp";
  ASSERT_EQ(symlink("bait.bmp", own.c_str()), 0);
  const TRun followed = Run({"--output", own});
  EXPECT_EQ(followed.Status, 0) << followed.Err;
  QFile written(QString::fromStdString(bait));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.read(2) == "BM");
}

// A replaced file keeps its owner, group and mode; another hard link to it keeps the old content.
TEST_F(PlotTool, ReplacedFileKeepsItsOwnerAndOtherLinksTheOldContent) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const std::string owned = File("owned.bmp"), other = File("other.bmp");
  {
    QFile old(QString::fromStdString(owned));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old picture");
  }
  ASSERT_EQ(chown(owned.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(owned.c_str(), 02640), 0);
  ASSERT_EQ(link(owned.c_str(), other.c_str()), 0);
  const TRun run = Run({"--output", owned});
  EXPECT_EQ(run.Status, 0) << run.Err;
  struct stat after {};
  ASSERT_EQ(stat(owned.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
  EXPECT_EQ(after.st_mode & 07777, 02640u);
  EXPECT_EQ(after.st_nlink, 1u);
  QFile replaced(QString::fromStdString(owned)), linked(QString::fromStdString(other));
  ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
  ASSERT_TRUE(linked.open(QIODevice::ReadOnly));
  EXPECT_TRUE(replaced.read(2) == "BM");
  EXPECT_EQ(linked.readAll(), QByteArray("old picture"));
}

// The folder is synced after the rename, so that a power loss cannot bring the old file back.
TEST_F(PlotTool, FolderIsSyncedAfterTheRename) {
  const std::string log = File("calls");
  TSpawn spawn;
  spawn.Program = CURVANA_PLOT;
  spawn.Args = {"--output", File("p.png")};
  spawn.Folder = work_.path().toStdString();
  spawn.Environment = ShimEnvironment(File("config"), {"CURVANA_SHIM_LOG=" + log});
  const TRun run = Spawn(spawn);
  EXPECT_EQ(run.Status, 0) << run.Err;
  QFile calls(QString::fromStdString(log));
  ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
  EXPECT_TRUE(calls.readAll().endsWith("rename\nfsync folder\n"));
}

// A job run links a new name's file to it and renames a temporary file over an old one, then
// syncs the folder; where the file system has no unnamed files a new name gets a temporary file
// too. Either way the files are the same and no temporary file is left.
TEST_F(PlotTool, JobsLinkNewNamesAndRenameOverOldFiles) {
  ASSERT_TRUE(QDir(work_.path()).mkpath("out"));
  const std::string jobs = File("jobs.txt");
  {
    QFile file(QString::fromStdString(jobs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const char* name : {"a", "old", "c"})
      file.write(QByteArray("--function x --output out/") + name + ".png\n");
  }
  std::map<std::string, QByteArray> first;
  for (const bool unnamed : {true, false}) {
    for (const char* name : {"a.png", "c.png"}) QFile::remove(Path(QString("out/") + name));
    {
      QFile old(Path("out/old.png"));
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old picture");
    }
    const std::string log = File(unnamed ? "calls" : "calls without unnamed files");
    TSpawn spawn;
    spawn.Program = CURVANA_PLOT;
    spawn.Args = {"--jobs", jobs, "--threads", "1", "--no-progress"};
    spawn.Folder = work_.path().toStdString();
    std::vector<std::string> variables = {"CURVANA_SHIM_LOG=" + log};
    if (!unnamed) variables.emplace_back("CURVANA_SHIM_NO_UNNAMED=1");
    spawn.Environment = ShimEnvironment(File("config"), variables);
    const TRun run = Spawn(spawn);
    EXPECT_EQ(run.Status, 0) << run.Err;
    QFile calls(QString::fromStdString(log));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QByteArray written = calls.readAll();
    QByteArray placed;
    for (const QByteArray& line : written.split('\n'))
      if (line == "link" || line == "rename") placed += line + ' ';
    EXPECT_EQ(placed, unnamed ? "link rename link " : "rename rename rename ");
    EXPECT_TRUE(written.endsWith("fsync folder\n"));
    const QStringList names = QDir(Path("out")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(names, QStringList({"a.png", "c.png", "old.png"})) << "temporary files left";
    for (const QString& name : names) {
      QFile picture(Path("out/" + name));
      ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
      const QByteArray bytes = picture.readAll();
      EXPECT_TRUE(bytes.startsWith("\x89PNG")) << name.toStdString();
      if (unnamed)
        first[name.toStdString()] = bytes;
      else
        EXPECT_EQ(bytes, first[name.toStdString()]) << name.toStdString();
    }
  }
}

// A file system that reports a failed write only at the close fails the job, and the file it
// failed on is not put at its name, whether it was unnamed or had a temporary name.
TEST_F(PlotTool, JobsLeaveNoFileWhoseCloseFailed) {
  ASSERT_TRUE(QDir(work_.path()).mkpath("out"));
  const std::string jobs = File("jobs.txt");
  {
    QFile file(QString::fromStdString(jobs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("--function x --output out/a.png\n");
  }
  for (const bool unnamed : {true, false}) {
    QFile::remove(Path("out/a.png"));
    TSpawn spawn;
    spawn.Program = CURVANA_PLOT;
    spawn.Args = {"--jobs", jobs, "--threads", "2", "--no-progress"};
    spawn.Folder = work_.path().toStdString();
    std::vector<std::string> variables = {"CURVANA_SHIM_CLOSE_FAILS=1"};
    if (!unnamed) variables.emplace_back("CURVANA_SHIM_NO_UNNAMED=1");
    spawn.Environment = ShimEnvironment(File("config"), variables);
    const TRun run = Spawn(spawn);
    EXPECT_EQ(run.Status, 3) << unnamed;
    EXPECT_NE(run.Err.find("line 1: Cannot write file out/a.png: Input/output error\n"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden), QStringList()) << unnamed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
