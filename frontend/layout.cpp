// Type sizes and the structure/union walk (see layout.h).
#include "frontend/layout.h"

#include <algorithm>
#include <vector>

#include "frontend/constants.h"

namespace tarnwick {

namespace {

// Sizes are 32-bit quantities; intermediate results are computed in 64 bits
// and wrap like the 32-bit arithmetic they model.
int32_t wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// A size beyond 32 bits is refused rather than wrapped: a wrapped size
// would reach the interface description as a small or negative byte count.
bool fits32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// Bits to whole bytes, a remainder counting as one more byte.
int64_t bytes_for_bits(int64_t bits) { return bits / 8 + (bits % 8 != 0 ? 1 : 0); }

// Size of a scalar from its canonical bits, unsigned ignored.
int32_t scalar_size(uint32_t bits, bool stack_mode) {
    switch (bits) {
    case TYPE_VOID:
        return 0;
    case TYPE_CHAR:
    case TYPE_SIGNED | TYPE_CHAR:
    case TYPE_BOOL:
    case TYPE_INT8:
        return stack_mode ? 4 : 1;
    case TYPE_SHORT:
    case TYPE_INT16:
        return stack_mode ? 4 : 2;
    case TYPE_INT:
    case TYPE_LONG:
    case TYPE_FLOAT:
    case TYPE_INT32:
    case TYPE_IMAGINARY:
    case TYPE_FLOAT | TYPE_IMAGINARY:
    case TYPE_COMPLEX:
    case TYPE_FLOAT | TYPE_COMPLEX:
        return 4;
    case TYPE_DOUBLE:
    case TYPE_DOUBLE | TYPE_IMAGINARY:
    case TYPE_LONG | TYPE_DOUBLE | TYPE_IMAGINARY:
    case TYPE_DOUBLE | TYPE_COMPLEX:
    case TYPE_LONG | TYPE_DOUBLE | TYPE_COMPLEX:
    case TYPE_LONG_LONG:
    case TYPE_LONG_LONG | TYPE_INT:
    case TYPE_INT64:
        return 8;
    case TYPE_LONG | TYPE_DOUBLE:
        return 10;
    default:
        return 0;
    }
}

// One type_size question: the recursion over a type and the structure
// bodies being laid out (a body that contains itself by value has no size).
class LayoutWalk {
public:
    explicit LayoutWalk(TypeLayout& layout) : layout_(layout) {}

    int32_t size_of(const SyntaxNode* type, bool stack_mode, int32_t byte_offset, int32_t bit_position);

private:
    int32_t element_step(int32_t size) {
        layout_.last_element_size = size;
        layout_.max_alignment = std::max(layout_.max_alignment, size);
        return size;
    }
    int32_t array_size(const SyntaxNode* array, int32_t byte_offset, int32_t bit_position);
    int32_t bitfield_size(const SyntaxNode* bitfield, int32_t byte_offset, int32_t bit_position);
    int32_t struct_size(const SyntaxNode* structure, bool stack_mode, int32_t bit_position);
    const SyntaxNode* find_definition(const SyntaxNode* structure);
    void report(int32_t code, const char* text, const SyntaxNode* at) {
        report_message(layout_.front_end.diag, code, "%s", &at->loc, text);
    }

