// PrintDiagram hands the file to lp as one argument of an argument vector, never through a
// shell, and answers a command that cannot start with a clear error.
#include <string>
#include <vector>

#include "diagram_fixture.h"

namespace {

// Records what it is asked to start and answers with Starts.
struct TRecordingStarter : TCommandStarter {
  bool Starts = true;
  std::vector<std::string> Program;
  std::vector<std::vector<std::string>> Arguments;
  bool Start(const std::string& program, const std::vector<std::string>& arguments) override {
    Program.push_back(program);
    Arguments.push_back(arguments);
    return Starts;
  }
};

TEST(PrintDiagram, StartsLpWithTheNameAsOneArgument) {
  TSplineUnit splines;
  TDiagramImage diagram(10, 10, splines);
  // "--" keeps a name that starts with "-" from being read as an option of lp.
  const std::string name = "-o x $(touch injected); a b.bmp";
  TRecordingStarter starter;
  diagram.PrintDiagram(name, starter);
  EXPECT_EQ(starter.Program, std::vector<std::string>{"lp"});
  EXPECT_EQ(starter.Arguments, (std::vector<std::vector<std::string>>{{"--", name}}));
}

TEST(PrintDiagram, WithoutLpRaisesAClearError) {
  TSplineUnit splines;
  TDiagramImage diagram(10, 10, splines);
  TRecordingStarter starter;
  starter.Starts = false;
  try {
    diagram.PrintDiagram("TempFile.bmp", starter);
    FAIL() << "no error";
  } catch (const EDiagramError& e) {
    EXPECT_STREQ(e.what(), "Printing is not available: the lp command was not found");
  }
  EXPECT_EQ(starter.Program.size(), 1u);
}

}  // namespace
