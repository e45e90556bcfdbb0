/*
 * Chooses which top-level declarations of a parsed C header go into the generated IDL file, and in
 * what form, and gathers the system headers that the header's own files include by angle brackets.
 * Files of the front end's file table count as the header's own when their folded path lies under
 * the header folder. Own declarations other than function definitions are always kept, and system
 * type declarations are pulled in only as far as kept ones need them by name or tag, skipping
 * those the IDL imports already declare. Items the C sources see already are wrapped in
 * cpp_quote("#if 0") runs, and the system includes come first as cpp_quote lines.
 */
#include "model/api_selection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/syntax.h"
#include "model/api_model.h"

namespace tarnwick {

namespace {

// Type and tag names that unknwn.idl, wtypes.idl, basetsd.h and guiddef.h
// declare, and the IDL compiler's own type keywords: a second declaration of
// any of them in the IDL file is an error.
const char* const import_declared_names[] = {
    "ACL", "BLOB", "BOOL", "BOOLEAN", "BSTR", "BSTRBLOB", "BYTE", "BYTE_BLOB", "BYTE_SIZEDARR", "CHAR", "CLIPDATA",
    "CLIPFORMAT", "CLSCTX", "CLSID", "COAUTHIDENTITY", "COAUTHINFO", "COLORREF", "CSPLATFORM", "CY", "DATE",
    "DECIMAL", "DOUBLE", "DVASPECT", "DWORD", "DWORD32", "DWORD64", "DWORDLONG", "DWORD_PTR", "DWORD_SIZEDARR",
    "FILETIME", "FLAGGED_BYTE_BLOB", "FLAGGED_WORD_BLOB", "FLOAT", "FMTID", "GUID", "_GUID", "HACCEL", "HALF_PTR", "HANDLE",
    "HANDLE_PTR", "HBITMAP", "HBRUSH", "HCURSOR", "HDC", "HDESK", "HDWP", "HEMF", "HENHMETAFILE", "HFONT", "HGDIOBJ",
    "HGLOBAL", "HICON", "HINSTANCE", "HKEY", "HKL", "HLOCAL", "HMENU", "HMETAFILE", "HMETAFILEPICT", "HMF", "HMODULE",
    "HPALETTE", "HPEN", "HRESULT", "HRGN", "HRSRC", "HSTR", "HTASK", "HWINSTA", "HWND", "HYPER_SIZEDARR",
    "IClassFactory", "IID", "INT", "INT16", "INT32", "INT64", "INT8", "INT_PTR", "IUnknown", "KAFFINITY", "LANGID",
    "LARGE_INTEGER", "LCID", "LOGPALETTE", "LONG", "LONG32", "LONG64", "LONGLONG", "LONG_PTR", "LPARAM", "LPBLOB",
    "LPBSTR", "LPBSTRBLOB", "LPCGUID", "LPCLASSFACTORY", "LPCLSID", "LPCOLESTR", "LPCRECT", "LPCRECTL", "LPCSTR",
    "LPCWSTR", "LPCY", "LPDECIMAL", "LPDWORD", "LPFILETIME", "LPFMTID", "LPGUID", "LPIID", "LPLOGPALETTE", "LPMSG",
    "LPOLESTR", "LPPALETTEENTRY", "LPPOINT", "LPRECT", "LPRECTL", "LPSECURITY_ATTRIBUTES", "LPSIZE", "LPSIZEL",
    "LPSTR", "LPSYSTEMTIME", "LPTEXTMETRICA", "LPTEXTMETRICW", "LPUNKNOWN", "LPVOID", "LPWSTR", "LRESULT", "MEMCTX",
    "MSG", "MSHCTX", "MSHLFLAGS", "NPMSG", "OLECHAR", "PACL", "PALETTEENTRY", "PDWORD32", "PDWORD64", "PDWORD_PTR",
    "PFILETIME", "PHALF_PTR", "PINT16", "PINT32", "PINT64", "PINT8", "PINT_PTR", "PKAFFINITY", "PLOGPALETTE",
    "PLONG32", "PLONG64", "PLONG_PTR", "PMSG", "POINT", "POINTL", "PPALETTEENTRY", "PPOINT", "PPOINTL", "PRECT",
    "PRECTL", "PROPERTYKEY", "PROPID", "PSECURITY_ATTRIBUTES", "PSECURITY_DESCRIPTOR", "PSECURITY_DESCRIPTOR_CONTROL",
    "PSID", "PSID_IDENTIFIER_AUTHORITY", "PSIZE", "PSIZEL", "PSIZE_T", "PSSIZE_T", "PSYSTEMTIME", "PTEXTMETRICA",
    "PTEXTMETRICW", "PUHALF_PTR", "PUINT16", "PUINT32", "PUINT64", "PUINT8", "PUINT_PTR", "PULONG32", "PULONG64",
    "PULONG_PTR", "PVOID", "QUERYCONTEXT", "RECT", "RECTL", "REFCLSID", "REFFMTID", "REFGUID", "REFIID", "RemHBITMAP",
    "RemHENHMETAFILE", "RemHGLOBAL", "RemHMETAFILEPICT", "RemHPALETTE", "RemotableHandle", "SCODE",
    "SECURITY_ATTRIBUTES", "SECURITY_DESCRIPTOR", "SECURITY_DESCRIPTOR_CONTROL", "SHANDLE_PTR", "SHORT", "SID",
    "SID_IDENTIFIER_AUTHORITY", "SIZE", "SIZEL", "SIZE_T", "SSIZE_T", "STATFLAG", "STGC", "STGMOVE", "SYSTEMTIME",
    "TEXTMETRICA", "TEXTMETRICW", "TYSPEC", "UCHAR", "UHALF_PTR", "UINT", "UINT16", "UINT32", "UINT64", "UINT8",
    "UINT_PTR", "ULARGE_INTEGER", "ULONG", "ULONG32", "ULONG64", "ULONGLONG", "ULONG_PTR", "UP_BYTE_BLOB",
    "UP_FLAGGED_BYTE_BLOB", "UP_FLAGGED_WORD_BLOB", "USHORT", "VARENUM", "VARIANT_BOOL", "VARTYPE", "WCHAR", "WORD",
    "WORD_SIZEDARR", "WPARAM", "_ACL", "_BYTE_BLOB", "_BYTE_SIZEDARR", "_COAUTHIDENTITY", "_COAUTHINFO", "_FILETIME",
    "_FLAGGED_BYTE_BLOB", "_FLAGGED_WORD_BLOB", "_HYPER_SIZEDARR", "_LARGE_INTEGER", "_LONG_SIZEDARR", "_POINTL",
    "_RECTL", "_SECURITY_ATTRIBUTES", "_SECURITY_DESCRIPTOR", "_SHORT_SIZEDARR", "_SID", "_SID_IDENTIFIER_AUTHORITY",
    "_SYSTEMTIME", "_ULARGE_INTEGER", "_VARIANT_BOOL", "__int3264", "_remoteMETAFILEPICT", "_tagpropertykey",
    "_userBITMAP", "boolean", "byte", "error_status_t", "handle_t", "hyper", "remoteMETAFILEPICT", "rpcLOGPALETTE",
    "small", "tagBLOB", "tagBSTRBLOB", "tagCLIPDATA", "tagCLSCTX", "tagCSPLATFORM", "tagCY", "tagDEC", "tagDVASPECT",
    "tagLOGPALETTE", "tagMEMCTX", "tagMSG", "tagMSHCTX", "tagMSHLFLAGS", "tagPALETTEENTRY", "tagPOINT",
    "tagQUERYCONTEXT", "tagRECT", "tagRemHBITMAP", "tagRemHENHMETAFILE", "tagRemHGLOBAL", "tagRemHMETAFILEPICT",
    "tagRemHPALETTE", "tagSIZE", "tagSTATFLAG", "tagSTGC", "tagSTGMOVE", "tagTEXTMETRICA", "tagTEXTMETRICW",
    "tagTYSPEC", "tagrpcLOGPALETTE", "uCLSSPEC", "userBITMAP", "userCLIPFORMAT", "userHBITMAP", "userHENHMETAFILE",
    "userHGLOBAL", "userHMETAFILE", "userHMETAFILEPICT", "userHPALETTE", "wchar_t", "wireBSTR", "wireCLIPFORMAT",
    "wireHACCEL", "wireHBITMAP", "wireHBRUSH", "wireHDC", "wireHENHMETAFILE", "wireHFONT", "wireHGLOBAL", "wireHICON",
    "wireHMENU", "wireHMETAFILE", "wireHMETAFILEPICT", "wireHPALETTE", "wireHWND",
};

// A path for comparison: separators alike and single (line directives
// double the backslashes of Windows paths), no "." components, letters in
// one case.
std::string folded_path(const std::string& path) {
    std::string result;
    result.reserve(path.size());
    // Trace of `A\\.\b.H`: "a/" is built, the second backslash is skipped, ".\" yields "a/./",
    // whose "/./" tail is cut back to "a/", and the result is "a/b.h"; ".." components are left as
    // they stand.
    for (char c : path) {
        const bool separator = c == '\\' || c == '/';
        // A separator right after one already written adds nothing, so runs of slashes or
        // backslashes fold to one '/'.
        if (separator && !result.empty() && result.back() == '/') continue;
        result += separator ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only the "./" at the very start or a "/./" tail is cut; removing two characters keeps
        // the earlier slash, and a leading "./" leaves the result empty.
        if (separator && (result == "./" || (result.size() >= 3 && result.compare(result.size() - 3, 3, "/./") == 0))) {
            result.resize(result.size() - 2);
        }
    }
    return result;
}

bool is_absolute_path(const std::string& path) {
    // Absolute means a leading slash or backslash, or a drive letter and colon as in "C:\inc".
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

bool is_pack_pragma(const SyntaxNode* node, const char* action) {
    if (node->kind != NODE_PRAGMA || !pragma_text(node)) return false;
    const char* text = pragma_text(node);
    return std::strstr(text, "pack") && (!action || std::strstr(text, action));
}

// Walks the type side of one external declaration and collects the names it
// needs from elsewhere: typedef names and enumerators, and apart from them
// tags, whose names a typedef may share ("typedef struct IStream IStream;"
// before the structure's body).
class NeedCollector {
public:
    // Typedef names and names used in expressions (enumerators and the like), in the order met and
    // possibly repeated.
    std::vector<const char*> needed;
    // Tags of the structures and enumerations referenced; a tag is recorded each time it is met,
    // even when its body was walked already.
    std::vector<const char*> needed_tags;

    void declaration(const SyntaxNode* external) {
        if (!external) return;
        if (external->kind == NODE_DECLARATION) {
            specifiers(declaration_specifiers(external));
            for (const SyntaxNode* cell = declaration_declarators(external); cell; cell = list_next(cell)) {
                const SyntaxNode* item = declarator_of(list_element(cell));
                chain(item);
            }
        } else if (external->kind == NODE_FUNCTION_DEF) {
            chain(definition_declarator(external));
        }
    }

private:
    // Structure and enumeration nodes already walked, so a structure whose members point back to
    // it is walked once instead of without end.
    std::unordered_set<const SyntaxNode*> visited_;

    void need(const char* name) {
        if (name) needed.push_back(name);
    }

    // A declarator chain: pointers, arrays, functions and bit-fields down to
    // the specifiers (or a bare specifiers node of an unnamed parameter).
    void chain(const SyntaxNode* node) {
        // The walk stops at a null link, at the specifiers, at an unlisted kind, or after 100000
        // links; declarator and pointer links add nothing and only move on.
        for (int depth = 0; node && depth < 100000; ++depth) {
            switch (node->kind) {
            case NODE_DECLARATOR:
            case NODE_POINTER:
                break;
            case NODE_ARRAY:
            case NODE_BITFIELD:
                // A bound such as "char buf[MAX_LEN]" needs MAX_LEN, so array sizes and bit-field
                // widths are walked as expressions.
                expression(node->kind == NODE_ARRAY ? array_size(node) : bitfield_width(node));
                break;
            case NODE_FUNCTION:
                if (function_parameters(node)) {
                    // Each parameter is walked as its own chain, so the types a function or
                    // function-pointer parameter list uses are needed as well.
                    for (const SyntaxNode* cell = block_first(function_parameters(node)); cell; cell = list_next(cell)) {
                        chain(list_element(cell));
                    }
                }
                break;
            case NODE_SPECIFIERS:
                specifiers(node);
                return;
            default:
                return;
            }
            node = chain_next(node);
        }
    }

    void specifiers(const SyntaxNode* node) {
        if (!node || node->kind != NODE_SPECIFIERS) return;
        // A specified type that resolves to a declarator node is a typedef name and is needed by
        // that name; structures and enumerations go to tagged; any other type, such as a basic
        // one, needs nothing.
        const SyntaxNode* type = referenced_type_of(node);
        if (!type) return;
        if (type->kind == NODE_DECLARATOR) {
            need(node_name(type));
        } else if (type->kind == NODE_STRUCT || type->kind == NODE_ENUM) {
            tagged(type);
        }
    }

    void tagged(const SyntaxNode* type) {
        // The tag is recorded before the visited check, so a second reference still asks for the
        // tag's definition.
        if (node_name(type)) needed_tags.push_back(node_name(type));
        if (!visited_.insert(type).second) return;
        if (type->kind == NODE_STRUCT) {
            // A structure without a body, as in "struct S *p", needs only its tag.
            if (!struct_body(type)) return;
            for (const SyntaxNode* cell = block_first(struct_body(type)); cell; cell = list_next(cell)) {
                declaration(list_element(cell));
            }
        } else {
            for (const SyntaxNode* cell = enum_enumerators(type); cell; cell = list_next(cell)) {
                // Enumerator values are walked, so "B = A + 1" needs A; enumerators without a
                // value add nothing.
                if (list_element(cell)) expression(enumerator_value(list_element(cell)));
            }
        }
    }

    void expression(const SyntaxNode* node) {
        if (!node) return;
        // Names met anywhere in the expression are needed; constants and strings add nothing.
        switch (node->kind) {
        case NODE_NAME:
            need(node_name(node));
            return;
        case NODE_CONSTANT:
        case NODE_STRING:
            return;
        case NODE_SIZEOF:
            // "sizeof(T)" walks T as a declarator chain, while "sizeof x" walks x as an
            // expression.
            if (sizeof_form(node) == SIZEOF_TYPE) {
                chain(operand_of(node));
            } else {
                expression(operand_of(node));
            }
            return;
        case NODE_CAST:
            chain(cast_type(node));
            expression(cast_operand(node));
            return;
        case NODE_ARROW:
        case NODE_DOT:
        case NODE_POSTFIX_STEP:
        case NODE_PREFIX_STEP:
        case NODE_ADDRESS:
        case NODE_INDIRECT:
        case NODE_SIGN:
        case NODE_COMPLEMENT:
        case NODE_NOT:
            // One-operand forms walk only their operand; the member name after "->" or "." is not
            // walked.
            expression(operand_of(node));
            return;
        case NODE_LIST:
            for (const SyntaxNode* cell = node; cell; cell = list_next(cell)) expression(list_element(cell));
            return;
        default:
            // The kinds from NODE_SUBSCRIPT through NODE_ASSIGN_INT_OP are taken as two-operand
            // forms and both operands are walked; any other kind adds nothing.
            if (node->kind >= NODE_SUBSCRIPT && node->kind <= NODE_ASSIGN_INT_OP) {
                expression(first_operand(node));
                expression(second_operand(node));
            }
            return;
        }
    }
};

// The names an external declaration defines: the tags of the structures,
// unions and enumerations whose bodies it holds, and apart from them the
// declared identifiers and the enumerators.
struct DefinedNames {
    // Tags of bodies defined, including those nested in member declarations.
    std::vector<const char*> tags;
    // Enumerators and the declared identifiers, enumerators first.
    std::vector<const char*> ordinary;
};

void collect_defined(const SyntaxNode* type, DefinedNames& names, int depth);

void collect_defined_in_chain(const SyntaxNode* node, DefinedNames& names, int depth) {
    while (node && node->kind != NODE_SPECIFIERS) node = chain_next(node);
    if (node) collect_defined(referenced_type_of(node), names, depth);
}

void collect_defined(const SyntaxNode* type, DefinedNames& names, int depth) {
    // Nesting deeper than 64 levels is not followed.
    if (!type || depth > 64) return;
    // Only a structure with a body defines its tag; in "struct A { struct B { int x; } b; };" the
    // tags are A and B, while b and x are member names and are not collected.
    if (type->kind == NODE_STRUCT && struct_body(type)) {
        if (node_name(type)) names.tags.push_back(node_name(type));
        for (const SyntaxNode* cell = block_first(struct_body(type)); cell; cell = list_next(cell)) {
            const SyntaxNode* member = list_element(cell);
            if (member && member->kind == NODE_DECLARATION) collect_defined_in_chain(declaration_specifiers(member), names, depth + 1);
        }
    } else if (type->kind == NODE_ENUM && enum_enumerators(type)) {
        if (node_name(type)) names.tags.push_back(node_name(type));
        for (const SyntaxNode* cell = enum_enumerators(type); cell; cell = list_next(cell)) {
            if (list_element(cell)) names.ordinary.push_back(node_name(list_element(cell)));
        }
    }
}

DefinedNames names_defined_by(const SyntaxNode* external) {
    DefinedNames names;
    if (!external || external->kind != NODE_DECLARATION) return names;
    collect_defined_in_chain(declaration_specifiers(external), names, 0);
    for (const SyntaxNode* cell = declaration_declarators(external); cell; cell = list_next(cell)) {
        const SyntaxNode* item = declarator_of(list_element(cell));
        // Trace of "typedef enum tagE { E_A, E_B } E;": tags {tagE}, ordinary {E_A, E_B, E}.
        if (item && item->kind == NODE_DECLARATOR && node_name(item)) names.ordinary.push_back(node_name(item));
    }
    return names;
}

// Tags and identifiers alike.
std::vector<const char*> defined_names(const SyntaxNode* external) {
    DefinedNames names = names_defined_by(external);
    // For the enumeration above this yields E_A, E_B, E, tagE.
    names.ordinary.insert(names.ordinary.end(), names.tags.begin(), names.tags.end());
    return names.ordinary;
}

size_t named_declarator_count(const SyntaxNode* declaration) {
    // Counts named declarators exactly as import_declared_declarators filters them, so
    // select_header_api can compare the two counts.
    size_t count = 0;
    for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
        const SyntaxNode* item = declarator_of(list_element(cell));
        if (item && item->kind == NODE_DECLARATOR && node_name(item)) ++count;
    }
    return count;
}

// The declarators of a declaration whose names the imports declare.
std::vector<const SyntaxNode*> import_declared_declarators(const SyntaxNode* declaration) {
    std::vector<const SyntaxNode*> imported;
    for (const SyntaxNode* cell = declaration_declarators(declaration); cell; cell = list_next(cell)) {
        const SyntaxNode* item = declarator_of(list_element(cell));
        if (item && item->kind == NODE_DECLARATOR && is_import_declared(node_name(item))) imported.push_back(item);
    }
    return imported;
}

// A system declaration that can describe a type of the API: a typedef or a
// structure, union or enumeration definition; never a function or object.
bool is_type_declaration(const SyntaxNode* external) {
    if (!external || external->kind != NODE_DECLARATION) return false;
    const SyntaxNode* specifiers = declaration_specifiers(external);
    // A typedef counts whatever its declarators; otherwise only a declaration with no declarators,
    // as "struct S { int x; };", does, so a prototype or "extern int x;" does not.
    if (specifiers && storage_class(specifiers) == STORAGE_TYPEDEF) return true;
    return declaration_declarators(external) == nullptr;
}

// Pack pragmas keep the layout of the structures between them; a push and
// its pop with nothing selected between them are dropped.
std::vector<SyntaxNode*> without_empty_pack_pairs(const std::vector<SyntaxNode*>& items,
                                                  const std::vector<bool>& is_system_pragma) {
    std::vector<SyntaxNode*> kept;
    std::vector<bool> kept_pragma;
    // kept works as a stack; is_system_pragma must have one flag per item.
    for (size_t i = 0; i < items.size(); ++i) {
        if (is_system_pragma[i] && is_pack_pragma(items[i], "pop") && !kept.empty() && kept_pragma.back() &&
            is_pack_pragma(kept.back(), "push")) {
            kept.pop_back();
            kept_pragma.pop_back();
            continue;
        }
        kept.push_back(items[i]);
        kept_pragma.push_back(is_system_pragma[i]);
    }
    // Whatever system pragmas remain at the end (a pack(n) after the last
    // selected declaration) change nothing that is printed.
    while (!kept.empty() && kept_pragma.back()) {
        kept.pop_back();
        kept_pragma.pop_back();
    }
    return kept;
}

// The name of an `#include <name>` line, or empty.
std::string angle_include_of(const std::string& line) {
    // Trace: "  #  include  <sys/types.h>" gives "sys/types.h"; a quoted include, a missing '>' or
    // "#include_next" (whose next character is neither blank nor '<') gives empty.
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '<') return "";
    const size_t end = line.find('>', at + 1);
    return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

// A line directive's file name as a path: its doubled backslashes single.
std::string unescaped_file_name(const std::string& name) {
    std::string result;
    for (size_t i = 0; i < name.size(); ++i) {
        // Each pair of backslashes becomes one: a run of four gives two, a run of three also gives
        // two.
        result += name[i];
        if (name[i] == '\\' && i + 1 < name.size() && name[i + 1] == '\\') ++i;
    }
    return result;
}

// Where `at` ends the blanks and comments that follow it.
size_t after_blanks_and_comments(const std::string& text, size_t at) {
    // An unterminated block comment runs to the end of the text; a line comment stops at its
    // newline, which the next pass skips as space.
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        } else if (text.compare(at, 2, "/*") == 0) {
            const size_t end = text.find("*/", at + 2);
            at = end == std::string::npos ? text.size() : end + 2;
        } else if (text.compare(at, 2, "//") == 0) {
            // With no newline left this yields npos, which ends the loop and which the min below
            // clamps to the text's size; the same clamp covers an `at` of npos on entry.
            at = text.find('\n', at);
        } else {
            break;
        }
    }
    return std::min(at, text.size());
}

