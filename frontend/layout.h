// Byte sizes of the header's types, as the Windows C compiler lays them out
// for the wrapped DLL: 32-bit data with 4-byte pointers, or 8-byte pointers
// when a 64-bit DLL is wrapped (option X). long is 4 bytes, long double is a
// double, 8-byte scalars are 8-aligned in both bitnesses, and structures
// follow the compiler's rules: each member at its alignment (the smaller of
// its own and the "#pragma pack" value in effect at the structure's body),
// bit-fields in storage units of their declared type, the size filled up to
// the structure's alignment.
//
// Two modes: the size in memory (sizeof), and the size a value takes when
// passed as an argument (stack mode: whole 4-byte slots; arrays pass as
// pointers).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "frontend/frontend.h"

namespace tarnwick {

// The layout questions of one run.
struct TypeLayout {
    explicit TypeLayout(FrontEnd& front_end_) : front_end(front_end_) {}

    FrontEnd& front_end;  // scopes for tags referenced without body, messages, option X
    // The element count of an array with a size; when empty, the front end's
    // own constant model gives it. The model passes the target's arithmetic.
    std::function<int32_t(const SyntaxNode* array)> array_count{};
};

// Size and alignment of a type in memory. declared_alignment is what
// __declspec(align(n)) asks for (0: nothing), which packing does not lower.
struct TypeExtent {
    int32_t size = 0;
    int32_t alignment = 1;
    int32_t declared_alignment = 0;
};

// Where one member of a structure or union lies: its declarator (or the
// NODE_BITFIELD of an unnamed bit-field), its byte offset (for a bit-field
// the offset of its storage unit) and its first bit in that unit.
struct MemberPlacement {
    const SyntaxNode* member;
    int32_t offset;
    int32_t bit_offset;
};

// 4, or 8 when a 64-bit DLL is wrapped.
int32_t pointer_size(const FrontEnd& front_end);

// Normalised type bits of a NODE_SPECIFIERS without referenced type: no bits
// is int; int and signed go with short and long; a lone signed or unsigned
// becomes int; float goes with double.
uint32_t canonical_type_bits(uint32_t type_bits);

// Size in bytes of `type` (any node of a type chain, a NODE_DECLARATOR, a
// NODE_SPECIFIERS or a NODE_STRUCT), in memory or as an argument. Reports
// 3922 for an array without size measured in memory (other than a structure's
// last member), 3921 for a structure or union whose body is not visible
// (size 0).
int32_t type_size(TypeLayout& layout, const SyntaxNode* type, bool stack_mode);
TypeExtent type_extent(TypeLayout& layout, const SyntaxNode* type);
// The members of a structure or union (a NODE_STRUCT, or a type naming one)
// in declaration order; empty when its body is not visible.
std::vector<MemberPlacement> member_placements(TypeLayout& layout, const SyntaxNode* type);

// Follows one "#pragma" line (the whole text, "#pragma" included) when it is
// a "pack" pragma: pack(n), pack(), pack(push[, label][, n]),
// pack(pop[, label][, n]). Structures take the packing in effect where their
// body closes. Other pragmas and malformed values change nothing.
void follow_pack_pragma(FrontEnd& fe, const char* pragma_text);

}  // namespace tarnwick
