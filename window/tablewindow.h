// The "Table of values" window: a small window of its own, not modal, with the fields From, To
// and Step, the table of x, f(x) and f'(x) (certified), and the buttons Copy and Save CSV....
#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "analysis.h"
#include "valuetable.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class TTableWindow : public QWidget {
 public:
  // The table of formula (blanks removed) from from to to in 20 steps; a window of its own
  // over parent, deleted when closed.
  TTableWindow(QWidget* parent, const std::string& formula, double from, double to);
  ~TTableWindow() override;

  QLineEdit* From;
  QLineEdit* To;
  QLineEdit* Step;
  QTableView* Table;
  QLabel* Message;  // a refused table's reason, shown in the window itself
  QPushButton* CopyButton;
  QPushButton* SaveButton;

  // Makes the table from the three fields, or shows why not (Enter in a field does this).
  void Recompute();
  // The table as text, a header row first: tab-separated for Copy, comma-separated for CSV.
  std::string Text(char separator) const;
  // Copy: the tab-separated table onto the clipboard.
  void CopyTable();
  // Writes the CSV to the file, whole or not at all; a failure is shown in the window.
  void SaveCsv(const std::string& fileName);

 private:
  class TModel;
  // The fields, starting at from, to and a twentieth of the way as the step, the table, the
  // message and the buttons, each named for assistive tools.
  void CreateControls(double from, double to);
  // The fields above the message, the table and the buttons.
  void LayOutControls();
  // Enter in a field recomputes; the buttons copy and save.
  void ConnectControls();

  std::unique_ptr<TPointEvaluator> evaluator_;
  TModel* model_;
};
