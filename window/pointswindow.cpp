/*
 * Turns the findings of an analysis into text rows and shows them in a table with a copy button.
 * PointRows gathers the rows group by group and then sorts them by x. The window builds them once,
 * in its constructor, and keeps them in rows_. The table cells, the x handed to centre and the
 * clipboard text all come from rows_, so table row i must stay rows_[i].
 */
#include "pointswindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "accessibletexts.h"
#include "pointmarks.h"

std::vector<TPointRow> PointRows(const TAnalysis& analysis, const TLevelRows& level) {
  std::vector<TPointRow> rows;
  // A value without proven digits reads "uncertain" in its cell, while the row's status stays
  // "certified".
  const auto proven = [](const TEnclosure& value) { return ProvenDigits(value).value_or("uncertain"); };
  const auto add = [&](const std::vector<TFinding>& findings, const auto& nameOf) {
    for (const TFinding& finding : findings) {
      // X need not lie midway between Low and High, so the larger distance is taken and the
      // enclosure covers both ends: X = 2 in 1.9 to 2.3 gives 0.3, not 0.1.
      const TEnclosure place{finding.X, std::max(finding.X - finding.Low, finding.High - finding.X)};
      rows.push_back({finding.X, nameOf(finding), proven(place), proven(finding.Y), "certified"});
    }
  };
  add(analysis.Roots, PointName);
  add(analysis.Extrema, PointName);
  add(analysis.Inflections, PointName);
  add(level.Solutions, [&](const TFinding&) { return "solution of f(x) = " + level.Level; });
  for (const TFinding& point : RemovablePointsOf(analysis)) {
    char text[80];
    std::snprintf(text, sizeof text, "%.6g to %.6g", point.Low, point.High);
    rows.push_back({point.X, "removable point", text, "limit " + proven(point.Y), "certified"});
  }
  for (const TGap& gap : analysis.Gaps) {
    // Removable points have their rows from the loop above; a removable gap without a limit still
    // gets a row here.
    if (gap.Kind == TGapKind::Removable && gap.Limit) continue;
    char text[80];
    std::snprintf(text, sizeof text, "%.6g to %.6g", gap.Low, gap.High);
    // The midpoint is taken from the width, as adding two huge ends of one sign could overflow; 1
    // to 3 gives 2.
    rows.push_back({gap.Low + (gap.High - gap.Low) / 2, gap.Kind == TGapKind::Pole ? "pole" : "gap (" + std::string(KindText(gap.Kind)) + ")", text, "",
                    gap.Proven ? "certified" : "uncertain"});
  }
  for (const TUncertainRegion& region : analysis.Uncertain) {
    char text[80];
    std::snprintf(text, sizeof text, "%.6g to %.6g", region.Low, region.High);
    rows.push_back({region.Low + (region.High - region.Low) / 2, KindText(region.Search) + (": " + region.Reason), text, "", "uncertain"});
  }
  // Stable, so rows with the same x keep the order they were added in, such as a root before an
  // inflection.
  std::stable_sort(rows.begin(), rows.end(), [](const TPointRow& a, const TPointRow& b) { return a.X < b.X; });
  return rows;
}

TPointsWindow::TPointsWindow(QWidget* parent, const TAnalysis& analysis, const TLevelRows& level,
                             std::function<void(double)> centre)
    : QWidget(parent, Qt::Window), rows_(PointRows(analysis, level)) {
  // Closing frees the window, so it must be created with new, and a pointer to it dangles
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("PointsOfInterestList");
  setWindowTitle("Points of interest");
  setAccessibleName("Points of interest");
  setAccessibleDescription("Every point of interest in the view; activate a row to centre the view on it");
  List = new QTableWidget(static_cast<int>(rows_.size()), 4, this);
  List->setObjectName("Points");
  List->setHorizontalHeaderLabels({"Kind", "x", "f(x)", "Status"});
  List->verticalHeader()->hide();
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const TPointRow& row = rows_[i];
    int column = 0;
    // The order of the cells must match the header labels above.
    for (const std::string* cell : {&row.Kind, &row.XText, &row.ValueText, &row.Status})
      List->setItem(static_cast<int>(i), column++, new QTableWidgetItem(QString::fromStdString(*cell)));
  }
  List->resizeColumnsToContents();
  CopyButton = new QPushButton("Copy", this);
  const TAccessibleText texts[] = {
      {List, "Points", "Kind, x, f(x) and whether each is certified or uncertain"},
      {CopyButton, "Copy", "Puts the list on the clipboard"}};
  SetAccessibleTexts(texts);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(List);
  layout->addWidget(CopyButton, 0, Qt::AlignLeft);
  resize(480, 360);
  // The window keeps centre until it is destroyed, so whatever centre refers to must live as long.
  connect(List, &QTableWidget::cellActivated, this, [this, centre = std::move(centre)](int row, int) {
    if (row >= 0 && row < static_cast<int>(rows_.size())) centre(rows_[static_cast<std::size_t>(row)].X);
  });
  connect(CopyButton, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(QString::fromStdString(Text())); });
}

// With no rows this gives the header line alone.
std::string TPointsWindow::Text() const {
  std::string text = "kind\tx\tf(x)\tstatus\n";
  for (const TPointRow& row : rows_)
    text += row.Kind + '\t' + row.XText + '\t' + row.ValueText + '\t' + row.Status + '\n';
  return text;
}
