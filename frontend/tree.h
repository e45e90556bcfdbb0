// Named access to the syntax tree. Everything outside the tree's own files
// reads and writes nodes through these functions, so that a reader sees what
// a field means (`function_result(f)`) rather than which word holds it.
//
// Each accessor names the node kinds it applies to. In a build with
// assertions it checks the kind; in a release build it is the plain word
// access. Accessors take a node, never null; the links they return may be
// null where the node table says "or none".
#pragma once

#include <cassert>
#include <cstdint>

#include "frontend/syntax.h"

namespace tarnwick {

// True when the node has one of the kinds. The accessors assert it.
template <typename... Kinds>
constexpr bool is_kind(const SyntaxNode* node, Kinds... kinds) {
    return ((node->kind == kinds) || ...);
}

#define TARNWICK_EXPECT_KIND(node, ...) assert(is_kind((node), __VA_ARGS__))

// ---------------------------------------------------------------------------
// Operators. An operator node keeps its operator in `tag`, as one of the
// characters below (the tree's own encoding, also what the constant
// evaluator's `op` takes). One family per group of kinds; values repeat
// between families ('<' is "<" in a comparison and "<<=" in an assignment).

// NODE_MUL_DIV ('*' '/'), NODE_INT_OP ('%' 'L' 'R' '&' '^' '|') and
// NODE_ADD_COMPARE (the rest).
enum BinaryOperator : uint8_t {
    OP_MULTIPLY = '*',
    OP_DIVIDE = '/',
    OP_REMAINDER = '%',
    OP_SHIFT_LEFT = 'L',
    OP_SHIFT_RIGHT = 'R',
    OP_BIT_AND = '&',
    OP_BIT_XOR = '^',
    OP_BIT_OR = '|',
    OP_ADD = '+',
    OP_SUBTRACT = '-',
    OP_LESS = '<',
    OP_GREATER = '>',
    OP_LESS_EQUAL = '(',
    OP_GREATER_EQUAL = ')',
    OP_EQUAL = '=',
    OP_NOT_EQUAL = '!',
    OP_LOGICAL_AND = 'A',
    OP_LOGICAL_OR = 'O',
};

// NODE_ASSIGN ('=' '+' '-'), NODE_ASSIGN_MUL_DIV ('*' '/') and
// NODE_ASSIGN_INT_OP (the rest).
enum AssignOperator : uint8_t {
    ASSIGN_PLAIN = '=',
    ASSIGN_ADD = '+',
    ASSIGN_SUBTRACT = '-',
    ASSIGN_MULTIPLY = '*',
    ASSIGN_DIVIDE = '/',
    ASSIGN_REMAINDER = '%',
    ASSIGN_SHIFT_LEFT = '<',
    ASSIGN_SHIFT_RIGHT = '>',
    ASSIGN_BIT_AND = '&',
    ASSIGN_BIT_XOR = '"',
    ASSIGN_BIT_OR = '!',
};

// NODE_SIGN ('+' '-'), NODE_COMPLEMENT ('~') and NODE_NOT ('!').
enum UnaryOperator : uint8_t {
    OP_PLUS = '+',
    OP_MINUS = '-',
    OP_COMPLEMENT = '~',
    OP_NOT = '!',
};

// NODE_POSTFIX_STEP and NODE_PREFIX_STEP.
enum StepOperator : uint8_t {
    STEP_INCREMENT = '+',
    STEP_DECREMENT = '-',
};

// NODE_SIZEOF: "sizeof" of an expression or of a type name; "__alignof"
// has ALIGNOF_EXPRESSION and ALIGNOF_TYPE.
constexpr uint8_t SIZEOF_EXPRESSION = ' ';
constexpr uint8_t SIZEOF_TYPE = '(';

inline BinaryOperator binary_operator(const SyntaxNode* node) {
    TARNWICK_EXPECT_KIND(node, NODE_MUL_DIV, NODE_INT_OP, NODE_ADD_COMPARE);
    return static_cast<BinaryOperator>(node->tag);
}
inline AssignOperator assignment_operator(const SyntaxNode* node) {
    TARNWICK_EXPECT_KIND(node, NODE_ASSIGN, NODE_ASSIGN_MUL_DIV, NODE_ASSIGN_INT_OP);
    return static_cast<AssignOperator>(node->tag);
}
inline UnaryOperator unary_operator(const SyntaxNode* node) {
    TARNWICK_EXPECT_KIND(node, NODE_SIGN, NODE_COMPLEMENT, NODE_NOT);
    return static_cast<UnaryOperator>(node->tag);
}
inline StepOperator step_operator(const SyntaxNode* node) {
    TARNWICK_EXPECT_KIND(node, NODE_POSTFIX_STEP, NODE_PREFIX_STEP);
    return static_cast<StepOperator>(node->tag);
}
// SIZEOF_EXPRESSION, SIZEOF_TYPE, ALIGNOF_EXPRESSION or ALIGNOF_TYPE.
inline uint8_t sizeof_form(const SyntaxNode* node) {
    TARNWICK_EXPECT_KIND(node, NODE_SIZEOF);
    return node->tag;
}

// ---------------------------------------------------------------------------
// Lists: NODE_LIST cells linked through their next cell.

inline SyntaxNode* list_next(const SyntaxNode* cell) {
    TARNWICK_EXPECT_KIND(cell, NODE_LIST);
    return cell->w0.node;
}
inline SyntaxNode* list_element(const SyntaxNode* cell) {
    TARNWICK_EXPECT_KIND(cell, NODE_LIST);
    return cell->w1.node;
}
inline void set_list_next(SyntaxNode* cell, SyntaxNode* next) {
    TARNWICK_EXPECT_KIND(cell, NODE_LIST);
    cell->w0.node = next;
}
inline void set_list_element(SyntaxNode* cell, SyntaxNode* element) {
    TARNWICK_EXPECT_KIND(cell, NODE_LIST);
    cell->w1.node = element;
}

// The cells of a list from its first cell, for range-for:
//   for (const SyntaxNode* cell : list_cells(first)) ...
class ListCells {
public:
    class iterator {
    public:
        explicit iterator(SyntaxNode* cell) : cell_(cell) {}
        SyntaxNode* operator*() const { return cell_; }
        iterator& operator++() {
            cell_ = list_next(cell_);
            return *this;
        }
        bool operator!=(const iterator& other) const { return cell_ != other.cell_; }

