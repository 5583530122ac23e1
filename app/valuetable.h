// The table of values: x from From towards To by Step, and f(x) and f'(x) at each, certified
// and each the nearest double, as curvana-plot --table gives them. Rows are made as they are
// asked for, so a table of any allowed length costs nothing until it is shown.
#pragma once

#include <string>
#include <variant>

#include "analysis.h"

// The most rows a table may have.
constexpr long MaxTableRows = 100000;

struct TValueTable {
  double From = 0, To = 0, Step = 0;
  long Rows = 0;
  // The x of row k: From + k * Step, and To itself for the last row.
  double X(long row) const;
};

// The table the three texts ask for, or the message that refuses them: a text that is no
// number, a Step of 0, a Step whose sign leads away from To, or more than MaxTableRows rows.
std::variant<TValueTable, std::string> MakeValueTable(const std::string& from,
                                                      const std::string& to,
                                                      const std::string& step);

// A number as the table's text gives it: the shortest text that reads back as the double.
std::string TableNumber(double value);

// The whole table as text, a header row first ("x", "f(x)", "f'(x)"), the cells of each row
// joined by separator, each row ended by a line feed; an undefined value is an empty cell.
std::string TableText(const TValueTable& table, TPointEvaluator& evaluator, char separator);
