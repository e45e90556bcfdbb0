// Builds expression and type nodes by hand for the constant and layout tests,
// shaped as the parser makes them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "frontend/constants.h"
#include "frontend/frontend.h"

namespace tarnwick::test {

// Builds syntax nodes through the front end it is given, so that front end must outlive the
// builder; nodes made by one builder get increasing line numbers and distinct member names.
class TreeBuilder {
public:
    explicit TreeBuilder(FrontEnd& fe) : fe_(fe) {}

    SyntaxNode* node(int32_t kind, uint8_t tag = 0) {
        SyntaxNode* n = new_node(fe_);
        n->kind = kind;
        n->tag = tag;
        n->loc.first_line = next_line_++;
        n->loc.first_column = 5;
        n->loc.file_index = 1;
        return n;
    }

    // --- expressions ---
    SyntaxNode* constant(const ConstValue& value) {
        SyntaxNode* n = node(NODE_CONSTANT);
        set_constant(n, value);
        return n;
    }
    SyntaxNode* integer(uint64_t value, uint8_t flags = 0, uint8_t form = FORM_DECIMAL) {
        return constant(make_integer(value, flags, form));
    }
    SyntaxNode* floating(double value, uint8_t flags = 0) { return constant(make_floating(value, flags)); }
    SyntaxNode* unary(int32_t kind, uint8_t tag, SyntaxNode* operand) {
        SyntaxNode* n = node(kind, tag);
        set_first_link(n, operand);
        return n;
    }
    SyntaxNode* binary(int32_t kind, uint8_t tag, SyntaxNode* left, SyntaxNode* right) {
        SyntaxNode* n = node(kind, tag);
        set_first_link(n, left);
        set_second_link(n, right);
        return n;
    }
    SyntaxNode* add(SyntaxNode* l, SyntaxNode* r) { return binary(NODE_ADD_COMPARE, '+', l, r); }
    SyntaxNode* cast(SyntaxNode* type_name, SyntaxNode* operand) {
        return binary(NODE_CAST, 0, type_name, operand);
    }
    SyntaxNode* name(const char* text) {
        SyntaxNode* n = node(NODE_NAME);
        set_node_name(n, intern_name(fe_, text));
        return n;
    }
    // Wraps each element in a cell of `list_type` and chains the cells in the order given; returns
    // the first cell, or nullptr when `elements` is empty.
    SyntaxNode* list(uint8_t list_type, std::initializer_list<SyntaxNode*> elements) {
        SyntaxNode* first = nullptr;
        SyntaxNode* last = nullptr;
        for (SyntaxNode* element : elements) {
            append(first, last, cell(list_type, element));
        }
        return first;
    }

    // --- types ---
    SyntaxNode* specifiers(uint32_t type_bits, SyntaxNode* referenced = nullptr) {
        SyntaxNode* n = node(NODE_SPECIFIERS);
        set_specifier_type_bits(n, type_bits);
        set_referenced_type(n, referenced);
        return n;
    }
    SyntaxNode* pointer(SyntaxNode* next) { return unary(NODE_POINTER, 0, next); }
    SyntaxNode* function(SyntaxNode* result) { return unary(NODE_FUNCTION, 0, result); }
    SyntaxNode* array(SyntaxNode* element, SyntaxNode* size) { return binary(NODE_ARRAY, 0, element, size); }
    SyntaxNode* array(SyntaxNode* element, int count) { return array(element, integer(count)); }
    SyntaxNode* bitfield(SyntaxNode* base, int width, bool unnamed = false) {
        return binary(NODE_BITFIELD, unnamed ? 1 : 0, base, integer(width));
    }
    SyntaxNode* declarator(const char* text, SyntaxNode* chain, uint8_t name_class = NAME_OBJECT) {
        SyntaxNode* n = node(NODE_DECLARATOR, name_class);
        set_node_name(n, intern_name(fe_, text));
        set_declarator_type(n, chain);
        return n;
    }
    SyntaxNode* enumeration() { return node(NODE_ENUM, TAG_ENUM); }

    // One member declaration: each chain is a member's type (its chain's
    // first node); named members get a declarator, an unnamed bit-field
    // (tag 1) stands for itself.
    SyntaxNode* member(SyntaxNode* specs, std::initializer_list<SyntaxNode*> chains) {
        SyntaxNode* declaration = node(NODE_DECLARATION);
        set_declaration_specifiers(declaration, specs);
        SyntaxNode* first = nullptr;
        SyntaxNode* last = nullptr;
        for (SyntaxNode* chain : chains) {
            SyntaxNode* element = chain;
            // An unnamed bit-field (tag 1, as bitfield() sets it) goes into the list bare; every
            // other chain is wrapped in a declarator named m0, m1 and so on. The counter spans all
            // member() calls of this builder, so the names stay distinct across structures.
            if (!(chain->kind == NODE_BITFIELD && chain->tag == 1))
                element = declarator(("m" + std::to_string(member_counter_++)).c_str(), chain);
            append(first, last, cell(LIST_DECLARATORS, element));
        }
        set_declaration_declarators(declaration, first);
        return declaration;
    }
    // A member of one declarator whose type is `specs` alone.
    SyntaxNode* member(SyntaxNode* specs) { return member(specs, {specs}); }

    SyntaxNode* structure(uint8_t tag, const char* tag_name, std::initializer_list<SyntaxNode*> members) {
        SyntaxNode* s = node(NODE_STRUCT, tag);
        // A null `tag_name` leaves the structure without a name.
        if (tag_name)
            set_node_name(s, intern_name(fe_, tag_name));
        // The block is made even when `members` is empty, so a structure built here always has a
        // body, unlike tag_reference(). The block's first cell is then nullptr.
        SyntaxNode* body = node(NODE_BLOCK);
        SyntaxNode* first = nullptr;
        SyntaxNode* last = nullptr;
        for (SyntaxNode* m : members)
            append(first, last, cell(LIST_MEMBERS, m));
        set_block_first(body, first);
        set_struct_body(s, body);
        return s;
    }
    // "struct tag" or "union tag" without body.
    SyntaxNode* tag_reference(uint8_t tag, const char* tag_name) {
        SyntaxNode* s = node(NODE_STRUCT, tag);
        set_node_name(s, intern_name(fe_, tag_name));
        return s;
    }

private:
    // One list cell: its tag holds the list type and its element points to the node it carries.
    SyntaxNode* cell(uint8_t list_type, SyntaxNode* element) {
        SyntaxNode* c = node(NODE_LIST, list_type);
        set_list_element(c, element);
        return c;
    }
    // `first` and `last` must both start as nullptr. The first call sets `first`; each later call
    // links the old tail to `c`. `last` always moves to `c`, so appending stays in order without
    // walking the list.
    static void append(SyntaxNode*& first, SyntaxNode*& last, SyntaxNode* c) {
        if (last)
            set_list_next(last, c);
        else
            first = c;
        last = c;
    }

    FrontEnd& fe_;
    // Starts at 10 and grows by one with each node, never reused.
    int32_t next_line_ = 10;
    // Numbers the declarators member() invents; it is never reset.
    int member_counter_ = 0;
};

}  // namespace tarnwick::test
