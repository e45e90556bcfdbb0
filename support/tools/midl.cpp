// The IDL compiler stand-in: widl of the target writes NAME.h, NAME_i.c,
// NAME_p.c and dlldata.c, and the proxy source is corrected where widl 7's
// output is wrong or does not compile with mingw-w64.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "common.h"
#include "tools.h"

namespace tarnwick::tools {
namespace {

// Wine's IDL files: mingw-w64 ships none, and every interface imports
// unknwn.idl.
const char* const wine_idl_dir = "/usr/include/wine/wine/windows";

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// One element of a format string as widl writes it: a byte ("0x11,"), a
// short ("NdrFcShort(0x2),") or a long ("NdrFcLong(0x0),").
struct FormatItem {
    size_t line = 0;
    long offset = 0;
    int size = 1;
    long value = 0;
};

// The elements of the format string that starts after the line holding
// `declaration`, with their byte offsets; the lines "begin" and "end" are the
// array's first and last line. Also checks the offsets against widl's own
// "/* N ..." comments; false when they disagree (an unknown layout).
bool read_format_string(const std::vector<std::string>& lines, const std::string& declaration,
                        std::vector<FormatItem>& items) {
    static const std::regex element(
        R"(NdrFcShort\(\s*(0x[0-9a-fA-F]+|\d+)\s*\)|NdrFcLong\(\s*(0x[0-9a-fA-F]+|\d+)\s*\)|\b(0x[0-9a-fA-F]+|\d+)\b)");
    static const std::regex offset_comment(R"(^\s*/\*\s*(\d+)\b)");
    size_t i = 0;
    while (i < lines.size() && lines[i].find(declaration) == std::string::npos) {
        ++i;
    }
    // "{", "    0,", "    {" precede the elements.
    i += 4;
    if (i > lines.size()) {
        return false;
    }
    long offset = 0;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("    }", 0) == 0) {
            return true;
        }
        std::smatch comment;
        if (std::regex_search(line, comment, offset_comment) && line.find_first_not_of(" \t") == line.find("/*")) {
            if (std::stol(comment[1]) != offset) {
                return false;
            }
            continue;
        }
        const std::string code = line.substr(0, line.find("/*"));
        for (auto it = std::sregex_iterator(code.begin(), code.end(), element); it != std::sregex_iterator(); ++it) {
            FormatItem item;
            item.line = i;
            item.offset = offset;
            const int group = (*it)[1].matched ? 1 : (*it)[2].matched ? 2 : 3;
            item.size = group == 1 ? 2 : group == 2 ? 4 : 1;
            item.value = std::stol((*it)[group].str(), nullptr, 0);
            items.push_back(item);
            offset += item.size;
        }
    }
    return false;
}