    private:
        SyntaxNode* cell_;
    };
    explicit ListCells(const SyntaxNode* first) : first_(const_cast<SyntaxNode*>(first)) {}
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(nullptr); }

private:
    SyntaxNode* first_;
};
inline ListCells list_cells(const SyntaxNode* first) { return ListCells(first); }

// ---------------------------------------------------------------------------
// Type chains: a NODE_DECLARATOR, then pointers, arrays, functions and
// bit-fields, each linked to the next, down to the NODE_SPECIFIERS.

// The next node of a type chain, whichever derivation this one is.
inline SyntaxNode* chain_next(const SyntaxNode* node) {
    TARNWICK_EXPECT_KIND(node, NODE_DECLARATOR, NODE_POINTER, NODE_ARRAY, NODE_FUNCTION, NODE_BITFIELD);
    return node->w0.node;
}
inline void set_chain_next(SyntaxNode* node, SyntaxNode* next) {
    TARNWICK_EXPECT_KIND(node, NODE_DECLARATOR, NODE_POINTER, NODE_ARRAY, NODE_FUNCTION, NODE_BITFIELD);
    node->w0.node = next;
}

// NODE_DECLARATOR. Its name is the declared identifier, none when unnamed.
inline const char* declarator_name(const SyntaxNode* declarator) {
    TARNWICK_EXPECT_KIND(declarator, NODE_DECLARATOR);
    return node_name(declarator);
}
inline SyntaxNode* declarator_type(const SyntaxNode* declarator) {
    TARNWICK_EXPECT_KIND(declarator, NODE_DECLARATOR);
    return declarator->w0.node;
}
inline void set_declarator_type(SyntaxNode* declarator, SyntaxNode* type) {
    TARNWICK_EXPECT_KIND(declarator, NODE_DECLARATOR);
    declarator->w0.node = type;
}
// Calling convention bits (QUAL_STDCALL ...) written before the name.
inline uint32_t declarator_conventions(const SyntaxNode* declarator) {
    TARNWICK_EXPECT_KIND(declarator, NODE_DECLARATOR);
    return static_cast<uint32_t>(declarator->w3.number);
}
inline void set_declarator_conventions(SyntaxNode* declarator, uint32_t bits) {
    TARNWICK_EXPECT_KIND(declarator, NODE_DECLARATOR);
    declarator->w3.number = static_cast<intptr_t>(bits);
}

