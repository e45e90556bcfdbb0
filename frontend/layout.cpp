// Type sizes and the structure/union walk (see layout.h).
#include "frontend/layout.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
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

// Size of a scalar from its canonical bits, unsigned ignored. long double is
// the compiler's double.
int32_t scalar_size(uint32_t bits) {
    switch (bits) {
    case TYPE_VOID:
        return 0;
    case TYPE_CHAR:
    case TYPE_SIGNED | TYPE_CHAR:
    case TYPE_BOOL:
    case TYPE_INT8:
        return 1;
    case TYPE_SHORT:
    case TYPE_INT16:
        return 2;
    case TYPE_INT:
    case TYPE_LONG:
    case TYPE_FLOAT:
    case TYPE_INT32:
    case TYPE_IMAGINARY:
    case TYPE_FLOAT | TYPE_IMAGINARY:
        return 4;
    case TYPE_DOUBLE:
    case TYPE_LONG | TYPE_DOUBLE:
    case TYPE_DOUBLE | TYPE_IMAGINARY:
    case TYPE_LONG | TYPE_DOUBLE | TYPE_IMAGINARY:
    case TYPE_LONG_LONG:
    case TYPE_LONG_LONG | TYPE_INT:
    case TYPE_INT64:
        return 8;
    default:
        return 0;
    }
}

int64_t round_up(int64_t value, int64_t alignment) {
    return alignment > 1 && value % alignment != 0 ? value + alignment - value % alignment : value;
}

TypeExtent natural(int32_t size) {
    TypeExtent extent;
    extent.size = size;
    extent.alignment = size > 0 ? size : 1;
    return extent;
}

// A complex value is two values of its real type, aligned like one; a lone
// _Complex is a double's.
TypeExtent scalar_extent(uint32_t bits) {
    if (!(bits & TYPE_COMPLEX)) return natural(scalar_size(bits));
    const uint32_t real = bits & ~TYPE_COMPLEX;
    TypeExtent extent = natural(scalar_size(real == 0 ? TYPE_DOUBLE : real));
    extent.size *= 2;
    return extent;
}

// The n of a __declspec(align(n)) among a declspec text, 0 without one.
int32_t declared_alignment_of(const char* declspec_text) {
    if (declspec_text == nullptr) return 0;
    const char* at = std::strstr(declspec_text, "align");
    while (at != nullptr) {
        const char* p = at + 5;
        while (*p == ' ') ++p;
        if (*p == '(' && (at == declspec_text || !std::isalnum(static_cast<unsigned char>(at[-1])))) {
            return static_cast<int32_t>(std::strtol(p + 1, nullptr, 0));
        }
        at = std::strstr(at + 5, "align");
    }
    return 0;
}

bool is_flexible_array(const SyntaxNode* type) {
    return type != nullptr && type->kind == NODE_ARRAY && array_size(type) == nullptr;
}

// The layout of one question: the recursion over a type and the structure
// bodies being laid out (a body that contains itself by value has no size).
class LayoutWalk {
public:
    explicit LayoutWalk(TypeLayout& layout) : layout_(layout) {}

    TypeExtent extent_of(const SyntaxNode* type);
    const SyntaxNode* structure_of(const SyntaxNode* type);
    TypeExtent struct_extent(const SyntaxNode* structure, std::vector<MemberPlacement>* placements);

private:
    TypeExtent array_extent(const SyntaxNode* array);
    const SyntaxNode* find_definition(const SyntaxNode* structure);
    void report(int32_t code, const char* text, const SyntaxNode* at) {
        report_message(layout_.front_end.diag, code, "%s", &at->loc, text);
    }

    TypeLayout& layout_;
    std::vector<const SyntaxNode*> open_bodies_;
};

