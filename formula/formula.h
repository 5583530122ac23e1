// The formula engine: scanner, translator with its variable table, evaluator, and the
// formula as a function of x.
//
// A formula text is cut into tokens, translated into a flat list of elements in the order of
// the text, and evaluated by reducing that list: innermost bracket groups first, a function
// applied to its group as soon as the group is reduced, and inside each bracket-free range the
// powers, then * and /, then + and -, each from left to right. Which operations the reduction
// performs, and in what order, follows from the elements' kinds and codes alone, so it runs
// once per translated formula and records its operations as a plan; an evaluation replays the
// plan on the current values. Arithmetic runs in long double; every stored value is a Real48.
// Faults raise EFloatError (real.h); a formula the engine cannot take raises EFormulaError.
//
// How to use: engine.SetFormula(text) makes text the current formula, raising EFormulaError or
// EFloatError for a text the translator refuses; engine.EvaluateAtX(x) is its value at x (or
// EvaluateAtXFunction() as a TRealFunction); EvaluateFormula(text) evaluates any text as it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "real.h"

// Capacities of the element lists, the variable table, its names and the bracket nesting.
constexpr int MaxElements = 300;
constexpr int MaxVariables = 10;
constexpr int MaxNameLength = 10;
constexpr int MaxNesting = 20;

// A formula the translator refuses; what() says why ("Function too long").
class EFormulaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Elements and the variable table, which the engine's lists hold

enum TElementKind : std::uint8_t {
  ekNumber = 1,
  ekVariable = 2,
  ekOperator = 3,
  ekFunction = 4,
  ekOpen = 5,
  ekClose = 6,
};
enum TOperatorCode : std::uint8_t { opAdd = 1, opSub = 2, opMul = 3, opDiv = 4, opPow = 5 };

// One element of a translated formula. Code is the operator code, the function number or the
// variable number, by Kind; Value is a number's value, or what the element stands for once a
// reduction has reached it.
struct TElement {
  std::uint8_t Kind = 0;
  Real48 Value;
  std::uint8_t Code = 0;
};

// Elements numbered 1 to MaxElements; entry 0 is unused. The count is kept beside the list.
using TElementList = std::array<TElement, MaxElements + 1>;

// One entry of the variable table: its value and its name as first written, cut to
// MaxNameLength characters.
struct TVariable {
  Real48 Value;
  std::string Name;
};

// ---------------------------------------------------------------------------------------------
// The engine

enum TTokenKind : std::uint8_t;  // the scanner's token kinds, below
class TFormulaEngine;

// One operation of a translation's plan: the slot Target gets Left Operator Right, or for
// Operator 0 the function numbered Function of Left; an evaluation rounds each to a Real48 as
// the reduction stores it. The slots: 0 always holds 0 (the empty formula); 1 to MaxElements
// the numbers at those element positions; PlanVariableSlots + code the variable numbered code;
// from PlanResultSlots + 1 on the steps' results, one per step in order, so that a step never
// overwrites a value another step still reads.
struct TPlanStep {
  std::uint8_t Operator;
  std::uint8_t Function;
  std::int16_t Target;
  std::int16_t Left;
  std::int16_t Right;
};
constexpr int PlanVariableSlots = MaxElements;
constexpr int PlanResultSlots = PlanVariableSlots + MaxVariables;

// A read-only view of the current formula's translation: the list that EvaluateAtX evaluates
// (after NormalizeMinus), its plan, the decimal text of each number as written, and the
// variables' names.
// Valid until the engine translates again; reading it never changes the engine.
class TTranslationView {
 public:
  // Elements 1 to Count().
  int Count() const;
  const TElement& Element(int i) const;
  // The token text of number element i ("0.1", "2.5e-3", the "0" that NormalizeMinus adds),
  // so that a reader may take the number exactly rather than as its 48-bit rounding.
  const std::string& NumberText(int i) const;
  // The name of the variable numbered code (1 to MaxVariables), as registered.
  const std::string& VariableName(int code) const;
  // Whether the elements form an expression; EvaluateAtX raises an invalid operation for any
  // list that does not.
  bool IsExpression() const;
  // The plan EvaluateAtX replays, where IsExpression(): steps 0 to StepCount() - 1 in the order
  // they run, and the slot that holds the formula's value after the last.
  int StepCount() const;
  const TPlanStep& Step(int s) const;
  int ResultSlot() const;

