// Random formula texts for the property and robustness tests.
#pragma once

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "formula.h"

class TRandomFormulas {
 public:
  explicit TRandomFormulas(unsigned seed) : random_(seed) {}

  // A formula from the grammar: operands (numbers, variables, groups, functions of groups)
  // joined by the five operators, with a leading minus now and then.
  std::string Expression(int depth = 0) {
    std::string text = Below(8) == 0 ? "-" : "";
    const int operands = 1 + Below(depth > 3 ? 2 : 4);
    for (int i = 0; i < operands; ++i) {
      if (i > 0) text += "+-*/^"[Below(5)];
      text += Operand(depth);
    }
    return text;
  }

  // A grammar formula with, now and then, a token inserted or a character dropped, so that
  // malformed lists are met as well.
  std::string MaybeBroken() {
    std::string text = Expression();
    if (Below(4) == 0 && !text.empty()) {
      const std::size_t at = Below(static_cast<int>(text.size()) + 1);
      if (Below(2) == 0) {
        text.insert(at, Token());
      } else if (at < text.size()) {
        text.erase(at, 1);
      }
    }
    return text;
  }

  // Tokens of the formula alphabet in any order, lengths up to about 120 characters.
  std::string Tokens() {
    std::string text;
    const int count = Below(40);
    for (int i = 0; i < count; ++i) text += Token();
    return text;
  }

  // Any bytes, lengths up to 64.
  std::string Bytes() {
    std::string text(Below(65), '\0');
    for (std::size_t i = 0; i < text.size(); i += 4) {
      const std::uint32_t bits = random_();
      for (std::size_t k = i; k < i + 4 && k < text.size(); ++k) text[k] = static_cast<char>(bits >> (8 * (k - i)));
    }
    return text;
  }

  // A value for a variable: small, whole, huge, tiny, zero and negative ones.
  long double Value() {
    static constexpr std::array<long double, 12> Special = {
        0, 1, -1, 2, -2, 0.5L, -3, 1e20L, -1e-20L, 88.5L, 1e38L, 1e-38L};
    if (Below(2) == 0) return Special[Below(Special.size())];
    return std::uniform_real_distribution<long double>(-10, 10)(random_);
  }

  // A number from 0 to n - 1; the slight bias of the modulo does not matter here.
  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

 private:
  std::string_view Number() {
    static constexpr std::array<std::string_view, 16> Numbers = {
        "0", "1", "2", "3", "0.5", "10", "7", "2.5", "100", "0.001",
        "1E30", "1E-30", "1E38", "88", "1.5E2", ".25"};
    return Numbers[Below(Numbers.size())];
  }

  std::string Operand(int depth) {
    static constexpr std::array<std::string_view, 4> Names = {"x", "X", "a", "y"};
    const int choice = depth > 5 ? Below(2) : Below(5);
    if (choice == 0) return std::string(Number());
    if (choice == 1) return std::string(Names[Below(Names.size())]);
    std::string group = "(";
    group += Expression(depth + 1);
    group += ')';
    if (choice == 2) return group;
    std::string name(Functions[Below(FunctionCount)].Name);
    if (Below(2) == 0) UpCaseText(name);
    else for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
    return name + group;
  }

  std::string_view Token() {
    const auto one = [this](std::string_view characters) { return characters.substr(Below(characters.size()), 1); };
    switch (Below(6)) {
      case 0: return Number();
      case 1: return Functions[Below(FunctionCount)].Name;
      case 2: return one("xyzabcdefgXpi");
      case 3: return one("()()((");
      case 4: return one("+-*/^");
      default: return one(" .eE-[]&1");
    }
  }

  std::mt19937 random_;
};