TypeExtent LayoutWalk::extent_of(const SyntaxNode* type) {
    const SyntaxNode* node = type;
    while (node != nullptr) {
        switch (node->kind) {
        case NODE_DECLARATOR:
            node = declarator_type(node);
            continue;
        case NODE_SPECIFIERS: {
            const int32_t declared = declared_alignment_of(specifier_declspec(node));
            TypeExtent extent = referenced_type_of(node) != nullptr
                                    ? extent_of(referenced_type_of(node))  // typedef's declarator, structure or enumeration
                                    : scalar_extent(canonical_type_bits(specifier_type_bits(node)) &
                                                    ~TYPE_UNSIGNED);
            if (declared > 0) {
                extent.alignment = std::max(extent.alignment, declared);
                extent.declared_alignment = std::max(extent.declared_alignment, declared);
                extent.size = wrap32(round_up(extent.size, extent.alignment));
            }
            return extent;
        }
        case NODE_POINTER:
        case NODE_FUNCTION:
            return natural(pointer_size(layout_.front_end));
        case NODE_ENUM:
            return natural(4);
        case NODE_ARRAY:
            return array_extent(node);
        case NODE_BITFIELD:
            node = bitfield_type(node);  // measured alone, a bit-field is its declared type
            continue;
        case NODE_STRUCT:
            return struct_extent(node, nullptr);
        default:
            return natural(0);
        }
    }
    return natural(0);
}

// count x element size for each array of a directly nested run, from the
// innermost outwards; declarators may stack any number of dimensions.
TypeExtent LayoutWalk::array_extent(const SyntaxNode* array) {
    std::vector<int32_t> counts;
    const SyntaxNode* element = array;
    for (; element != nullptr && element->kind == NODE_ARRAY; element = array_element(element)) {
        if (array_size(element) == nullptr) {
            report(msg::ARRAY_SIZE_NECESSARY, msg::ARRAY_SIZE_NECESSARY_TEXT, element);
            counts.push_back(0);
        } else {
            counts.push_back(layout_.array_count ? layout_.array_count(element)
                                                 : low_word(evaluate_constant(array_size(element))));
        }
    }
    TypeExtent extent = extent_of(element);
    for (size_t i = counts.size(); i-- > 0;) {
        const int64_t total = int64_t{counts[i]} * extent.size;
        if (!fits32(total)) {
            report(msg::ARRAY_TOO_LARGE, msg::ARRAY_TOO_LARGE_TEXT, array);
            extent.size = 0;
            return extent;
        }
        extent.size = static_cast<int32_t>(total);
    }
    return extent;
}

const SyntaxNode* LayoutWalk::find_definition(const SyntaxNode* structure) {
    if (struct_body(structure) != nullptr)
        return structure;
    if (node_name(structure) == nullptr)
        return nullptr;
    const SyntaxNode* found =
        lookup_tag(layout_.front_end, NamePair{node_name(structure), node_name_bucket(structure)});
    if (found == nullptr || found->kind != NODE_STRUCT || struct_body(found) == nullptr)
        return nullptr;
    return found;
}

