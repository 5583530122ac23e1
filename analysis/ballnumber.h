// The number a decimal token of a formula writes, as a ball of Arb: exact when the number is
// dyadic, and never farther out than its text says.
#pragma once

#include <arb.h>

#include <string>

// The number a decimal token writes, exactly when it is dyadic (to within 2^-prec relative
// otherwise): digits with an optional ".", then an optional exponent ("e" or "E", an optional
// "-", digits), as the translator accepted, and as the engine's ParseDecimal reads it before
// it rounds. False, with value unset, for a number too far out to hold: one whose leading digit
// lies beyond 10^(10^12) or below 10^-(10^12).
bool ReadDecimal(arb_t value, const std::string& text, slong prec);
