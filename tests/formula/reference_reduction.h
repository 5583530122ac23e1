// A plain transcription of the formula reduction, element numbers and shifting deletes as the
// rules state them, kept as the reference the engine's linked reduction is compared with.
#pragma once

#include <array>

#include "formula.h"

// The value of the translated list elements[1..count] for the variables' values, raising what
// the reduction raises; a list that is no expression raises an invalid operation.
Real48 ReferenceEvaluate(const TElementList& elements, int count,
                         const std::array<TVariable, MaxVariables + 1>& variables);
// ReferenceEvaluate of the engine's current formula as translated, for its variables' values.
// Raises what Translation raises.
Real48 ReferenceEvaluate(TFormulaEngine& engine);
