// PrintDiagram hands the file to lp as one argument, never through a shell.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <QByteArray>
#include <QDir>
#include <QFile>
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

std::string WaitForFile(const QString& path) {
  for (int i = 0; i < 200 && !QFile::exists(path + ".done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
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
    // One argument per line, then a marker that the record is complete.
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
        << record.toStdString() << "'\n: > '" << record.toStdString() << ".done'\n";
  }
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  TSplineUnit splines;
  TDiagramImage diagram(10, 10, splines);
  const std::string name = "-o x $(touch " + bin.filePath("injected").toStdString() + "); a b.bmp";
  {
    TPathGuard path(bin.path());
    diagram.PrintDiagram(name);
  }
  EXPECT_GT(diagram.LastPrintProcess(), 0);
  EXPECT_EQ(WaitForFile(record), "--\n" + name + "\n");
  EXPECT_FALSE(QFile::exists(bin.filePath("injected")));
}

TEST(PrintDiagram, WithoutLpRaisesAClearError) {
  QTemporaryDir empty;
  ASSERT_TRUE(empty.isValid());
  TSplineUnit splines;
  TDiagramImage diagram(10, 10, splines);
  TPathGuard path(empty.path());
  try {
    diagram.PrintDiagram("TempFile.bmp");
    FAIL() << "no error";
  } catch (const EDiagramError& e) {
    EXPECT_STREQ(e.what(), "Printing is not available: the lp command was not found");
  }
  EXPECT_EQ(diagram.LastPrintProcess(), 0);
}

}  // namespace
