// curvana: the desktop function plotter. Reads no arguments.
#include "form1.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 Form1;
  // The first plot, and any message it gives, comes before the window is shown.
  Form1.FormCreate();
  Form1.show();
  return application.exec();
}