// NODE_POINTER.
inline SyntaxNode* pointer_target(const SyntaxNode* pointer) {
    TARNWICK_EXPECT_KIND(pointer, NODE_POINTER);
    return pointer->w0.node;
}
inline uint32_t pointer_qualifiers(const SyntaxNode* pointer) {
    TARNWICK_EXPECT_KIND(pointer, NODE_POINTER);
    return static_cast<uint32_t>(pointer->w1.number);
}
inline const char* pointer_declspec(const SyntaxNode* pointer) {
    TARNWICK_EXPECT_KIND(pointer, NODE_POINTER);
    return pointer->w2.text;
}
// Calling convention bits written before the "*".
inline uint32_t pointer_conventions(const SyntaxNode* pointer) {
    TARNWICK_EXPECT_KIND(pointer, NODE_POINTER);
    return static_cast<uint32_t>(pointer->w3.number);
}
inline void set_pointer_qualifiers(SyntaxNode* pointer, uint32_t bits, const char* declspec_text) {
    TARNWICK_EXPECT_KIND(pointer, NODE_POINTER);
    pointer->w1.number = static_cast<intptr_t>(bits);
    pointer->w2.text = declspec_text;
}
inline void set_pointer_conventions(SyntaxNode* pointer, uint32_t bits) {
    TARNWICK_EXPECT_KIND(pointer, NODE_POINTER);
    pointer->w3.number = static_cast<intptr_t>(bits);
}

// NODE_ARRAY.
inline SyntaxNode* array_element(const SyntaxNode* array) {
    TARNWICK_EXPECT_KIND(array, NODE_ARRAY);
    return array->w0.node;
}
// The size expression; none for "[]".
inline SyntaxNode* array_size(const SyntaxNode* array) {
    TARNWICK_EXPECT_KIND(array, NODE_ARRAY);
    return array->w1.node;
}
inline void set_array_size(SyntaxNode* array, SyntaxNode* size) {
    TARNWICK_EXPECT_KIND(array, NODE_ARRAY);
    array->w1.node = size;
}

// NODE_FUNCTION.
inline SyntaxNode* function_result(const SyntaxNode* function) {
    TARNWICK_EXPECT_KIND(function, NODE_FUNCTION);
    return function->w0.node;
}
// The parameter NODE_BLOCK.
inline SyntaxNode* function_parameters(const SyntaxNode* function) {
    TARNWICK_EXPECT_KIND(function, NODE_FUNCTION);
    return function->w1.node;
}
inline void set_function_parameters(SyntaxNode* function, SyntaxNode* block) {
    TARNWICK_EXPECT_KIND(function, NODE_FUNCTION);
    function->w1.node = block;
}

// NODE_BITFIELD.
inline SyntaxNode* bitfield_type(const SyntaxNode* bitfield) {
    TARNWICK_EXPECT_KIND(bitfield, NODE_BITFIELD);
    return bitfield->w0.node;
}
inline SyntaxNode* bitfield_width(const SyntaxNode* bitfield) {
    TARNWICK_EXPECT_KIND(bitfield, NODE_BITFIELD);
    return bitfield->w1.node;
}
inline void set_bitfield_width(SyntaxNode* bitfield, SyntaxNode* width) {
    TARNWICK_EXPECT_KIND(bitfield, NODE_BITFIELD);
    bitfield->w1.node = width;
}