std::string hex(long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

const long fc_rp = 0x11;
const long fc_up = 0x12;
const long pointer_deref = 0x10;
const long parameter_is_out = 0x10;

// widl 7 writes the [out] pointer-to-pointer parameters of object
// interfaces wrongly in -Oif format strings:
//  - the parameter's ref attribute is applied to the inner pointer too
//    (FC_RP [simple_pointer] below the FC_RP [pointer_deref]), so a NULL
//    result cannot be marshalled and a string result arrives as NULL; the
//    inner pointer becomes FC_UP, which needs no full-pointer table, unlike
//    the FC_FP that pointer_default(ptr) would ask for, and is the same on
//    the wire for a single pointer;
//  - for [string] pointees the parameter's type offset names the inner
//    pointer instead of the outer one (4 bytes too far), so the interpreter
//    unmarshals one level of indirection too little (NULL with S_OK, or
//    0x800706C6); it is moved back to the outer pointer.
// Both are corrected the same way in 32-bit and 64-bit output.
std::string corrected_proxy_format_strings(const std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    std::vector<FormatItem> types, procs;
    if (!read_format_string(lines, "__MIDL_TypeFormatString =", types) ||
        !read_format_string(lines, "__MIDL_ProcFormatString =", procs)) {
        std::fprintf(stderr, "midl : warning : unexpected widl output layout; proxy format strings left as they are\n");
        return text;
    }
    std::map<long, size_t> type_at;
    for (size_t i = 0; i < types.size(); ++i) {
        type_at[types[i].offset] = i;
    }
    std::map<long, long> outer_of_inner;
    for (size_t i = 0; i + 2 < types.size(); ++i) {
        const FormatItem& kind = types[i];
        const FormatItem& flags = types[i + 1];
        const FormatItem& offset = types[i + 2];
        if (kind.size != 1 || kind.value != fc_rp || flags.size != 1 || (flags.value & pointer_deref) == 0 ||
            offset.size != 2) {
            continue;
        }
        const long target = offset.offset + static_cast<int16_t>(offset.value);
        const auto inner = type_at.find(target);
        if (inner == type_at.end() || types[inner->second].size != 1 || types[inner->second].value != fc_rp) {
            continue;
        }
        std::string& line = lines[types[inner->second].line];
        line.replace(line.find(hex(fc_rp)), hex(fc_rp).size(), hex(fc_up));
        const auto name = line.find("FC_RP");
        if (name != std::string::npos) {
            line.replace(name, 5, "FC_UP");
        }
        types[inner->second].value = fc_up;
        outer_of_inner[target] = kind.offset;
    }
    for (size_t i = 0; i < procs.size(); ++i) {
        std::string& line = lines[procs[i].line];
        if (procs[i].size != 2 || line.find("/* type offset = ") == std::string::npos || i < 2) {
            continue;
        }
        const auto outer = outer_of_inner.find(procs[i].value);
        if (outer == outer_of_inner.end() || (procs[i - 2].value & parameter_is_out) == 0) {
            continue;
        }
        line = "        NdrFcShort(" + hex(outer->second) + "),\t/* type offset = " + std::to_string(outer->second) +
               " */";
    }
    return joined_lines(lines);
}

// mingw-w64's unknwn.h declares the IUnknown proxy functions only for C++,
// while the proxy tables of a C build name them.
std::string with_iunknown_proxy_prototypes(const std::string& text) {
    if (text.find("IUnknown_QueryInterface_Proxy") == std::string::npos) {
        return text;
    }
    const std::string prototypes =
        "/* Declared here by the build tools: mingw-w64 declares them for C++ only. */\n"
        "#ifndef __cplusplus\n"
        "HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown *This, REFIID riid, void **ppvObject);\n"
        "ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown *This);\n"
        "ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown *This);\n"
        "#endif\n\n";
    const auto anchor = text.find("#define TYPE_FORMAT_STRING_SIZE");
    if (anchor == std::string::npos) {
        return text;
    }
    return text.substr(0, anchor) + prototypes + text.substr(anchor);
}

// widl 7 does not know the type "long long", which the Microsoft IDL
// compiler accepts (the interface of a 64-bit server passes addresses as
// unsigned long long); __int64 is the same type to both.
std::string with_widl_integer_names(const std::string& idl) {
    static const std::regex long_long(R"(\blong\s+long(\s+int)?\b)");
    return std::regex_replace(idl, long_long, "__int64");
}

// The [out] results of the generated interfaces carry their sizes in forms
// that widl 7 marshals wrongly, so the copy handed to widl states them the
// way the server fills them in:
//  - "[out, ref, size_is(1,U)] unsigned char **retval": size_is(1,U) makes
//    the ref pointer an array of one pointer, which widl writes as a
//    conformant array of pointer-sized elements copied as they are, 8 bytes
//    in 64-bit output and 4 in 32-bit output, so a 64-bit proxy and a 32-bit
//    stub disagree on the wire and the call fails; "size_is(,U)" gives a ref
//    pointer to one unique pointer to U bytes, the same in both;
//  - "[out, ref, size_is(1,N)] T (**retval)[...]": N counts the elements of
//    the pointed-to array, which the server allocates and copies once, while
//    widl sizes the inner pointer as N whole arrays: it reads N times too
//    much from the server's buffer and, with the element-size mismatch above,
//    the array arrives shifted between bitnesses; without size_is the inner
//    pointer is a unique pointer to one fixed array;
//  - pointer_default(ptr) makes the pointers inside structures full pointers
//    (FC_FP), but widl 7 does not flag procedures whose full pointers are
//    only inside a structure result, so the stub marshals them without a
//    full-pointer table and faults inside rpcrt4 (0x3e6 at the caller);
//    unique pointers need no table and are the same on the wire where no
//    two pointers alias, which the generated servers never do (every buffer
//    is a copy of its own).
// The interface's own IDL file is left as it was written.
std::string with_widl_result_sizes(const std::string& idl) {
    static const std::regex array_result(
        R"((\[[^\]]*?)\s*,\s*size_is\(\s*1\s*,[^)]*\)([^\]]*\][^,;()\[\]]*\(\s*\*\s*\*))");
    static const std::regex buffer_result(R"(\bsize_is\(\s*1\s*,(\s*[^)]*\)[^\]]*\][^,;()\[\]]*\*\s*\*))");
    static const std::regex full_pointers(R"(\bpointer_default\s*\(\s*ptr\s*\))");
    std::string text = std::regex_replace(idl, array_result, "$1$2");
    text = std::regex_replace(text, buffer_result, "size_is(,$1");
    return std::regex_replace(text, full_pointers, "pointer_default(unique)");
}

}  // namespace

