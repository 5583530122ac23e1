/*
 * Shows a formula's values in a table whose cells are worked out on demand. The constructor builds
 * the controls, then asks for an evaluator of the formula; without one the window stays open with
 * the refusal as its message and no rows. Recompute turns the field texts into a row description
 * and hands it to the model with a borrowed evaluator pointer. The view then pulls single cells
 * from the model, while copying and saving run the same description and evaluator through
 * TableText.
 */
#include "tablewindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

#include "accessibletexts.h"
#include "filewrite.h"
#include "analysisdoor.h"
#include "pointmarks.h"

// The rows as the view asks for them: each cell is computed when it is shown, never before.
class TTableWindow::TModel : public QAbstractTableModel {
 public:
  explicit TModel(QObject* parent) : QAbstractTableModel(parent) {}
  // Keeps its own copy of table but only borrows evaluator, which must outlive its use here; null
  // stands for no table. The reset pair makes the view drop its old indexes and ask again for the
  // row count and cells.
  void SetTable(const TValueTable& table, TPointEvaluator* evaluator) {
    beginResetModel();
    table_ = table;
    evaluator_ = evaluator;
    endResetModel();
  }
  const TValueTable& Table() const { return table_; }
  // A valid parent is a cell, and cells have no children in a flat table.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() || !evaluator_ ? 0 : static_cast<int>(table_.Rows);
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
  // Nothing is kept between calls: a repaint evaluates again, and columns 1 and 2 of one row each
  // call ValueAt for the same x.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !evaluator_ || !index.isValid()) return {};
    const double x = table_.X(index.row());
    if (index.column() == 0) return QString::fromStdString(ShortestText(x));
    const TPointValue value = evaluator_->ValueAt(x);
    const std::optional<double>& cell = index.column() == 1 ? value.Value : value.Slope;
    return cell ? QString::fromStdString(ShortestText(*cell)) : QStringLiteral("undefined");
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    static const char* const names[] = {"x", "f(x)", "f\u2032(x)"};
    return QString::fromUtf8(names[section]);
  }

 private:
  TValueTable table_;
  TPointEvaluator* evaluator_ = nullptr;
};

TTableWindow::TTableWindow(QWidget* parent, const std::string& formula, double from, double to)
    : QWidget(parent, Qt::Window) {
  // Closing destroys the object, so it must be created with new and not used after it is closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("TableOfValues");
  setWindowTitle("Table of values");
  setAccessibleName("Table of values");
  setAccessibleDescription("x, f(x) and the certified f\u2032(x) from From towards To by Step");
  CreateControls(from, to);
  LayOutControls();
  std::string refusal;
  // The controls already exist here, so a refusal has a label to appear in.
  evaluator_ = MakeFormulaEvaluator(formula, refusal);
  ConnectControls();
  if (!evaluator_) {
    Message->setText(QString::fromStdString(refusal));
    return;
  }
  Recompute();
}

void TTableWindow::CreateControls(double from, double to) {
  From = new QLineEdit(QString::fromStdString(ShortestText(from)), this);
  To = new QLineEdit(QString::fromStdString(ShortestText(to)), this);
  // From -10 to 10 the step starts as 1; from 0 to 5 it is 0.25.
  Step = new QLineEdit(QString::fromStdString(ShortestText((to - from) / 20)), this);
  Table = new QTableView(this);
  Message = new QLabel(this);
  CopyButton = new QPushButton("Copy", this);
  SaveButton = new QPushButton("Save CSV\u2026", this);
  const TAccessibleText texts[] = {
      {From, "From", "The first x of the table"},
      {To, "To", "The last x of the table"},
      {Step, "Step", "The distance between two rows' x"},
      {Table, "Values", "x, f(x) and f\u2032(x); undefined in the gaps"},
      {Message, "Message", "Why the table was refused"},
      {CopyButton, "Copy", "Puts the table on the clipboard"},
      {SaveButton, "Save CSV", "Saves the table as a CSV file"}};
  // Each control is found by the name a screen reader reads.
  for (const TAccessibleText& text : texts) text.Control->setObjectName(text.Name);
  SetAccessibleTexts(texts);
  // Refusals, error texts and file names are shown literally; a "<" in one could otherwise be
  // taken for markup.
  Message->setTextFormat(Qt::PlainText);
  // The window owns the model as its parent, since setModel takes no ownership.
  model_ = new TModel(this);
  Table->setModel(model_);
  Table->verticalHeader()->hide();
  Table->horizontalHeader()->setStretchLastSection(true);
}

void TTableWindow::LayOutControls() {
  auto* fields = new QFormLayout;
  fields->addRow("From", From);
  fields->addRow("To", To);
  fields->addRow("Step", Step);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CopyButton);
  buttons->addWidget(SaveButton);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(Message);
  layout->addWidget(Table);
  layout->addLayout(buttons);
  resize(420, 480);
}

void TTableWindow::ConnectControls() {
  for (QLineEdit* field : {From, To, Step})
    connect(field, &QLineEdit::returnPressed, this, [this] { Recompute(); });
  connect(CopyButton, &QPushButton::clicked, this, [this] { CopyTable(); });
  connect(SaveButton, &QPushButton::clicked, this, [this] {
    // An empty name means the dialog was cancelled.
    const QString name = QFileDialog::getSaveFileName(this, "Save CSV", QString(), "CSV files (*.csv)");
    if (!name.isEmpty()) SaveCsv(QFile::encodeName(name).toStdString());
  });
}

// The evaluator is destroyed before the base class deletes the child widgets and the model, so
// their teardown must not ask for cells.
TTableWindow::~TTableWindow() = default;

// Without an evaluator it returns at once, which leaves the constructor's refusal on display when
// Enter is pressed.
void TTableWindow::Recompute() {
  if (!evaluator_) return;
  const auto table = MakeValueTable(From->text().toStdString(), To->text().toStdString(),
                                    Step->text().toStdString());
  if (const auto* refusal = std::get_if<std::string>(&table)) {
    Message->setText(QString::fromStdString(*refusal));
    // Old rows are removed, so that they do not stand under a message about other inputs.
    model_->SetTable({}, nullptr);
    return;
  }
  Message->clear();
  model_->SetTable(std::get<TValueTable>(table), evaluator_.get());
}

// Uses the table last accepted, not the fields: a change typed without Enter is not in the text.
// With no rows the result is empty, without even the header.
std::string TTableWindow::Text(char separator) const {
  if (!evaluator_ || model_->rowCount({}) == 0) return {};
  return TableText(model_->Table(), *evaluator_, separator);
}

void TTableWindow::CopyTable() { QApplication::clipboard()->setText(QString::fromStdString(Text('\t'))); }

void TTableWindow::SaveCsv(const std::string& fileName) {
  try {
    // Text runs inside the try as well, so a standard exception from computing the values is shown
    // just like a failed write.
    WriteFileBytes(fileName, Text(','));
    Message->setText(QString::fromStdString("Saved " + fileName));
  } catch (const std::exception& error) {
    Message->setText(QString::fromStdString(error.what()));
  }
}