// The declarator of a LIST_DECLARATORS element or cell: a cell gives its
// element's, an init declarator its NODE_DECLARATOR; anything else (a
// declarator, an unnamed bit-field) is itself.
inline const SyntaxNode* declarator_of(const SyntaxNode* node) {
    if (node && node->kind == NODE_LIST) node = node->w1.node;
    if (node && node->kind == NODE_INIT_DECLARATOR) return node->w0.node;
    return node;
}
inline SyntaxNode* declarator_of(SyntaxNode* node) {
    return const_cast<SyntaxNode*>(declarator_of(static_cast<const SyntaxNode*>(node)));
}

// ---------------------------------------------------------------------------
// NODE_SPECIFIERS.

inline intptr_t storage_class(const SyntaxNode* specifiers) {
    TARNWICK_EXPECT_KIND(specifiers, NODE_SPECIFIERS);
    return specifiers->w0.number;
}
inline uint32_t specifier_type_bits(const SyntaxNode* specifiers) {
    TARNWICK_EXPECT_KIND(specifiers, NODE_SPECIFIERS);
    return static_cast<uint32_t>(specifiers->w1.number);
}
inline uint32_t specifier_qualifiers(const SyntaxNode* specifiers) {
    TARNWICK_EXPECT_KIND(specifiers, NODE_SPECIFIERS);
    return static_cast<uint32_t>(specifiers->w2.number);
}
inline const char* specifier_declspec(const SyntaxNode* specifiers) {
    TARNWICK_EXPECT_KIND(specifiers, NODE_SPECIFIERS);
    return specifiers->w3.text;
}
// The NODE_STRUCT or NODE_ENUM written in the declaration, or the
// NODE_DECLARATOR of a typedef name; none for plain keywords.
inline SyntaxNode* referenced_type_of(const SyntaxNode* specifiers) {
    TARNWICK_EXPECT_KIND(specifiers, NODE_SPECIFIERS);
    return specifiers->w4.node;
}
inline void set_storage_class(SyntaxNode* specifiers, intptr_t storage) {
    TARNWICK_EXPECT_KIND(specifiers, NODE_SPECIFIERS);
    specifiers->w0.number = storage;
}
inline void set_specifier_type_bits(SyntaxNode* specifiers, uint32_t bits) {
    TARNWICK_EXPECT_KIND(specifiers, NODE_SPECIFIERS);
    specifiers->w1.number = static_cast<intptr_t>(bits);
}
inline void set_specifier_qualifiers(SyntaxNode* specifiers, uint32_t bits) {
    TARNWICK_EXPECT_KIND(specifiers, NODE_SPECIFIERS);
    specifiers->w2.number = static_cast<intptr_t>(bits);
}
inline void set_specifier_declspec(SyntaxNode* specifiers, const char* text) {
    TARNWICK_EXPECT_KIND(specifiers, NODE_SPECIFIERS);
    specifiers->w3.text = text;
}
inline void set_referenced_type(SyntaxNode* specifiers, SyntaxNode* type) {
    TARNWICK_EXPECT_KIND(specifiers, NODE_SPECIFIERS);
    specifiers->w4.node = type;
}

// ---------------------------------------------------------------------------
// NODE_STRUCT (also unions) and NODE_ENUM, NODE_ENUMERATOR.

