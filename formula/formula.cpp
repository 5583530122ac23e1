#include "formula.h"

#include <algorithm>
#include <cmath>

namespace {

// pi/2 as the extended number 3FFF C90FDAA22168C235.
constexpr long double HalfPi = 0xC90FDAA22168C235p-63L;
// From this magnitude on the sine and cosine of the FPU give no result; they count as 0.
constexpr long double TrigLimit = 0x1p63L;
// The library's sine and cosine reduce every argument beyond pi/4 with a general multi-word
// reduction that costs far more than the kernel behind it. Below this bound the engine reduces
// by pi/2 itself (Cody-Waite): n = round(x 2/pi) has at most 24 bits, so n times either 40-bit
// leading part of pi/2 is exact, and the 144 bits of the three parts leave the remainder
// r = x - n pi/2, |r| <= pi/4, to within n 2^-144.
constexpr long double QuickReductionLimit = 0x1p24L;
constexpr long double TwoOverPi = 0xA2F9836E4E44152Ap-64L;
constexpr long double HalfPi1 = 0xC90FDAA221p-39L;
constexpr long double HalfPi2 = 0x68C234C4C6p-79L;
constexpr long double HalfPi3 = 0xC51701B839A25205p-144L;
// Beyond this magnitude Sh and Ch round to the same 48-bit value (e^-2|x| < 2^-41), so their
// quotient is exactly +-1; taking that limit directly avoids the overflow of Sh and Ch
// themselves from |x| = 128 ln 2 on.
constexpr long double HyperbolicLimit = 32;

// x widened, so that a function's intermediate values stay in long double.
long double Extended(Real48 x) { return x; }

// Beyond HyperbolicLimit TH and CTH are the sign of x.
bool HyperbolicBeyond(Real48 x) { return std::fabs(Extended(x)) > HyperbolicLimit; }

[[noreturn]] void RaiseInvalid() { RaiseFloatError(TFloatErrorKind::InvalidOperation); }

long double Ln(long double x) {
  if (x == 0) RaiseFloatError(TFloatErrorKind::DivisionByZero);
  if (x < 0) RaiseInvalid();
  return std::log(x);
}

long double Root(long double x) {
  if (x < 0) RaiseInvalid();
  return std::sqrt(x);
}

// x = Quadrant pi/2 + Head + Tail (mod 2 pi), |Tail| at most about an ulp of Head, for |x|
// below QuickReductionLimit. The tail keeps the bits the rounding of Head loses; without it
// the results would stray up to two ulps from the library's.
struct TQuarterTurns {
  long double Head;
  long double Tail;
  unsigned Quadrant;
};

TQuarterTurns ReduceByHalfPi(long double x) {
  const long double quotient = x * TwoOverPi;
  const long double n = RoundToWhole(quotient);
  // The quadrant from the same rounding as n, read from the significand: converting n with a
  // cast sets and restores the FPU's control word, which cost as much as the rest of the
  // reduction.
  const auto quadrant = static_cast<unsigned>(RoundToInt64(quotient)) & 3u;
  const long double leading = x - n * HalfPi1;  // exact: n * HalfPi1 is, and so is the difference
  const long double middle = n * HalfPi2;       // exact
  const long double trailing = n * HalfPi3;
  // Sums with their rounding errors: Fast2Sum for middle + trailing (|middle| >= |trailing|),
  // Knuth's TwoSum for leading - (middle + trailing).
  const long double part = middle + trailing;
  const long double partError = trailing - (part - middle);
  const long double head = leading - part;
  const long double back = head - leading;
  const long double headError = (leading - (head - back)) + (-part - back);
  return {head, headError - partError, quadrant};
}

// sin(h + t) = sin h + t cos h, for |h| <= pi/4 and a t below an ulp of h, whose term needs only
// a few digits of cos h = 1 - h^2/2 + ...
long double SinOfSum(long double h, long double t) { return std::sin(h) + t * (1 - h * h * 0.5L); }
// cos(h + t) = cos h - t sin h, with sin h = h (1 - h^2/6 + ...) to the same few digits.
long double CosOfSum(long double h, long double t) { return std::cos(h) - t * h * (1 - h * h / 6); }

// arsh x = ln(x + sqrt(x^2 + 1)) for x >= 0; odd, so a negative x never cancels the sum.
long double Arsh(long double x) {
  if (x < 0) return -Arsh(-x);
  return Ln(x + Root(x * x + 1));
}

// The class of every byte, so that the scanner's loops are one lookup per character.
constexpr std::array<TCharClass, 256> CharClasses = [] {
  std::array<TCharClass, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (c == ' ') classes[c] = ccSpace;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) classes[c] = ccLetter;
    else if ((c >= '0' && c <= '9') || c == '.') classes[c] = ccDigit;
    else classes[c] = ccOther;
  }
  return classes;
}();

