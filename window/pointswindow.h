// The "Points of interest" list window: a small window of its own, not modal, that lists every
// point of interest of a view with its kind, x, f(x) and whether it is certified or uncertain.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "analysis.h"

class QLabel;
class QPushButton;
class QTableWidget;

// One line of the list, as its cells read.
struct TPointRow {
  double X = 0;  // where the view centres on it
  std::string Kind, XText, ValueText, Status;
};
// The rows of an analysis, sorted by x: roots, extrema and inflections as certified, with their
// proven digits, and uncertain regions as uncertain, from low to high.
std::vector<TPointRow> PointRows(const TAnalysis& analysis);

class TPointsWindow : public QWidget {
 public:
  // The list of the analysis over parent, deleted when closed; activating a row hands its x to
  // centre.
  TPointsWindow(QWidget* parent, const TAnalysis& analysis, std::function<void(double)> centre);

  QTableWidget* List;
  QPushButton* CopyButton;

  // The list as tab-separated text with a header row.
  std::string Text() const;

 private:
  std::vector<TPointRow> rows_;
};
