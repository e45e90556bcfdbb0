// Parameters without names get one name, chosen once: the IDL method, the
// server's call and the wrapper's forwarding function all use it.
#include <gtest/gtest.h>

#include <string>

#include "core/run.h"
#include "frontend/frontend.h"
#include "generators/generators.h"
#include "support/test_support.h"
#include "unit/emit/emit_fixture.h"
#include "unit/generators/generator_fixture.h"

namespace tarnwick {
namespace {

// db_close has one unnamed parameter, db_read an unnamed one next to one named p2, and db_hook
// three unnamed ones, one of them a function pointer. The in_func typedef's parameters and
// db_version's void list must stay unnamed.
const char* const UNNAMED =
    "typedef struct db { int id; } db;\n"
    "typedef unsigned (*in_func)(void *, unsigned char **);\n"
    "int db_close(db *);\n"
    "int db_read(db *handle, char *, int p2);\n"
    "void db_hook(db *, in_func, int (*)(void));\n"
    "int db_version(void);\n";

class UnnamedParameters : public ::testing::Test {
protected:
    // parsed is built from the header before the run, so run.settings can copy its settings.
    // Naming happens once, in the constructor, so every test sees the renamed model and its
    // warnings.
    UnnamedParameters() : parsed(UNNAMED), run(fake.host()) {
        run.diag.out = output.stream();
        run.settings = parsed.settings;
        run.settings.header_file_name = "mylib.h";
        run.settings.build_dir = "C:\\w";
        run.names = product_names(run.settings);
        run.settings.dll_path = "C:\\w\\mylib.dll";
        test::set_placeholder_tools(run.tools);
        // The fake linker creates the expected outputs unless link_fails is set; the flag is read
        // through its address when the link runs.
        test::link_by_creating_outputs(fake, &link_fails);
        // The IDL generator writes into Wrapper_idl, so the folder must already exist in the fake
        // file system.
        fake.files.add_directory("C:\\w\\Wrapper_mylib\\Wrapper_idl");
        name_unnamed_parameters(*parsed.front);
    }

    std::string stored(const std::string& file) {
        // A missing file reads as empty, which the tests turn into assertion failures.
        return fake.files.read_text("C:\\w\\Wrapper_mylib\\" + file).value_or("");
    }

