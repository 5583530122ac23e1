// PrintDiagram hands the file to lp as one argument, never through a shell, and leaves lp's
// error output to the caller.
#include <fstream>
#include <sstream>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "diagram_fixture.h"

namespace {

// Sets PATH for the life of the guard and restores it afterwards.
class TPathGuard {
 public:
  explicit TPathGuard(const QString& path) : saved_(qgetenv("PATH")) {
    qputenv("PATH", QFile::encodeName(path));
  }
  ~TPathGuard() { qputenv("PATH", saved_); }

 private:
  QByteArray saved_;
};

std::string ReadFile(const QString& path) {
  std::ifstream in(QFile::encodeName(path).toStdString());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PrintDiagram, StartsLpWithTheNameAsOneArgument) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString record = bin.filePath("arguments");
  const QString script = bin.filePath("lp");
  {
    std::ofstream out(QFile::encodeName(script).toStdString());
    // One argument per line and the first line of its input (PATH holds no other command), then
    // a line on its standard output and one on its error output.
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
        << record.toStdString() << "'\nIFS= read -r line; printf 'input:%s\\n' \"$line\" >> '" << record.toStdString()
        << "'\necho 'request id is x-1'\necho 'lp: note' >&2\n";
  }
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  TSplineUnit splines;
  TDiagramImage diagram(10, 10, splines);
  const std::string name = "-o x $(touch " + bin.filePath("injected").toStdString() + "); a b.bmp";
  QProcess process;
  {
    TPathGuard path(bin.path());
    diagram.PrintDiagram(name, process);
  }
  EXPECT_GT(process.processId(), 0);
  ASSERT_TRUE(process.waitForFinished(60000));  // fails if lp waits for input
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(ReadFile(record), "--\n" + name + "\ninput:\n");
  EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
  EXPECT_EQ(process.readAllStandardError(), QByteArray("lp: note\n"));
  EXPECT_FALSE(QFile::exists(bin.filePath("injected")));
}

TEST(PrintDiagram, WithoutLpRaisesAClearError) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  TSplineUnit splines;
  TDiagramImage diagram(10, 10, splines);
  TPathGuard path(empty.path());
  QProcess process;
  try {
    diagram.PrintDiagram("TempFile.bmp", process);
    FAIL() << "no error";
  } catch (const EDiagramError& e) {
    EXPECT_STREQ(e.what(), "Printing is not available: the lp command was not found");
  }
  EXPECT_EQ(process.state(), QProcess::NotRunning);
}

}  // namespace