// The identifier at `at` (after blanks), and where it ends.
std::string identifier_at(const std::string& text, size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const size_t start = at;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
    return text.substr(start, at - start);
}

// The directive's word after the "#" at `at`, and where it ends.
std::string directive_at(const std::string& text, size_t& at) {
    // The '#' must sit exactly at `at`, though blanks may follow it, as in "#  define".
    if (at >= text.size() || text[at] != '#') return "";
    ++at;
    return identifier_at(text, at);
}

// A file's include guard: "#ifndef G" (or "#if !defined(G)") and "#define G"
// before anything else; `end` is where the define's line ends.
struct IncludeGuard {
    // Empty when the file has no guard.
    std::string name;
    // Empty when the define has no value or its value is not one word, as "(1)".
    std::string value;
    // Stays npos without a guard, so no line counts as standing inside it.
    size_t end = std::string::npos;
};

IncludeGuard include_guard_of(const std::string& text) {
    size_t at = after_blanks_and_comments(text, 0);
    const std::string test = directive_at(text, at);
    std::string name;
    if (test == "ifndef") {
        name = identifier_at(text, at);
    } else if (test == "if") {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        if (at >= text.size() || text[at] != '!') return {};
        ++at;
        if (identifier_at(text, at) != "defined") return {};
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '(')) ++at;
        name = identifier_at(text, at);
    }
    if (name.empty()) return {};
    // The define must be the next directive after the test's line, with only blanks and comments
    // between; a test line without a newline yields npos, which clamps to the end and fails the
    // match.
    at = after_blanks_and_comments(text, text.find('\n', at));
    if (directive_at(text, at) != "define" || identifier_at(text, at) != name) return {};
    // A value of one word (a 1), which a system header's "#if" may read.
    const std::string value = identifier_at(text, at);
    const size_t end = text.find('\n', at);
    return IncludeGuard{name, value, end == std::string::npos ? text.size() : end};
}

