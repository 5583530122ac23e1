#include "formula.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TExpected {
  std::uint8_t Kind;
  std::uint8_t Code;  // 0: not checked
};

class TranslatorTest : public testing::Test {
 protected:
  // Translates text into list and returns the element count.
  int Translate(const std::string& text) {
    int count = 1;
    engine.TranslateFormula(text, list, count);
    return count;
  }
  // Empties the variable table, as making a formula current does.
  void EmptyTable() { engine.SetFormula(""); }
  void ExpectElements(const std::string& text, const std::vector<TExpected>& expected) {
    SCOPED_TRACE(text);
    ASSERT_EQ(Translate(text), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const TElement& element = list[i + 1];
      EXPECT_EQ(element.Kind, expected[i].Kind) << "element " << i + 1;
      if (expected[i].Code != 0) {
        EXPECT_EQ(element.Code, expected[i].Code) << "element " << i + 1;
      }
    }
  }
  std::string TranslationError(const std::string& text) {
    try {
      Translate(text);
    } catch (const EFormulaError& e) {
      return e.what();
    }
    return "";
  }

  TElementList list{};
  TFormulaEngine engine;
};

TEST_F(TranslatorTest, ElementsInTheOrderOfTheText) {
  ExpectElements("Sin(x)", {{ekFunction, 3}, {ekOpen, 0}, {ekVariable, 1}, {ekClose, 0}});
  EXPECT_EQ(engine.Variable(1).Name, "x");
  ExpectElements("SQRT(x)+sqr(x)*ArCtG(x)",
                 {{ekFunction, 2}, {ekOpen, 0}, {ekVariable, 1}, {ekClose, 0}, {ekOperator, opAdd},
                  {ekFunction, 1}, {ekOpen, 0}, {ekVariable, 1}, {ekClose, 0}, {ekOperator, opMul},
                  {ekFunction, 11}, {ekOpen, 0}, {ekVariable, 1}, {ekClose, 0}});
  ExpectElements("2^3/x-1", {{ekNumber, 0}, {ekOperator, opPow}, {ekNumber, 0}, {ekOperator, opDiv},
                             {ekVariable, 1}, {ekOperator, opSub}, {ekNumber, 0}});
  EXPECT_EQ(list[1].Value.ToDouble(), 2.0);
  EXPECT_EQ(list[3].Value.ToDouble(), 3.0);
  ExpectElements("[x]", {{ekVariable, 1}});
  ExpectElements("Sin[x]", {{ekFunction, 3}, {ekVariable, 1}});
  ExpectElements("2&3", {{ekNumber, 0}, {ekNumber, 0}});
  ExpectElements("", {});
  ExpectElements("  ", {});
}

TEST_F(TranslatorTest, FunctionNamesOnlyAsWholeIdentifiers) {
  for (int code = 1; code <= 25; ++code) {
    std::string name(Functions[code - 1].Name);
    ExpectElements(name, {{ekFunction, static_cast<std::uint8_t>(code)}});
    for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
    ExpectElements(name, {{ekFunction, static_cast<std::uint8_t>(code)}});
  }
  for (const char* text : {"sinx", "sin2", "SINH", "sin.5", "pi", "e"}) {
    ExpectElements(text, {{ekVariable, 0}});
  }
}

TEST_F(TranslatorTest, VariableTable) {
  Translate("pi*x");
  ASSERT_EQ(engine.VariableCount(), 2);
  EXPECT_EQ(engine.Variable(1).Name, "pi");
  EXPECT_EQ(engine.Variable(2).Name, "x");
  Translate("pi*x");  // the table is not emptied, and nothing is added
  EXPECT_EQ(engine.VariableCount(), 2);

  EmptyTable();
  Translate("X*x+x");
  ASSERT_EQ(engine.VariableCount(), 1);
  EXPECT_EQ(engine.Variable(1).Name, "X");
  EXPECT_EQ(list[3].Code, 1);

  // A name longer than MaxNameLength is stored cut and then no longer matches itself.
  EmptyTable();
  ExpectElements("abcdefghijkl+abcdefghijkl", {{ekVariable, 1}, {ekOperator, opAdd}, {ekVariable, 2}});
  EXPECT_EQ(engine.VariableCount(), 2);
  EXPECT_EQ(engine.Variable(1).Name, "abcdefghij");
  EXPECT_EQ(engine.Variable(2).Name, "abcdefghij");
  // The cut name now matches both entries, and the highest-numbered entry wins.
  EXPECT_EQ(engine.VariableCode("ABCDEFGHIJ"), 2);

  // A new entry keeps the value its slot held.
  engine.SetFormula("x");
  engine.SetVariableValue(1, Real48(7.0L));
  EmptyTable();
  Translate("y");
  EXPECT_EQ(engine.Variable(1).Value.ToDouble(), 7.0);
}

TEST_F(TranslatorTest, Numbers) {
  Translate("0.1 1E-45 .5 5. 2.5e-3 1e38");
  EXPECT_EQ(list[1].Value.ToDouble(), Real48(0.1L).ToDouble());
  EXPECT_EQ(list[2].Value.ToDouble(), 0.0);
  EXPECT_EQ(list[3].Value.ToDouble(), 0.5);
  EXPECT_EQ(list[4].Value.ToDouble(), 5.0);
  EXPECT_EQ(list[5].Value.ToDouble(), Real48(2.5e-3L).ToDouble());
  EXPECT_EQ(list[6].Value.ToDouble(), Real48(1e38L).ToDouble());

  int count = 1;
  try {
    engine.TranslateFormula("1+1E40", list, count);
    FAIL();
  } catch (const EFloatError& e) {
    EXPECT_EQ(e.Kind(), TFloatErrorKind::Overflow);
  }
  EXPECT_EQ(count, 3);  // stands at the failing element
  EXPECT_THROW(Translate("1E99999"), EFloatError);
  EXPECT_EQ(Translate("1E-99999"), 1);
}

TEST_F(TranslatorTest, RefusedFormulasSayWhy) {
  for (const char* number : {"1.2.3", "2e", "1E-", ".", "1e5e3", "..5", "1e-.5"}) {
    EXPECT_EQ(TranslationError(std::string("x+") + number), std::string("Invalid number ") + number + " in function");
  }
  EmptyTable();
  EXPECT_EQ(TranslationError("a+b+c+d+e+f+g+h+i+j"), "");
  EXPECT_EQ(engine.VariableCount(), 10);
  EXPECT_EQ(TranslationError("A*J+k"), "Too many variables in function");
  EXPECT_EQ(engine.VariableCount(), 10);
}

TEST_F(TranslatorTest, AtMostMaxElements) {
  std::string text = "1";
  for (int i = 0; i < (MaxElements - 1) / 2; ++i) text += "+1";
  EXPECT_EQ(Translate(text), MaxElements - 1);
  EXPECT_EQ(Translate(text + "+"), MaxElements);
  EXPECT_EQ(Translate(text + "+&&& "), MaxElements);  // dropped characters take no room
  EXPECT_EQ(TranslationError(text + "+1"), "Function too long");
  // A variable that does not fit is not registered either.
  EmptyTable();
  EXPECT_EQ(TranslationError(text + "+y"), "Function too long");
  EXPECT_EQ(engine.VariableCount(), 0);
  EXPECT_EQ(TranslationError(std::string(100000, '(')), "Function too long");
}

}  // namespace
