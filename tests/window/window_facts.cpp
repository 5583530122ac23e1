// Tells the whole-program test (scripts/xvfb-test) and the start-up measurements
// (scripts/bench-processes) what they check the running window against, from the window's own
// code, one fact a line:
//   settings ORGANIZATION/APPLICATION.conf   (below the configuration folder)
//   plot-area LEFT TOP RIGHT BOTTOM          (in diagram pixels, during a plot)
//   axis-overhang X Y                        (pixels the axes run past the plot area)
//   title TEXT                               (the main window's caption)
//   control NAME LEFT TOP WIDTH HEIGHT       (in client-area pixels, one line per control)
//   field KEY DEFAULT                        (a stored field's settings key and first-run text)
// The window is made on the offscreen platform with settings in a folder of its own, and never
// shown.
#include <cstdio>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "fieldtable.h"
#include "form1.h"
#include "windowfacts.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  if (!config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
  QApplication application(argc, argv);

  const TRect& plot = WindowPlotRect();
  std::printf("settings %s\nplot-area %d %d %d %d\naxis-overhang %d %d\n",
              SettingsRelativePath().toUtf8().constData(), plot.Left, plot.Top, plot.Right,
              plot.Bottom, AxisOverhangX, AxisOverhangY);
  for (const TFieldRow& row : FieldTable)
    std::printf("field %.*s %.*s\n", static_cast<int>(row.Key.size()), row.Key.data(),
                static_cast<int>(row.Default.size()), row.Default.data());
  TForm1 window;
  // Every row's widget is a control of the window, so the table cannot name one that is gone.
  for (const TFieldRow& row : FieldTable)
    if (!row.Widget.empty() &&
        !window.findChild<QWidget*>(QString::fromLatin1(row.Widget.data(),
                                                        static_cast<qsizetype>(row.Widget.size()))))
      return 1;
  std::printf("title %s\n", window.windowTitle().toUtf8().constData());
  for (const char* name : {"DiagramImage1", "Edit1", "Button1", "Button2", "Button3"}) {
    const QWidget* control = window.findChild<QWidget*>(name);
    if (!control) return 1;
    const QRect place = control->geometry();
    std::printf("control %s %d %d %d %d\n", name, place.left(), place.top(), place.width(),
                place.height());
  }
  return 0;
}