    TypeLayout& layout_;
    std::vector<const SyntaxNode*> open_bodies_;
};

int32_t LayoutWalk::size_of(const SyntaxNode* type, bool stack_mode, int32_t byte_offset,
                            int32_t bit_position) {
    const SyntaxNode* node = type;
    while (node != nullptr) {
        switch (node->kind) {
        case NODE_DECLARATOR:
            node = node->w0.node;
            continue;
        case NODE_SPECIFIERS:
            if (node->w4.node != nullptr) {
                node = node->w4.node;  // typedef's declarator, structure or enumeration
                continue;
            }
            return element_step(scalar_size(
                canonical_type_bits(static_cast<uint32_t>(node->w1.number)) & ~TYPE_UNSIGNED, stack_mode));
        case NODE_POINTER:
        case NODE_FUNCTION:
            return element_step(pointer_size(layout_.front_end));
        case NODE_ENUM:
            return element_step(4);
        case NODE_ENUMERATOR:
            return 0;
        case NODE_ARRAY:
            if (stack_mode)
                return pointer_size(layout_.front_end);  // arrays are passed as pointers
            return array_size(node, byte_offset, bit_position);
        case NODE_BITFIELD:
            return bitfield_size(node, byte_offset, bit_position);
        case NODE_STRUCT:
            return struct_size(node, stack_mode, bit_position);
        default:
            return 0;
        }
    }
    return 0;
}

// count x element size + (byte offset modulo element size), for each array
// of a directly nested run from the innermost outwards. The run is walked in
// a loop since declarators may stack any number of dimensions.
int32_t LayoutWalk::array_size(const SyntaxNode* array, int32_t byte_offset, int32_t bit_position) {
    std::vector<int32_t> counts;
    const SyntaxNode* element = array;
    for (; element != nullptr && element->kind == NODE_ARRAY; element = element->w0.node) {
        if (element->w1.node == nullptr) {
            report(msg::ARRAY_SIZE_NECESSARY, msg::ARRAY_SIZE_NECESSARY_TEXT, element);
            counts.push_back(0);
        } else {
            counts.push_back(low_word(evaluate_constant(element->w1.node)));
        }
    }
    int32_t size = size_of(element, false, byte_offset, bit_position);
    for (size_t i = counts.size(); i-- > 0;) {
        element_step(size);
        // An element of size 0 (void, an unknown structure) has no fill.
        int64_t fill = size != 0 ? int64_t{byte_offset} % size : 0;
        int64_t total = int64_t{counts[i]} * size + fill;
        if (!fits32(total)) {
            report(msg::ARRAY_TOO_LARGE, msg::ARRAY_TOO_LARGE_TEXT, array);
            return 0;
        }
        size = static_cast<int32_t>(total);
    }
    return size;
}

int32_t LayoutWalk::bitfield_size(const SyntaxNode* bitfield, int32_t byte_offset, int32_t bit_position) {
    int32_t width = low_word(evaluate_constant(bitfield->w1.node));
    if (width == 0)
        return -32;
    size_of(bitfield->w0.node, false, byte_offset, bit_position);
    return wrap32(-(int64_t{bit_position} + width));
}

const SyntaxNode* LayoutWalk::find_definition(const SyntaxNode* structure) {
    if (structure->w0.node != nullptr)
        return structure;
    if (node_name(structure) == nullptr)
        return nullptr;
    const SyntaxNode* found =
        lookup_tag(layout_.front_end, NamePair{node_name(structure), node_name_bucket(structure)});
    if (found == nullptr || found->kind != NODE_STRUCT || found->w0.node == nullptr)
        return nullptr;
    return found;
}

int32_t LayoutWalk::struct_size(const SyntaxNode* structure, bool stack_mode, int32_t bit_position) {
    const SyntaxNode* definition = find_definition(structure);
    if (definition == nullptr) {
        report(msg::ALIGNMENT_FAILED, msg::ALIGNMENT_FAILED_TEXT, structure);
        return 0;
    }
    const SyntaxNode* body = definition->w0.node;
    if (std::find(open_bodies_.begin(), open_bodies_.end(), body) != open_bodies_.end()) {
        report(msg::ALIGNMENT_FAILED, msg::ALIGNMENT_FAILED_TEXT, structure);
        return 0;
    }
    open_bodies_.push_back(body);

    bool is_union = definition->tag == TAG_UNION;
    int64_t size = bytes_for_bits(bit_position);
    int64_t pending_bits = 0;
    for (const SyntaxNode* cell = body->w0.node; cell != nullptr; cell = cell->w0.node) {
        const SyntaxNode* declaration = cell->w1.node;
        if (declaration == nullptr || declaration->kind != NODE_DECLARATION)
            continue;
        for (const SyntaxNode* item = declaration->w1.node; item != nullptr; item = item->w0.node) {
            const SyntaxNode* member = item->w1.node;
            if (member == nullptr)
                continue;
            if (member->kind == NODE_INIT_DECLARATOR)
                member = member->w0.node;
            const SyntaxNode* member_type = member->kind == NODE_DECLARATOR ? member->w0.node : member;

            int64_t previous_element = layout_.last_element_size;
            int64_t member_size = size_of(member_type, false, wrap32(size), wrap32(pending_bits));
            if (member_size < 0) {
                int64_t bits_used = -member_size;
                if (bits_used < 32) {
                    pending_bits = bits_used;
                } else {
                    size += 4;
                    pending_bits = bits_used - 32;
                }
            } else if (!is_union) {
                if (pending_bits != 0) {
                    size += bytes_for_bits(pending_bits);
                    pending_bits = 0;
                }
                if (previous_element != 0 && size % previous_element != 0)
                    member_size += previous_element - size % previous_element;
                size += member_size;
            } else {
                if (pending_bits != 0) {
                    member_size = bytes_for_bits(pending_bits);
                    pending_bits = 0;
                }
                size = std::max(size, member_size);
            }
        }
    }
    if (pending_bits != 0)
        size += bytes_for_bits(pending_bits);
    int64_t alignment = layout_.max_alignment;
    if (stack_mode && alignment != 0 && size % alignment != 0)
        size += alignment - size % alignment;

    open_bodies_.pop_back();
    if (!fits32(size)) {
        report(msg::STRUCT_TOO_LARGE, msg::STRUCT_TOO_LARGE_TEXT, structure);
        return 0;
    }
    return static_cast<int32_t>(size);
}

}  // namespace

int32_t pointer_size(const FrontEnd& front_end) { return front_end.settings.reverse_direction ? 8 : 4; }

uint32_t canonical_type_bits(uint32_t type_bits) {
    uint32_t bits = type_bits;
    if (bits == 0)
        return TYPE_INT;
    if (bits & (TYPE_SHORT | TYPE_LONG)) {
        bits &= ~(TYPE_INT | TYPE_SIGNED);
    } else if (!(bits & TYPE_CHAR) && (bits & (TYPE_SIGNED | TYPE_UNSIGNED))) {
        bits &= ~TYPE_SIGNED;
        if ((bits & ~TYPE_UNSIGNED) == 0)
            bits |= TYPE_INT;
    }
    if (bits & TYPE_DOUBLE)
        bits &= ~TYPE_FLOAT;
    return bits;
}

int32_t type_size(TypeLayout& layout, const SyntaxNode* type, bool stack_mode, int32_t byte_offset,
                  int32_t bit_position) {
    LayoutWalk walk(layout);
    return walk.size_of(type, stack_mode, byte_offset, bit_position);
}

}  // namespace tarnwick