// The system headers that the header's own files include by angle brackets,
// in the order first met, where the parse entered a file of that name; each
// with the guard of its file when the include stands inside it.
std::vector<SystemInclude> system_includes_of(const FrontEnd& front, const std::vector<bool>& own_file,
                                              const HeaderReader& read_header) {
    // Folded paths of every file the parse entered that is not the header's own, and the folders
    // holding them.
    std::vector<std::string> folded_system_files;
    std::unordered_set<std::string> system_folders;
    for (size_t i = 0; i < front.file_table.size(); ++i) {
        if (own_file[i]) continue;
        folded_system_files.push_back(folded_path(front.file_table[i]));
        system_folders.insert(folded_system_files.back().substr(0, folded_system_files.back().rfind('/')));
    }
    // An include names a file from a folder of the search path, whose
    // parent holds no system header; else "<types.h>" of a branch that the
    // preprocessor skipped (wolfssl's settings.h) would name sys/types.h.
    const auto from_search_folder = [&system_folders](const std::string& folder) {
        // Starting the search at index 1 skips the leading slash, so "/usr/include/sys" tests
        // "/usr" and "/usr/include" but not itself; with "/usr/include/stdio.h" entered,
        // "<types.h>" cannot match "/usr/include/sys/types.h".
        for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
            if (system_folders.count(folder.substr(0, slash))) return false;
        }
        return true;
    };
    std::vector<SystemInclude> includes;
    // Duplicates are judged by the name as written in the include, by a linear scan.
    const auto included = [&includes](const std::string& name) {
        return std::any_of(includes.begin(), includes.end(),
                           [&name](const SystemInclude& include) { return include.name == name; });
    };
    for (size_t i = 1; i < front.file_table.size(); ++i) {
        if (!own_file[i]) continue;
        // Only the header's own files are read, from index 1 on; a file the reader cannot give is
        // skipped.
        const std::optional<std::string> text = read_header(unescaped_file_name(front.file_table[i]));
        if (!text) continue;
        const IncludeGuard guard = include_guard_of(*text);
        size_t start = 0;
        while (start < text->size()) {
            size_t end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            const std::string name = angle_include_of(text->substr(start, end - start));
            // An include counts as guarded when its line starts past the guard's define line;
            // where the guard's #endif falls is not checked.
            const bool guarded = start > guard.end;
            start = end + 1;
            if (name.empty() || included(name)) continue;
            // A name matches an entered system file whose folded path ends in "/" plus the folded
            // name; includes of headers the parse never entered are dropped, and each name is kept
            // once, in order of first appearance.
            const std::string suffix = "/" + folded_path(name);
            for (const std::string& file : folded_system_files) {
                if (file.size() >= suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                    from_search_folder(file.substr(0, file.size() - suffix.size()))) {
                    includes.push_back(guarded ? SystemInclude{name, guard.name, guard.value} : SystemInclude{name, "", ""});
                    break;
                }
            }
        }
    }
    return includes;
}

