// curvana: the desktop function plotter. Reads no arguments.
#include <thread>

#include "canvas.h"
#include "form1.h"

int main(int argc, char** argv) {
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