int midl_main(const std::vector<std::string>& args) {
    const Target* target = &target_x86();
    std::string out_dir, idl_file, header, iid_file, proxy_file, dlldata_file;
    std::vector<std::string> widl_options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto next = [&]() { return i + 1 < args.size() ? args[++i] : std::string(); };
        const bool option = !arg.empty() && (arg[0] == '/' || arg[0] == '-') && !names_existing_file(arg) &&
                            extension_of(arg) != ".idl";
        if (!option) {
            idl_file = arg;
        } else if (is_option(arg, "win32")) {
            target = &target_x86();
        } else if (is_option(arg, "win64") || is_option(arg, "amd64") || is_option(arg, "x64")) {
            target = &target_x64();
        } else if (is_option(arg, "env")) {
            if (const Target* named = target_named(next())) {
                target = named;
            }
        } else if (is_option(arg, "out")) {
            out_dir = next();
        } else if (auto value = option_value(arg, "I")) {
            widl_options.push_back("-I");
            widl_options.push_back(absolute_path(value->empty() ? next() : *value));
        } else if (auto value = option_value(arg, "D")) {
            widl_options.push_back("-D" + (value->empty() ? next() : *value));
        } else if (is_option(arg, "h") || is_option(arg, "header")) {
            header = file_name_of(next());
        } else if (is_option(arg, "iid")) {
            iid_file = file_name_of(next());
        } else if (is_option(arg, "proxy")) {
            proxy_file = file_name_of(next());
        } else if (is_option(arg, "dlldata")) {
            dlldata_file = file_name_of(next());
        } else if (is_option(arg, "client") || is_option(arg, "server") || is_option(arg, "tlb") ||
                   is_option(arg, "cstub") || is_option(arg, "sstub") || is_option(arg, "char") ||
                   is_option(arg, "target") || is_option(arg, "protocol") || is_option(arg, "error")) {
            next();  // object interfaces need no RPC stubs; widl has no type library switches here
        } else if (is_option(arg, "Os") || is_option(arg, "Oi") || is_option(arg, "Oic") || is_option(arg, "Oif") ||
                   is_option(arg, "Oicf") || is_option(arg, "nologo") || is_option(arg, "ms_ext") ||
                   is_option(arg, "c_ext") || is_option(arg, "app_config") || is_option(arg, "robust") ||
                   is_option(arg, "no_robust") || is_option(arg, "W1") || is_option(arg, "Zp8")) {
            // Accepted. Stubs are always interpreted (-Oif): widl's inline
            // stubs need __try, which mingw-w64 does not have.
        } else {
            std::fprintf(stderr, "midl : command line warning MIDL1001 : ignoring unknown option '%s'\n", arg.c_str());
        }
    }
    if (idl_file.empty()) {
        std::fprintf(stderr, "midl : command line error MIDL1000 : missing source-file name\n");
        return 1;
    }
    const std::string idl_path = absolute_path(idl_file);
    if (!file_exists(idl_path)) {
        std::fprintf(stderr, "midl : command line error MIDL1001 : cannot open input file %s\n", idl_file.c_str());
        return 1;
    }
    const std::string name = stem_of(idl_path);
    const std::string dir = out_dir.empty() ? std::filesystem::current_path().string() : absolute_path(out_dir);
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    if (header.empty()) {
        header = name + ".h";
    }
    if (iid_file.empty()) {
        iid_file = name + "_i.c";
    }
    if (proxy_file.empty()) {
        proxy_file = name + "_p.c";
    }
    if (dlldata_file.empty()) {
        dlldata_file = "dlldata.c";
    }

    // A corrected copy keeps the file name, which names widl's outputs; the
    // original's directory stays on the search path for its imports.
    TempDir temp;
    std::string widl_input = idl_path;
    const auto idl_text = read_file(idl_path);
    const std::string widl_text = idl_text ? with_widl_result_sizes(with_widl_integer_names(*idl_text)) : "";
    if (idl_text && widl_text != *idl_text) {
        widl_input = temp.path() + file_name_of(idl_path);
        write_file(widl_input, widl_text);
        widl_options.insert(widl_options.begin(), {"-I", directory_of(idl_path)});
    }

    // widl copies the -H name verbatim into the proxy's #include, so it runs
    // inside the output directory with bare file names.
    const std::string widl = cross_tool(*target, "widl");
    const std::string bits = target->bits == 64 ? "-m64" : "-m32";
    std::vector<std::string> command{widl, bits, "-Oif"};
    command.insert(command.end(), widl_options.begin(), widl_options.end());
    if (directory_exists(wine_idl_dir)) {
        command.insert(command.end(), {"-I", wine_idl_dir});
    } else {
        std::fprintf(stderr, "midl : warning : %s is missing (install libwine-dev)\n", wine_idl_dir);
    }
    command.insert(command.end(), {"-h", "-H", header, "-p", "-P", proxy_file, "-u", "-U", iid_file, widl_input});
    if (run_program(command, dir) != 0) {
        return 1;
    }
    // --dlldata is ignored together with -h/-p, hence a run of its own.
    if (run_program({widl, bits, "--dlldata-only", "--dlldata=" + dlldata_file, name}, dir) != 0) {
        return 1;
    }
    const std::string proxy_path = dir + "/" + proxy_file;
    const auto proxy = read_file(proxy_path);
    if (!proxy) {
        std::fprintf(stderr, "midl : error MIDL2000 : widl wrote no %s\n", proxy_file.c_str());
        return 1;
    }
    if (!write_file(proxy_path, with_iunknown_proxy_prototypes(corrected_proxy_format_strings(*proxy)))) {
        std::fprintf(stderr, "midl : error MIDL2000 : cannot write %s\n", proxy_path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tarnwick::tools
