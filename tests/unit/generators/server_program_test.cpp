// The server program: its source, module-definition file and build commands.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/run.h"
#include "generators/generators.h"
#include "support/test_support.h"
#include "unit/emit/emit_fixture.h"
#include "unit/generators/generator_fixture.h"

namespace tarnwick {
namespace {

// The header covers a plain function, a void one, a __stdcall one, one that returns a pointer to
// an array, pointer results, a variadic function and a va_list one.
const char* const MYLIB =
    "int f(const char *s, int *out);\n"
    "void h(int a, unsigned char *buf);\n"
    "int __stdcall sc(char c, short s, double d);\n"
    "int (*pa(void))[10];\n"
    "char *g(void);\n"
    "unsigned char *ub(int n);\n"
    "typedef char *va_list;\n"
    "int put(char *buffer, int size, const char *format, ...);\n"
    "char *vput(const char *format, va_list ap);\n";

class ServerProgram : public ::testing::Test {
protected:
    // Derived fixtures pass their own header. The DLL file is added with a small content so that
    // it exists, and the export listing is marked as read, so no dumper runs during generation.
    explicit ServerProgram(const char* header = MYLIB) : parsed(header), run(fake.host()) {
        run.diag.out = output.stream();
        run.settings = parsed.settings;
        run.settings.header_file_name = "mylib.h";
        run.settings.build_dir = "C:\\w";
        run.names = product_names(run.settings);
        run.settings.dll_path = "C:\\w\\mylib.dll";
        fake.files.add_file(run.settings.dll_path, "MZ");
        test::set_placeholder_tools(run.tools);
        run.dll_exports.state = DllExports::State::Read;
        // Three exports with ordinals 1 to 3: a stdcall-decorated name, a C++-decorated name and a
        // plain one.
        run.dll_exports.entries = parse_export_listing({
            "Dump of file mylib.dll",
            "    ordinal hint RVA      name",
            "",
            "          1    0 00001000 _sc@16",
            "          2    1 00001010 ?ub@@YAPAEH@Z",
            "          3    2 00001020 f",
            "",
            "  Summary",
        });
        test::link_by_creating_outputs(fake, &link_fails);
    }

    // The 32-bit source is the default; reversed runs write the "_64" file.
    std::string source(const std::string& suffix = "_32") {
        return fake.files.read_text("C:\\w\\Wrapper_mylib\\Wrapper_exe\\mylib" + suffix + ".c").value_or("");
    }

    test::ParsedHeader parsed;
    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
    bool link_fails = false;
};

TEST_F(ServerProgram, SourceForTheNormalDirection) {
    generate_server_program(run, parsed.model());
    const std::string text = source();
    test::expect_golden("server", "mylib_32.c", text);
    const auto lines = test::lines_of(text);
    // The method for f is followed for seven lines: its header, the call storing into *retval, a
    // blank line, S_OK, the closing brace and a separator line.
    auto method = std::find(lines.begin(), lines.end(), "HRESULT Omylib_f (Imylib *This, int *retval, const char *s, int *out)");
    ASSERT_NE(method, lines.end());
    EXPECT_EQ(std::vector<std::string>(method, method + 7),
              (std::vector<std::string>{"HRESULT Omylib_f (Imylib *This, int *retval, const char *s, int *out)", "{ ",
                                        "  *retval = f (s, out); ", "", "  return (S_OK);", "} ", " "}));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3],
              "STDCOM_DEFINE_CLASS (Omylib, 1, \"COM WRAPPER SERVER\", NULL, 0, 0, &Omylib_iface ); ");
    EXPECT_EQ(lines[lines.size() - 2], "STDCOM_DEFINE_COMPONENTEXE (mylib_32, 0, &_Omylib_); ");
    // The stub's identifiers compile with the server, not as a source of their own.
    EXPECT_EQ(lines.back(), "#include \"C:\\w\\Wrapper_mylib\\Wrapper_stub\\mylib_i.c\" ");
    // Each DLL function gets a pointer type named with a "p" prefix and a variable with the
    // function's own name, filled in through GetProcAddress.
    EXPECT_NE(text.find("typedef int( *pf )(const char*, int*);\npf f;\n"), std::string::npos);
    EXPECT_NE(text.find("typedef int( __stdcall *psc )(char, short, double);\n"), std::string::npos);
    EXPECT_NE(text.find("typedef int(*(( *ppa )()))[10];\n"), std::string::npos);
    // The name passed to GetProcAddress is the decorated one from the export listing, not the
    // header's name.
    EXPECT_NE(text.find("GetProcAddress(dllhandle, \"_sc@16\")"), std::string::npos);
    EXPECT_EQ(output.text(), "Info I1103: Starting exe generation\n");
    // The DLL by full path only (its own folder, else the registered path),
    // its imports from its folder and the system's, never the current folder.
    EXPECT_EQ(text.find("LoadLibrary("), std::string::npos);
    EXPECT_EQ(text.find("C:\\\\w\\\\mylib.dll"), std::string::npos);
    EXPECT_NE(text.find("LoadLibraryExW(path, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)"),
              std::string::npos);
    EXPECT_NE(text.find("  SetDllDirectoryW(L\"\"); \n"), std::string::npos);
    // The DLL's own name is the one compiled in, widened with MultiByteToWideChar.
    EXPECT_NE(text.find("MultiByteToWideChar(CP_ACP, 0, \"mylib.dll\", -1, name + 1, "), std::string::npos);
    EXPECT_NE(text.find("if(!handle && dllpath && MultiByteToWideChar(CP_ACP, 0, dllpath, -1, path, "),
              std::string::npos);
}