// A verbatim line carries no node.
IdlItem quoted_line(const std::string& text) { return IdlItem{nullptr, text}; }

// A declaration carries no text.
IdlItem declaration_item(const SyntaxNode* declaration) { return IdlItem{declaration, ""}; }

// The items in order, each run of those the C sources see already between
// cpp_quote("#if 0") and cpp_quote("#endif").
std::vector<IdlItem> with_system_runs(
    const std::vector<SyntaxNode*>& items, const std::function<bool(const SyntaxNode*)>& seen_already,
    const std::unordered_map<const SyntaxNode*, std::vector<const SyntaxNode*>>& imported_declarators) {
    // Trace: own A, system B, system C, own D give A, #if 0, B, C, #endif, D.
    std::vector<IdlItem> lines;
    bool in_system_run = false;
    for (const SyntaxNode* item : items) {
        if (seen_already(item) != in_system_run) {
            in_system_run = !in_system_run;
            lines.push_back(quoted_line(in_system_run ? "cpp_quote(\"#if 0\")" : "cpp_quote(\"#endif\")"));
        }
        IdlItem line = declaration_item(item);
        const auto imported = imported_declarators.find(item);
        // The declarators the imports declare travel with the item, so only its other names are
        // printed.
        if (imported != imported_declarators.end()) line.imported_declarators = imported->second;
        lines.push_back(line);
    }
    if (in_system_run) lines.push_back(quoted_line("cpp_quote(\"#endif\")"));
    return lines;
}

}  // namespace