// The body NODE_BLOCK; none when the structure is only referenced.
inline SyntaxNode* struct_body(const SyntaxNode* structure) {
    TARNWICK_EXPECT_KIND(structure, NODE_STRUCT);
    return structure->w0.node;
}
inline void set_struct_body(SyntaxNode* structure, SyntaxNode* body) {
    TARNWICK_EXPECT_KIND(structure, NODE_STRUCT);
    structure->w0.node = body;
}
// The packing the body is laid out with: the "#pragma pack" value in force
// where it was written (0: the compiler's default).
inline intptr_t struct_packing(const SyntaxNode* structure) {
    TARNWICK_EXPECT_KIND(structure, NODE_STRUCT);
    return structure->w5.number;
}
inline void set_struct_packing(SyntaxNode* structure, intptr_t packing) {
    TARNWICK_EXPECT_KIND(structure, NODE_STRUCT);
    structure->w5.number = packing;
}
// The "__declspec" text written after "struct", "union" or "enum".
inline const char* tagged_declspec(const SyntaxNode* type) {
    TARNWICK_EXPECT_KIND(type, NODE_STRUCT, NODE_ENUM);
    return type->w3.text;
}
inline void set_tagged_declspec(SyntaxNode* type, const char* text) {
    TARNWICK_EXPECT_KIND(type, NODE_STRUCT, NODE_ENUM);
    type->w3.text = text;
}
// The first LIST_ENUMERATORS cell; none when the enumeration is only referenced.
inline SyntaxNode* enum_enumerators(const SyntaxNode* enumeration) {
    TARNWICK_EXPECT_KIND(enumeration, NODE_ENUM);
    return enumeration->w0.node;
}
inline void set_enum_enumerators(SyntaxNode* enumeration, SyntaxNode* first) {
    TARNWICK_EXPECT_KIND(enumeration, NODE_ENUM);
    enumeration->w0.node = first;
}
// The value expression; none when the enumerator has none written.
inline SyntaxNode* enumerator_value(const SyntaxNode* enumerator) {
    TARNWICK_EXPECT_KIND(enumerator, NODE_ENUMERATOR);
    return enumerator->w0.node;
}
inline void set_enumerator_value(SyntaxNode* enumerator, SyntaxNode* value) {
    TARNWICK_EXPECT_KIND(enumerator, NODE_ENUMERATOR);
    enumerator->w0.node = value;
}

// ---------------------------------------------------------------------------
// NODE_BLOCK: a compound statement, a structure body, a parameter block or
// the root.

inline SyntaxNode* block_first(const SyntaxNode* block) {
    TARNWICK_EXPECT_KIND(block, NODE_BLOCK);
    return block->w0.node;
}
inline ScopeTable* block_scope(const SyntaxNode* block) {
    TARNWICK_EXPECT_KIND(block, NODE_BLOCK);
    return block->w1.scope;
}
inline void set_block_scope(SyntaxNode* block, ScopeTable* scope) {
    TARNWICK_EXPECT_KIND(block, NODE_BLOCK);
    block->w1.scope = scope;
}
inline void set_block_first(SyntaxNode* block, SyntaxNode* first) {
    TARNWICK_EXPECT_KIND(block, NODE_BLOCK);
    block->w0.node = first;
}

// The first parameter cell of a function type; none for "()".
inline SyntaxNode* first_parameter(const SyntaxNode* function) {
    const SyntaxNode* block = function_parameters(function);
    return block ? block_first(block) : nullptr;
}

// NODE_SCOPE_ENTRY: one link of a scope table's bucket.
inline SyntaxNode* scope_entry_next(const SyntaxNode* entry) {
    TARNWICK_EXPECT_KIND(entry, NODE_SCOPE_ENTRY);
    return entry->w0.node;
}
inline SyntaxNode* scope_entry_declared(const SyntaxNode* entry) {
    TARNWICK_EXPECT_KIND(entry, NODE_SCOPE_ENTRY);
    return entry->w1.node;
}

// ---------------------------------------------------------------------------
// Declarations.

inline SyntaxNode* declaration_specifiers(const SyntaxNode* declaration) {
    TARNWICK_EXPECT_KIND(declaration, NODE_DECLARATION);
    return declaration->w0.node;
}
// The first LIST_DECLARATORS cell; none for a declaration without declarators.
inline SyntaxNode* declaration_declarators(const SyntaxNode* declaration) {
    TARNWICK_EXPECT_KIND(declaration, NODE_DECLARATION);
    return declaration->w1.node;
}
inline void set_declaration_specifiers(SyntaxNode* declaration, SyntaxNode* specifiers) {
    TARNWICK_EXPECT_KIND(declaration, NODE_DECLARATION);
    declaration->w0.node = specifiers;
}
inline void set_declaration_declarators(SyntaxNode* declaration, SyntaxNode* first_cell) {
    TARNWICK_EXPECT_KIND(declaration, NODE_DECLARATION);
    declaration->w1.node = first_cell;
}