// The rule of NormalizeMinus, which the translation applies as it goes: text[i] is a unary
// minus when it is a "-" that starts the text or directly follows a "(".
bool IsUnaryMinus(const std::string& text, std::size_t i) {
  return text[i] == '-' && (i == 0 || text[i - 1] == '(');
}

char UpCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// ASCII-only comparison ignoring letter case, the same as comparing UpCaseText copies.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpCase(a[i]) != UpCase(b[i])) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scanner

TCharClass CharClass(char c) { return CharClasses[static_cast<unsigned char>(c)]; }

void UpCaseText(std::string& text) {
  for (char& c : text) c = UpCase(c);
}

bool CheckBrackets(const std::string& text) {
  return std::count(text.begin(), text.end(), '(') == std::count(text.begin(), text.end(), ')');
}

void NormalizeMinus(std::string& text) {
  std::string normalized;
  normalized.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsUnaryMinus(text, i)) normalized += '0';
    normalized += text[i];
  }
  text = std::move(normalized);
}

TTokenKind GetToken(TScanner& scanner) {
  // Indices here count from 0; scanner.Position counts from 1.
  const char* text = scanner.Text.data();
  const std::size_t length = scanner.Text.size();
  const auto classOf = [text](std::size_t i) { return CharClasses[static_cast<unsigned char>(text[i])]; };
  std::size_t i = scanner.Position - 1;
  scanner.Token.clear();
  while (i < length && classOf(i) == ccSpace) ++i;
  if (i >= length) {
    scanner.Position = i + 1;
    return scanner.Kind = tkEnd;
  }
  const std::size_t start = i;
  switch (classOf(i)) {
    case ccLetter:
      scanner.Kind = tkIdent;
      while (i < length && (classOf(i) == ccLetter || classOf(i) == ccDigit)) ++i;
      break;
    case ccDigit:
      scanner.Kind = tkNumber;
      // A "-" belongs to a number only right after its "e" or "E": 2.5e-3, but not x-1. The
      // first character is a digit or ".", so a "-" always has one before it.
      while (i < length && (classOf(i) == ccDigit || text[i] == 'e' || text[i] == 'E' ||
                            (text[i] == '-' && (text[i - 1] == 'e' || text[i - 1] == 'E')))) {
        ++i;
      }
      break;
    default:
      scanner.Kind = tkChar;
      ++i;
      break;
  }
  scanner.Token.assign(text + start, i - start);
  scanner.Position = i + 1;
  return scanner.Kind;
}

// ---------------------------------------------------------------------------------------------
// Functions of the evaluator

long double SinOf(long double x) {
  const long double magnitude = std::fabs(x);
  if (magnitude >= QuickReductionLimit) return magnitude >= TrigLimit ? 0 : std::sin(x);
  // sin(r + n pi/2) = sin r, cos r, -sin r, -cos r for n = 0, 1, 2, 3 (mod 4).
  const auto [head, tail, quadrant] = ReduceByHalfPi(x);
  switch (quadrant) {
    case 0: return SinOfSum(head, tail);
    case 1: return CosOfSum(head, tail);
    case 2: return -SinOfSum(head, tail);
    default: return -CosOfSum(head, tail);
  }
}

long double CosOf(long double x) {
  const long double magnitude = std::fabs(x);
  if (magnitude >= QuickReductionLimit) return magnitude >= TrigLimit ? 0 : std::cos(x);
  // cos(r + n pi/2) = cos r, -sin r, -cos r, sin r for n = 0, 1, 2, 3 (mod 4).
  const auto [head, tail, quadrant] = ReduceByHalfPi(x);
  switch (quadrant) {
    case 0: return CosOfSum(head, tail);
    case 1: return -SinOfSum(head, tail);
    case 2: return -CosOfSum(head, tail);
    default: return SinOfSum(head, tail);
  }
}

Real48 Sign(Real48 x) { return Real48(x >= 0 ? 1.0L : -1.0L); }

Real48 Sh(Real48 x) { return Real48((std::exp(static_cast<long double>(x)) - std::exp(-x)) * 0.5L); }

