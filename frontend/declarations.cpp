// Declaration building: specifiers, declarator chains, scope entries and the
// function table.
#include "frontend/declarations.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "frontend/constants.h"
#include "frontend/layout.h"

namespace tarnwick {

namespace {

// Every type-bit set a keyword list may end up with.
constexpr uint32_t VALID_TYPE_COMBINATIONS[] = {
    // void, char, short, int, long, signed, unsigned, _Bool
    0x1, 0x2, 0x4, 0x8, 0xC, 0x10, 0x18, 0x20, 0x22, 0x24, 0x28, 0x2C, 0x30, 0x38, 0x40, 0x42, 0x44, 0x48,
    0x4C, 0x50, 0x58, 0x80,
    // floating
    0x100, 0x200, 0x210, 0x300, 0x410, 0x500, 0x600, 0x610, 0x810, 0x900, 0xA00, 0xA10, 0x1200,
    // long long
    0x1000, 0x1008, 0x1020, 0x1028, 0x1040, 0x1048,
    // sized integers
    0x2000, 0x2010, 0x2020, 0x2040, 0x4000, 0x4010, 0x4020, 0x4040, 0x8000, 0x8010, 0x8020, 0x8040, 0x10000,
    0x10010, 0x10020, 0x10040,
};

// The name-space bits of a name class.
constexpr uint8_t NAME_SPACES = NS_TAGS | NS_ORDINARY | NS_LABELS;

// Moves only the start of a location to an earlier position and leaves its end, so a specifier
// list's location begins at the keyword that was added.
void start_at(SourceLocation& loc, const SourceLocation& from) {
    loc.first_line = from.first_line;
    loc.first_column = from.first_column;
}

void report(FrontEnd& fe, int code, const char* text, const SourceLocation& where) {
    report_message(fe.diag, code, text, &where);
}

// The last node of a declarator chain, where make_declaration hangs the shared specifiers node.
SyntaxNode* chain_end(SyntaxNode* node) {
    while (chain_next(node)) node = chain_next(node);
    return node;
}

// A tag with a body: entered unless the current scope has that tag already.
void enter_tag(FrontEnd& fe, SyntaxNode* node, NamePair name, const SourceLocation& rule) {
    // The name is set before the lookup because find_in_scope matches the node by its name. A
    // second body for the same tag in this scope is reported and left out of the scope, though
    // make_struct still returns the node.
    set_node_name(node, name);
    ScopeTable* scope = current_scope(fe);
    if (find_in_scope(scope, node, NS_TAGS)) {
        report(fe, msg::TAG_REDEFINED, msg::TAG_REDEFINED_TEXT, rule);
    } else {
        declare_name(fe, scope, node);
    }
}

// Several "__declspec(...)" groups on one declaration are one group to cl,
// with their items in the order written.
const char* joined_declspec(FrontEnd& fe, const char* earlier, const char* later) {
    // With only one side present that pointer is returned and nothing is copied. The joined text
    // is copied into the front end's storage because the std::string is destroyed on return; "a"
    // and "b" give "a b".
    if (!earlier) return later;
    if (!later) return earlier;
    std::string joined = std::string(earlier) + " " + later;
    return copy_text(fe, joined.data(), joined.size());
}

// Qualifier bits given twice. Any number of declspec groups may meet, and
// the Windows compilers take a calling convention written twice (mingw-w64's
// headers do so: "static __cdecl double __cdecl wcstod(...)").
constexpr uint32_t QUAL_REPEATABLE =
    QUAL_DECLSPEC | QUAL_STDCALL | QUAL_CDECL | QUAL_FASTCALL | QUAL_VECTORCALL | QUAL_THISCALL | QUAL_CLRCALL;
// True when a bit outside QUAL_REPEATABLE is set in both sets: const written twice is a repeat,
// while __cdecl written twice is not.
bool repeats_qualifier(uint32_t bits, uint32_t more) { return ((bits & more) & ~QUAL_REPEATABLE) != 0; }

// The definition a structure or union node stands for: itself when it has
// a body, else the visible definition of its tag (the printers and the
// layout resolve a tag the same way), else none.
const SyntaxNode* structure_definition(const FrontEnd& fe, const SyntaxNode* structure) {
    // A structure node with a body is its own definition; an unnamed node without a body has none.
    if (struct_body(structure)) return structure;
    if (!node_name(structure)) return nullptr;
    const SyntaxNode* found = lookup_tag(fe, NamePair{node_name(structure), node_name_bucket(structure)});
    // The tag must name a structure node with a body: a forward declaration, or an enum of the
    // same name, gives none.
    return found && found->kind == NODE_STRUCT && struct_body(found) ? found : nullptr;
}

// True when `definition` holds itself by value, directly or through members
// of other structures (arrays and typedefs included, pointers not). Such a
// type has no size, and every walk over its members would never end. Each
// structure is visited once, so the walk is linear in the members reachable.
bool contains_itself(const FrontEnd& fe, const SyntaxNode* definition) {
    // The visited set starts with the definition itself, so any path that leads back to it is
    // caught by the equality test before the insert.
    std::vector<const SyntaxNode*> pending{struct_body(definition)};
    std::unordered_set<const SyntaxNode*> visited{definition};
    while (!pending.empty()) {
        const SyntaxNode* body = pending.back();
        pending.pop_back();
        for (const SyntaxNode* cell = block_first(body); cell; cell = list_next(cell)) {
            const SyntaxNode* declaration = list_element(cell);
            // Null cells and elements that are not declarations (such as nested tag definitions)
            // add no member type.
            if (!declaration || declaration->kind != NODE_DECLARATION) continue;
            // The specifiers are a member's type only for a member without
            // declarator (an unnamed structure); else a declarator's chain
            // leads to them unless a pointer or function comes first.
            std::vector<const SyntaxNode*> types;
            for (const SyntaxNode* item = declaration_declarators(declaration); item; item = list_next(item)) {
                if (list_element(item)) types.push_back(list_element(item));
            }
            if (!declaration_declarators(declaration)) types.push_back(declaration_specifiers(declaration));
            for (const SyntaxNode* type : types) {
                while (type) {
                    // Declarators, arrays and bit-fields lead along the chain, and specifiers lead
                    // to the type they name, so "struct S a[3];" reaches S through the array. A
                    // pointer or function node stops the walk, so "struct S *p;" never reaches S.
                    if (type->kind == NODE_INIT_DECLARATOR || type->kind == NODE_DECLARATOR ||
                        type->kind == NODE_ARRAY || type->kind == NODE_BITFIELD) {
                        type = type->kind == NODE_INIT_DECLARATOR ? declarator_of(type) : chain_next(type);
                    } else if (type->kind == NODE_SPECIFIERS) {
                        type = referenced_type_of(type);
                    } else {
                        break;
                    }
                }
                if (!type || type->kind != NODE_STRUCT) continue;
                const SyntaxNode* member_definition = structure_definition(fe, type);
                if (member_definition == definition) return true;
                // insert reports whether the definition is new, so each structure body is queued
                // at most once.
                if (member_definition && visited.insert(member_definition).second) {
                    pending.push_back(struct_body(member_definition));
                }
            }
        }
    }
    return false;
}

// Element counts are 32-bit quantities in the layout and in the size_is
// attributes of the interface description: a run of directly nested arrays
// ("[65536][65536]") whose element count does not fit is refused once per run
// instead of wrapping around. The product is formed in 64 bits from factors
// of at most 2^31 and stops growing at the first refusal, so it cannot
// overflow. A single size keeps the 32-bit value the constant model gives.
void check_array_sizes(FrontEnd& fe, const SyntaxNode* declarator) {
    // Every run of directly nested arrays gets its own product. Pointer and function nodes between
    // runs are skipped, so in "int (*a[4])[8]" the two arrays are counted separately. Arrays
    // without a size, or whose size has no value, leave the product as it is. For [65536][65536]
    // the product reaches 2^32 at the second array and is reported there, once.
    const SyntaxNode* node = declarator->kind == NODE_DECLARATOR ? declarator_type(declarator) : declarator;
    while (node && node->kind != NODE_SPECIFIERS) {
        if (node->kind != NODE_ARRAY) {
            node = chain_next(node);
            continue;
        }
        int64_t count = 1;
        bool refused = false;
        for (; node && node->kind == NODE_ARRAY; node = array_element(node)) {
            if (refused || !array_size(node)) continue;
            const ConstValue size = evaluate_constant(array_size(node));
            if (size.form == FORM_NONE) continue;
            count *= low_word(size);
            // low_word reads sizes as signed, so a negative size can push the product below
            // INT32_MIN, which is refused as well.
            if (count < INT32_MIN || count > INT32_MAX) {
                report(fe, msg::ARRAY_TOO_LARGE, msg::ARRAY_TOO_LARGE_TEXT, node->loc);
                refused = true;
            }
        }
    }
}

// The type a declarator, parameter or typedef name stands for: typedef
// names are followed to their types, and the qualifiers written on the way
// are gathered, so "typedef T *P;" and "typedef int *P;" meet when T is int.
struct ResolvedType {
    // The first node that is neither a declarator nor a specifiers node naming a typedef, or null
    // when the chain ends.
    const SyntaxNode* node;
    // The const and volatile bits gathered from every specifiers node passed on the way.
    uint32_t qualifiers;
};

constexpr uint32_t OBJECT_QUALIFIERS = QUAL_CONST | QUAL_VOLATILE;

ResolvedType resolved_type(const SyntaxNode* type) {
    uint32_t qualifiers = 0;
    // The 256-step limit bounds the walk even when typedef links form a cycle.
    for (int steps = 0; type && steps < 256; ++steps) {
        if (type->kind == NODE_DECLARATOR) {
            type = declarator_type(type);
        } else if (type->kind == NODE_SPECIFIERS && referenced_type_of(type) &&
                   referenced_type_of(type)->kind == NODE_DECLARATOR) {
            qualifiers |= specifier_qualifiers(type) & OBJECT_QUALIFIERS;
            type = referenced_type_of(type);
        } else {
            break;
        }
    }
    // The qualifiers of the final specifiers node count as well, so "const int" yields QUAL_CONST.
    if (type && type->kind == NODE_SPECIFIERS) qualifiers |= specifier_qualifiers(type) & OBJECT_QUALIFIERS;
    return ResolvedType{type, qualifiers};
}

// Keyword types as the Windows compilers compare them for a typedef
// declared again: "__int32" is int, "__int8" char and so on, and types of one
// size and signedness meet as a benign redefinition (int and long, char and
// signed char, double and long double). libmtp declares int8_t as char
// before stdint.h declares it as signed char.
uint32_t comparable_type_bits(uint32_t type_bits) {
    // Maps keyword sets that the comparison treats as one type onto a single set: "__int32" and
    // long become int, "unsigned long" becomes "unsigned int", long double becomes double, and
    // signed char becomes char. The sized keywords are replaced before canonical_type_bits runs.
    uint32_t bits = type_bits;
    if (bits & TYPE_INT8) bits = (bits & ~TYPE_INT8) | TYPE_CHAR;
    if (bits & TYPE_INT16) bits = (bits & ~TYPE_INT16) | TYPE_SHORT;
    if (bits & TYPE_INT32) bits = (bits & ~TYPE_INT32) | TYPE_INT;
    if (bits & TYPE_INT64) bits = (bits & ~TYPE_INT64) | TYPE_LONG_LONG;
    bits = canonical_type_bits(bits);
    if ((bits & TYPE_LONG) && !(bits & TYPE_DOUBLE)) bits = (bits & ~TYPE_LONG) | TYPE_INT;
    if (bits & TYPE_DOUBLE) bits &= ~TYPE_LONG;
    if (bits & TYPE_CHAR) bits &= ~TYPE_SIGNED;
    return bits;
}

// Declared ahead because same_parameters and same_type call each other.
bool same_type(const FrontEnd& fe, const SyntaxNode* first, const SyntaxNode* second, int depth);

// The same node always matches. Tags of different kinds never do, named tags match by the text of
// their names, unnamed enums only as the same node, and unnamed structures when they resolve to
// the same definition.
bool same_tagged_type(const FrontEnd& fe, const SyntaxNode* first, const SyntaxNode* second) {
    if (first == second) return true;
    if (first->kind != second->kind || first->tag != second->tag) return false;
    if (node_name(first) && node_name(second)) return std::string(node_name(first)) == node_name(second);
    if (first->kind != NODE_STRUCT) return false;
    return structure_definition(fe, first) == structure_definition(fe, second);
}

// An empty parameter block on either side accepts any list. Otherwise the lists are walked in
// step: a null element marks "..." and must meet another null, and both lists must end together.
bool same_parameters(const FrontEnd& fe, const SyntaxNode* first, const SyntaxNode* second, int depth) {
    const SyntaxNode* a = function_parameters(first) ? block_first(function_parameters(first)) : nullptr;
    const SyntaxNode* b = function_parameters(second) ? block_first(function_parameters(second)) : nullptr;
    if (!a || !b) return true;  // "()" leaves the parameters open
    for (; a && b; a = list_next(a), b = list_next(b)) {
        const SyntaxNode* pa = list_element(a);
        const SyntaxNode* pb = list_element(b);
        if (!pa || !pb) {
            if (pa != pb) return false;  // "..." against a parameter
            continue;
        }
        if (!same_type(fe, pa, pb, depth + 1)) return false;
    }
    return !a && !b;
}

// Whether two declared types are one type to the C compiler. Calling
// conventions are left out: a convention written and the default one meet.
bool same_type(const FrontEnd& fe, const SyntaxNode* first, const SyntaxNode* second, int depth) {
    // Past depth 64 the types are taken as equal, which ends the recursion on types that reach
    // themselves.
    if (depth > 64) return true;
    const ResolvedType a = resolved_type(first);
    const ResolvedType b = resolved_type(second);
    // A missing type equals only another missing type.
    if (!a.node || !b.node) return a.node == b.node;
    if (a.node->kind != b.node->kind) return false;
    switch (a.node->kind) {
    case NODE_SPECIFIERS: {
        // The qualifiers gathered along the typedef paths must agree, so "const int" and "int"
        // differ even when both are reached through typedefs.
        if (a.qualifiers != b.qualifiers) return false;
        const SyntaxNode* ta = referenced_type_of(a.node);
        const SyntaxNode* tb = referenced_type_of(b.node);
        // When either side names a tag, both must, and the tags must be the same type; keyword
        // bits are compared only when neither names one.
        if (ta || tb) return ta && tb && same_tagged_type(fe, ta, tb);
        return comparable_type_bits(specifier_type_bits(a.node)) == comparable_type_bits(specifier_type_bits(b.node));
    }
    case NODE_POINTER:
        // The const and volatile written on the pointer itself must agree before the pointed-to
        // types are compared.
        return (pointer_qualifiers(a.node) & OBJECT_QUALIFIERS) == (pointer_qualifiers(b.node) & OBJECT_QUALIFIERS) &&
               same_type(fe, pointer_target(a.node), pointer_target(b.node), depth + 1);
    case NODE_ARRAY: {
        const SyntaxNode* sa = array_size(a.node);
        const SyntaxNode* sb = array_size(b.node);
        // Sizes are compared only when both arrays have one, so "int[]" and "int[4]" meet;
        // "int[3]" and "int[4]" do not.
        if (sa && sb && low_word(evaluate_constant(sa)) != low_word(evaluate_constant(sb))) return false;
        return same_type(fe, array_element(a.node), array_element(b.node), depth + 1);
    }
    case NODE_FUNCTION:
        return same_parameters(fe, a.node, b.node, depth) &&
               same_type(fe, function_result(a.node), function_result(b.node), depth + 1);
    default:
        // Any other node kind matches only itself.
        return a.node == b.node;
    }
}

// C passes an array parameter as a pointer to its element. A function the
// header declares keeps its array parameters as written (their sizes decide
// how they cross); in the function types of callbacks, reached through a
// pointer or a parameter or named by a typedef, an array parameter without
// size becomes the pointer, which is all such a type needs.
void adjust_callback_parameters(FrontEnd& fe, SyntaxNode* type, bool in_callback, int depth) {
    // in_callback turns true after any pointer and after each function node. For "int
    // (*f(void))(int a[])" the chain is f, function, pointer, function: the outer function's
    // parameters stay as written, while the inner function's "int a[]" becomes "int *a".
    for (SyntaxNode* node = type; node && depth < 64; node = chain_next(node)) {
        if (node->kind == NODE_DECLARATOR || node->kind == NODE_ARRAY || node->kind == NODE_BITFIELD) continue;
        if (node->kind == NODE_POINTER) {
            in_callback = true;
            continue;
        }
        // Any other node, normally the specifiers, ends the walk; function types reached through a
        // typedef name were adjusted when their typedef was declared.
        if (node->kind != NODE_FUNCTION) return;
        if (function_parameters(node)) {
            for (SyntaxNode* cell = block_first(function_parameters(node)); cell; cell = list_next(cell)) {
                SyntaxNode* parameter = list_element(cell);
                // A parameter written as bare specifiers has no chain to adjust.
                if (!parameter || parameter->kind == NODE_SPECIFIERS) continue;
                SyntaxNode* first = parameter->kind == NODE_DECLARATOR ? declarator_type(parameter) : parameter;
                // Only unsized arrays change; "int a[4]" stays an array even in a callback, and
                // its size is kept.
                if (in_callback && first && first->kind == NODE_ARRAY && !array_size(first)) {
                    // The new pointer has no qualifiers and leads to the array's element type, so
                    // the rest of the chain is shared.
                    SyntaxNode* pointer = new_node(fe, NODE_POINTER, first->loc);
                    set_pointer_qualifiers(pointer, 0, nullptr);
                    set_chain_next(pointer, array_element(first));
                    if (parameter->kind == NODE_DECLARATOR) {
                        set_declarator_type(parameter, pointer);
                    } else {
                        // An abstract parameter sits directly in its list cell, so the cell is
                        // rewired, and parameter follows so the recursion below walks the new
                        // pointer.
                        set_list_element(cell, pointer);
                        parameter = pointer;
                    }
                }
                // Function types inside a parameter are always callbacks; depth bounds the
                // recursion on deep nesting.
                adjust_callback_parameters(fe, parameter, true, depth + 1);
            }
        }
        in_callback = true;
    }
}

// A scope entry for a declarator unless its name is there already. A typedef
// name may be declared again with the same type (mingw-w64's CRT headers do
// so); with another type that is an error.
void enter_declarator(FrontEnd& fe, SyntaxNode* declarator) {
    // The name space comes from the name-class bits of the declarator's tag. Apart from a typedef
    // declared again with another type, a repeated declaration keeps the first entry and reports
    // nothing, so "int f(void);" written twice passes.
    ScopeTable* scope = current_scope(fe);
    const SyntaxNode* earlier = find_in_scope(scope, declarator, static_cast<uint8_t>(declarator->tag & NAME_SPACES));
    if (!earlier) {
        declare_name(fe, scope, declarator);
    } else if (declarator->tag == NAME_TYPEDEF && earlier->tag == NAME_TYPEDEF &&
               !same_type(fe, earlier, declarator, 0)) {
        report(fe, msg::IDENTIFIER_REDEFINED, msg::IDENTIFIER_REDEFINED_TEXT, declarator->loc);
    }
}

}  // namespace

// Exact membership: a set matches only if it appears in the table as a whole.
bool is_valid_type_combination(uint32_t type_bits) {
    return std::find(std::begin(VALID_TYPE_COMBINATIONS), std::end(VALID_TYPE_COMBINATIONS), type_bits) !=
           std::end(VALID_TYPE_COMBINATIONS);
}

// A type spec holding a single keyword bit, with no storage class, qualifiers, declspec text or
// referenced type.
TypeSpec keyword_type(uint32_t type_bit) { return TypeSpec{0, type_bit, 0, nullptr, nullptr}; }

// A type spec that stands for a typedef name or a tag node instead of keyword bits.
TypeSpec referenced_type(SyntaxNode* node) { return TypeSpec{0, 0, 0, nullptr, node}; }

// Appending is constant-time through the tail; an empty list has null head and tail. A cell
// without an element (the "..." of a parameter list) takes empty_cell_location, since it has no
// element to take a location from.
NodeList append_cell(FrontEnd& fe, NodeList list, uint8_t list_type, SyntaxNode* element,
                     const SourceLocation& empty_cell_location) {
    SyntaxNode* cell = new_node(fe, NODE_LIST, element ? element->loc : empty_cell_location);
    cell->tag = list_type;
    set_list_element(cell, element);
    if (list.tail) {
        set_list_next(list.tail, cell);
    } else {
        list.head = cell;
    }
    list.tail = cell;
    return list;
}

// Appends with a default location for the case of a cell without an element.
NodeList append_cell(FrontEnd& fe, NodeList list, uint8_t list_type, SyntaxNode* element) {
    return append_cell(fe, list, list_type, element, SourceLocation{});
}

// The declarator list must already have a tail, which is dereferenced.
NodeList append_to_chain(NodeList declarator, SyntaxNode* node) {
    set_chain_next(declarator.tail, node);
    declarator.tail = node;
    return declarator;
}

// The pointer part follows the direct declarator in the chain: for "int *a[3]" a's array comes
// first and then the pointer, so a is an array of pointers. The result runs from the direct part's
// head to the pointer part's tail.
NodeList attach_pointer(NodeList direct, NodeList pointer) {
    set_chain_next(direct.tail, pointer.head);
    return NodeList{direct.head, pointer.tail};
}

// A convention written inside the parentheses before a star, as in "(__stdcall *p)", belongs to
// the last pointer of the list.
NodeList convention_before_star(NodeList pointer, Qualifiers conventions) {
    set_pointer_conventions(pointer.tail, conventions.bits);
    return pointer;
}

// A convention written directly before the name is set on the declarator that heads the chain.
NodeList convention_before_name(NodeList declarator, Qualifiers conventions) {
    set_declarator_conventions(declarator.head, conventions.bits);
    return declarator;
}

// Merges one keyword into the type bits gathered so far. A second long turns long into long long
// unless either side already has long long, so "long long long" is reported. Any other shared bit,
// such as "int int", is reported, and the union is still tested against the table, which can
// report once more.
TypeSpec combine_type_bits(FrontEnd& fe, TypeSpec list, TypeSpec keyword, const SourceLocation& rule) {
    const uint32_t a = list.type_bits;
    const uint32_t b = keyword.type_bits;
    if ((a & b) != 0) {
        if ((a & TYPE_LONG) && (b & TYPE_LONG) && !(a & TYPE_LONG_LONG) && !(b & TYPE_LONG_LONG)) {
            list.type_bits = (a & ~TYPE_LONG) | TYPE_LONG_LONG;
            return list;
        }
        report(fe, msg::ILLEGAL_TYPE_COMBINATION, msg::ILLEGAL_TYPE_COMBINATION_TEXT, rule);
    }
    if (is_valid_type_combination(a | b)) {
        list.type_bits = a | b;
    } else {
        report(fe, msg::ILLEGAL_TYPE_COMBINATION, msg::ILLEGAL_TYPE_COMBINATION_TEXT, rule);
    }
    return list;
}

// A specifiers node that carries only a storage class, to be merged with the others of the
// declaration later.
SyntaxNode* storage_modifier(FrontEnd& fe, intptr_t storage, const SourceLocation& keyword) {
    SyntaxNode* node = new_node(fe, NODE_SPECIFIERS, keyword);
    set_storage_class(node, storage);
    return node;
}

SyntaxNode* qualifier_modifier(FrontEnd& fe, Qualifiers qualifiers, const SourceLocation& where) {
    SyntaxNode* node = new_node(fe, NODE_SPECIFIERS, where);
    set_specifier_qualifiers(node, qualifiers.bits);
    set_specifier_declspec(node, qualifiers.declspec_text);
    return node;
}

SyntaxNode* add_storage_class(FrontEnd& fe, SyntaxNode* list, intptr_t storage, const SourceLocation& keyword) {
    // A second storage class is reported, and the later keyword's class is kept.
    if (storage_class(list) != STORAGE_NONE) {
        report(fe, msg::STORAGE_CLASS_TWICE, msg::STORAGE_CLASS_TWICE_TEXT, keyword);
    }
    set_storage_class(list, storage);
    start_at(list->loc, keyword);
    return list;
}

SyntaxNode* add_qualifier(FrontEnd& fe, SyntaxNode* list, Qualifiers qualifiers, const SourceLocation& qualifier) {
    const uint32_t bits = specifier_qualifiers(list);
    // A repeat is reported, but the bits are still joined, and a repeated bit changes nothing.
    if (repeats_qualifier(bits, qualifiers.bits)) {
        report(fe, msg::QUALIFIER_TWICE, msg::QUALIFIER_TWICE_TEXT, qualifier);
    }
    set_specifier_qualifiers(list, bits | qualifiers.bits);
    set_specifier_declspec(list, joined_declspec(fe, qualifiers.declspec_text, specifier_declspec(list)));
    start_at(list->loc, qualifier);
    return list;
}

Qualifiers join_qualifiers(FrontEnd& fe, Qualifiers list, Qualifiers more) {
    if (repeats_qualifier(list.bits, more.bits)) {
        // No rule location is at hand here, so the current token's location marks the repeat.
        report(fe, msg::QUALIFIER_TWICE, msg::QUALIFIER_TWICE_TEXT, fe.token_location);
    }
    list.bits |= more.bits;
    list.declspec_text = joined_declspec(fe, list.declspec_text, more.declspec_text);
    return list;
}

// Joins the modifiers written before and after the type keywords. When both carry a storage class
// the first is kept and the second reported. A repeated qualifier drops all of the second's
// qualifiers and declspec text. The second node is released, so callers must not use it
// afterwards.
SyntaxNode* merge_modifiers(FrontEnd& fe, SyntaxNode* first, SyntaxNode* second, const SourceLocation& rule) {
    if (storage_class(first) != STORAGE_NONE && storage_class(second) != STORAGE_NONE) {
        report(fe, msg::STORAGE_CLASS_TWICE, msg::STORAGE_CLASS_TWICE_TEXT, rule);
    } else if (storage_class(first) == STORAGE_NONE) {
        set_storage_class(first, storage_class(second));
    }
    start_at(first->loc, rule);
    const uint32_t first_bits = specifier_qualifiers(first);
    const uint32_t second_bits = specifier_qualifiers(second);
    if (repeats_qualifier(first_bits, second_bits)) {
        report(fe, msg::QUALIFIER_TWICE, msg::QUALIFIER_TWICE_TEXT, rule);
    } else {
        set_specifier_qualifiers(first, first_bits | second_bits);
        set_specifier_declspec(first, joined_declspec(fe, specifier_declspec(first), specifier_declspec(second)));
    }
    release_node(fe, second);
    return first;
}

// With no modifiers, a new specifiers node is built from every field of the type spec. With
// modifiers, a referenced type (typedef name or tag) is set without a validity check, while
// keyword bits must form a valid set or are reported and left unset.
SyntaxNode* add_type_spec(FrontEnd& fe, SyntaxNode* modifiers, TypeSpec type, const SourceLocation& rule) {
    if (!modifiers) {
        SyntaxNode* node = new_node(fe, NODE_SPECIFIERS, rule);
        set_storage_class(node, type.storage);
        set_specifier_type_bits(node, type.type_bits);
        set_specifier_qualifiers(node, type.qualifier_bits);
        set_specifier_declspec(node, type.declspec_text);
        set_referenced_type(node, type.referenced_type);
        return node;
    }
    if (type.referenced_type) {
        set_referenced_type(modifiers, type.referenced_type);
    } else if (!is_valid_type_combination(type.type_bits)) {
        report(fe, msg::ILLEGAL_TYPE_COMBINATION, msg::ILLEGAL_TYPE_COMBINATION_TEXT, rule);
    } else {
        set_specifier_type_bits(modifiers, type.type_bits);
    }
    start_at(modifiers->loc, rule);
    return modifiers;
}

// Modifiers may surround the type keywords, as in "static int const x": both sides are merged
// before the type is added.
SyntaxNode* declaration_specifiers(FrontEnd& fe, SyntaxNode* first, TypeSpec type, SyntaxNode* second,
                                   const SourceLocation& rule) {
    SyntaxNode* modifiers = first;
    if (first && second) {
        modifiers = merge_modifiers(fe, first, second, rule);
    } else if (second) {
        modifiers = second;
    }
    return add_type_spec(fe, modifiers, type, rule);
}

// For each declarator: it is classed as a typedef, function or object, and each function
// declarator is passed to add_function; the shared specifiers are hung on its chain; callback
// arrays are adjusted; named declarators are entered in the scope; and array sizes are checked.
// The chain is linked before enter_declarator because same_type walks each chain down to the
// specifiers, and adjusting first lets a typedef declared again compare adjusted types.
SyntaxNode* make_declaration(FrontEnd& fe, SyntaxNode* specifiers, SyntaxNode* first_declarator_cell) {
    for (SyntaxNode* cell = first_declarator_cell; cell; cell = list_next(cell)) {
        SyntaxNode* declarator = declarator_of(list_element(cell));
        if (!declarator) continue;
        if (declarator->kind == NODE_DECLARATOR) {
            if (storage_class(specifiers) == STORAGE_TYPEDEF) {
                declarator->tag = NAME_TYPEDEF;
            } else if (declarator_type(declarator) && declarator_type(declarator)->kind == NODE_FUNCTION) {
                declarator->tag = NAME_FUNCTION;
                add_function(fe, cell);
            } else {
                declarator->tag = NAME_OBJECT;
            }
        }
        set_chain_next(chain_end(declarator), specifiers);
        // A typedef counts as a callback context, so "typedef int F(int a[]);" gives F a pointer
        // parameter, while a declared function keeps its arrays.
        adjust_callback_parameters(fe, declarator, storage_class(specifiers) == STORAGE_TYPEDEF, 0);
        if (declarator->kind == NODE_DECLARATOR) enter_declarator(fe, declarator);
        check_array_sizes(fe, declarator);
    }
    // The declaration takes its location from the specifiers, whose start earlier steps moved to
    // the first keyword.
    SyntaxNode* declaration = new_node(fe, NODE_DECLARATION, specifiers->loc);
    set_declaration_specifiers(declaration, specifiers);
    set_declaration_declarators(declaration, first_declarator_cell);
    return declaration;
}

// The body block keeps the member scope. The packing in effect when the body is built is stored on
// the node. The tag is entered before the self-containment test so that a member written as
// "struct S s;" inside S resolves through the tag lookup to this node.
SyntaxNode* make_struct(FrontEnd& fe, TagKeyword keyword, const NamePair* name, SyntaxNode* first_member,
                        ScopeTable* member_scope, const SourceLocation& rule) {
    SyntaxNode* body = new_node(fe, NODE_BLOCK, rule);
    set_block_first(body, first_member);
    set_block_scope(body, member_scope);
    SyntaxNode* node = new_node(fe, NODE_STRUCT, rule);
    node->tag = keyword.tag;
    set_struct_body(node, body);
    set_struct_packing(node, fe.packing);
    set_tagged_declspec(node, keyword.declspec_text);
    if (name) {
        enter_tag(fe, node, *name, rule);
        if (contains_itself(fe, node)) report(fe, msg::STRUCT_CONTAINS_ITSELF, msg::STRUCT_CONTAINS_ITSELF_TEXT, rule);
    }
    return node;
}

// Enumerators are already declared in the ordinary scope by make_enumerator; only a name puts the
// enum into the tag space.
SyntaxNode* make_enum(FrontEnd& fe, TagKeyword keyword, const NamePair* name, SyntaxNode* first_enumerator,
                      const SourceLocation& rule) {
    SyntaxNode* node = new_node(fe, NODE_ENUM, rule);
    node->tag = TAG_ENUM;
    set_enum_enumerators(node, first_enumerator);
    set_tagged_declspec(node, keyword.declspec_text);
    if (name) enter_tag(fe, node, *name, rule);
    return node;
}

// An enum written alone inside a structure declares no member, so it becomes a declaration without
// declarators. Any other type gets an unnamed object declarator whose type is the specifiers, so
// "struct { int a; };" inside a structure is a member the layout sees.
SyntaxNode* make_anonymous_member(FrontEnd& fe, SyntaxNode* specifiers) {
    const SyntaxNode* type = referenced_type_of(specifiers);
    if (type && type->kind == NODE_ENUM) return make_declaration(fe, specifiers, nullptr);
    SyntaxNode* member = new_node(fe, NODE_DECLARATOR, specifiers->loc);
    member->tag = NAME_OBJECT;
    set_declarator_type(member, specifiers);
    NodeList members = append_cell(fe, NodeList{}, LIST_DECLARATORS, member);
    SyntaxNode* declaration = new_node(fe, NODE_DECLARATION, specifiers->loc);
    set_declaration_specifiers(declaration, specifiers);
    set_declaration_declarators(declaration, members.head);
    return declaration;
}

// A typedef name written alone counts as an unnamed member only when it resolves to a structure or
// union type. Anything else is reported as a missing declarator and yields a declaration without
// members.
SyntaxNode* make_typedef_name_member(FrontEnd& fe, SyntaxNode* typedef_name, const SourceLocation& rule) {
    SyntaxNode* specifiers = add_type_spec(fe, nullptr, referenced_type(typedef_name), rule);
    const ResolvedType type = resolved_type(typedef_name);
    const SyntaxNode* tagged = type.node && type.node->kind == NODE_SPECIFIERS ? referenced_type_of(type.node) : nullptr;
    if (tagged && tagged->kind == NODE_STRUCT) return make_anonymous_member(fe, specifiers);
    report(fe, msg::DECLARATOR_MISSING, msg::DECLARATOR_MISSING_TEXT, rule);
    return make_declaration(fe, specifiers, nullptr);
}

// Enumerators share the ordinary name space with objects and typedefs; a duplicate is reported and
// not entered.
SyntaxNode* make_enumerator(FrontEnd& fe, NamePair name, SyntaxNode* value, const SourceLocation& rule) {
    SyntaxNode* node = new_node(fe, NODE_ENUMERATOR, rule);
    node->tag = NAME_ENUMERATOR;
    set_enumerator_value(node, value);
    set_node_name(node, name);
    ScopeTable* scope = current_scope(fe);
    if (find_in_scope(scope, node, NS_ORDINARY)) {
        report(fe, msg::IDENTIFIER_REDEFINED, msg::IDENTIFIER_REDEFINED_TEXT, rule);
    } else {
        declare_name(fe, scope, node);
    }
    return node;
}

// The parameter block keeps the parameter scope, so parameter names stay separate from the
// enclosing scope.
SyntaxNode* make_function_node(FrontEnd& fe, SyntaxNode* first_parameter, ScopeTable* parameter_scope,
                               const SourceLocation& rule) {
    SyntaxNode* block = new_node(fe, NODE_BLOCK, rule);
    set_block_first(block, first_parameter);
    set_block_scope(block, parameter_scope);
    SyntaxNode* function = new_node(fe, NODE_FUNCTION, rule);
    set_function_parameters(function, block);
    return function;
}

// Without a declarator, the bare specifiers are the parameter (the "int" of "f(int)"). A named
// parameter is entered in the current scope, and a repeated name, as in "f(int a, int a)", is
// reported; an abstract declarator such as "int *" is only chained.
SyntaxNode* declare_parameter(FrontEnd& fe, SyntaxNode* specifiers, const NodeList* declarator) {
    if (!declarator) return specifiers;
    set_chain_next(declarator->tail, specifiers);
    SyntaxNode* first = declarator->head;
    if (first->kind == NODE_DECLARATOR) {
        first->tag = NAME_OBJECT;
        ScopeTable* scope = current_scope(fe);
        if (find_in_scope(scope, first, NS_ORDINARY)) {
            report(fe, msg::IDENTIFIER_REDEFINED, msg::IDENTIFIER_REDEFINED_TEXT, first->loc);
        } else {
            declare_name(fe, scope, first);
        }
    }
    check_array_sizes(fe, first);
    return first;
}

// For a definition like "int f(a, b) int a; char *b; {...}", each named parameter takes the type
// chain of the first declarator in the declaration list that has its name. Parameters with no such
// declaration keep the type they had.
void apply_kr_declarations(SyntaxNode* function_declarator, SyntaxNode* first_declaration_cell) {
    SyntaxNode* function = declarator_type(function_declarator);
    if (!function || function->kind != NODE_FUNCTION || !function_parameters(function)) return;
    for (SyntaxNode* parameter_cell = block_first(function_parameters(function)); parameter_cell;
         parameter_cell = list_next(parameter_cell)) {
        SyntaxNode* parameter = list_element(parameter_cell);
        if (!parameter || parameter->kind != NODE_DECLARATOR) continue;
        bool found = false;
        for (SyntaxNode* cell = first_declaration_cell; cell && !found; cell = list_next(cell)) {
            SyntaxNode* declaration = list_element(cell);
            if (!declaration || declaration->kind != NODE_DECLARATION) continue;
            for (SyntaxNode* item = declaration_declarators(declaration); item; item = list_next(item)) {
                SyntaxNode* declared = declarator_of(list_element(item));
                if (declared && declared->kind == NODE_DECLARATOR && node_name(declared) == node_name(parameter)) {
                    set_declarator_type(parameter, declarator_type(declared));
                    found = true;
                    break;
                }
            }
        }
    }
}

// The K&R types are applied before the specifiers are chained on. The name is entered in file
// scope (scope_stack[0]) whatever scope is current, and an existing entry, such as an earlier
// prototype, leaves the scope as it is and is not reported.
SyntaxNode* make_function_definition(FrontEnd& fe, SyntaxNode* specifiers, NodeList declarator,
                                     SyntaxNode* first_declaration_cell, SyntaxNode* body,
                                     const SourceLocation& rule) {
    SyntaxNode* name = declarator.head;
    if (first_declaration_cell) apply_kr_declarations(name, first_declaration_cell);
    set_chain_next(declarator.tail, specifiers);
    name->tag = NAME_FUNCTION;
    ScopeTable* file_scope = fe.scope_stack[0];
    if (!find_in_scope(file_scope, name, NS_ORDINARY)) declare_name(fe, file_scope, name);
    SyntaxNode* definition = new_node(fe, NODE_FUNCTION_DEF, rule);
    set_definition_declarator(definition, name);
    set_definition_body(definition, body);
    return definition;
}

// Labels belong to the function: they go into scope_stack[1] when at least one scope is open below
// file scope, else into file scope, so labels in nested blocks still clash with each other.
SyntaxNode* make_label(FrontEnd& fe, NamePair name, SyntaxNode* statement, const SourceLocation& rule) {
    SyntaxNode* label = new_node(fe, NODE_LABEL, rule);
    label->tag = NAME_LABEL;
    set_label_statement(label, statement);
    set_node_name(label, name);
    ScopeTable* function_scope = fe.scope_level >= 1 ? fe.scope_stack[1] : fe.scope_stack[0];
    if (find_in_scope(function_scope, label, NS_LABELS)) {
        report(fe, msg::LABEL_REDEFINED, msg::LABEL_REDEFINED_TEXT, rule);
    } else {
        declare_name(fe, function_scope, label);
    }
    return label;
}

// The depth is one more than the larger depth recorded for the node's two links, and a link with
// no record counts as 0. For "(1+2)+3" the inner sum has depth 1 and the outer sum depth 2. A node
// past MAX_EXPRESSION_DEPTH is reported, and its depth is still recorded for the nodes built above
// it.
SyntaxNode* nested_expression(FrontEnd& fe, SyntaxNode* node) {
    auto depth_of = [&fe](const SyntaxNode* operand) {
        auto found = operand ? fe.expression_depth.find(operand) : fe.expression_depth.end();
        return found == fe.expression_depth.end() ? 0 : found->second;
    };
    const int32_t depth = 1 + std::max(depth_of(first_link(node)), depth_of(second_link(node)));
    if (depth > MAX_EXPRESSION_DEPTH) {
        report(fe, msg::EXPRESSION_TOO_DEEP, msg::EXPRESSION_TOO_DEEP_TEXT, node->loc);
    }
    fe.expression_depth[node] = depth;
    return node;
}

}  // namespace tarnwick
