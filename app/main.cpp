// curvana: the desktop function plotter. Reads no arguments of its own but --version.
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "canvas.h"
#include "curvanaversion.h"
#include "filewrite.h"
#include "form1.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    // Answered without a display; a reader that has gone is a failure, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    return WriteAllBytes(STDOUT_FILENO, VersionText("curvana")) == 0 ? 0 : 1;
  }
  // The diagram's font configuration is read while Qt starts, rather than when the first plot
  // draws its labels.
  std::jthread fonts([] { PrepareFont(TFont().Name); });
  TApplication application(argc, argv);
  TForm1 Form1;
  // The first plot, and any message it gives, comes before the window is shown.
  Form1.FormCreate();
  fonts.join();
  // Until here a signal ends the program at once, which loses nothing: no field was edited and
  // nothing printed yet.
  application.CloseOnSignals(Form1);
  Form1.show();
  return application.exec();
}
