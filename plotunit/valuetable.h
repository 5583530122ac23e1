// The table of values: x from From towards To by Step, and f(x) and f'(x) at each, certified
// and each the nearest double, as curvana-plot --table gives them. Rows are made as they are
// asked for, so a table of any allowed length costs nothing until it is shown.
#pragma once

#include <string>
#include <variant>

#include "analysis.h"
#include "decimalgrid.h"

// The most rows a table may have.
constexpr long MaxTableRows = 100000;

struct TValueTable {
  double From = 0, To = 0, Step = 0;  // each the double nearest to its text
  long Rows = 0;
  TExactDecimal ExactFrom, ExactStep;  // From and Step as their texts write them
  // The x of row k: the double nearest to From + k * Step exactly, and To for the last row.
  double X(long row) const;
};

// The table the three texts ask for, or the message that refuses them: a text that is no
// number, a Step of 0, a Step whose sign leads away from To, or more than MaxTableRows rows.
// The rows are From and each exact From + k * Step short of To, then To.
std::variant<TValueTable, std::string> MakeValueTable(const std::string& from,
                                                      const std::string& to,
                                                      const std::string& step);

// The shortest decimal text that reads back to the same double ("inf", "-inf", "nan" for those),
// as the table, --table, --eval and the analysis's report give numbers.
std::string ShortestText(double value);

// Appends the row of x: x, f(x) and f'(x) joined by separator and ended by a line feed, an
// undefined value an empty cell.
void AppendTableRow(std::string& text, double x, const TPointValue& value, char separator);

// The table's header row: "x", "f(x)" and "f'(x)" joined by separator, ended by a line feed.
std::string TableHeader(char separator);

// The whole table as text, a header row first ("x", "f(x)", "f'(x)"), the cells of each row
// joined by separator, each row ended by a line feed; an undefined value is an empty cell.
std::string TableText(const TValueTable& table, TPointEvaluator& evaluator, char separator);
