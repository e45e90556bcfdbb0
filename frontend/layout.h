// Byte sizes of the header's types, as the wrapped DLL's platform lays them
// out: 32-bit data with 4-byte pointers, or 8-byte pointers when a 64-bit DLL
// is wrapped (option X).
//
// Two modes: the size in memory, and the size a value takes when passed as an
// argument (stack mode: small integers take 4 bytes, arrays pass as pointers,
// a structure is raised to a multiple of its largest element size).
#pragma once

#include <cstdint>

#include "frontend/frontend.h"

namespace tarnwick {

// The layout computation of one run: the two accumulators that callers read
// and reset between questions.
struct TypeLayout {
    explicit TypeLayout(FrontEnd& front_end_) : front_end(front_end_) {}

    FrontEnd& front_end;  // scopes for tags referenced without body, messages, option X

    // Element size recorded by the latest sizing step (a scalar's own size,
    // an array's element size, a bit-field's base type size, 0 for void).
    int32_t last_element_size = 0;
    // Largest element size met since a caller last set it to 0; only raised
    // here. Reset it before a question in stack mode.
    int32_t max_alignment = 0;
};

// 4, or 8 when a 64-bit DLL is wrapped.
int32_t pointer_size(const FrontEnd& front_end);

// Normalised type bits of a NODE_SPECIFIERS without referenced type: no bits
// is int; int and signed go with short and long; a lone signed or unsigned
// becomes int; float goes with double.
uint32_t canonical_type_bits(uint32_t type_bits);

// Size in bytes of `type` (any node of a type chain, a NODE_DECLARATOR, a
// NODE_SPECIFIERS or a NODE_STRUCT) placed at `byte_offset` with
// `bit_position` bits of a bit-field unit already used (both 0 for a
// top-level question). A bit-field gives minus the bit position after it
// (-32 for width 0). Reports 3922 for an array without size measured in
// memory, 3921 for a structure or union whose body is not visible (size 0).
int32_t type_size(TypeLayout& layout, const SyntaxNode* type, bool stack_mode,
                  int32_t byte_offset = 0, int32_t bit_position = 0);

}  // namespace tarnwick