inline SyntaxNode* init_declarator_initializer(const SyntaxNode* init_declarator) {
    TARNWICK_EXPECT_KIND(init_declarator, NODE_INIT_DECLARATOR);
    return init_declarator->w1.node;
}
inline void set_init_declarator_declarator(SyntaxNode* init_declarator, SyntaxNode* declarator) {
    TARNWICK_EXPECT_KIND(init_declarator, NODE_INIT_DECLARATOR);
    init_declarator->w0.node = declarator;
}
inline void set_init_declarator_initializer(SyntaxNode* init_declarator, SyntaxNode* initializer) {
    TARNWICK_EXPECT_KIND(init_declarator, NODE_INIT_DECLARATOR);
    init_declarator->w1.node = initializer;
}

// NODE_FUNCTION_DEF.
inline SyntaxNode* definition_declarator(const SyntaxNode* definition) {
    TARNWICK_EXPECT_KIND(definition, NODE_FUNCTION_DEF);
    return definition->w0.node;
}
inline SyntaxNode* definition_body(const SyntaxNode* definition) {
    TARNWICK_EXPECT_KIND(definition, NODE_FUNCTION_DEF);
    return definition->w1.node;
}
inline void set_definition_declarator(SyntaxNode* definition, SyntaxNode* declarator) {
    TARNWICK_EXPECT_KIND(definition, NODE_FUNCTION_DEF);
    definition->w0.node = declarator;
}
inline void set_definition_body(SyntaxNode* definition, SyntaxNode* body) {
    TARNWICK_EXPECT_KIND(definition, NODE_FUNCTION_DEF);
    definition->w1.node = body;
}

// ---------------------------------------------------------------------------
// Expressions.

// The one operand of a unary operator, of "sizeof" (an expression or a type
// name) and the object of a member access.
inline SyntaxNode* operand_of(const SyntaxNode* node) {
    TARNWICK_EXPECT_KIND(node, NODE_POSTFIX_STEP, NODE_PREFIX_STEP, NODE_ADDRESS, NODE_INDIRECT, NODE_SIGN,
                         NODE_COMPLEMENT, NODE_NOT, NODE_SIZEOF, NODE_ARROW, NODE_DOT);
    return node->w0.node;
}
inline void set_operand(SyntaxNode* node, SyntaxNode* value) {
    TARNWICK_EXPECT_KIND(node, NODE_POSTFIX_STEP, NODE_PREFIX_STEP, NODE_ADDRESS, NODE_INDIRECT, NODE_SIGN,
                         NODE_COMPLEMENT, NODE_NOT, NODE_SIZEOF, NODE_ARROW, NODE_DOT);
    node->w0.node = value;
}

// The two operands of every node with two: binary and assignment operators,
// a subscript (array, index), a call (function, first argument cell), a cast
// (type name, operand or first initializer cell) and a conditional (outer:
// condition, inner node; inner: value if true, value if false).
inline bool has_two_operands(const SyntaxNode* node) {
    return is_kind(node, NODE_SUBSCRIPT, NODE_CALL, NODE_CAST, NODE_MUL_DIV, NODE_INT_OP, NODE_ADD_COMPARE,
                   NODE_CONDITIONAL, NODE_ASSIGN, NODE_ASSIGN_MUL_DIV, NODE_ASSIGN_INT_OP);
}
inline SyntaxNode* first_operand(const SyntaxNode* node) {
    assert(has_two_operands(node));
    return node->w0.node;
}
inline SyntaxNode* second_operand(const SyntaxNode* node) {
    assert(has_two_operands(node));
    return node->w1.node;
}

