// Pieces shared by the printer's units: the IDL rules for parameters,
// members, bit fields and unions, and the method parameter lists.
#pragma once

#include <string>

#include "emit/printer.h"

namespace tarnwick {

void print_indentation(Printer& p, std::string& out);

// Prints `node` with `letter` as the surrounding precedence.
bool print_with_precedence(Printer& p, std::string& out, const SyntaxNode* node, PrintOptions options, char letter);

// The parameter list of a function type in the C form (nothing for "()").
void print_parameter_list(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options);

// IDL attributes in front of a parameter declarator ("[in] ", ...).
void print_parameter_attributes(Printer& p, std::string& out, const SyntaxNode* declarator);
// IDL attributes in front of a member declaration with a pointer declarator;
// `member_cell` is its cell in the member list, or null.
void print_member_attributes(Printer& p, std::string& out, const SyntaxNode* declaration,
                             const SyntaxNode* member_cell);
// The name of the member that gives the element count of the buffer member
// in `declarator_cell` (a cell of the declaration in `member_cell` of a
// structure's member list); empty when none does.
std::string buffer_member_length(const SyntaxNode* member_cell, const SyntaxNode* declarator_cell);
// True when a member declaration holds function pointers, which cross as
// pointer-sized integers.
bool is_function_pointer_member(const SyntaxNode* declaration);
// A structure member whose type crosses as a handle (void *, a pointer to an
// incomplete structure, a DECLARE_HANDLE type).
bool is_handle_member(Printer& p, const SyntaxNode* declaration);
// Adds the widths of a bit-field member declaration to the pending run.
void add_bitfield_widths(Printer& p, const SyntaxNode* declaration);
// Replaces the pending bit-field run by int members.
void flush_bitfield_run(Printer& p, std::string& out, const SourceLocation& where, bool at_list_end);
// The byte-array body that stands for a union's members in IDL.
void print_union_replacement(Printer& p, std::string& out, const SyntaxNode* union_node);

// What follows " (" of a function declarator in IDL (result parameter and
// attributed parameters) and in the server's method head.
void print_idl_method_parameters(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options);
void print_server_method_parameters(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options);

}  // namespace tarnwick