TEST_F(ServerProgram, ModuleDefinitionFromTheDumper) {
    generate_server_program(run, parsed.model());
    // Names found in the listing get their ordinal after "@": f is @3, "_sc@16" loses its leading
    // underscore and keeps @1, and the C++ name "?ub@@YAPAEH@Z" is matched to ub and gets @2. The
    // other names have no ordinal.
    EXPECT_EQ(fake.files.read_text("C:\\w\\Wrapper_mylib\\Wrapper_exe\\mylib.def").value_or(""),
              "LIBRARY mylib.dll \nEXPORTS\nf   @3\nh\nsc@16   @1\npa\ng\nub   @2\nput\nvput\n");
    // The reversed run writes the same file without any ordinals, even though the listing is still
    // marked as read.
    run.settings.reverse_direction = true;
    run.names = product_names(run.settings);
    generate_server_program(run, parsed.model());
    EXPECT_EQ(fake.files.read_text("C:\\w\\Wrapper_mylib\\Wrapper_exe\\mylib.def").value_or(""),
              "LIBRARY mylib.dll \nEXPORTS\nf\nh\nsc\npa\ng\nub\nput\nvput\n");
}

TEST_F(ServerProgram, MissingDllIsReportedWithAWarning) {
    fake.files.remove(run.settings.dll_path);
    // An empty DllExports means nothing was read, so generation looks for the file itself and
    // finds it missing.
    run.dll_exports = DllExports{};
    generate_server_program(run, parsed.model());
    EXPECT_EQ(output.text(), "Info I1103: Starting exe generation\n"
                             "Warning W2408: Dll \"C:\\w\\mylib.dll\" not found, the exe is built without export "
                             "ordinals\n");
    // The missing DLL costs exactly one warning, and the .def file is still written, just without
    // ordinals.
    EXPECT_EQ(run.diag.warning_count, 1);
    EXPECT_EQ(fake.files.read_text("C:\\w\\Wrapper_mylib\\Wrapper_exe\\mylib.def").value_or(""),
              "LIBRARY mylib.dll \nEXPORTS\nf\nh\nsc\npa\ng\nub\nput\nvput\n");
}

