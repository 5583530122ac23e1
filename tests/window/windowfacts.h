// What the tests know of the window, taken from the window's own code: where its settings file
// lies and where its diagram puts the plot area during a plot.
#pragma once

#include <QString>

#include "diagram.h"
#include "exploreunit.h"
#include "settingsplace.h"
#include "spline.h"

// The settings file below the configuration folder, where QSettings puts the window's settings.
inline QString SettingsRelativePath() {
  return QString(SettingsOrganization) + "/" + SettingsApplication + ".conf";
}

// The plot area of a diagram of the window's size laid out with the plot update's font size.
inline const TRect& WindowPlotRect() {
  static const TRect plot = [] {
    TSplineUnit splines;
    TDiagramImage diagram(DiagramWidth, DiagramHeight, splines);
    diagram.XYFontSize = PlotFontSize;
    // The layout needs a range of some extent; the plot area does not depend on it.
    diagram.XMax = 1;
    diagram.YMax = 1;
    diagram.DrawAxes();
    return diagram.Layout().PlotRect;
  }();
  return plot;
}

inline const int PlotLeft = WindowPlotRect().Left, PlotTop = WindowPlotRect().Top,
                 PlotRight = WindowPlotRect().Right, PlotBottom = WindowPlotRect().Bottom;