// The first and second link of any node built from at most two node links
// (expressions, statements, designators), for code that treats them all
// alike: the parser's builders and the nesting depth count. No kind check:
// a member access keeps its member name in the second word.
inline SyntaxNode* first_link(const SyntaxNode* node) { return node->w0.node; }
inline SyntaxNode* second_link(const SyntaxNode* node) { return node->w1.node; }
inline void set_first_link(SyntaxNode* node, SyntaxNode* link) { node->w0.node = link; }
inline void set_second_link(SyntaxNode* node, SyntaxNode* link) { node->w1.node = link; }

inline SyntaxNode* cast_type(const SyntaxNode* cast) {
    TARNWICK_EXPECT_KIND(cast, NODE_CAST);
    return cast->w0.node;
}
// The operand, or the first LIST_INITIALIZERS cell of a compound literal.
inline SyntaxNode* cast_operand(const SyntaxNode* cast) {
    TARNWICK_EXPECT_KIND(cast, NODE_CAST);
    return cast->w1.node;
}
inline SyntaxNode* call_function(const SyntaxNode* call) {
    TARNWICK_EXPECT_KIND(call, NODE_CALL);
    return call->w0.node;
}
// The first LIST_ARGUMENTS cell; none for "()".
inline SyntaxNode* call_arguments(const SyntaxNode* call) {
    TARNWICK_EXPECT_KIND(call, NODE_CALL);
    return call->w1.node;
}

// A designator: the designator written before it, none for the first.
inline SyntaxNode* previous_designator(const SyntaxNode* designator) {
    TARNWICK_EXPECT_KIND(designator, NODE_SUBSCRIPT, NODE_DOT);
    return designator->w0.node;
}
inline void set_previous_designator(SyntaxNode* designator, SyntaxNode* previous) {
    TARNWICK_EXPECT_KIND(designator, NODE_SUBSCRIPT, NODE_DOT);
    designator->w0.node = previous;
}

// NODE_STRING.
inline const char* string_bytes(const SyntaxNode* string) {
    TARNWICK_EXPECT_KIND(string, NODE_STRING);
    return string->w0.text;
}
inline bool string_is_wide(const SyntaxNode* string) {
    TARNWICK_EXPECT_KIND(string, NODE_STRING);
    return string->w1.number == 1;
}
inline void set_string_bytes(SyntaxNode* string, const char* bytes) {
    TARNWICK_EXPECT_KIND(string, NODE_STRING);
    string->w0.text = bytes;
}
inline void set_string_wide(SyntaxNode* string, intptr_t wide) {
    TARNWICK_EXPECT_KIND(string, NODE_STRING);
    string->w1.number = wide;
}

// NODE_INIT_ITEM.
inline SyntaxNode* init_item_designation(const SyntaxNode* item) {
    TARNWICK_EXPECT_KIND(item, NODE_INIT_ITEM);
    return item->w0.node;
}
inline SyntaxNode* init_item_value(const SyntaxNode* item) {
    TARNWICK_EXPECT_KIND(item, NODE_INIT_ITEM);
    return item->w1.node;
}
inline void set_init_item_designation(SyntaxNode* item, SyntaxNode* designation) {
    TARNWICK_EXPECT_KIND(item, NODE_INIT_ITEM);
    item->w0.node = designation;
}
inline void set_init_item_value(SyntaxNode* item, SyntaxNode* value) {
    TARNWICK_EXPECT_KIND(item, NODE_INIT_ITEM);
    item->w1.node = value;
}

// ---------------------------------------------------------------------------
// Statements.

// The expression of an expression statement or a "return"; none when empty.
inline SyntaxNode* statement_expression(const SyntaxNode* statement) {
    TARNWICK_EXPECT_KIND(statement, NODE_EXPR_STMT, NODE_RETURN);
    return statement->w0.node;
}