Real48 Ch(Real48 x) { return Real48((std::exp(static_cast<long double>(x)) + std::exp(-x)) * 0.5L); }

Real48 Power(Real48 a, Real48 b) {
  if (a == 0) {
    if (b < 0) RaiseFloatError(TFloatErrorKind::DivisionByZero);
    return Real48(b > 0 ? 0.0L : 1.0L);
  }
  const long double magnitude = std::exp(b * std::log(std::fabs(static_cast<long double>(a))));
  if (a > 0) return Real48(magnitude);
  // A negative base: the true power for a whole exponent, otherwise the negated power of the
  // magnitude, so that odd roots such as (-8)^(1/3) = -2 still work.
  const bool whole = std::trunc(static_cast<long double>(b)) == b;
  const bool even = whole && std::fmod(static_cast<long double>(b), 2.0L) == 0;
  return Real48(even ? magnitude : -magnitude);
}

// Within one function the intermediate values stay in long double; only TH and CTH round their
// two parts to the 48-bit real first.
constexpr std::array<TFunction, FunctionCount> Functions = {{
    {fnSqr, "SQR", [](Real48 x) { return Real48(Extended(x) * Extended(x)); }},
    {fnSqrt, "SQRT", [](Real48 x) { return Real48(Root(x)); }},
    {fnSin, "SIN", [](Real48 x) { return Real48(SinOf(x)); }},
    {fnCos, "COS", [](Real48 x) { return Real48(CosOf(x)); }},
    {fnTg, "TG", [](Real48 x) { return Real48(Divide(SinOf(x), CosOf(x))); }},
    {fnCtg, "CTG", [](Real48 x) { return Real48(Divide(CosOf(x), SinOf(x))); }},
    {fnAbs, "ABS", [](Real48 x) { return Real48(std::fabs(Extended(x))); }},
    {fnExp, "EXP", [](Real48 x) { return Real48(std::exp(Extended(x))); }},
    {fnLn, "LN", [](Real48 x) { return Real48(Ln(x)); }},
    {fnLg, "LG", [](Real48 x) { return Real48(Ln(x) / std::log(10.0L)); }},
    {fnArctg, "ARCTG", [](Real48 x) { return Real48(std::atan(Extended(x))); }},
    {fnFrac, "FRAC", [](Real48 x) { return Real48(Extended(x) - std::trunc(Extended(x))); }},
    {fnInt, "INT", [](Real48 x) { return Real48(std::trunc(Extended(x))); }},
    {fnSgn, "SGN", Sign},
    {fnKub, "KUB", [](Real48 x) { return Real48((Extended(x) * Extended(x)) * Extended(x)); }},
    {fnArcctg, "ARCCTG", [](Real48 x) { return Real48(HalfPi - std::atan(Extended(x))); }},
    {fnSec, "SEC", [](Real48 x) { return Real48(Divide(1, CosOf(x))); }},
    {fnCosec, "COSEC", [](Real48 x) { return Real48(Divide(1, SinOf(x))); }},
    {fnSh, "SH", Sh},
    {fnCh, "CH", Ch},
    // TH = Sh / Ch and CTH = Ch / Sh, each part rounded first.
    {fnTh, "TH", [](Real48 x) { return HyperbolicBeyond(x) ? Sign(x) : Real48(Divide(Sh(x), Ch(x))); }},
    {fnCth, "CTH", [](Real48 x) { return HyperbolicBeyond(x) ? Sign(x) : Real48(Divide(Ch(x), Sh(x))); }},
    {fnArsh, "ARSH", [](Real48 x) { return Real48(Arsh(x)); }},
    // ARCH = ln(x + sqrt(x^2 - 1))
    {fnArch, "ARCH", [](Real48 x) { return Real48(Ln(Extended(x) + Root(Extended(x) * Extended(x) - 1))); }},
    // ARTH = ln((1 + x) / (1 - x)) / 2
    {fnArth, "ARTH", [](Real48 x) { return Real48(0.5L * Ln(Divide(Extended(x) + 1, 1 - Extended(x)))); }},
}};