// The NODE_STRUCT a type names, through declarators and typedefs; null for
// other types.
const SyntaxNode* LayoutWalk::structure_of(const SyntaxNode* type) {
    const SyntaxNode* node = type;
    while (node != nullptr) {
        if (node->kind == NODE_STRUCT) return node;
        if (node->kind == NODE_DECLARATOR) {
            node = declarator_type(node);
        } else if (node->kind == NODE_SPECIFIERS) {
            node = referenced_type_of(node);
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

// The Windows compiler's rules. A bit-field shares the open storage unit when
// its declared type has the unit's size and its bits still fit; otherwise it
// opens a new unit of its type's size at its alignment (in a union every
// member starts at bit 0 of its own unit). A bit-field of width
// 0 right after a bit-field closes the unit and aligns what follows to its
// type; after any other member it is ignored.
TypeExtent LayoutWalk::struct_extent(const SyntaxNode* structure, std::vector<MemberPlacement>* placements) {
    const SyntaxNode* definition = find_definition(structure);
    if (definition == nullptr) {
        report(msg::ALIGNMENT_FAILED, msg::ALIGNMENT_FAILED_TEXT, structure);
        return natural(0);
    }
    const SyntaxNode* body = struct_body(definition);
    if (std::find(open_bodies_.begin(), open_bodies_.end(), body) != open_bodies_.end()) {
        report(msg::ALIGNMENT_FAILED, msg::ALIGNMENT_FAILED_TEXT, structure);
        return natural(0);
    }
    open_bodies_.push_back(body);

    const bool is_union = definition->tag == TAG_UNION;
    const int64_t packing = struct_packing(definition);
    const auto member_alignment = [&](const TypeExtent& extent) {
        const int64_t packed = packing > 0 ? std::min<int64_t>(extent.alignment, packing) : extent.alignment;
        return std::max<int64_t>(packed, extent.declared_alignment);
    };
    TypeExtent result;
    int64_t offset = 0;  // of a structure: the end of the members so far; of a union: its largest member
    int64_t alignment = 1;
    int64_t unit_size = 0;  // the open bit-field storage unit: its size (0: none), start and used bits
    int64_t unit_start = 0;
    int64_t unit_bits = 0;
    bool after_bitfield = false;
    for (const SyntaxNode* cell = block_first(body); cell != nullptr; cell = list_next(cell)) {
        const SyntaxNode* declaration = list_element(cell);
        if (declaration == nullptr || declaration->kind != NODE_DECLARATION)
            continue;
        for (const SyntaxNode* item = declaration_declarators(declaration); item != nullptr; item = list_next(item)) {
            const SyntaxNode* member = list_element(item);
            if (member == nullptr)
                continue;
            if (member->kind == NODE_INIT_DECLARATOR)
                member = declarator_of(member);
            const SyntaxNode* member_type = member->kind == NODE_DECLARATOR ? declarator_type(member) : member;

            if (member_type != nullptr && member_type->kind == NODE_BITFIELD) {
                const TypeExtent base = extent_of(bitfield_type(member_type));
                const int64_t width = low_word(evaluate_constant(bitfield_width(member_type)));
                const int64_t base_alignment = member_alignment(base);
                if (width == 0) {
                    if (after_bitfield) {
                        unit_size = 0;
                        if (!is_union) offset = round_up(offset, base_alignment);
                        alignment = std::max(alignment, base_alignment);
                    }
                    continue;
                }
                if (is_union || unit_size == 0 || unit_size != base.size || unit_bits + width > base.size * 8) {
                    unit_size = base.size;
                    unit_start = is_union ? 0 : round_up(offset, base_alignment);
                    unit_bits = 0;
                    offset = is_union ? std::max(offset, unit_size) : unit_start + unit_size;
                }
                if (placements) placements->push_back({member, wrap32(unit_start), wrap32(unit_bits)});
                unit_bits += width;
                alignment = std::max(alignment, base_alignment);
                after_bitfield = true;
                continue;
            }
            unit_size = 0;
            after_bitfield = false;
            const bool last = list_next(item) == nullptr && list_next(cell) == nullptr;
            TypeExtent extent;
            if (last && is_flexible_array(member_type)) {
                extent = extent_of(array_element(member_type));  // a flexible array member adds no bytes
                extent.size = 0;
            } else {
                extent = extent_of(member_type);
            }
            const int64_t member_align = member_alignment(extent);
            const int64_t at = is_union ? 0 : round_up(offset, member_align);
            if (placements) placements->push_back({member, wrap32(at), 0});
            offset = is_union ? std::max(offset, int64_t{extent.size}) : at + extent.size;
            alignment = std::max(alignment, member_align);
            result.declared_alignment = std::max(result.declared_alignment, extent.declared_alignment);
        }
    }
    open_bodies_.pop_back();
    result.alignment = static_cast<int32_t>(alignment);
    const int64_t size = round_up(offset, alignment);
    if (!fits32(size)) {
        report(msg::STRUCT_TOO_LARGE, msg::STRUCT_TOO_LARGE_TEXT, structure);
        result.size = 0;
        return result;
    }
    result.size = static_cast<int32_t>(size);
    return result;
}

// The words of a pack pragma's parentheses: "pack(push, r1, 4)" gives
// push, r1, 4. False when the pragma is no pack pragma.
bool pack_arguments(const char* text, std::vector<std::string>& words) {
    const char* p = text;
    const auto skip_blanks = [&] {
        while (*p == ' ' || *p == '\t') ++p;
    };
    if (std::strncmp(p, "#pragma", 7) != 0) return false;
    p += 7;
    skip_blanks();
    if (std::strncmp(p, "pack", 4) != 0) return false;
    p += 4;
    skip_blanks();
    if (*p != '(') return false;
    ++p;
    std::string word;
    for (; *p != '\0' && *p != ')'; ++p) {
        if (*p == ',') {
            words.push_back(word);
            word.clear();
        } else if (*p != ' ' && *p != '\t') {
            word += *p;
        }
    }
    if (*p != ')') return false;
    if (!word.empty() || !words.empty()) words.push_back(word);
    return true;
}

// A packing value the compiler takes (1, 2, 4, 8, 16), else -1.
int32_t packing_value(const std::string& word) {
    if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0]))) return -1;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 0);
    if (*end != '\0') return -1;
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16 ? static_cast<int32_t>(value) : -1;
}

}  // namespace

