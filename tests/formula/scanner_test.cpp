#include "formula.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using TTokens = std::vector<std::pair<std::string, TTokenKind>>;

TTokens Scan(const std::string& text) {
  TScanner scanner;
  scanner.Text = text;
  TTokens tokens;
  while (GetToken(scanner) != tkEnd) {
    tokens.emplace_back(scanner.Token, scanner.Kind);
    if (tokens.size() > text.size()) break;  // a scanner that stops advancing
  }
  EXPECT_EQ(scanner.Kind, tkEnd);
  EXPECT_EQ(scanner.Token, "");
  return tokens;
}

TEST(ScannerTest, CharClass) {
  EXPECT_EQ(CharClass(' '), ccSpace);
  EXPECT_EQ(CharClass('\t'), ccOther);
  EXPECT_EQ(CharClass('\0'), ccOther);
  for (char c : std::string("AZaz")) EXPECT_EQ(CharClass(c), ccLetter) << c;
  for (char c : std::string("09.")) EXPECT_EQ(CharClass(c), ccDigit) << c;
  for (char c : std::string("@[`{()+-*/^,_")) EXPECT_EQ(CharClass(c), ccOther) << c;
  for (int c = 128; c < 256; ++c) EXPECT_EQ(CharClass(static_cast<char>(c)), ccOther) << c;
}

TEST(ScannerTest, UpCaseText) {
  std::string text = "arcTg";
  UpCaseText(text);
  EXPECT_EQ(text, "ARCTG");
  text = "x1.5_\xE4\xFF{`@[";
  UpCaseText(text);
  EXPECT_EQ(text, "X1.5_\xE4\xFF{`@[");
}

TEST(ScannerTest, CheckBrackets) {
  const std::pair<const char*, bool> cases[] = {
      {")(", true}, {"((x)", false}, {"[x]", true}, {"", true}, {")x(", true}, {"sin(x))", false}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(CheckBrackets(text), expected) << text;
}

TEST(ScannerTest, NormalizeMinus) {
  const std::pair<const char*, const char*> cases[] = {
      {"-x", "0-x"},         {"sin(-x)", "sin(0-x)"}, {"-(-x)", "0-(0-x)"}, {"-", "0-"},
      {"x(-", "x(0-"},       {"", ""},                {"2*-x", "2*-x"},     {"x^-2", "x^-2"},
      {"(", "("},            {"((-(-1", "((0-(0-1"},  {"( -x", "( -x"},     {"x-1", "x-1"},
  };
  for (const auto& [text, expected] : cases) {
    std::string normalized = text;
    NormalizeMinus(normalized);
    EXPECT_EQ(normalized, expected) << text;
  }
}

TEST(ScannerTest, Tokens) {
  const struct {
    const char* text;
    TTokens tokens;
  } cases[] = {
      {"Sin(x)", {{"Sin", tkIdent}, {"(", tkChar}, {"x", tkIdent}, {")", tkChar}}},
      {"2.5e-3*x", {{"2.5e-3", tkNumber}, {"*", tkChar}, {"x", tkIdent}}},
      {"x-1", {{"x", tkIdent}, {"-", tkChar}, {"1", tkNumber}}},
      {"1E+5", {{"1E", tkNumber}, {"+", tkChar}, {"5", tkNumber}}},
      {"3x", {{"3", tkNumber}, {"x", tkIdent}}},
      {"x3", {{"x3", tkIdent}}},
      {"a.b", {{"a.b", tkIdent}}},
      {".5 5.", {{".5", tkNumber}, {"5.", tkNumber}}},
      {"1.2.3", {{"1.2.3", tkNumber}}},
      {"2e", {{"2e", tkNumber}}},
      {"1E-", {{"1E-", tkNumber}}},
      {"1e--2", {{"1e-", tkNumber}, {"-", tkChar}, {"2", tkNumber}}},
      {"5-e", {{"5", tkNumber}, {"-", tkChar}, {"e", tkIdent}}},
      {"2ex", {{"2e", tkNumber}, {"x", tkIdent}}},
      {"  sin ( x )  ", {{"sin", tkIdent}, {"(", tkChar}, {"x", tkIdent}, {")", tkChar}}},
      {"s in", {{"s", tkIdent}, {"in", tkIdent}}},
      {"", {}},
      {"    ", {}},
      {"\t[]^,_",
       {{"\t", tkChar}, {"[", tkChar}, {"]", tkChar}, {"^", tkChar}, {",", tkChar}, {"_", tkChar}}},
      {"\xE4x", {{"\xE4", tkChar}, {"x", tkIdent}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Scan(c.text), c.tokens);
  }
  EXPECT_EQ(Scan(std::string("a\0b", 3)), (TTokens{{"a", tkIdent}, {std::string(1, '\0'), tkChar},
                                                   {"b", tkIdent}}));
}

TEST(ScannerTest, PositionCountsFromOneAndStopsPastTheToken) {
  TScanner scanner;
  scanner.Text = " ab+";
  EXPECT_EQ(GetToken(scanner), tkIdent);
  EXPECT_EQ(scanner.Position, 4u);
  EXPECT_EQ(GetToken(scanner), tkChar);
  EXPECT_EQ(scanner.Position, 5u);
  EXPECT_EQ(GetToken(scanner), tkEnd);
  EXPECT_EQ(GetToken(scanner), tkEnd);
  EXPECT_EQ(scanner.Text, " ab+");
}

}  // namespace
