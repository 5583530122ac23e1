// Tells the whole-program test (scripts/xvfb-test) what it checks the running window against,
// from the window's own code, one fact a line:
//   settings ORGANIZATION/APPLICATION.conf   (below the configuration folder)
//   plot-area LEFT TOP RIGHT BOTTOM          (in diagram pixels, during a plot)
#include <cstdio>

#include "windowfacts.h"

int main() {
  const TRect& plot = WindowPlotRect();
  std::printf("settings %s\nplot-area %d %d %d %d\n", SettingsRelativePath().toUtf8().constData(),
              plot.Left, plot.Top, plot.Right, plot.Bottom);
  return 0;
}