    test::ParsedHeader parsed;
    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
    bool link_fails = false;
};

TEST_F(UnnamedParameters, EachGetsAWarningAtItsStart) {
    ASSERT_EQ(parsed.parse_result, 0);
    // "p2" is a name of the header, so the second position takes the long form.
    EXPECT_EQ(
        parsed.messages(),
        "Warning W2403 in file - at line 3, column 14: Parameter 1 of function 'db_close' has no name, using 'p1'\n"
        "Warning W2403 in file - at line 4, column 25: Parameter 2 of function 'db_read' has no name, using "
        "'tarnwick_p2'\n"
        "Warning W2403 in file - at line 5, column 14: Parameter 1 of function 'db_hook' has no name, using 'p1'\n"
        "Warning W2403 in file - at line 5, column 20: Parameter 2 of function 'db_hook' has no name, using "
        "'tarnwick_p2'\n"
        "Warning W2403 in file - at line 5, column 29: Parameter 3 of function 'db_hook' has no name, using "
        "'p3'\n");
}

TEST_F(UnnamedParameters, IdlServerAndWrapperUseTheSameNames) {
    generate_idl_file(run, parsed.model());
    generate_server_program(run, parsed.model());
    generate_wrapper_dll(run, parsed.model());
    const std::string idl = stored("Wrapper_idl\\mylib.idl");
    const std::string server = stored("Wrapper_exe\\mylib_32.c");
    const std::string wrapper = stored("Wrapper_dll\\mylib_64.c");
    ASSERT_FALSE(idl.empty());
    ASSERT_FALSE(server.empty());
    ASSERT_FALSE(wrapper.empty());
    // The IDL passes a db pointer as [in, out, unique] and returns the C result through [out, ref]
    // retval.
    EXPECT_NE(idl.find("HRESULT db_close ([out, ref] int *retval, [in, out, unique] db *p1);"), std::string::npos);
    EXPECT_NE(idl.find(" char *tarnwick_p2, [in] int p2);"), std::string::npos);
    EXPECT_NE(server.find("HRESULT Omylib_db_close (Imylib *This, int *retval, db *p1)"), std::string::npos);
    EXPECT_NE(server.find("  *retval = db_close (p1); "), std::string::npos);
    // The named handle and p2 keep their names, and only the unnamed middle parameter takes the
    // long form.
    EXPECT_NE(server.find("  *retval = db_read (handle, tarnwick_p2, p2); "), std::string::npos);
    // db_hook takes callbacks and does not cross; the wrapper's stub still
    // names its parameters alike.
    EXPECT_EQ(server.find("db_hook"), std::string::npos);
    EXPECT_NE(wrapper.find("int db_close (db *p1)\n{"), std::string::npos);
    EXPECT_NE(wrapper.find("Imylib_db_close (mylib_link, &retval, p1)"), std::string::npos);
    // The wrapper's stub prints the function-pointer parameter with its name inside the
    // parentheses, keeping its (void) list.
    EXPECT_NE(wrapper.find("void db_hook (db *p1, in_func tarnwick_p2, int (*p3) (void))\n{"), std::string::npos);
}

// Types of parameters and typedefs of function types keep their parameters
// unnamed, and a function of no parameters has none to name.
TEST_F(UnnamedParameters, OnlyTheForwardedFunctionsOwnParametersAreNamed) {
    // function(2) counts only function declarations, so index 2 is db_hook; the typedefs are not
    // counted.
    const SyntaxNode* hook = parsed.function(2);
    ASSERT_NE(hook, nullptr);
    std::string printed = parsed.print(hook, 0, false);
    EXPECT_EQ(printed, "void db_hook (db *p1, in_func tarnwick_p2, int (*p3) (void))");
    // A (void) list stays as it is and gets no name.
    EXPECT_EQ(parsed.print(parsed.function(3), 0, false), "int db_version (void)");
    // external(1) is the second top-level declaration, the in_func typedef, whose own parameters
    // must stay unnamed.
    EXPECT_EQ(parsed.print(parsed.external(1), 0, false), "typedef unsigned (*in_func) (void *, unsigned char **);");
}

// Parameters named like keywords of the IDL language ("cJSON_CreateBool
// (cJSON_bool boolean)") or like the generated methods' locals
// ("sqlite3_free_table(char **result)") are renamed in every product.
TEST(ReservedParameterNames, AreRenamedWithAWarning) {
    // The typedef module_ takes that name, so "module" becomes "module__". interface_ and buffer
    // are used as they are, while buf12 is renamed.
    test::ParsedHeader parsed(
        "typedef int module_;\nint make(int boolean, char *module, int interface_, char **result, int buf12, "
        "int buffer);\n");
    ASSERT_EQ(parsed.parse_result, 0);
    name_unnamed_parameters(*parsed.front);
    const std::string reserved = "a word the generated code cannot use";
    // The columns again give each parameter's start: "int make(int " is 13 characters, so boolean
    // is at column 14.
    EXPECT_EQ(parsed.messages(),
              "Warning W2409 in file - at line 2, column 14: Parameter 1 of function 'make' is named 'boolean', " +
                  reserved + ", using 'boolean_'\n"
                  "Warning W2409 in file - at line 2, column 29: Parameter 2 of function 'make' is named 'module', " +
                  reserved + ", using 'module__'\n"
                  "Warning W2409 in file - at line 2, column 60: Parameter 4 of function 'make' is named 'result', " +
                  reserved + ", using 'result_'\n"
                  "Warning W2409 in file - at line 2, column 72: Parameter 5 of function 'make' is named 'buf12', " +
                  reserved + ", using 'buf12_'\n");
    EXPECT_EQ(parsed.print(parsed.function(0), 0, false),
              "int make (int boolean_, char *module__, int interface_, char **result_, int buf12_, int buffer)");
}

}  // namespace
}  // namespace tarnwick
