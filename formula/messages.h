// The messages with which the input checks refuse a plot, each text once: the plot update, the
// analysis and the batch tool all answer with these words.
#pragma once

#include <array>

// The range fields' texts, in the order Minimal X, Maximal X, Minimal Y, Maximal Y: a text that
// is no number.
inline constexpr std::array<const char*, 4> RangeTextMessages = {
    "Error in minimal X", "Error in maximal X", "Error in minimal Y", "Error in maximal Y"};
// A range that is empty or reversed.
inline constexpr char XRangeOrderMessage[] = "XMin >= XMax";
inline constexpr char YRangeOrderMessage[] = "YMin >= YMax";
// The formula's brackets do not pair up.
inline constexpr char BracketsMessage[] = "Revise the number of brackets!";
// The formula holds a character no formula may hold.
inline constexpr char SymbolMessage[] = "Impermissible symbol in function";
// Followed by the name of a variable other than x.
inline constexpr char UnknownIdentifierMessage[] = "Warning! Unknown identifier : ";
// The formula cannot be evaluated at Minimal X, or cannot be taken as a formula at all.
inline constexpr char CannotCalculateMessage[] = "Cannot calculate the function!";
// The formula is empty.
inline constexpr char NullStringMessage[] = "The null string entered.";