bool is_header_file(const std::string& file, const std::string& header_dir) {
    // The include folders give system headers by absolute names; a relative
    // name is the header itself or a sibling found beside it.
    if (header_dir.empty() || !is_absolute_path(file)) return true;
    // Both paths are folded, so "C:\Inc\a.h" lies under "c:/inc"; the test is a plain prefix
    // comparison of the folded strings.
    const std::string folded_file = folded_path(file);
    const std::string folded_dir = folded_path(header_dir);
    return folded_file.compare(0, folded_dir.size(), folded_dir) == 0;
}

std::string absolute_header_dir(const std::string& header_dir) {
    if (is_absolute_path(header_dir)) return header_dir;
    std::error_code error;
    // A relative folder is joined to the working directory with one separator; when the working
    // directory cannot be read, the folder is returned unchanged.
    std::string current = std::filesystem::current_path(error).string();
    if (error || current.empty()) return header_dir;
    if (current.back() != '/' && current.back() != '\\') current += '/';
    return current + header_dir;
}

namespace {

// Which files of the front end's table are the header's own.
std::vector<bool> own_files(const FrontEnd& front, const std::string& header_dir) {
    std::vector<bool> own_file(front.file_table.size());
    for (size_t i = 0; i < front.file_table.size(); ++i) {
        // Index 0 is always taken as own, whatever path it holds.
        own_file[i] = i == 0 || is_header_file(front.file_table[i], header_dir);
    }
    return own_file;
}

}  // namespace