TEST_F(ServerProgram, BuildCommands) {
    run.settings.option_flags |= OPTION_VERBOSE;
    generate_server_program(run, parsed.model());
    const std::string dir = "C:\\w\\Wrapper_mylib\\Wrapper_exe\\";
    // In order: delete the old exe, create the folder, compile version.rc, make the import library
    // from the .def file, then compile and link the server with version.res. Verbose mode adds
    // echoes but does not change this list.
    EXPECT_EQ(fake.shell.commands,
              (std::vector<std::string>{
                  "del \"" + dir + "mylib_32.exe\" 2>nul",
                  "mkdir \"" + dir + "\" 2>nul",
                  "RC /nologo INC32 VCINC \"" + dir + "version.rc\"",
                  "LIB /NOLOGO /machine:x86 /DEF:\"" + dir + "mylib.def\" /OUT:\"" + dir + "mylib_32.lib\"",
                  "CL32  \"" + dir + "mylib_32.c\" \"" + dir +
                      "version.res\" /Fo\"" + dir +
                      "\\\" INC32 VCINC /MT /DWIN32 /D_WINDOWS /D_NDEBUG /O2 /GS /Gy /nologo /link com_32.lib "
                      "kernel32.lib user32.lib gdi32.lib winspool.lib comdlg32.lib advapi32.lib shell32.lib "
                      "ole32.lib oleaut32.lib uuid.lib odbc32.lib odbccp32.lib RpcRT4.lib rpcns4.lib Shlwapi.lib "
                      "/subsystem:windows LIB32 VCLIB32 /LIBPATH:\"C:\\\\Tarnwick\" /LIBPATH:\"" + dir +
                      "\\\" /OUT:\"" + dir + "mylib_32.exe\"",
              }));
}

// Logging, a log path and single-threading are combined with the reversed direction, so one golden
// file covers all three.
TEST_F(ServerProgram, ReversedWithLoggingAndSingleThreaded) {
    run.settings.reverse_direction = true;
    run.names = product_names(run.settings);
    run.settings.logging_enabled = true;
    run.settings.log_path = "C:\\\\logs\\\\mylib.log";
    run.settings.option_flags |= OPTION_SINGLE_THREADED;
    generate_server_program(run, parsed.model());
    const std::string text = source("_64");
    test::expect_golden("server", "mylib_64_logging_sta.c", text);
    // Logging prints strings quoted with %s, pointers as 0x%p and results as %d after "->"; a void
    // function such as h prints nothing after its argument list.
    EXPECT_NE(text.find("    fprintf (log_exe, \"f (\\\"%s\\\", 0x%p) -> %d \\n\", s, out, (*retval));\n"),
              std::string::npos);
    EXPECT_NE(text.find("    fprintf (log_exe, \"h (%d, 0x%p)  \\n\", a, buf);\n"), std::string::npos);
    // A log that cannot be opened switches logging off instead of crashing.
    EXPECT_NE(text.find("    log_exe = fopen (logpath_exe, \"w\");\n    if(log_exe == NULL) \n    {\n"
                        "      globallog = 0; \n    }\n"),
              std::string::npos);
    // The second argument of the component definition is 1 here, where the normal run gives 0.
    EXPECT_NE(text.find("STDCOM_DEFINE_COMPONENTEXE (mylib_64, 1, &_Omylib_); "), std::string::npos);
    const std::string& link = fake.shell.commands.back();
    EXPECT_EQ(link.rfind("CL64  ", 0), 0u);
    // The 64-bit link lists VCINC before INC64 and adds /machine:x64 before the library paths.
    EXPECT_NE(link.find("/Fo\"C:\\w\\Wrapper_mylib\\Wrapper_exe\\\\\" VCINC INC64 /MT"), std::string::npos);
    EXPECT_NE(link.find("/link com_64.lib kernel32.lib"), std::string::npos);
    EXPECT_NE(link.find("/subsystem:windows /machine:x64 LIB64 VCLIB64 /LIBPATH:"), std::string::npos);
}

TEST_F(ServerProgram, DumperThatCannotStartEndsTheStageQuietly) {
    // An unreadable export listing stops the stage after the del and mkdir commands: no .def file
    // and no build. The message has no newline.
    run.dll_exports = DllExports{DllExports::State::Unreadable, {}};
    generate_server_program(run, parsed.model());
    EXPECT_EQ(output.text(), "Info I1103: Starting exe generation\nDumpbin failed!");
    EXPECT_FALSE(fake.files.has_file("C:\\w\\Wrapper_mylib\\Wrapper_exe\\mylib.def"));
    EXPECT_EQ(fake.shell.commands.size(), 2u);
}