namespace {

static_assert([] {
  for (int i = 0; i < FunctionCount; ++i) {
    if (Functions[i].Code != i + 1) return false;
  }
  return true;
}(), "Functions[code - 1] is the function numbered code");

// A longer identifier names no function.
constexpr std::size_t LongestName = [] {
  std::size_t longest = 0;
  for (const TFunction& function : Functions) longest = std::max(longest, function.Name.size());
  return longest;
}();

// The number of the function named token in any letter case, 0 when it names none.
int FunctionCode(const std::string& token) {
  if (token.size() > LongestName) return 0;
  std::array<char, LongestName> upper{};
  for (std::size_t i = 0; i < token.size(); ++i) upper[i] = UpCase(token[i]);
  const std::string_view name(upper.data(), token.size());
  for (const TFunction& function : Functions) {
    if (function.Name == name) return function.Code;
  }
  return 0;
}

}  // namespace

Real48 CalcFunction(int code, Real48 x) {
  if (code < 1 || code > FunctionCount) RaiseInvalid();
  return Functions[code - 1].Evaluate(x);
}

// ---------------------------------------------------------------------------------------------
// Translation

void TFormulaEngine::SetFormula(const std::string& text) {
  formulaText_ = text;
  varCount_ = 0;
  Translate(formulaText_);
}

void TFormulaEngine::TranslateFormula(const std::string& text, TElementList& list, int& count) {
  bool normalizedTooLong = false;
  TranslateInto(text, list, count, nullptr, false, normalizedTooLong);
}

void TFormulaEngine::TranslateInto(const std::string& text, TElementList& list, int& count,
                                   TNumberTexts* texts, bool normalize, bool& normalizedTooLong) {
  TScanner scanner;
  scanner.Text = text;
  // A refused text registers nothing, so translating it again meets the same table and fails
  // the same way: a long name, which never matches its cut form, would otherwise add an entry
  // at each attempt until the table overflows.
  const std::uint8_t entriesBefore = varCount_;
  // Where the text as written would put its next element; count runs ahead by the zeros added.
  int written = count;
  const auto store = [&](const TElement& element, const std::string& token) {
    if (count <= MaxElements) {
      list[count] = element;
      if (texts && element.Kind == ekNumber) (*texts)[count] = token;
    } else {
      normalizedTooLong = true;
    }
    ++count;
  };
  try {
    do {
      GetToken(scanner);
      // A token of one character ends just before Position, which counts from 1.
      if (normalize && scanner.Kind == tkChar && IsUnaryMinus(text, scanner.Position - 2)) {
        TElement zero;
        zero.Kind = ekNumber;
        store(zero, "0");
      }
      TElement element;
      if (MakeElement(scanner.Token, scanner.Kind, written <= MaxElements, element)) {
        store(element, scanner.Token);
        ++written;
      }
    } while (scanner.Kind != tkEnd);
  } catch (...) {
    varCount_ = entriesBefore;
    throw;
  }
  --count;
}

void TFormulaEngine::AddElement(const std::string& token, TTokenKind kind, TElementList& list,
                                int& count) {
  TElement element;
  if (!MakeElement(token, kind, count <= MaxElements, element)) return;
  list[count] = element;
  ++count;
}

bool TFormulaEngine::MakeElement(const std::string& token, TTokenKind kind, bool fits,
                                 TElement& element) {
  switch (kind) {
    case tkIdent: {
      if (const int code = FunctionCode(token); code != 0) {
        element.Kind = ekFunction;
        element.Code = static_cast<std::uint8_t>(code);
      } else {
        element.Kind = ekVariable;
        if (!fits) break;  // refused below before the table grows
        element.Code = static_cast<std::uint8_t>(VariableCode(token));
      }
      break;
    }
    case tkNumber: {
      long double value = 0;
      if (!ParseDecimal(token, value)) throw EFormulaError("Invalid number " + token + " in function");
      element.Kind = ekNumber;
      element.Value = Real48(value);
      break;
    }
    case tkChar: {
      static constexpr std::string_view Operators = "+-*/^";
      const char c = token.empty() ? '\0' : token[0];
      if (c == '(') {
        element.Kind = ekOpen;
      } else if (c == ')') {
        element.Kind = ekClose;
      } else if (const auto op = Operators.find(c); c != '\0' && op != std::string_view::npos) {
        element.Kind = ekOperator;
        element.Code = static_cast<std::uint8_t>(opAdd + op);
      } else {
        return false;  // any other character is dropped
      }
      break;
    }
    case tkEnd:
      return false;
  }
  if (!fits) throw EFormulaError("Function too long");
  return true;
}

int TFormulaEngine::VariableCode(const std::string& name) {
  int code = 0;
  for (int i = 1; i <= varCount_; ++i) {
    if (SameTextIgnoringCase(name, variables_[i].Name)) code = i;  // the highest match wins
  }
  if (code != 0) return code;
  if (varCount_ >= MaxVariables) throw EFormulaError("Too many variables in function");
  ++varCount_;
  variables_[varCount_].Name = name.substr(0, MaxNameLength);
  return varCount_;
}

