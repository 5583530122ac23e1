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
// The solutions of f(x) = Level shown beside the points of interest; none when Level is empty.
struct TLevelRows {
  std::string Level;
  std::vector<TFinding> Solutions;
};
// The rows of an analysis and of the solutions of a level, sorted by x: roots, extrema,
// inflections and solutions as certified, with their proven digits, gaps as certified where
// their kind is proven (uncertain where it is unknown), and uncertain regions as uncertain,
// from low to high.
std::vector<TPointRow> PointRows(const TAnalysis& analysis, const TLevelRows& level = {});

class TPointsWindow : public QWidget {
 public:
  // The list of the analysis and the level's solutions over parent, deleted when closed;
  // activating a row hands its x to centre.
  TPointsWindow(QWidget* parent, const TAnalysis& analysis, const TLevelRows& level,
                std::function<void(double)> centre);

  QTableWidget* List;
  QPushButton* CopyButton;

  // The list as tab-separated text with a header row.
  std::string Text() const;

 private:
  std::vector<TPointRow> rows_;
};
