// The DLL's exports as the dumper lists them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dll_exports.h"

namespace tarnwick {
namespace {

std::string rows_of(const std::vector<DllExport>& exports) {
    std::string text;
    for (const DllExport& e : exports) text += std::to_string(e.ordinal) + ":" + e.name + " ";
    return text;
}

// The lines above the table count too, and some of them start with a
// number ("89 number of functions"): only the table's rows are exports.
TEST(DllExportListing, RowsOfTheTableOnly) {
    const std::vector<std::string> listing = {
        "Dump of file zlib1.dll",
        "",
        "File Type: DLL",
        "",
        "  Section contains the following exports for zlib1.dll",
        "",
        "    00000000 characteristics",
        "           1 ordinal base",
        "          89 number of functions",
        "          88 number of names",
        "",
        "    ordinal hint RVA      name",
        "",
        "          1    0 00001AD0 adler32",
        "          2    1          AcquireLock (forwarded to NTDLL.RtlAcquireLock)",
        "          3      00001AE0 [NONAME]",
        "          4    2 00001B90 _sc@16",
        "",
        "  Summary",
        "",
        "        1000 .data",
    };
    EXPECT_EQ(rows_of(parse_export_listing(listing)), "1:adler32 2:AcquireLock 4:_sc@16 ");
}

TEST(DllExportListing, NoTableNoExports) {
    EXPECT_EQ(rows_of(parse_export_listing({"DUMPBIN : fatal error LNK1181: cannot open input file 'x.dll'"})), "");
    EXPECT_EQ(rows_of(parse_export_listing({})), "");
}

TEST(DllExportListing, UndecoratedNames) {
    const struct {
        const char* listed;
        const char* declared;
    } cases[] = {
        {"adler32", "adler32"},      {"_sc@16", "sc"},       {"sc@16", "sc"},        {"?ub@@YAPAEH@Z", "ub"},
        {"_plain", "_plain"},        {"name@x", "name@x"},   {"@fast@8", "fast"},
    };
    for (const auto& c : cases) EXPECT_EQ(undecorated_export(c.listed), c.declared) << c.listed;
}

// The server's ordinals keep the old lookup: "sc@16" of mingw-w64 is no
// ordinal of "sc", so its export goes by name as before.
TEST(DllExportListing, OrdinalsAndMembership) {
    const DllExports exports{DllExports::State::Read, {{1, "_sc@16"}, {2, "mingw@8"}, {3, "f"}}};
    EXPECT_EQ(exports.ordinal_of("sc"), 1);
    EXPECT_EQ(exports.ordinal_of("f"), 3);
    EXPECT_EQ(exports.ordinal_of("mingw"), 0);
    EXPECT_FALSE(exports.lacks("mingw"));
    EXPECT_TRUE(exports.lacks("g"));
    EXPECT_FALSE(DllExports{}.lacks("g"));
}

}  // namespace
}  // namespace tarnwick
