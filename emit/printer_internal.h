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

// IDL attributes in front of a parameter ("[in] ", ...).
void print_parameter_attributes(Printer& p, std::string& out, const ParameterModel& parameter);
// The 32-bit copy of a buffer's 64-bit count that the interface carries
// beside the parameters ("tarnwick_len").
std::string narrowed_length(const ParameterModel& parameter);
// IDL attributes in front of a member declaration with a pointer declarator.
void print_member_attributes(Printer& p, std::string& out, const MemberModel& member);
// A member that holds a long double, as its bytes (MemberCrossing::Bytes).
void print_member_bytes(Printer& p, std::string& out, const SyntaxNode* declaration, const MemberModel& member);
// Adds the widths of a bit-field member declaration to the pending run.
void add_bitfield_widths(Printer& p, const SyntaxNode* declaration);
// Replaces the pending bit-field run by int members.
void flush_bitfield_run(Printer& p, std::string& out, bool at_list_end);
// The byte-array body that stands for a union's members in IDL.
void print_union_replacement(Printer& p, std::string& out, const SyntaxNode* union_node);

// The va_list of a printf-style function, which the server's log leaves
// out: it points to the record's words and has no value of its own.
bool is_format_va_list(const ApiModel& model, const SyntaxNode* function_type, const SyntaxNode* parameter);

// What follows " (" of a function declarator in IDL (result parameter and
// attributed parameters) and in the server's method head.
void print_idl_method_parameters(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options);
void print_server_method_parameters(Printer& p, std::string& out, const SyntaxNode* function, PrintOptions options);

}  // namespace tarnwick
