// The wrapped header's API within the preprocessed text. Once a header
// includes a system header, the parse holds the C library's and Windows' own
// declarations too; the products describe and forward only what the
// header's own files declare, plus the system types that those declarations
// need and that the IDL file's imports do not declare already.
#pragma once

#include <string>

namespace tarnwick {

struct FrontEnd;
struct SyntaxNode;

// True when `file` (a name of the front end's file table) lies in the
// header's folder or below it; `header_dir` ends with a separator.
bool is_header_file(const std::string& file, const std::string& header_dir);

// True for a type or tag name that unknwn.idl and its imports declare, or
// that the IDL compiler knows as a keyword.
bool is_import_declared(const char* name);

// Keeps the functions of the header's own files in front.function_table, in
// order, and returns the root to print: `root` itself when every external
// declaration comes from the header's own files, else a new NODE_BLOCK with
// the selected declarations in their order.
SyntaxNode* select_header_api(FrontEnd& front, SyntaxNode* root, const std::string& header_dir);

}  // namespace tarnwick
