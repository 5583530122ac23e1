#include "reference_reduction.h"

namespace {

// Recursive descent over the element kinds: expression = operand {operator operand};
// operand = number | variable | "(" expression ")" | function "(" expression ")".
class TShapeCheck {
 public:
  TShapeCheck(const TElementList& list, int count) : list_(list), count_(count) {}

  bool IsExpression() { return count_ == 0 || (Expression() && i_ == count_ + 1); }

 private:
  bool Is(std::uint8_t kind) const { return i_ <= count_ && list_[i_].Kind == kind; }

  bool Expression() {
    if (!Operand()) return false;
    while (Is(ekOperator)) {
      ++i_;
      if (!Operand()) return false;
    }
    return true;
  }

  bool Operand() {
    if (Is(ekNumber) || Is(ekVariable)) {
      ++i_;
      return true;
    }
    if (Is(ekFunction)) {
      ++i_;
      if (!Is(ekOpen)) return false;
    }
    if (!Is(ekOpen)) return false;
    ++i_;
    if (++depth_ > MaxNesting || !Expression() || !Is(ekClose)) return false;
    ++i_;
    --depth_;
    return true;
  }

  const TElementList& list_;
  int count_;
  int i_ = 1;
  int depth_ = 0;
};

void DeleteElement(TElementList& list, int index, int& count) {
  for (int k = index; k <= count - 1; ++k) list[k] = list[k + 1];
  --count;
}

long double Combine(std::uint8_t code, long double a, long double b) {
  switch (code) {
    case opMul:
      return a * b;
    case opDiv:
      if (b == 0) {
        RaiseFloatError(a == 0 ? TFloatErrorKind::InvalidOperation : TFloatErrorKind::DivisionByZero);
      }
      return a / b;
    case opAdd:
      return a + b;
    default:
      return a - b;
  }
}

// One left-to-right walk over first..last for the operators one and other.
void Walk(TElementList& list, int first, int& last, int& count, std::uint8_t one, std::uint8_t other) {
  int k = first;
  while (k != last + 1) {
    if (list[k].Kind == ekOperator && (list[k].Code == one || list[k].Code == other)) {
      if (one == opPow) {
        list[k - 1].Value = Power(list[k - 1].Value, list[k + 1].Value);
      } else {
        list[k - 1].Value = Real48(Combine(list[k].Code, list[k - 1].Value, list[k + 1].Value));
      }
      DeleteElement(list, k, count);
      DeleteElement(list, k, count);
      last -= 2;
    } else {
      ++k;
    }
  }
}

Real48 CalcRange(TElementList& list, int first, int last, int& count) {
  if (last != first) {
    Walk(list, first, last, count, opPow, opPow);
    if (last != first) Walk(list, first, last, count, opMul, opDiv);
    if (last != first) Walk(list, first, last, count, opAdd, opSub);
  }
  const Real48 result = list[first].Value;
  DeleteElement(list, first, count);
  return result;
}

Real48 CalcElements(TElementList& list, int first, int& count) {
  if (count == 0) return Real48();
  std::array<int, MaxNesting> stack{};
  int depth = 0;
  int i = first;
  while (i != count + 1) {
    if (list[i].Kind == ekOpen) {
      stack[depth++] = i;
    } else if (list[i].Kind == ekClose) {
      const int o = stack[depth - 1];
      DeleteElement(list, i, count);
      const Real48 v = CalcRange(list, o + 1, i - 1, count);
      list[o].Value = v;
      i = o;
      if (i != 1 && list[i - 1].Kind == ekFunction) {
        list[i - 1].Value = CalcFunction(list[i - 1].Code, list[i].Value);
        DeleteElement(list, i, count);
        --i;
      }
      --depth;
    }
    ++i;
  }
  return CalcRange(list, first, count, count);
}

}  // namespace

Real48 ReferenceEvaluate(const TElementList& elements, int count,
                         const std::array<TVariable, MaxVariables + 1>& variables) {
  if (!TShapeCheck(elements, count).IsExpression()) {
    RaiseFloatError(TFloatErrorKind::InvalidOperation);
  }
  TElementList list = elements;
  for (int i = 1; i <= count; ++i) {
    if (list[i].Kind == ekVariable) {
      list[i].Kind = ekNumber;
      list[i].Value = variables[list[i].Code].Value;
    }
  }
  return CalcElements(list, 1, count);
}

Real48 ReferenceEvaluate(TFormulaEngine& engine) {
  const TTranslationView formula = engine.Translation();
  TElementList list{};
  for (int i = 1; i <= formula.Count(); ++i) list[i] = formula.Element(i);
  std::array<TVariable, MaxVariables + 1> variables{};
  for (int i = 1; i <= engine.VariableCount(); ++i) variables[i] = engine.Variable(i);
  return ReferenceEvaluate(list, formula.Count(), variables);
}