// "if", "switch", "while", "do": the controlling expression.
inline SyntaxNode* statement_condition(const SyntaxNode* statement) {
    TARNWICK_EXPECT_KIND(statement, NODE_IF, NODE_SWITCH, NODE_WHILE, NODE_DO);
    return statement->w0.node;
}
// The statement governed by "if" (a NODE_ELSE when there is an else part),
// "switch", "while", "do", "case" and a "for" tail.
inline SyntaxNode* statement_body(const SyntaxNode* statement) {
    TARNWICK_EXPECT_KIND(statement, NODE_IF, NODE_SWITCH, NODE_WHILE, NODE_DO, NODE_CASE, NODE_FOR_TAIL);
    return statement->w1.node;
}
inline SyntaxNode* else_if_true(const SyntaxNode* branches) {
    TARNWICK_EXPECT_KIND(branches, NODE_ELSE);
    return branches->w0.node;
}
inline SyntaxNode* else_if_false(const SyntaxNode* branches) {
    TARNWICK_EXPECT_KIND(branches, NODE_ELSE);
    return branches->w1.node;
}
// The value of a "case"; none for "default".
inline SyntaxNode* case_value(const SyntaxNode* statement) {
    TARNWICK_EXPECT_KIND(statement, NODE_CASE);
    return statement->w0.node;
}
inline SyntaxNode* label_statement(const SyntaxNode* label) {
    TARNWICK_EXPECT_KIND(label, NODE_LABEL);
    return label->w0.node;
}
inline void set_label_statement(SyntaxNode* label, SyntaxNode* statement) {
    TARNWICK_EXPECT_KIND(label, NODE_LABEL);
    label->w0.node = statement;
}

// "for": a head (initialisation, condition statement) and a tail (step,
// statement).
inline SyntaxNode* for_head(const SyntaxNode* statement) {
    TARNWICK_EXPECT_KIND(statement, NODE_FOR);
    return statement->w0.node;
}
inline SyntaxNode* for_tail(const SyntaxNode* statement) {
    TARNWICK_EXPECT_KIND(statement, NODE_FOR);
    return statement->w1.node;
}
inline SyntaxNode* for_initialisation(const SyntaxNode* head) {
    TARNWICK_EXPECT_KIND(head, NODE_FOR_HEAD);
    return head->w0.node;
}
inline SyntaxNode* for_condition(const SyntaxNode* head) {
    TARNWICK_EXPECT_KIND(head, NODE_FOR_HEAD);
    return head->w1.node;
}
inline SyntaxNode* for_step(const SyntaxNode* tail) {
    TARNWICK_EXPECT_KIND(tail, NODE_FOR_TAIL);
    return tail->w0.node;
}

// "__try": the guarded block, and the "__finally" block or the NODE_EXCEPT.
inline SyntaxNode* try_block(const SyntaxNode* statement) {
    TARNWICK_EXPECT_KIND(statement, NODE_TRY_FINALLY, NODE_TRY_EXCEPT);
    return statement->w0.node;
}
inline SyntaxNode* try_handler(const SyntaxNode* statement) {
    TARNWICK_EXPECT_KIND(statement, NODE_TRY_FINALLY, NODE_TRY_EXCEPT);
    return statement->w1.node;
}
inline SyntaxNode* except_filter(const SyntaxNode* handler) {
    TARNWICK_EXPECT_KIND(handler, NODE_EXCEPT);
    return handler->w0.node;
}
inline SyntaxNode* except_block(const SyntaxNode* handler) {
    TARNWICK_EXPECT_KIND(handler, NODE_EXCEPT);
    return handler->w1.node;
}

// The text that followed "__asm".
inline const char* asm_text(const SyntaxNode* statement) {
    TARNWICK_EXPECT_KIND(statement, NODE_ASM);
    return statement->w2.text;
}
inline void set_asm_text(SyntaxNode* statement, const char* text) {
    TARNWICK_EXPECT_KIND(statement, NODE_ASM);
    statement->w2.text = text;
}
// The whole directive, beginning with "#pragma".
inline const char* pragma_text(const SyntaxNode* pragma) {
    TARNWICK_EXPECT_KIND(pragma, NODE_PRAGMA);
    return pragma->w0.text;
}
inline void set_pragma_text(SyntaxNode* pragma, const char* text) {
    TARNWICK_EXPECT_KIND(pragma, NODE_PRAGMA);
    pragma->w0.text = text;
}

#undef TARNWICK_EXPECT_KIND

}  // namespace tarnwick