void follow_pack_pragma(FrontEnd& fe, const char* pragma_text) {
    std::vector<std::string> words;
    if (!pack_arguments(pragma_text, words)) return;
    if (words.empty()) {
        fe.packing = 0;  // pack(): the compiler's default
        return;
    }
    const std::string& action = words[0];
    if (action != "push" && action != "pop") {
        if (words.size() == 1 && packing_value(action) > 0) fe.packing = packing_value(action);
        return;
    }
    std::string label;
    int32_t value = 0;
    for (size_t i = 1; i < words.size(); ++i) {
        if (packing_value(words[i]) > 0) {
            value = packing_value(words[i]);
        } else if (!words[i].empty() && (std::isalpha(static_cast<unsigned char>(words[i][0])) || words[i][0] == '_')) {
            label = words[i];
        } else {
            return;  // malformed: the compiler warns and ignores it
        }
    }
    if (action == "push") {
        fe.pack_stack.push_back(FrontEnd::PackEntry{label, fe.packing});
    } else if (label.empty()) {
        if (!fe.pack_stack.empty()) {
            fe.packing = fe.pack_stack.back().packing;
            fe.pack_stack.pop_back();
        }
    } else {
        // pop to the entry of the label, that entry included; an unknown
        // label pops nothing.
        const auto named = std::find_if(fe.pack_stack.rbegin(), fe.pack_stack.rend(),
                                        [&](const FrontEnd::PackEntry& entry) { return entry.label == label; });
        if (named != fe.pack_stack.rend()) {
            fe.packing = named->packing;
            fe.pack_stack.erase(std::prev(named.base()), fe.pack_stack.end());
        }
    }
    if (value > 0) fe.packing = value;
}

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

int32_t type_size(TypeLayout& layout, const SyntaxNode* type, bool stack_mode) {
    LayoutWalk walk(layout);
    if (!stack_mode) return walk.extent_of(type).size;
    // An argument takes whole 4-byte stack slots; an array passes as a pointer.
    const SyntaxNode* node = type;
    while (node != nullptr && (node->kind == NODE_DECLARATOR || node->kind == NODE_SPECIFIERS)) {
        node = node->kind == NODE_DECLARATOR ? declarator_type(node) : referenced_type_of(node);
    }
    if (node != nullptr && node->kind == NODE_ARRAY) return pointer_size(layout.front_end);
    return wrap32(round_up(walk.extent_of(type).size, 4));
}

TypeExtent type_extent(TypeLayout& layout, const SyntaxNode* type) {
    LayoutWalk walk(layout);
    return walk.extent_of(type);
}

std::vector<MemberPlacement> member_placements(TypeLayout& layout, const SyntaxNode* type) {
    LayoutWalk walk(layout);
    std::vector<MemberPlacement> placements;
    const SyntaxNode* structure = walk.structure_of(type);
    if (structure != nullptr) walk.struct_extent(structure, &placements);
    return placements;
}

}  // namespace tarnwick