// ---------------------------------------------------------------------------------------------
// Evaluation

bool TFormulaEngine::IsWellFormed(const TElementList& list, int count) {
  bool expectOperand = true;
  int depth = 0;
  for (int i = 1; i <= count; ++i) {
    const std::uint8_t kind = list[i].Kind;
    if (expectOperand) {
      if (kind == ekNumber || kind == ekVariable) {
        expectOperand = false;
      } else if (kind == ekOpen) {
        if (++depth > MaxNesting) return false;
      } else if (kind == ekFunction) {
        if (i == count || list[i + 1].Kind != ekOpen) return false;
      } else {
        return false;  // an operator or ")" where an operand belongs: +2, 2*-x, ()
      }
    } else if (kind == ekOperator) {
      expectOperand = true;
    } else if (kind == ekClose) {
      if (depth == 0) return false;
      --depth;
    } else {
      return false;  // an operand right after an operand: 2x, 2(3), sin(x)(2)
    }
  }
  return count == 0 || (!expectOperand && depth == 0);
}

bool TFormulaEngine::TranslationCurrent(const std::string& text) const {
  return text == lastFormula_;
}

Real48 TFormulaEngine::EvaluateFormula(const std::string& text) {
  if (!TranslationCurrent(text)) Translate(text);
  RaiseUnlessEvaluable();
  return RunPlan();
}

void TFormulaEngine::RaiseUnlessEvaluable() const {
  if (tooLongNormalized_) throw EFormulaError("Function too long");
  if (!elementsWellFormed_) RaiseInvalid();
}

void TFormulaEngine::Translate(const std::string& text) {
  elementCount_ = 1;
  lastFormula_ = text;
  tooLongNormalized_ = false;
  try {
    TranslateInto(text, elements_, elementCount_, &numberTexts_, true, tooLongNormalized_);
  } catch (...) {
    // Leave the cache as an empty formula, so that the text is translated again next time.
    lastFormula_.clear();
    elementCount_ = 0;
    elementsWellFormed_ = true;
    RecordPlan();
    throw;
  }
  if (tooLongNormalized_) {
    // The cache stands for the text, whose evaluation raises; it holds no elements.
    elementCount_ = 0;
    elementsWellFormed_ = false;
    return;
  }
  elementsWellFormed_ = IsWellFormed(elements_, elementCount_);
  if (elementsWellFormed_) RecordPlan();
}

bool TFormulaEngine::TryEvaluateFormula(const std::string& text) noexcept {
  try {
    EvaluateFormula(text);
    return true;
  } catch (...) {
    return false;
  }
}

void TFormulaEngine::RecordPlan() {
  const int n = elementCount_;
  workCount_ = n;
  for (int i = 0; i <= n; ++i) {
    next_[i] = static_cast<std::int16_t>(i + 1);
    prev_[i + 1] = static_cast<std::int16_t>(i);
  }
  stepCount_ = 0;
  constantCount_ = 0;
  planVariables_ = 0;
  SubstVariables(1, n);
  resultSlot_ = CalcElements();
}

void TFormulaEngine::SubstVariables(int first, int last) {
  for (int i = first; i <= last; ++i) {
    const TElement& element = elements_[i];
    if (element.Kind == ekVariable) {
      slotOf_[i] = static_cast<std::int16_t>(PlanVariableSlots + element.Code);
      planVariables_ = std::max<int>(planVariables_, element.Code);
    } else if (element.Kind == ekNumber) {
      slotOf_[i] = static_cast<std::int16_t>(i);
      constants_[constantCount_++] = static_cast<std::int16_t>(i);
    }
  }
}

void TFormulaEngine::DeleteElement(int index) {
  next_[prev_[index]] = next_[index];
  prev_[next_[index]] = prev_[index];
  --workCount_;
}

int TFormulaEngine::AddStep(std::uint8_t op, std::uint8_t function, int left, int right) {
  const int target = PlanResultSlots + 1 + stepCount_;
  plan_[stepCount_++] = {op, function, static_cast<std::int16_t>(target),
                         static_cast<std::int16_t>(left), static_cast<std::int16_t>(right)};
  return target;
}

