// curvana: the desktop function plotter. Reads no arguments of its own but --version.
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "curvanaversion.h"
#include "filewrite.h"
#include "form1.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    // Answered without a display; a reader that has gone is a failure, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    return WriteAllBytes(STDOUT_FILENO, VersionText("curvana")) == 0 ? 0 : 1;
  }
  // The first plot is drawn from the stored settings while Qt starts, on a thread of its own that
  // also loads the font configurations. The settings are read here, as their QSettings must not
  // be the first Qt object of another thread, which Qt would take for its main thread.
  TFirstPlot first(ReadStoredSettings());
  TApplication application(argc, argv);
  TForm1 Form1(first);
  // The first plot, and any message it gives, comes before the window is shown.
  Form1.FormCreate();
  // Until here a signal ends the program at once, which loses nothing: no field was edited and
  // nothing printed yet.
  application.CloseOnSignals(Form1);
  Form1.show();
  return application.exec();
}
