// Declaration building: the parser's actions that collect specifiers, shape
// declarators into type chains, enter names into scopes and fill the
// function table. Used by the grammar (parser.y) and its tests.
#pragma once

#include <cstdint>

#include "frontend/frontend.h"

namespace tarnwick {

// The type part of a declaration as the parser carries it (the same fields
// as a NODE_SPECIFIERS). A type keyword gives its bit; a structure, union or
// enumeration its node; a typedef name the typedef's NODE_DECLARATOR.
struct TypeSpec {
    intptr_t storage;
    uint32_t type_bits;
    uint32_t qualifier_bits;
    const char* declspec_text;
    SyntaxNode* referenced_type;
};

// Qualifier bits with the text of a "__declspec(...)" among them.
struct Qualifiers {
    uint32_t bits;
    const char* declspec_text;
};

// "struct", "union" or "enum" with the "__declspec(...)" text written
// between the keyword and the tag.
struct TagKeyword {
    uint8_t tag;
    const char* declspec_text;
};

// A decoded string literal as the parser carries it.
struct StringValue {
    const char* text;
    intptr_t wide;
};

TypeSpec keyword_type(uint32_t type_bit);
TypeSpec referenced_type(SyntaxNode* node);

// Lists: a new NODE_LIST cell after the tail (located at its element).
NodeList append_cell(FrontEnd& fe, NodeList list, uint8_t list_type, SyntaxNode* element,
                     const SourceLocation& empty_cell_location);
NodeList append_cell(FrontEnd& fe, NodeList list, uint8_t list_type, SyntaxNode* element);
// Puts `node` at the end of a declarator's chain.
NodeList append_to_chain(NodeList declarator, SyntaxNode* node);
// Links the direct declarator's chain end to a pointer list.
NodeList attach_pointer(NodeList direct, NodeList pointer);
// "(__stdcall *p)": the conventions go to the pointer printed first, which is
// the one nearest the pointed-to type (the pointer list's last node).
NodeList convention_before_star(NodeList pointer, Qualifiers conventions);
// "typedef void (__stdcall NAME)(int);": the conventions of the function
// type that follows, kept on the declared name.
NodeList convention_before_name(NodeList declarator, Qualifiers conventions);

// Keyword lists and modifier lists.
TypeSpec combine_type_bits(FrontEnd& fe, TypeSpec list, TypeSpec keyword, const SourceLocation& rule);
SyntaxNode* storage_modifier(FrontEnd& fe, intptr_t storage, const SourceLocation& keyword);
SyntaxNode* qualifier_modifier(FrontEnd& fe, Qualifiers qualifiers, const SourceLocation& where);
SyntaxNode* add_storage_class(FrontEnd& fe, SyntaxNode* list, intptr_t storage, const SourceLocation& keyword);
SyntaxNode* add_qualifier(FrontEnd& fe, SyntaxNode* list, Qualifiers qualifiers, const SourceLocation& qualifier);
Qualifiers join_qualifiers(FrontEnd& fe, Qualifiers list, Qualifiers more);
SyntaxNode* merge_modifiers(FrontEnd& fe, SyntaxNode* first, SyntaxNode* second, const SourceLocation& rule);
SyntaxNode* add_type_spec(FrontEnd& fe, SyntaxNode* modifiers, TypeSpec type, const SourceLocation& rule);
// [modifiers first] type [modifiers second]: merges and adds the type.
SyntaxNode* declaration_specifiers(FrontEnd& fe, SyntaxNode* first, TypeSpec type, SyntaxNode* second,
                                   const SourceLocation& rule);

SyntaxNode* make_declaration(FrontEnd& fe, SyntaxNode* specifiers, SyntaxNode* first_declarator_cell);
SyntaxNode* make_struct(FrontEnd& fe, TagKeyword keyword, const NamePair* name, SyntaxNode* first_member,
                        ScopeTable* member_scope, const SourceLocation& rule);
SyntaxNode* make_enum(FrontEnd& fe, TagKeyword keyword, const NamePair* name, SyntaxNode* first_enumerator, const SourceLocation& rule);
// A structure or union member without declarator ("union { ... };"): its
// members belong to the enclosing body, so it is an unnamed member of that
// type. An enumeration there only declares its enumerators.
SyntaxNode* make_anonymous_member(FrontEnd& fe, SyntaxNode* specifiers);
// A member that is only a typedef name ("struct T { S; };"): the Windows
// compilers take a name of a structure or union type as an unnamed member of
// that type; any other typedef name there declares nothing (3345).
SyntaxNode* make_typedef_name_member(FrontEnd& fe, SyntaxNode* typedef_name, const SourceLocation& rule);
SyntaxNode* make_enumerator(FrontEnd& fe, NamePair name, SyntaxNode* value, const SourceLocation& rule);
// Closes the parameter scope and makes the NODE_FUNCTION of a parameter list.
SyntaxNode* make_function_node(FrontEnd& fe, SyntaxNode* first_parameter, ScopeTable* parameter_scope,
                               const SourceLocation& rule);
// A parameter, or the type of a type name: a type alone is complete, a name
// is entered into the parameter scope.
SyntaxNode* declare_parameter(FrontEnd& fe, SyntaxNode* specifiers, const NodeList* declarator);
void apply_kr_declarations(SyntaxNode* function_declarator, SyntaxNode* first_declaration_cell);
SyntaxNode* make_function_definition(FrontEnd& fe, SyntaxNode* specifiers, NodeList declarator,
                                     SyntaxNode* first_declaration_cell, SyntaxNode* body,
                                     const SourceLocation& rule);
// Records the nesting depth of an operator node from its operands (w0, w1)
// and returns it. Left-associative operators nest without bound on the
// parser's stack ("1+1+...+1"), and every later walk over an expression
// recurses once per level: beyond MAX_EXPRESSION_DEPTH levels the run ends
// with fatal 4030.
constexpr int32_t MAX_EXPRESSION_DEPTH = 1000;
SyntaxNode* nested_expression(FrontEnd& fe, SyntaxNode* node);

SyntaxNode* make_label(FrontEnd& fe, NamePair name, SyntaxNode* statement, const SourceLocation& rule);

}  // namespace tarnwick
