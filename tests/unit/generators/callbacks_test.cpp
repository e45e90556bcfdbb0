// The callback interface's methods: how each kind of a callback's
// parameter travels to the caller's function.
#include <gtest/gtest.h>

#include <string>

#include "generators/callbacks.h"
#include "unit/emit/emit_fixture.h"

namespace tarnwick {
namespace {

// The callback interface's block in the IDL file of `header_text`.
std::string callback_interface_of(const std::string& header_text) {
    test::ParsedHeader header(header_text);
    EXPECT_EQ(header.parse_result, 0) << header.messages();
    Printer printer(header.settings, header.names, header.model(), Dialect::Idl);
    return callback_interface_idl(printer, "6d0c2f55-3f1a-4c57-9a36-1e2b8c1d0f01");
}

// A structure or number the DLL lends comes back when it is writable; a
// string goes one way.
TEST(CallbackInterface, LentElementsGoInAndComeBackWhenWritable) {
    const std::string idl = callback_interface_of(
        "struct pt { int x; int y; };\n"
        "typedef int (*visit_fn)(const struct pt *point, int *weight, char *name, void *user);\n"
        "int visit(visit_fn fn, void *user);");
    EXPECT_NE(idl.find("HRESULT __stdcall Callback1([in] unsigned long long tarnwick_function, [out, ref] int *retval, "
                       "[in, unique] const struct pt*p1, [in, out, unique] int*p2, "
                       "[in, string, unique] char*p3, [in] unsigned long long p4); "),
              std::string::npos)
        << idl;
}

// The interface follows every declaration: a tag that a typedef of the same
// name names by then is written by the typedef, which the IDL compiler
// reads as a type name and not as the start of a structure (json-c's
// printbuf).
TEST(CallbackInterface, NamesALaterTypedefOfTheSameTag) {
    const std::string idl = callback_interface_of(
        "struct printbuf;\n"
        "typedef int to_string_fn(struct printbuf *pb, int level);\n"
        "struct printbuf { char *buf; int bpos; };\n"
        "typedef struct printbuf printbuf;\n"
        "int set_printer(to_string_fn *fn);\n"
        "void on_entry(void (*fn)(struct other *o, int n));");
    EXPECT_NE(idl.find("[in, out, unique] printbuf*p1, [in] int p2); "), std::string::npos) << idl;
    EXPECT_EQ(idl.find("struct printbuf"), std::string::npos) << idl;
}

}  // namespace
}  // namespace tarnwick
