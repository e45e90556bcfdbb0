// The wrapped header's API within the preprocessed text. Once a header
// includes a system header, the parse holds the C library's and Windows' own
// declarations too; the products describe and forward only what the
// header's own files declare, plus the system types that those declarations
// need and that the IDL file's imports do not declare already.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarnwick {

struct FrontEnd;
struct SyntaxNode;
struct IdlItem;

// True when `file` (a name of the front end's file table) lies in the
// header's folder or below it, or is a relative name; `header_dir` is
// absolute and ends with a separator.
bool is_header_file(const std::string& file, const std::string& header_dir);

// The header's folder as an absolute name: a relative one ("./", "" or
// "sub\\") is taken from the current folder.
std::string absolute_header_dir(const std::string& header_dir);

// True for a type or tag name that unknwn.idl and its imports declare, or
// that the IDL compiler knows as a keyword.
bool is_import_declared(const char* name);

// Reads a file of the header's own folder by the name a line directive gave.
using HeaderReader = std::function<std::optional<std::string>(const std::string& path)>;

// A system header that the header's own files include by angle brackets.
// One included inside a file's include guard may read that guard (netioapi.h
// reads iphlpapi.h's __IPHLPAPI_H__), so the C sources define the guard,
// with its value, around their include of it.
struct SystemInclude {
    std::string name;
    std::string guard;
    std::string guard_value;
};

// The system headers that the header's own files include by angle brackets
// and that the parse really entered, in the order first met: the C sources
// include them again through the IDL file.
std::vector<SystemInclude> entered_system_includes(const FrontEnd& front, const std::string& header_dir,
                                                   const HeaderReader& read_header);

// The names of the functions that the header's own files declare, in order.
std::vector<std::string> own_function_names(const FrontEnd& front, const std::string& header_dir);

// The C lines that include `includes` in order, each run under one guard
// between the guard's "#define" and its "#undef": the guard is the header's,
// and nothing after those includes may take it for the system's.
std::vector<std::string> system_include_lines(const std::vector<SystemInclude>& includes);

// The names the generated C sources know from their system headers before
// the IDL file's declarations: functions, objects and typedefs, the tags of
// the structures, unions and enumerations whose bodies they define, and the
// enumerators.
struct SystemNames {
    // Known to every C source that reads the IDL file's types: through the
    // interface header's own includes (windows.h, OLE and the RPC headers)
    // and the system headers that the IDL file includes again.
    std::unordered_set<std::string> in_every_source;
    // Known to some C source: also the C library that the server and the
    // wrapper include first.
    std::unordered_set<std::string> in_some_source;
};

// The names the external declarations under `root` declare: those before
// the declaration of `boundary` in every source, all in some source.
SystemNames declared_system_names(const SyntaxNode* root, const std::string& boundary);

// Keeps the functions of the header's own files in front.function_table, in
// order, and returns the items of the IDL file: every external declaration
// when all come from the header's own files and none is a function
// definition, else the selected declarations in their order (function
// definitions, whose bodies are no IDL, left out).
//
// The generated C sources see the types through the IDL compiler's header,
// which includes windows.h; a system structure printed there again would be
// defined twice. So each run of system declarations stands between the
// lines cpp_quote("#if 0") and cpp_quote("#endif"), which the IDL compiler
// reads and the C compiler skips, and the selection starts with a
// cpp_quote("#include <...>") line for every system header that the header's
// own files include by angle brackets and that the parse really entered,
// within the lines of system_include_lines.
//
// A header may define for itself what a system header defines where that
// header's guard macros keep it out (FreeImage.h's RGBQUAD under "#ifndef
// _WINDOWS_"; glew.h's function pointer types of gl.h); the C sources then
// include the system header without those guards. So does each declaration
// of the header's types all of whose names `system_names` holds (the names
// every C source knows from its system headers): it stands in a run between
// the same lines, and the C sources take the system's definition.
std::vector<IdlItem> select_header_api(FrontEnd& front, const SyntaxNode* root, const std::string& header_dir,
                                       const HeaderReader& read_header,
                                       const std::unordered_set<std::string>& system_names = {});

}  // namespace tarnwick