 private:
  friend class TFormulaEngine;
  explicit TTranslationView(const TFormulaEngine& engine) : engine_(&engine) {}
  const TFormulaEngine* engine_;
};

// The formula engine's whole state, behind one way in: SetFormula, then the variables' values
// (SetVariableValue or BindX), then EvaluateAtX. Engines are independent of one another: the
// window holds one, the batch tool and the tests make their own. Not copyable, as the function
// handed out by EvaluateAtXFunction refers to it.
class TFormulaEngine {
 public:
  TFormulaEngine() = default;
  TFormulaEngine(const TFormulaEngine&) = delete;
  TFormulaEngine& operator=(const TFormulaEngine&) = delete;

  // Makes text the current formula: sets FormulaText, empties the variable table and translates
  // text once (after NormalizeMinus), which registers its variables and leaves the translation
  // cached for the evaluations. Raises what TranslateFormula raises for text as written;
  // FormulaText is text all the same, so EvaluateAtX then raises the same error. A text that
  // only its normalising makes longer than MaxElements is taken; evaluating it raises.
  void SetFormula(const std::string& text);
  // The current formula, as SetFormula received it.
  const std::string& FormulaText() const { return formulaText_; }

  // The variable table: entries 1 to VariableCount(), in the order their names first appeared.
  int VariableCount() const { return varCount_; }
  const TVariable& Variable(int code) const { return variables_[code]; }
  // Sets the value of the variable numbered code (1 to VariableCount()).
  void SetVariableValue(int code, Real48 value) { variables_[code].Value = value; }

  // Translates text as written into list, starting at element number count (callers pass 1);
  // on return count is the number of elements. Registers the variables met. Raises EFloatError
  // (overflow) for a number beyond the 48-bit range, EFormulaError for an invalid number, a
  // list longer than MaxElements or an eleventh variable; count then stands at the element that
  // failed, nothing beyond the list is written and the table's entries in use are as before.
  void TranslateFormula(const std::string& text, TElementList& list, int& count);
  // Turns one token into at most one element at list[count] and then advances count; a token
  // that gives no element leaves count alone. Raises as TranslateFormula.
  void AddElement(const std::string& token, TTokenKind kind, TElementList& list, int& count);
  // The number (1 to MaxVariables) of the variable named name, letter case ignored; a new name
  // is added. Raises EFormulaError when the table is full.
  int VariableCode(const std::string& name);

  // The value of text for the variables' current values. Translates only when text differs
  // from the cached translation's text.
  // Raises EFloatError for every fault, and an invalid operation for a formula whose elements
  // do not form an expression (2x, 2+, (), sin x, ...); EFormulaError for a text the
  // translator refuses. An empty formula is 0.
  Real48 EvaluateFormula(const std::string& text);
  // True when EvaluateFormula(text) completes; false when it raises. Never raises.
  bool TryEvaluateFormula(const std::string& text) noexcept;

  // Sets every variable named exactly "x" to x and every other one to 0.
  void BindX(Real48 x);
  // EvaluateFormula(FormulaText) with x bound by BindX after any translation, so variables that
  // the translation registers are bound as well. Raises what the evaluation raises.
  Real48 EvaluateAtX(Real48 x);
  // EvaluateAtX as a TRealFunction; valid while the engine lives. Calls never allocate.
  TRealFunction EvaluateAtXFunction();
  // The translation EvaluateAtX evaluates, translating FormulaText first when the cache is not
  // its translation. Raises what TranslateFormula raises.
  TTranslationView Translation();

 private:
  // The master list: the translation of lastFormula_ after NormalizeMinus.
  TElementList elements_{};
  int elementCount_ = 0;
  std::string lastFormula_;
  // Entries 1 to varCount_ are in use; entry 0 is unused. Only VariableCode writes names.
  std::array<TVariable, MaxVariables + 1> variables_{};
  std::uint8_t varCount_ = 0;
  std::string formulaText_;
  // Whether elements_ is void because NormalizeMinus made the text longer than MaxElements;
  // evaluating it raises the translator's "Function too long".
  bool tooLongNormalized_ = false;