std::vector<SystemInclude> entered_system_includes(const FrontEnd& front, const std::string& header_dir,
                                                   const HeaderReader& read_header) {
    return system_includes_of(front, own_files(front, header_dir), read_header);
}

std::vector<std::string> own_function_names(const FrontEnd& front, const std::string& header_dir) {
    const std::vector<bool> own_file = own_files(front, header_dir);
    std::vector<std::string> names;
    for (const SyntaxNode* cell : front.function_table) {
        // A function whose file index is negative or past the table counts as own; cells without a
        // declarator or name are skipped.
        const int32_t index = list_element(cell)->loc.file_index;
        if (index >= 0 && static_cast<size_t>(index) < own_file.size() && !own_file[static_cast<size_t>(index)]) continue;
        const SyntaxNode* declarator = declarator_of(cell);
        const char* name = declarator ? declarator_name(declarator) : nullptr;
        if (name) names.push_back(name);
    }
    return names;
}

std::vector<std::string> system_include_lines(const std::vector<SystemInclude>& includes) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < includes.size(); ++i) {
        const std::string& guard = includes[i].guard;
        // Consecutive includes sharing a guard are grouped: [a with G and value 1, b with G, c
        // without] gives "#define G 1", a, b, "#undef G", c; the define takes the value of the
        // group's first include.
        const bool opens = !guard.empty() && (i == 0 || includes[i - 1].guard != guard);
        const bool closes = !guard.empty() && (i + 1 == includes.size() || includes[i + 1].guard != guard);
        if (opens) lines.push_back(includes[i].guard_value.empty() ? "#define " + guard
                                                                    : "#define " + guard + " " + includes[i].guard_value);
        lines.push_back("#include <" + includes[i].name + ">");
        if (closes) lines.push_back("#undef " + guard);
    }
    return lines;
}