TEST_F(ServerProgram, MissingProgramIsFatal) {
    // With link_fails set the fake linker creates no exe, and the missing program is fatal.
    link_fails = true;
    EXPECT_EQ(test::exit_code_of([&] { generate_server_program(run, parsed.model()); }), EXIT_FATAL);
    EXPECT_NE(output.text().find("Fatal F4013: Building Exe failed, exiting program!\nWrapper Error"),
              std::string::npos);
}

class EmptyServerProgram : public ServerProgram {
protected:
    // A header with only a typedef still gets the interface with its watchdog method and the
    // FreeHeap service.
    EmptyServerProgram() : ServerProgram("typedef int T;\n") {}
};

TEST_F(EmptyServerProgram, HeaderWithoutFunctionsStillGetsTheServices) {
    generate_server_program(run, parsed.model());
    const std::string text = source();
    EXPECT_NE(text.find("STDCOM_DEFINE_INTERFACE (Omylib, Imylib, iface, \n  Omylib_PidWatchDog _ \n"),
              std::string::npos);
    EXPECT_NE(text.find("HRESULT __stdcall Omylib_mylib_FreeHeap(Imylib *This, unsigned long *retval, unsigned long "
                        "addr) \n"),
              std::string::npos);
}

// strtok_r, which string.h declares too: the server's pointer to the DLL's
// function has a name of its own; the DLL's export keeps the header's.
class SystemNamedServer : public ServerProgram {
protected:
    SystemNamedServer() : ServerProgram("char *strtok_r(char *s, const char *sep, char **last);\nint f(int n);\n") {
        // system_names is set after the header is parsed but before model() is called, so the
        // generator sees strtok_r as a name that the system also declares.
        parsed.system_names = {"strtok_r"};
    }
};

TEST_F(SystemNamedServer, PointsToTheDllsFunctionUnderANameOfItsOwn) {
    generate_server_program(run, parsed.model());
    const std::string text = source();
    // Both the pointer type and the variable take the tarnwick_ prefix, while GetProcAddress still
    // asks the DLL for "strtok_r" and the COM method keeps the header's name.
    EXPECT_NE(text.find("\nptarnwick_strtok_r tarnwick_strtok_r;\ntypedef int( *pf )(int);\npf f;\n"), std::string::npos);
    EXPECT_NE(text.find("tarnwick_strtok_r = (ptarnwick_strtok_r)(GetProcAddress(dllhandle, \"strtok_r\"));"),
              std::string::npos);
    EXPECT_NE(text.find("  tmp = tarnwick_strtok_r (s, sep, last); \n"), std::string::npos);
    EXPECT_NE(text.find("HRESULT Omylib_strtok_r (Imylib *This, "), std::string::npos);
    EXPECT_EQ(text.find("pstrtok_r"), std::string::npos);
}

// "(__stdcall NAME)" puts the convention on the name; before a "*" it is
// the pointed-to function's, and the function itself keeps the default (it
// returns a function pointer, so it does not cross at all).
class ParenthesisedConventions : public ServerProgram {
protected:
    ParenthesisedConventions()
        : ServerProgram("int (__stdcall sc)(char c, short s, double d);\nvoid (__stdcall *f(int n))(void);\n") {}
};

