#include "valuetable.h"

#include <charconv>
#include <cmath>

#include "real.h"

double TValueTable::X(long row) const {
  return row + 1 == Rows ? To : From + Step * static_cast<double>(row);
}

std::variant<TValueTable, std::string> MakeValueTable(const std::string& from,
                                                      const std::string& to,
                                                      const std::string& step) {
  long double values[3] = {};
  const std::string* texts[3] = {&from, &to, &step};
  const char* names[3] = {"From", "To", "Step"};
  for (int i = 0; i < 3; ++i) {
    if (texts[i]->empty() || !ParseDecimal(*texts[i], values[i]) || !std::isfinite(values[i]))
      return std::string(names[i]) + " is no number.";
  }
  TValueTable table{static_cast<double>(values[0]), static_cast<double>(values[1]),
                    static_cast<double>(values[2]), 0};
  if (table.Step == 0) return std::string("Step must not be 0.");
  const double span = table.To - table.From;
  if (span != 0 && (span > 0) != (table.Step > 0))
    return std::string(span > 0 ? "Step must be positive to go from From up to To."
                                : "Step must be negative to go from From down to To.");
  const double steps = std::floor(span / table.Step);
  if (!(steps < static_cast<double>(MaxTableRows)))
    return "The table would have more than " + std::to_string(MaxTableRows) + " rows.";
  table.Rows = static_cast<long>(steps) + 1;
  // The last row is To itself, added when Step does not divide the range.
  if (table.From + table.Step * steps != table.To) ++table.Rows;
  if (table.Rows > MaxTableRows)
    return "The table would have more than " + std::to_string(MaxTableRows) + " rows.";
  return table;
}

std::string ShortestText(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void AppendTableRow(std::string& text, double x, const TPointValue& value, char separator) {
  // Each number takes at most 24 characters.
  char row[4 * 32];
  char* end = std::to_chars(row, row + 32, x).ptr;
  *end++ = separator;
  if (value.Value) end = std::to_chars(end, end + 32, *value.Value).ptr;
  *end++ = separator;
  if (value.Slope) end = std::to_chars(end, end + 32, *value.Slope).ptr;
  *end++ = '\n';
  text.append(row, end);
}

std::string TableHeader(char separator) {
  return std::string("x") + separator + "f(x)" + separator + "f'(x)\n";
}

std::string TableText(const TValueTable& table, TPointEvaluator& evaluator, char separator) {
  std::string text = TableHeader(separator);
  text.reserve(static_cast<std::size_t>(table.Rows) * 48);
  for (long row = 0; row < table.Rows; ++row) {
    const double x = table.X(row);
    AppendTableRow(text, x, evaluator.ValueAt(x), separator);
  }
  return text;
}
