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

void start_at(SourceLocation& loc, const SourceLocation& from) {
    loc.first_line = from.first_line;
    loc.first_column = from.first_column;
}

void report(FrontEnd& fe, int code, const char* text, const SourceLocation& where) {
    report_message(fe.diag, code, text, &where);
}

SyntaxNode* chain_end(SyntaxNode* node) {
    while (node->w0.node) node = node->w0.node;
    return node;
}

// The declarator of a LIST_DECLARATORS element (a plain or initialized one).
SyntaxNode* declarator_of(SyntaxNode* element) {
    if (element && element->kind == NODE_INIT_DECLARATOR) return element->w0.node;
    return element;
}

// A tag with a body: entered unless the current scope has that tag already.
void enter_tag(FrontEnd& fe, SyntaxNode* node, NamePair name, const SourceLocation& rule) {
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
bool repeats_qualifier(uint32_t bits, uint32_t more) { return ((bits & more) & ~QUAL_REPEATABLE) != 0; }

// The definition a structure or union node stands for: itself when it has
// a body, else the visible definition of its tag (the printers and the
// layout resolve a tag the same way), else none.
const SyntaxNode* structure_definition(const FrontEnd& fe, const SyntaxNode* structure) {
    if (structure->w0.node) return structure;
    if (!node_name(structure)) return nullptr;
    const SyntaxNode* found = lookup_tag(fe, NamePair{node_name(structure), node_name_bucket(structure)});
    return found && found->kind == NODE_STRUCT && found->w0.node ? found : nullptr;
}

// True when `definition` holds itself by value, directly or through members
// of other structures (arrays and typedefs included, pointers not). Such a
// type has no size, and every walk over its members would never end. Each
// structure is visited once, so the walk is linear in the members reachable.
bool contains_itself(const FrontEnd& fe, const SyntaxNode* definition) {
    std::vector<const SyntaxNode*> pending{definition->w0.node};
    std::unordered_set<const SyntaxNode*> visited{definition};
    while (!pending.empty()) {
        const SyntaxNode* body = pending.back();
        pending.pop_back();
        for (const SyntaxNode* cell = body->w0.node; cell; cell = cell->w0.node) {
            const SyntaxNode* declaration = cell->w1.node;
            if (!declaration || declaration->kind != NODE_DECLARATION) continue;
            // The specifiers are a member's type only for a member without
            // declarator (an unnamed structure); else a declarator's chain
            // leads to them unless a pointer or function comes first.
            std::vector<const SyntaxNode*> types;
            for (const SyntaxNode* item = declaration->w1.node; item; item = item->w0.node) {
                if (item->w1.node) types.push_back(item->w1.node);
            }
            if (!declaration->w1.node) types.push_back(declaration->w0.node);
            for (const SyntaxNode* type : types) {
                while (type) {
                    if (type->kind == NODE_INIT_DECLARATOR || type->kind == NODE_DECLARATOR ||
                        type->kind == NODE_ARRAY || type->kind == NODE_BITFIELD) {
                        type = type->w0.node;
                    } else if (type->kind == NODE_SPECIFIERS) {
                        type = type->w4.node;
                    } else {
                        break;
                    }
                }
                if (!type || type->kind != NODE_STRUCT) continue;
                const SyntaxNode* member_definition = structure_definition(fe, type);
                if (member_definition == definition) return true;
                if (member_definition && visited.insert(member_definition).second) {
                    pending.push_back(member_definition->w0.node);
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
    const SyntaxNode* node = declarator->kind == NODE_DECLARATOR ? declarator->w0.node : declarator;
    while (node && node->kind != NODE_SPECIFIERS) {
        if (node->kind != NODE_ARRAY) {
            node = node->w0.node;
            continue;
        }
        int64_t count = 1;
        bool refused = false;
        for (; node && node->kind == NODE_ARRAY; node = node->w0.node) {
            if (refused || !node->w1.node) continue;
            const ConstValue size = evaluate_constant(node->w1.node);
            if (size.form == FORM_NONE) continue;
            count *= low_word(size);
            if (count < INT32_MIN || count > INT32_MAX) {
                report(fe, msg::ARRAY_TOO_LARGE, msg::ARRAY_TOO_LARGE_TEXT, node->loc);
                refused = true;
            }
        }
    }
}

}  // namespace

bool is_valid_type_combination(uint32_t type_bits) {
    return std::find(std::begin(VALID_TYPE_COMBINATIONS), std::end(VALID_TYPE_COMBINATIONS), type_bits) !=
           std::end(VALID_TYPE_COMBINATIONS);
}

TypeSpec keyword_type(uint32_t type_bit) { return TypeSpec{0, type_bit, 0, nullptr, nullptr}; }

TypeSpec referenced_type(SyntaxNode* node) { return TypeSpec{0, 0, 0, nullptr, node}; }

NodeList append_cell(FrontEnd& fe, NodeList list, uint8_t list_type, SyntaxNode* element,
                     const SourceLocation& empty_cell_location) {
    SyntaxNode* cell = new_node(fe, NODE_LIST, element ? element->loc : empty_cell_location);
    cell->tag = list_type;
    cell->w1.node = element;
    if (list.tail) {
        list.tail->w0.node = cell;
    } else {
        list.head = cell;
    }
    list.tail = cell;
    return list;
}

NodeList append_cell(FrontEnd& fe, NodeList list, uint8_t list_type, SyntaxNode* element) {
    return append_cell(fe, list, list_type, element, SourceLocation{});
}

NodeList append_to_chain(NodeList declarator, SyntaxNode* node) {
    declarator.tail->w0.node = node;
    declarator.tail = node;
    return declarator;
}

NodeList attach_pointer(NodeList direct, NodeList pointer) {
    direct.tail->w0.node = pointer.head;
    return NodeList{direct.head, pointer.tail};
}

NodeList convention_before_star(NodeList pointer, Qualifiers conventions) {
    pointer.tail->w3.number = static_cast<intptr_t>(conventions.bits);
    return pointer;
}

NodeList convention_before_name(NodeList declarator, Qualifiers conventions) {
    declarator.head->w3.number = static_cast<intptr_t>(conventions.bits);
    return declarator;
}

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

SyntaxNode* storage_modifier(FrontEnd& fe, intptr_t storage, const SourceLocation& keyword) {
    SyntaxNode* node = new_node(fe, NODE_SPECIFIERS, keyword);
    node->w0.number = storage;
    return node;
}

SyntaxNode* qualifier_modifier(FrontEnd& fe, Qualifiers qualifiers, const SourceLocation& where) {
    SyntaxNode* node = new_node(fe, NODE_SPECIFIERS, where);
    node->w2.number = static_cast<intptr_t>(qualifiers.bits);
    node->w3.text = qualifiers.declspec_text;
    return node;
}

SyntaxNode* add_storage_class(FrontEnd& fe, SyntaxNode* list, intptr_t storage, const SourceLocation& keyword) {
    if (list->w0.number != STORAGE_NONE) {
        report(fe, msg::STORAGE_CLASS_TWICE, msg::STORAGE_CLASS_TWICE_TEXT, keyword);
    }
    list->w0.number = storage;
    start_at(list->loc, keyword);
    return list;
}

SyntaxNode* add_qualifier(FrontEnd& fe, SyntaxNode* list, Qualifiers qualifiers, const SourceLocation& qualifier) {
    const uint32_t bits = static_cast<uint32_t>(list->w2.number);
    if (repeats_qualifier(bits, qualifiers.bits)) {
        report(fe, msg::QUALIFIER_TWICE, msg::QUALIFIER_TWICE_TEXT, qualifier);
    }
    list->w2.number = static_cast<intptr_t>(bits | qualifiers.bits);
    list->w3.text = joined_declspec(fe, qualifiers.declspec_text, list->w3.text);
    start_at(list->loc, qualifier);
    return list;
}

Qualifiers join_qualifiers(FrontEnd& fe, Qualifiers list, Qualifiers more) {
    if (repeats_qualifier(list.bits, more.bits)) {
        report(fe, msg::QUALIFIER_TWICE, msg::QUALIFIER_TWICE_TEXT, fe.token_location);
    }
    list.bits |= more.bits;
    list.declspec_text = joined_declspec(fe, list.declspec_text, more.declspec_text);
    return list;
}

SyntaxNode* merge_modifiers(FrontEnd& fe, SyntaxNode* first, SyntaxNode* second, const SourceLocation& rule) {
    if (first->w0.number != STORAGE_NONE && second->w0.number != STORAGE_NONE) {
        report(fe, msg::STORAGE_CLASS_TWICE, msg::STORAGE_CLASS_TWICE_TEXT, rule);
    } else if (first->w0.number == STORAGE_NONE) {
        first->w0.number = second->w0.number;
    }
    start_at(first->loc, rule);
    const uint32_t first_bits = static_cast<uint32_t>(first->w2.number);
    const uint32_t second_bits = static_cast<uint32_t>(second->w2.number);
    if (repeats_qualifier(first_bits, second_bits)) {
        report(fe, msg::QUALIFIER_TWICE, msg::QUALIFIER_TWICE_TEXT, rule);
    } else {
        first->w2.number = static_cast<intptr_t>(first_bits | second_bits);
        first->w3.text = joined_declspec(fe, first->w3.text, second->w3.text);
    }
    release_node(fe, second);
    return first;
}

SyntaxNode* add_type_spec(FrontEnd& fe, SyntaxNode* modifiers, TypeSpec type, const SourceLocation& rule) {
    if (!modifiers) {
        SyntaxNode* node = new_node(fe, NODE_SPECIFIERS, rule);
        node->w0.number = type.storage;
        node->w1.number = static_cast<intptr_t>(type.type_bits);
        node->w2.number = static_cast<intptr_t>(type.qualifier_bits);
        node->w3.text = type.declspec_text;
        node->w4.node = type.referenced_type;
        return node;
    }
    if (type.referenced_type) {
        modifiers->w4.node = type.referenced_type;
    } else if (!is_valid_type_combination(type.type_bits)) {
        report(fe, msg::ILLEGAL_TYPE_COMBINATION, msg::ILLEGAL_TYPE_COMBINATION_TEXT, rule);
    } else {
        modifiers->w1.number = static_cast<intptr_t>(type.type_bits);
    }
    start_at(modifiers->loc, rule);
    return modifiers;
}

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

SyntaxNode* make_declaration(FrontEnd& fe, SyntaxNode* specifiers, SyntaxNode* first_declarator_cell) {
    for (SyntaxNode* cell = first_declarator_cell; cell; cell = cell->w0.node) {
        SyntaxNode* declarator = declarator_of(cell->w1.node);
        if (!declarator) continue;
        if (declarator->kind == NODE_DECLARATOR) {
            if (specifiers->w0.number == STORAGE_TYPEDEF) {
                declarator->tag = NAME_TYPEDEF;
            } else if (declarator->w0.node && declarator->w0.node->kind == NODE_FUNCTION) {
                declarator->tag = NAME_FUNCTION;
                add_function(fe, cell);
            } else {
                declarator->tag = NAME_OBJECT;
            }
            ScopeTable* scope = current_scope(fe);
            if (!find_in_scope(scope, declarator, static_cast<uint8_t>(declarator->tag & NAME_SPACES))) {
                declare_name(fe, scope, declarator);
            }
        }
        chain_end(declarator)->w0.node = specifiers;
        check_array_sizes(fe, declarator);
    }
    SyntaxNode* declaration = new_node(fe, NODE_DECLARATION, specifiers->loc);
    declaration->w0.node = specifiers;
    declaration->w1.node = first_declarator_cell;
    return declaration;
}

SyntaxNode* make_struct(FrontEnd& fe, TagKeyword keyword, const NamePair* name, SyntaxNode* first_member,
                        ScopeTable* member_scope, const SourceLocation& rule) {
    SyntaxNode* body = new_node(fe, NODE_BLOCK, rule);
    body->w0.node = first_member;
    body->w1.scope = member_scope;
    SyntaxNode* node = new_node(fe, NODE_STRUCT, rule);
    node->tag = keyword.tag;
    node->w0.node = body;
    node->w5.number = fe.packing;
    node->w3.text = keyword.declspec_text;
    if (name) {
        enter_tag(fe, node, *name, rule);
        if (contains_itself(fe, node)) report(fe, msg::STRUCT_CONTAINS_ITSELF, msg::STRUCT_CONTAINS_ITSELF_TEXT, rule);
    }
    return node;
}

SyntaxNode* make_enum(FrontEnd& fe, TagKeyword keyword, const NamePair* name, SyntaxNode* first_enumerator,
                      const SourceLocation& rule) {
    SyntaxNode* node = new_node(fe, NODE_ENUM, rule);
    node->tag = TAG_ENUM;
    node->w0.node = first_enumerator;
    node->w3.text = keyword.declspec_text;
    if (name) enter_tag(fe, node, *name, rule);
    return node;
}

SyntaxNode* make_anonymous_member(FrontEnd& fe, SyntaxNode* specifiers) {
    const SyntaxNode* type = specifiers->w4.node;
    if (type && type->kind == NODE_ENUM) return make_declaration(fe, specifiers, nullptr);
    SyntaxNode* member = new_node(fe, NODE_DECLARATOR, specifiers->loc);
    member->tag = NAME_OBJECT;
    member->w0.node = specifiers;
    NodeList members = append_cell(fe, NodeList{}, LIST_DECLARATORS, member);
    SyntaxNode* declaration = new_node(fe, NODE_DECLARATION, specifiers->loc);
    declaration->w0.node = specifiers;
    declaration->w1.node = members.head;
    return declaration;
}

SyntaxNode* make_enumerator(FrontEnd& fe, NamePair name, SyntaxNode* value, const SourceLocation& rule) {
    SyntaxNode* node = new_node(fe, NODE_ENUMERATOR, rule);
    node->tag = NAME_ENUMERATOR;
    node->w0.node = value;
    set_node_name(node, name);
    ScopeTable* scope = current_scope(fe);
    if (find_in_scope(scope, node, NS_ORDINARY)) {
        report(fe, msg::IDENTIFIER_REDEFINED, msg::IDENTIFIER_REDEFINED_TEXT, rule);
    } else {
        declare_name(fe, scope, node);
    }
    return node;
}

SyntaxNode* make_function_node(FrontEnd& fe, SyntaxNode* first_parameter, ScopeTable* parameter_scope,
                               const SourceLocation& rule) {
    SyntaxNode* block = new_node(fe, NODE_BLOCK, rule);
    block->w0.node = first_parameter;
    block->w1.scope = parameter_scope;
    SyntaxNode* function = new_node(fe, NODE_FUNCTION, rule);
    function->w1.node = block;
    return function;
}

SyntaxNode* declare_parameter(FrontEnd& fe, SyntaxNode* specifiers, const NodeList* declarator) {
    if (!declarator) return specifiers;
    declarator->tail->w0.node = specifiers;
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

void apply_kr_declarations(SyntaxNode* function_declarator, SyntaxNode* first_declaration_cell) {
    SyntaxNode* function = function_declarator->w0.node;
    if (!function || function->kind != NODE_FUNCTION || !function->w1.node) return;
    for (SyntaxNode* parameter_cell = function->w1.node->w0.node; parameter_cell;
         parameter_cell = parameter_cell->w0.node) {
        SyntaxNode* parameter = parameter_cell->w1.node;
        if (!parameter || parameter->kind != NODE_DECLARATOR) continue;
        bool found = false;
        for (SyntaxNode* cell = first_declaration_cell; cell && !found; cell = cell->w0.node) {
            SyntaxNode* declaration = cell->w1.node;
            if (!declaration || declaration->kind != NODE_DECLARATION) continue;
            for (SyntaxNode* item = declaration->w1.node; item; item = item->w0.node) {
                SyntaxNode* declared = declarator_of(item->w1.node);
                if (declared && declared->kind == NODE_DECLARATOR && node_name(declared) == node_name(parameter)) {
                    parameter->w0.node = declared->w0.node;
                    found = true;
                    break;
                }
            }
        }
    }
}

SyntaxNode* make_function_definition(FrontEnd& fe, SyntaxNode* specifiers, NodeList declarator,
                                     SyntaxNode* first_declaration_cell, SyntaxNode* body,
                                     const SourceLocation& rule) {
    SyntaxNode* name = declarator.head;
    if (first_declaration_cell) apply_kr_declarations(name, first_declaration_cell);
    declarator.tail->w0.node = specifiers;
    name->tag = NAME_FUNCTION;
    ScopeTable* file_scope = fe.scope_stack[0];
    if (!find_in_scope(file_scope, name, NS_ORDINARY)) declare_name(fe, file_scope, name);
    SyntaxNode* definition = new_node(fe, NODE_FUNCTION_DEF, rule);
    definition->w0.node = name;
    definition->w1.node = body;
    return definition;
}

SyntaxNode* make_label(FrontEnd& fe, NamePair name, SyntaxNode* statement, const SourceLocation& rule) {
    SyntaxNode* label = new_node(fe, NODE_LABEL, rule);
    label->tag = NAME_LABEL;
    label->w0.node = statement;
    set_node_name(label, name);
    ScopeTable* function_scope = fe.scope_level >= 1 ? fe.scope_stack[1] : fe.scope_stack[0];
    if (find_in_scope(function_scope, label, NS_LABELS)) {
        report(fe, msg::LABEL_REDEFINED, msg::LABEL_REDEFINED_TEXT, rule);
    } else {
        declare_name(fe, function_scope, label);
    }
    return label;
}

SyntaxNode* nested_expression(FrontEnd& fe, SyntaxNode* node) {
    auto depth_of = [&fe](const SyntaxNode* operand) {
        auto found = operand ? fe.expression_depth.find(operand) : fe.expression_depth.end();
        return found == fe.expression_depth.end() ? 0 : found->second;
    };
    const int32_t depth = 1 + std::max(depth_of(node->w0.node), depth_of(node->w1.node));
    if (depth > MAX_EXPRESSION_DEPTH) {
        report(fe, msg::EXPRESSION_TOO_DEEP, msg::EXPRESSION_TOO_DEEP_TEXT, node->loc);
    }
    fe.expression_depth[node] = depth;
    return node;
}

}  // namespace tarnwick