SystemNames declared_system_names(const SyntaxNode* root, const std::string& boundary) {
    SystemNames names;
    // Names up to the first one equal to the boundary go into both sets; from the boundary on,
    // names go only into in_some_source. Defining A, B, then X as the boundary, then C gives every
    // {A, B} and some {A, B, X, C}.
    bool in_every_source = true;
    for (const SyntaxNode* cell = root ? block_first(root) : nullptr; cell; cell = list_next(cell)) {
        for (const char* name : defined_names(list_element(cell))) {
            in_every_source = in_every_source && name != boundary;
            names.in_some_source.insert(name);
            if (in_every_source) names.in_every_source.insert(name);
        }
    }
    return names;
}

bool is_import_declared(const char* name) {
    // The set is built once, on the first call.
    static const std::unordered_set<std::string> names(std::begin(import_declared_names),
                                                       std::end(import_declared_names));
    // A null name is never import-declared.
    return name && names.count(name) != 0;
}

std::vector<IdlItem> select_header_api(FrontEnd& front, const SyntaxNode* root, const std::string& header_dir,
                                       const HeaderReader& read_header,
                                       const std::unordered_set<std::string>& system_names) {
    const std::vector<bool> own_file = own_files(front, header_dir);
    const auto is_own = [&](const SyntaxNode* node) {
        // A node whose file index is negative or past the table counts as own.
        const int32_t index = node->loc.file_index;
        return index < 0 || static_cast<size_t>(index) >= own_file.size() || own_file[static_cast<size_t>(index)];
    };

    std::vector<SyntaxNode*> externals;
    bool all_own = true;
    bool has_definitions = false;
    for (SyntaxNode* cell = root ? block_first(root) : nullptr; cell; cell = list_next(cell)) {
        // Null cells are skipped.
        if (!list_element(cell)) continue;
        externals.push_back(list_element(cell));
        all_own = all_own && is_own(list_element(cell));
        has_definitions = has_definitions || list_element(cell)->kind == NODE_FUNCTION_DEF;
    }
    // A type the C sources' system headers define already under each of
    // its names.
    const auto system_defines = [&system_names](const SyntaxNode* external) {
        // With no system names, or for anything other than a type declaration, this is false
        // without walking; a declaration defining no names is never system-defined.
        if (system_names.empty() || !is_type_declaration(external)) return false;
        const std::vector<const char*> names = defined_names(external);
        return !names.empty() && std::all_of(names.begin(), names.end(),
                                             [&system_names](const char* name) { return system_names.count(name); });
    };
    // Every cell then, also an empty one, which prints nothing.
    if (all_own && !has_definitions && std::none_of(externals.begin(), externals.end(), system_defines)) {
        return every_declaration(root);
    }
    // System items, and own type declarations whose every name the C sources' system headers
    // define already, go inside #if 0 runs.
    const auto seen_already = [&](const SyntaxNode* item) { return !is_own(item) || system_defines(item); };
    // With everything own, nothing needs selecting; only the system-defined declarations are
    // wrapped.
    if (all_own && !has_definitions) return with_system_runs(externals, seen_already, {});

    // From here on the front end's function table keeps only own functions, and the caller sees
    // this change after return.
    front.function_table.erase(std::remove_if(front.function_table.begin(), front.function_table.end(),
                                              [&](const SyntaxNode* cell) { return !is_own(list_element(cell)); }),
                               front.function_table.end());

    // The first system declaration that defines each name. One that the
    // imports declare whole is provided; of one that also defines other
    // typedef names, the IDL file keeps those alone.
    std::unordered_map<const char*, size_t> definition_of;
    // Keys are compared as pointers, not as text, so a needed name finds its definition only
    // through the same pointer the front end gives for it.
    std::unordered_map<const char*, size_t> tag_definition_of;
    std::vector<bool> provided(externals.size());
    std::unordered_map<const SyntaxNode*, std::vector<const SyntaxNode*>> imported_declarators;
    // emplace keeps the first system type declaration for each name or tag. Example: "typedef
    // unsigned long ULONG, MYULONG;" imports ULONG only, 1 of 2 named declarators, so it is kept
    // with MYULONG alone and ULONG recorded as imported.
    for (size_t i = 0; i < externals.size(); ++i) {
        if (is_own(externals[i]) || !is_type_declaration(externals[i])) continue;
        const DefinedNames defined = names_defined_by(externals[i]);
        for (const char* name : defined.ordinary) definition_of.emplace(name, i);
        for (const char* tag : defined.tags) tag_definition_of.emplace(tag, i);
        DefinedNames type_names;
        collect_defined_in_chain(declaration_specifiers(externals[i]), type_names, 0);
        const std::vector<const SyntaxNode*> imported = import_declared_declarators(externals[i]);
        // A body whose tag or enumerators the imports declare, as "typedef struct _GUID {...}
        // GUID;" through _GUID, marks the whole declaration as provided.
        const bool body_imported =
            std::any_of(type_names.tags.begin(), type_names.tags.end(), is_import_declared) ||
            std::any_of(type_names.ordinary.begin(), type_names.ordinary.end(), is_import_declared);
        // Provided declarations stay in the maps, so a lookup still finds them, but they are never
        // selected and their own needs are never followed.
        if (body_imported || (!imported.empty() && imported.size() == named_declarator_count(externals[i]))) {
            provided[i] = true;
        } else if (!imported.empty()) {
            imported_declarators[externals[i]] = imported;
        }
    }

    // A function defined in the header (a static inline one) is not part of
    // the interface: its body is no IDL.
    std::vector<bool> selected(externals.size());
    std::vector<size_t> to_walk;
    for (size_t i = 0; i < externals.size(); ++i) {
        if (externals[i]->kind == NODE_FUNCTION_DEF) continue;
        // Own declarations seed the walk; being absent from the maps, they are never reached by
        // lookup.
        if (is_own(externals[i])) {
            selected[i] = true;
            to_walk.push_back(i);
        }
    }
    // Each index is marked selected before it is pushed, so it is walked at most once and the loop
    // ends.
    while (!to_walk.empty()) {
        const size_t index = to_walk.back();
        to_walk.pop_back();
        NeedCollector collector;
        collector.declaration(externals[index]);
        const auto select = [&](const std::unordered_map<const char*, size_t>& definitions, const char* name) {
            const auto found = definitions.find(name);
            if (found == definitions.end() || selected[found->second] || provided[found->second]) return;
            selected[found->second] = true;
            to_walk.push_back(found->second);
        };
        // Typedef names and expression names are looked up among ordinary names, tags among tags.
        for (const char* name : collector.needed) select(definition_of, name);
        for (const char* tag : collector.needed_tags) select(tag_definition_of, tag);
    }

    std::vector<SyntaxNode*> items;
    std::vector<bool> is_system_pragma;
    for (size_t i = 0; i < externals.size(); ++i) {
        const bool system_pack = !is_own(externals[i]) && is_pack_pragma(externals[i], nullptr);
        if (externals[i]->kind == NODE_FUNCTION_DEF) continue;
        if (!selected[i] && !system_pack) continue;
        items.push_back(externals[i]);
        is_system_pragma.push_back(system_pack);
    }
    items = without_empty_pack_pairs(items, is_system_pragma);

    std::vector<IdlItem> lines;
    // The include lines come first, each wrapped as a cpp_quote line.
    for (const std::string& line : system_include_lines(system_includes_of(front, own_file, read_header))) {
        lines.push_back(quoted_line("cpp_quote(\"" + line + "\")"));
    }
    // Imported declarators of partly provided declarations are attached here.
    const std::vector<IdlItem> declarations = with_system_runs(items, seen_already, imported_declarators);
    lines.insert(lines.end(), declarations.begin(), declarations.end());
    return lines;
}

}  // namespace tarnwick
