/*
 * Checks the three texts of a table, counts its rows, and writes rows of x, f(x) and f'(x) as
 * text. The count and each x come from exact decimals, so binary rounding of a step such as 0.1
 * neither adds nor loses a row. MakeValueTable must succeed first; TableText then asks the table
 * for one x at a time and the evaluator for its values.
 */
#include "valuetable.h"

#include <charconv>
#include <cmath>

#include "real.h"

// Rounds once from the exact sum instead of adding steps up: with From 0 and Step 0.1, row 3 is
// 0.3, where repeated addition of doubles gives 0.30000000000000004. The row must lie in 0 to Rows
// - 1.
double TValueTable::X(long row) const {
  if (row + 1 == Rows) return To;
  return NearestDoubleOf({{ExactFrom}, {ExactStep, static_cast<std::uint32_t>(row)}}, 1);
}

namespace {

// The most whole steps from From that stay short of To or end on it, for a Step of the sign
// of To - From; MaxTableRows when there are as many or more.
long WholeSteps(const TExactDecimal& from, const TExactDecimal& to, const TExactDecimal& step) {
  // Step must not be 0 and must lead towards To, or be of either sign when From equals To; then 0
  // steps fit, which the search below relies on.
  const int sign = step.Negative ? -1 : 1;
  // Whether n steps stay within To: (To - From - n * Step) * sign >= 0.
  const auto within = [&](long n) {
    return SignOfSum({{to}, {from, 1, true}, {step, static_cast<std::uint32_t>(n), true}}) *
               sign >= 0;
  };
  if (within(MaxTableRows)) return MaxTableRows;
  long low = 0, high = MaxTableRows;  // within(low), not within(high)
  while (high - low > 1) {
    // Halving keeps both conditions true, so about 17 exact comparisons settle the count.
    const long middle = low + (high - low) / 2;
    (within(middle) ? low : high) = middle;
  }
  return low;
}

}  // namespace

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
  TValueTable table;
  // The parsed values served only as a check; the texts are read again, so that no rounding enters
  // the count.
  table.ExactFrom = ReadExactDecimal(from);
  table.ExactStep = ReadExactDecimal(step);
  const TExactDecimal exactTo = ReadExactDecimal(to);
  table.From = NearestDoubleOf({{table.ExactFrom}}, 1);
  table.To = NearestDoubleOf({{exactTo}}, 1);
  table.Step = NearestDoubleOf({{table.ExactStep}}, 1);
  // Refused before counting, since any number of zero steps would stay within To.
  if (table.ExactStep.Digits.empty()) return std::string("Step must not be 0.");
  const int span = SignOfSum({{exactTo}, {table.ExactFrom, 1, true}});
  if (span != 0 && (span > 0) == table.ExactStep.Negative)
    return std::string(span > 0 ? "Step must be positive to go from From up to To."
                                : "Step must be negative to go from From down to To.");
  const long steps = WholeSteps(table.ExactFrom, exactTo, table.ExactStep);
  if (steps >= MaxTableRows)
    return "The table would have more than " + std::to_string(MaxTableRows) + " rows.";
  // Steps from 0 to 1 by 0.3 number 3, giving 0, 0.3, 0.6 and 0.9; To is not among them, so the
  // test below makes it 5 rows.
  table.Rows = steps + 1;
  // The last row is To itself, added when Step does not divide the range.
  if (SignOfSum({{exactTo},
                 {table.ExactFrom, 1, true},
                 {table.ExactStep, static_cast<std::uint32_t>(steps), true}}) != 0)
    ++table.Rows;
  // Checked again, because 99999 steps pass the first test and the added To would make 100001
  // rows.
  if (table.Rows > MaxTableRows)
    return "The table would have more than " + std::to_string(MaxTableRows) + " rows.";
  return table;
}

std::string ShortestText(double value) {
  char text[32];
  // to_chars writes no terminating zero, so the returned end pointer sets the length.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void AppendTableRow(std::string& text, double x, const TPointValue& value, char separator) {
  // Each number takes at most 24 characters.
  char row[4 * 32];
  char* end = std::to_chars(row, row + 32, x).ptr;
  *end++ = separator;
  // An undefined value writes nothing, which leaves the cell empty but keeps its separator.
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