int TFormulaEngine::CalcElements() {
  if (workCount_ == 0) return 0;
  const int end = workCount_ + 1;  // the sentinel after the last element; never removed
  std::array<int, MaxNesting> opened;  // IsWellFormed bounds the depth
  int depth = 0;
  for (int i = next_[0]; i != end; i = next_[i]) {
    const std::uint8_t kind = elements_[i].Kind;
    if (kind == ekOpen) {
      opened[depth++] = i;
    } else if (kind == ekClose) {
      const int open = opened[--depth];
      const int last = prev_[i];
      DeleteElement(i);
      // The group's value stands in its "(" from now on.
      slotOf_[open] = static_cast<std::int16_t>(CalcRange(next_[open], last));
      i = open;
      const int before = prev_[open];
      if (before != 0 && elements_[before].Kind == ekFunction) {
        slotOf_[before] = static_cast<std::int16_t>(AddStep(0, elements_[before].Code, slotOf_[open], 0));
        DeleteElement(open);
        i = before;
      }
    }
  }
  return CalcRange(next_[0], prev_[end]);
}

int TFormulaEngine::CalcRange(int first, int last) {
  // The element after the range stays in place while the range shrinks.
  const int stop = next_[last];
  if (first != last) {
    bool products = false;
    bool sums = false;
    // Each operator combines its neighbours into the left one; powers first, left to right.
    const auto combine = [&](int k) {
      const int left = prev_[k];
      const int right = next_[k];
      slotOf_[left] = static_cast<std::int16_t>(AddStep(elements_[k].Code, 0, slotOf_[left], slotOf_[right]));
      DeleteElement(k);
      DeleteElement(right);
      return next_[left];
    };
    for (int k = first; k != stop;) {
      const TElement& element = elements_[k];
      if (element.Kind == ekOperator && element.Code == opPow) {
        k = combine(k);
        continue;
      }
      if (element.Kind == ekOperator) {
        (element.Code == opMul || element.Code == opDiv ? products : sums) = true;
      }
      k = next_[k];
    }
    // Then * and / in one pass, then + and - in one pass, both left to right.
    const auto combineAll = [&](std::uint8_t one, std::uint8_t other) {
      for (int k = first; k != stop;) {
        const TElement& element = elements_[k];
        if (element.Kind == ekOperator && (element.Code == one || element.Code == other)) {
          k = combine(k);
        } else {
          k = next_[k];
        }
      }
    };
    if (products) combineAll(opMul, opDiv);
    if (sums) combineAll(opAdd, opSub);
  }
  const int result = slotOf_[first];
  DeleteElement(first);
  return result;
}

Real48 TFormulaEngine::RunPlan() {
  for (int k = 0; k < constantCount_; ++k) values_[constants_[k]] = elements_[constants_[k]].Value;
  for (int code = 1; code <= planVariables_; ++code) values_[PlanVariableSlots + code] = variables_[code].Value;
  for (int s = 0; s < stepCount_; ++s) {
    const TPlanStep& step = plan_[s];
    const Real48 left = values_[step.Left];
    const Real48 right = values_[step.Right];
    const long double a = left;
    const long double b = right;
    Real48 result;
    switch (step.Operator) {
      case opAdd: result = Real48(a + b); break;
      case opSub: result = Real48(a - b); break;
      case opMul: result = Real48(a * b); break;
      case opDiv: result = Real48(Divide(a, b)); break;
      case opPow: result = Power(left, right); break;
      default: result = CalcFunction(step.Function, left); break;
    }
    values_[step.Target] = result;
  }
  return values_[resultSlot_];
}

// ---------------------------------------------------------------------------------------------
// Binding x

void TFormulaEngine::BindX(Real48 x) {
  for (int i = 1; i <= varCount_; ++i) {
    const std::string& name = variables_[i].Name;
    variables_[i].Value = name.size() == 1 && name[0] == 'x' ? x : Real48();
  }
}

Real48 TFormulaEngine::EvaluateAtX(Real48 x) {
  // Binding follows the translation, which may register names the table lacked (a bare
  // formulaText_, or a long name that never matches its cut form).
  if (!TranslationCurrent(formulaText_)) Translate(formulaText_);
  BindX(x);
  RaiseUnlessEvaluable();
  return RunPlan();
}

TRealFunction TFormulaEngine::EvaluateAtXFunction() { return TRealFunction(evaluateAtX_); }

TTranslationView TFormulaEngine::Translation() {
  if (!TranslationCurrent(formulaText_)) Translate(formulaText_);
  return TTranslationView(*this);
}