  friend class TTranslationView;
  // The number texts of a translation, by element number.
  using TNumberTexts = std::array<std::string, MaxElements + 1>;
  // TranslateFormula that also keeps each number's token text in texts, when given. With
  // normalize, it translates text as NormalizeMinus rewrites it: a "0" element before each "-"
  // that starts the text or follows a "(". Only the elements of text as written count against
  // MaxElements; when the added zeros alone make the list too long, normalizedTooLong is set,
  // the rest of the text is still translated (for its variables and errors) but not stored.
  void TranslateInto(const std::string& text, TElementList& list, int& count, TNumberTexts* texts,
                     bool normalize, bool& normalizedTooLong);
  // The element one token gives, if any; fits says whether the list has room for it. Raises
  // as TranslateFormula, "Function too long" for an element without room.
  bool MakeElement(const std::string& token, TTokenKind kind, bool fits, TElement& element);

  // The bound EvaluateAtX that EvaluateAtXFunction hands out.
  struct TEvaluateAtX {
    TFormulaEngine* Engine;
    Real48 operator()(Real48 x) { return Engine->EvaluateAtX(x); }
  };

  // True when list[1..count] is an expression the reduction can take whole: operands and
  // operators alternate, starting and ending with an operand, every function is followed
  // directly by a bracket group, brackets match, are never empty and nest at most MaxNesting
  // deep. The empty list is accepted.
  static bool IsWellFormed(const TElementList& list, int count);

  // The slots of values_, as TPlanStep describes them.
  static constexpr int SlotCount = PlanResultSlots + MaxElements + 1;

  // True when elements_ is the translation of text. Only SetFormula empties the variable table,
  // and it translates at once, so a cached translation's variable numbers keep their names.
  bool TranslationCurrent(const std::string& text) const;
  // Makes elements_ and the plan those of text. Raises what TranslateFormula raises, leaving
  // the cache an empty formula.
  void Translate(const std::string& text);

  // The symbolic reduction that records the plan of elements_[1..elementCount_] (well formed).
  void RecordPlan();
  // The recording reduction works on positions 1..workCount_ of elements_ linked through
  // next_/prev_, with the sentinels 0 (before the first element) and workCount_ + 1 (after the
  // last), so that removing an element is O(1) and elements keep their numbers. These record
  // rather than compute: slotOf_ says which slot holds an element's value once reached, and
  // each operation becomes a step.
  void SubstVariables(int first, int last);
  // Records the reduction of the whole list; returns the slot of its value.
  int CalcElements();
  // Records the reduction of the bracket-free range first..last to one value and removes it;
  // returns the slot of that value.
  int CalcRange(int first, int last);
  void DeleteElement(int index);
  // Appends the step computing Left Operator Right (or the function of Left) and returns its
  // result slot.
  int AddStep(std::uint8_t op, std::uint8_t function, int left, int right);
  // Raises what evaluating the cached translation raises before any arithmetic: "Function too
  // long" for a text normalised beyond MaxElements, an invalid operation for no expression.
  void RaiseUnlessEvaluable() const;
  // Loads the numbers and the variables' values and runs the plan; raises what the reduction
  // raises, at the same operation.
  Real48 RunPlan();

  int workCount_ = 0;
  std::array<std::int16_t, MaxElements + 2> next_{};
  std::array<std::int16_t, MaxElements + 2> prev_{};
  std::array<std::int16_t, MaxElements + 2> slotOf_{};

  // Each step removes at least one element, so a plan has at most MaxElements steps.
  std::array<TPlanStep, MaxElements> plan_{};
  int stepCount_ = 0;
  // The positions of the numbers, loaded from elements_ at each evaluation.
  std::array<std::int16_t, MaxElements> constants_{};
  int constantCount_ = 0;
  // Variable codes 1..planVariables_ are loaded at each evaluation.
  int planVariables_ = 0;
  int resultSlot_ = 0;
  std::array<Real48, SlotCount> values_{};
  // Whether elements_[1..elementCount_] passed IsWellFormed.
  bool elementsWellFormed_ = true;
  // The token texts of the numbers in elements_.
  TNumberTexts numberTexts_{};
  TEvaluateAtX evaluateAtX_{this};
};

