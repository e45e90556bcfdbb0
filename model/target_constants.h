// Constant expressions by the C rules of the compiler that built the DLL,
// where int has 32 bits.
//
// The front end's constant model works int on its low 16 bits (see
// frontend/constants.h) and stays so. The model's sizes of arrays and
// structures are the target's: "2 * (32 * 1024)" is 65536 there, 0 in 16
// bits. long has 32 bits in both, so every int operand is taken as a long,
// an unsigned int as an unsigned long, and a cast to int, long or __int32
// keeps 32 bits.
#pragma once

#include <functional>

#include "frontend/constants.h"

namespace tarnwick {

// The value of an expression subtree as the target computes it; `leaf` gives
// the value of every operand that is no literal, operator or cast (a name, a
// sizeof), by the target's rules too. "No value" for an expression nested
// deeper than any header writes one.
ConstValue evaluate_for_target(const SyntaxNode* expression, const std::function<ConstValue(const SyntaxNode*)>& leaf);

}  // namespace tarnwick