TEST_F(ParenthesisedConventions, DecorateOnlyTheFunctionsOwnConvention) {
    generate_server_program(run, parsed.model());
    const std::string text = source();
    // Stdcall decoration rounds each argument up to four bytes: char 4, short 4 and double 8 make
    // 16, so the name is "_sc@16". f's would be "_f@4" and must not appear.
    EXPECT_NE(text.find("GetProcAddress(dllhandle, \"_sc@16\")"), std::string::npos);
    EXPECT_EQ(text.find("_f@4"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The header has a callback parameter, a variadic function, two functions in one declaration,
// __stdcall written before the return type, and a pointer to a handle.
const char* const REAL_API =
    "typedef struct db db;\n"
    "db *db_open(const char *name);\n"
    "int db_apply(db *d, int (*f)(char **out));\n"
    "int db_log(db *d, int count, ...);\n"
    "int db_first(void), db_second(int x);\n"
    "__stdcall char *db_name(int id);\n"
    "void db_close(db **d);\n";

class RealApiServer : public ServerProgram {
protected:
    RealApiServer() : ServerProgram(REAL_API) {}
};

TEST_F(RealApiServer, FunctionsThatCannotCrossAreLeftOut) {
    generate_server_program(run, parsed.model());
    const std::string text = source();
    // A function that cannot cross must not appear anywhere in the source, not even in the
    // interface list, while db_open does.
    for (const char* name : {"db_apply", "db_log"}) {
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    }
    EXPECT_NE(text.find("  Omylib_db_open _ \n"), std::string::npos);
}

TEST_F(RealApiServer, SeveralFunctionsOfOneDeclarationGetOneMethodEach) {
    generate_server_program(run, parsed.model());
    const std::string text = source();
    // "int db_first(void), db_second(int x);" gives two methods; the empty (void) list is called
    // as "()".
    EXPECT_NE(text.find("HRESULT Omylib_db_first (Imylib *This, int *retval)\n{ \n  *retval = db_first (); \n"),
              std::string::npos);
    EXPECT_NE(text.find("HRESULT Omylib_db_second (Imylib *This, int *retval, int x)\n{ \n  *retval = db_second (x); \n"),
              std::string::npos);
}

TEST_F(RealApiServer, StdcallInTheSpecifiersOfAPointerResult) {
    generate_server_program(run, parsed.model());
    const std::string text = source();
    // __stdcall written before "char *" still goes into the pointer type, and the export is
    // decorated as "_db_name@4" for its one int argument.
    EXPECT_NE(text.find("typedef char*( __stdcall *pdb_name )(int);"), std::string::npos);
    EXPECT_NE(text.find("(GetProcAddress(dllhandle, \"_db_name@4\"))"), std::string::npos);
}

TEST_F(RealApiServer, HandlesAreAddressesOfA32BitServer) {
    generate_server_program(run, parsed.model());
    const std::string text = source();
    // A 32-bit server passes a handle as the pointer's own value cast to unsigned long, so it
    // needs no table and no base constant.
    EXPECT_NE(text.find("static unsigned long tarnwick_handle_out(const void *pointer) \n{ \n"
                        "  return (unsigned long) pointer; \n} \n"),
              std::string::npos);
    EXPECT_NE(text.find("  *retval = tarnwick_handle_out (db_open (name)); \n"), std::string::npos);
    EXPECT_EQ(text.find("TARNWICK_HANDLE_BASE"), std::string::npos);
}

TEST_F(RealApiServer, A64BitServerHandsOutTableNumbers) {
    run.settings.reverse_direction = true;
    run.names = product_names(run.settings);
    // parsed.settings is changed as well as run.settings, because the model is built from the
    // parsed settings.
    parsed.settings.reverse_direction = true;
    generate_server_program(run, parsed.model());
    const std::string text = source("_64");
    EXPECT_NE(text.find("static unsigned long long tarnwick_handle_out(const void *pointer) \n"), std::string::npos);
    EXPECT_NE(text.find("static void *tarnwick_handle_in(unsigned long long handle) \n"), std::string::npos);
    EXPECT_NE(text.find("HRESULT Omylib_db_open (Imylib *This, unsigned long long *retval, const char *name)"),
              std::string::npos);
    // The DLL writes into the server's pointer; its table number goes back.
    EXPECT_NE(text.find("HRESULT Omylib_db_close (Imylib *This, unsigned long long *d)\n{ \n"
                        "  db* tarnwick_d = d ? (db*) tarnwick_handle_in (*d) : NULL; \n"
                        "  db_close ((d ? &tarnwick_d : NULL)); \n"
                        "  if (d) *d = tarnwick_handle_out (tarnwick_d); \n"),
              std::string::npos);
}

// A 64-bit server drops the table entry of the one handle a function frees
// (a word of its name), and hands the number out again; with two handles it
// cannot tell which one goes, and a 32-bit server has no table.
const char* const FREEING_API =
    "typedef struct db db;\n"
    "db *db_open(const char *name);\n"
    "void db_free(db *d);\n"
    "int db_close_both(db *a, db *b);\n"
    "int db_freeze(db *d);\n";

class FreeingServer : public ServerProgram {
protected:
    FreeingServer() : ServerProgram(FREEING_API) {}

    // Sets the reversed direction in both the run and the parsed settings, rebuilds the names and
    // returns the 64-bit source.
    std::string reversed_source() {
        run.settings.reverse_direction = true;
        run.names = product_names(run.settings);
        parsed.settings.reverse_direction = true;
        generate_server_program(run, parsed.model());
        return source("_64");
    }

    // The text of a method, up to its return.
    static std::string method(const std::string& text, const std::string& name) {
        const size_t start = text.find("HRESULT Omylib_" + name + " (");
        if (start == std::string::npos) return "";
        // If the method has no "return (S_OK);", the length works out to the rest of the text, so
        // the whole remainder is returned.
        return text.substr(start, text.find("return (S_OK);", start) - start);
    }
};

TEST_F(FreeingServer, DropsTheOneHandleAFunctionFrees) {
    const std::string text = reversed_source();
    // Out of the hash before the DLL frees the address, which another
    // thread may get again at once; the number free after the call.
    EXPECT_NE(method(text, "db_free").find("{ \n  int tarnwick_unhashed = tarnwick_handle_unhash (d); \n"
                                           "  db_free ((db*) tarnwick_handle_in (d)); \n"
                                           "  tarnwick_handle_drop (d, tarnwick_unhashed); \n"),
              std::string::npos)
        << method(text, "db_free");
    // Each kept method must exist, so that a missing method cannot pass the two find checks by
    // returning an empty string.
    for (const char* kept : {"db_close_both", "db_freeze", "db_open"}) {
        EXPECT_NE(method(text, kept), "") << kept;
        EXPECT_EQ(method(text, kept).find("tarnwick_handle_unhash"), std::string::npos) << kept;
        EXPECT_EQ(method(text, kept).find("tarnwick_handle_drop"), std::string::npos) << kept;
    }
    // A dropped number is taken again before the table grows.
    EXPECT_NE(text.find("number = tarnwick_free_count ? tarnwick_free_numbers[--tarnwick_free_count] : "
                        "++tarnwick_handle_count; \n"),
              std::string::npos);
}

TEST_F(FreeingServer, A32BitServerHasNoTableToDropFrom) {
    generate_server_program(run, parsed.model());
    // Neither handle-freeing helper may appear in the 32-bit source.
    EXPECT_EQ(source().find("tarnwick_handle_unhash"), std::string::npos);
    EXPECT_EQ(source().find("tarnwick_handle_drop"), std::string::npos);
}

class ServerWithoutHandles : public ServerProgram {
protected:
    ServerWithoutHandles() : ServerProgram("int f(const char *s, int *out);\nconst char *version(void);\n") {}
};

TEST_F(ServerWithoutHandles, HasNoHandleConversions) {
    generate_server_program(run, parsed.model());
    // With no pointer handles in the header, not one tarnwick_handle helper is emitted.
    EXPECT_EQ(source().find("tarnwick_handle"), std::string::npos);
}

// A result the DLL may have allocated hands its pointer back as a handle.
TEST_F(ServerProgram, OwnedResultsHandTheirPointerBack) {
    generate_server_program(run, parsed.model());
    const std::string text = source();
    EXPECT_NE(text.find("static unsigned long tarnwick_handle_out(const void *pointer) \n"), std::string::npos);
    // g's char* result is returned twice: through retval as a string, and through tarnwick_retval
    // as the pointer's value as a handle, taken from tmp after the call.
    EXPECT_NE(text.find("HRESULT Omylib_g (Imylib *This, char  **retval, unsigned long *tarnwick_retval)"),
              std::string::npos);
    EXPECT_NE(text.find("  tmp = g (); \n  *tarnwick_retval = tarnwick_handle_out (tmp); \n"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