// Inline, so that a reader of the view needs none of the engine's code.
inline int TTranslationView::Count() const { return engine_->elementCount_; }
inline const TElement& TTranslationView::Element(int i) const { return engine_->elements_[i]; }
inline const std::string& TTranslationView::NumberText(int i) const {
  return engine_->numberTexts_[i];
}
inline const std::string& TTranslationView::VariableName(int code) const {
  return engine_->variables_[code].Name;
}
inline bool TTranslationView::IsExpression() const { return engine_->elementsWellFormed_; }
inline int TTranslationView::StepCount() const { return engine_->stepCount_; }
inline const TPlanStep& TTranslationView::Step(int s) const { return engine_->plan_[s]; }
inline int TTranslationView::ResultSlot() const { return engine_->resultSlot_; }

// ---------------------------------------------------------------------------------------------
// Scanner

enum TCharClass : std::uint8_t { ccSpace = 0, ccLetter = 1, ccDigit = 2, ccOther = 3 };
enum TTokenKind : std::uint8_t { tkIdent = 0, tkNumber = 1, tkChar = 2, tkEnd = 3 };

// The state of one scan: the text (never changed), the position counting from 1, and the
// last token read with its kind.
struct TScanner {
  std::string Text;
  std::size_t Position = 1;
  std::string Token;
  TTokenKind Kind = tkEnd;
};

// The class of one character: the blank, an ASCII letter, a digit or ".", or anything else.
TCharClass CharClass(char c);
// Replaces "a" to "z" by their capitals in place; every other character stays.
void UpCaseText(std::string& text);
// True when the text holds as many "(" as ")"; their order is not examined.
bool CheckBrackets(const std::string& text);
// Writes "0" before a "-" that starts the text or directly follows a "(".
void NormalizeMinus(std::string& text);
// Reads the next token into scanner.Token and scanner.Kind, moves past it and returns the kind.
TTokenKind GetToken(TScanner& scanner);

// ---------------------------------------------------------------------------------------------
// Functions of the evaluator

// The functions a formula may name, by number.
enum TFunctionCode : std::uint8_t {
  fnSqr = 1, fnSqrt, fnSin, fnCos, fnTg, fnCtg, fnAbs, fnExp, fnLn, fnLg, fnArctg, fnFrac, fnInt,
  fnSgn, fnKub, fnArcctg, fnSec, fnCosec, fnSh, fnCh, fnTh, fnCth, fnArsh, fnArch, fnArth,
};
constexpr int FunctionCount = fnArth;

// One function a formula may name: its number, its name in capitals, and Evaluate, its value
// at x rounded to the 48-bit real, raising EFloatError for its faults. Other meanings of the
// function (the certified analysis's balls and series) are keyed by Code, so that the compiler
// finds a function one of them lacks.
struct TFunction {
  TFunctionCode Code;
  std::string_view Name;
  Real48 (*Evaluate)(Real48 x);
};
// The 25 functions; Functions[code - 1] is the one numbered code.
extern const std::array<TFunction, FunctionCount> Functions;

// The function numbered code at x, rounded to the 48-bit real. Raises EFloatError for the
// faults of each function; a code outside 1..25 is an invalid operation.
Real48 CalcFunction(int code, Real48 x);
// sin x and cos x in long double, as the library computes them to within a unit in the last
// place; 0 from |x| = 2^63 on, where the FPU gives no result.
long double SinOf(long double x);
long double CosOf(long double x);
// a^b as e^(b ln|a|), negated for a negative base unless b is an even whole number;
// 0^b is 0 for b > 0, 1 for b = 0 and a division by zero for b < 0.
Real48 Power(Real48 a, Real48 b);
// 1 for x >= 0, -1 for x < 0.
Real48 Sign(Real48 x);
// (e^x - e^-x) / 2; overflow from |x| = 128 ln 2 on.
Real48 Sh(Real48 x);
// (e^x + e^-x) / 2; overflow from |x| = 128 ln 2 on.
Real48 Ch(Real48 x);
