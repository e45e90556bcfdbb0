// The wrapper DLL: its source, module-definition file and build commands.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/run.h"
#include "generators/generators.h"
#include "support/test_support.h"
#include "unit/emit/emit_fixture.h"
#include "unit/generators/generator_fixture.h"

namespace tarnwick {
namespace {

// The header covers cases the generator handles apart: a structure with a pointer member, plain
// structure and enum results, string and byte pointer results, a pointer to an array, __stdcall,
// an opaque handle type, and varargs and va_list functions.
const char* const MYLIB =
    "typedef struct S { int n; unsigned char *data; } S;\n"
    "struct T { int a; int b; };\n"
    "enum E { E0, E1 };\n"
    "int f(const char *s, int *out);\n"
    "void h(int a, unsigned char *buf);\n"
    "char *g(void);\n"
    "unsigned char *ub(int n);\n"
    "int *k(void);\n"
    "int (*pa(void))[10];\n"
    "S getS(void);\n"
    "struct T getT(void);\n"
    "enum E getE(void);\n"
    "int __stdcall sc(char c, short s, double d);\n"
    "typedef struct db db;\n"
    "int db_open(const char *name, db **out);\n"
    "typedef char *va_list;\n"
    "int put(char *buffer, int size, const char *format, ...);\n"
    "char *vput(const char *format, va_list ap);\n";

// The lines from the one equal to `first`, `count` of them.
std::vector<std::string> block_from(const std::vector<std::string>& lines, const std::string& first, size_t count) {
    auto start = std::find(lines.begin(), lines.end(), first);
    // An absent first line gives an empty vector, which then fails the comparison with the
    // expected block.
    if (start == lines.end()) return {};
    // The count is clamped to the lines left, so asking for 18 lines from a line three from the
    // end gives three and the comparison fails instead of reading past the end.
    return std::vector<std::string>(start, start + std::min<ptrdiff_t>(count, lines.end() - start));
}

class WrapperDll : public ::testing::Test {
protected:
    // parsed is declared first, so the header is parsed before anything else; its settings are
    // copied into run and then the header name and build directory override them, while subclasses
    // pass their own header text.
    explicit WrapperDll(const char* header = MYLIB) : parsed(header), run(fake.host()) {
        run.diag.out = output.stream();
        run.settings = parsed.settings;
        run.settings.header_file_name = "mylib.h";
        run.settings.build_dir = "C:\\w";
        run.names = product_names(run.settings);
        test::set_placeholder_tools(run.tools);
        // The flag's address lets a test turn linking into failure after construction.
        test::link_by_creating_outputs(fake, &link_fails);
    }

    std::string stored(const std::string& file) {
        // A missing file reads as empty, so the test fails on a comparison rather than on an
        // absent value.
        return fake.files.read_text("C:\\w\\Wrapper_mylib\\Wrapper_dll\\" + file).value_or("");
    }

    test::ParsedHeader parsed;
    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
    bool link_fails = false;
};

TEST_F(WrapperDll, SourceForTheNormalDirection) {
    // The parse result is checked first, with the parser messages printed, so a bad header shows
    // as such rather than as a mismatch in the generated text.
    ASSERT_EQ(parsed.parse_result, 0) << parsed.messages();
    generate_wrapper_dll(run, parsed.model());
    const std::string text = stored("mylib_64.c");
    test::expect_golden("wrapper", "mylib_64.c", text);
    const auto lines = test::lines_of(text);
    // The forwarded body zeroes the result, returns it if init fails, passes &retval after the
    // link for a non-void function and reports a failed call through tarnwick_failed; the 18 lines
    // include the trailing blank line.
    EXPECT_EQ(block_from(lines, "int f (const char *s, int *out)", 18),
              (std::vector<std::string>{"int f (const char *s, int *out)", "{ ", "    int retval = 0; ", "",
                                        "  HRESULT result;", "", "  if (!mylib_init())", "  {", "    return(retval);",
                                        "  }", "  if (FAILED (result = Imylib_f (mylib_link, &retval, s, out))) ",
                                        "  {", "    tarnwick_failed (\"Forward call to f\", result);", "  } ",
                                        "", "  return(retval);", "} ", " "}));
    // A failure tells the caller through SetLastError; a message box only
    // when the environment asks for one.
    EXPECT_NE(text.find("  SetLastError(code);\n}\n"), std::string::npos);
    EXPECT_NE(text.find("GetEnvironmentVariableA(\"TARNWICK_ERROR_BOXES\""), std::string::npos);
    EXPECT_EQ(text.find("tarnwick_error"), std::string::npos);
    // A char* result crosses as an unsigned long handle in tarnwick_retval beside the pointer
    // itself.
    EXPECT_NE(text.find("  char * retval = 0; \n  unsigned long tarnwick_retval = 0; \n  void *tarnwick_copy; \n"),
              std::string::npos);
    EXPECT_NE(text.find("Imylib_g (mylib_link, &retval, &tarnwick_retval)"), std::string::npos);
    // The copy length is strlen+1 against a size of 1024+1, and the marshalled block is freed with
    // CoTaskMemFree before the copy is returned.
    EXPECT_NE(text.find("  tarnwick_copy = tarnwick_owned_copy (tarnwick_retval, retval, strlen (retval) + 1, 1024+1); \n"
                        "  CoTaskMemFree(retval);\n  return((char*) tarnwick_copy); \n"),
              std::string::npos);
    // A void function passes no &retval.
    EXPECT_NE(text.find("Imylib_h (mylib_link, a, buf)"), std::string::npos);
    // The buffer of a structure result is the block the call brought,
    // kept until the next call.
    EXPECT_NE(text.find("static S tmp; \n  S retval = {0}; \n\n  static unsigned char *buf0;\n"),
              std::string::npos);
    // Each call frees the block kept from the last call and keeps the new one in buf0, so the
    // returned data pointer stays valid until the next call.
    EXPECT_NE(text.find("  CoTaskMemFree(buf0);\n  buf0 = retval.data;\n  tmp.data = buf0;\n"), std::string::npos);
    EXPECT_NE(text.find("    struct T retval = {0}; "), std::string::npos);
    EXPECT_NE(text.find("    enum E retval = 0; "), std::string::npos);
    // The normal direction joins the multithreaded apartment.
    EXPECT_NE(text.find("CoInitializeEx(NULL, COINIT_MULTITHREADED)"), std::string::npos);
    EXPECT_EQ(output.text(), "Info I1105: Starting dll generation\n");
}

TEST_F(WrapperDll, ModuleDefinitionAndCommands) {
    generate_wrapper_dll(run, parsed.model());
    // Exports follow header order, then the four memory helpers, each with a trailing blank.
    EXPECT_EQ(stored("mylib.def"),
              "LIBRARY mylib_64.dll\nEXPORTS\nf\nh\ng\nub\nk\npa\ngetS\ngetT\ngetE\nsc\ndb_open\nput\nvput\n"
              "mylib_ReadMem \n"
              "mylib_WriteMem \nmylib_AllocHeap \nmylib_FreeHeap \n");
    const std::string dir = "C:\\w\\Wrapper_mylib\\Wrapper_dll\\";
    // The wrapper has no MIDL step; it links com_64.lib, found through /LIBPATH, together with
    // ole32 and user32.
    EXPECT_EQ(fake.shell.commands,
              (std::vector<std::string>{
                  "del \"" + dir + "mylib_64.dll\" 2>nul",
                  "mkdir \"" + dir + "\" 2>nul",
                  "RC /nologo INC64 VCINC \"" + dir + "version.rc\"",
                  "CL64  \"" + dir + "mylib_64.c\" \"" + dir +
                      "version.res\" \"" + dir + "mylib.def\" /Fo\"" + dir +
                      "\\\" INC64 VCINC /MT /DWIN32 /D_WINDOWS /Z7 /DEBUG /D_USRDLL /O2 /GS /Gy /DREGISTER_PROXY_DLL "
                      "/nologo /link com_64.lib rpcrt4.lib rpcns4.lib kernel32.lib uuid.lib ole32.lib user32.lib "
                      "/subsystem:windows /machine:x64 /DLL LIB64 VCLIB64 /LIBPATH:\"C:\\\\Tarnwick\" /OUT:\"" + dir +
                      "mylib_64.dll\"",
              }));
}

// wcslib's wcsset, which wchar.h declares too: the wrapper's function has
// a name of its own and is exported under the header's.
class WrapperDllSystemName : public WrapperDll {
protected:
    WrapperDllSystemName() : WrapperDll("struct wcsprm;\nint wcsset(struct wcsprm *wcs);\nint wcsfree(struct wcsprm *wcs);\n") {
        // system_names is set after the header is parsed but before the test calls model().
        parsed.system_names = {"wcsset"};
    }
};

TEST_F(WrapperDllSystemName, FunctionNamedLikeASystemOneIsExportedUnderItsName) {
    ASSERT_EQ(parsed.parse_result, 0) << parsed.messages();
    generate_wrapper_dll(run, parsed.model());
    const std::string text = stored("mylib_64.c");
    // Both the prototype and the definition are renamed, and no unrenamed definition is left.
    EXPECT_NE(text.find("\nint tarnwick_wcsset (struct wcsprm *wcs);\n"), std::string::npos);
    EXPECT_NE(text.find("\nint tarnwick_wcsset (struct wcsprm *wcs)\n{ \n"), std::string::npos);
    EXPECT_EQ(text.find("int wcsset"), std::string::npos);
    // So does the interface's method, which a macro of the header's name
    // (IStream_Read of COBJMACROS) would otherwise swallow in the call.
    EXPECT_NE(text.find("Imylib_tarnwick_wcsset (mylib_link, &retval, "), std::string::npos);
    // The failure message keeps the header's name.
    EXPECT_NE(text.find("\"Forward call to wcsset\""), std::string::npos);
    // The alias line exports tarnwick_wcsset as wcsset; wcsfree, not a system name, is listed
    // plain.
    EXPECT_EQ(stored("mylib.def"),
              "LIBRARY mylib_64.dll\nEXPORTS\nwcsset=tarnwick_wcsset\nwcsfree\nmylib_ReadMem \nmylib_WriteMem \n"
              "mylib_AllocHeap \nmylib_FreeHeap \n");
}

TEST_F(WrapperDll, ReversedSingleThreaded) {
    run.settings.reverse_direction = true;
    // Reversing moves the source to mylib_32.c; the names are recomputed before the threading flag
    // is added.
    run.names = product_names(run.settings);
    run.settings.option_flags |= OPTION_SINGLE_THREADED;
    generate_wrapper_dll(run, parsed.model());
    const std::string text = stored("mylib_32.c");
    test::expect_golden("wrapper", "mylib_32_sta.c", text);
    // Single-threaded selects the apartment-threaded model.
    EXPECT_NE(text.find("CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)"), std::string::npos);
    EXPECT_NE(text.find("\"mylib_32.dll\", MB_OK|MB_ICONERROR"), std::string::npos);
    // The reversed DLL is 32-bit, but its heap helpers carry the 64-bit addresses of the server
    // side.
    EXPECT_NE(text.find("unsigned long long __stdcall mylib_FreeHeap(unsigned long long addr) \n"), std::string::npos);
    // The link command is the last one recorded, and it targets x86.
    EXPECT_NE(fake.shell.commands.back().find("/machine:x86 /DLL LIB32 VCLIB32"), std::string::npos);
}

TEST_F(WrapperDll, MissingDllIsFatal) {
    link_fails = true;
    // Only the fatal message is searched for, since the start message comes before it.
    EXPECT_EQ(test::exit_code_of([&] { generate_wrapper_dll(run, parsed.model()); }), EXIT_FATAL);
    EXPECT_NE(output.text().find("Fatal F4015: Building DLL failed, exiting program!\nWrapper Error"),
              std::string::npos);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

class RealApiWrapper : public WrapperDll {
protected:
    // The wrapper is generated once in the constructor, so each test only reads text and lines;
    // the header holds an opaque handle, a union, an untagged structure, callback parameters, one
    // declaration of two functions, and db_close twice.
    RealApiWrapper()
        : WrapperDll("typedef struct db db;\n"
                     "typedef union u { int i; float f; } U;\n"
                     "typedef struct { int x; } PT;\n"
                     "db *db_open(const char *name);\n"
                     "int db_close(db *d);\n"
                     "int db_apply(db *d, int (*f) (char **out));\n"
                     "void db_each(void (*f) (char **text));\n"
                     "PT db_where(int (*f) (char **out));\n"
                     "union u db_value(int i);\n"
                     "int db_first(void), db_second(int x);\n"
                     "int db_close(db *d);\n") {
        generate_wrapper_dll(run, parsed.model());
        text = stored("mylib_64.c");
        lines = test::lines_of(text);
    }

    std::string text;
    std::vector<std::string> lines;
};

// A function whose callback takes a char** is not forwarded: it sets ERROR_CALL_NOT_IMPLEMENTED
// and returns 0 for int, nothing for void, and a memset structure for PT.
TEST_F(RealApiWrapper, FunctionsThatCannotCrossFailWithTheResultTypesZero) {
    EXPECT_EQ(block_from(lines, "int db_apply (db *d, int (*f) (char **out))", 5),
              (std::vector<std::string>{"int db_apply (db *d, int (*f) (char **out))", "{ ",
                                        "  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);", "  return(0);", "} "}));
    EXPECT_EQ(block_from(lines, "void db_each (void (*f) (char **text))", 4),
              (std::vector<std::string>{"void db_each (void (*f) (char **text))", "{ ",
                                        "  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);", "} "}));
    EXPECT_EQ(block_from(lines, "PT db_where (int (*f) (char **out))", 9),
              (std::vector<std::string>{"PT db_where (int (*f) (char **out))", "{ ",
                                        "  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);", "  {", "    PT zero;",
                                        "    memset(&zero, 0, sizeof(zero));", "    return(zero);", "  }", "} "}));
    // Still exported, so that programs importing them load.
    EXPECT_NE(stored("mylib.def").find("db_apply\ndb_each\n"), std::string::npos);
}

TEST_F(RealApiWrapper, HandlesBecomePointersOfTheCaller) {
    // A db pointer crosses as an unsigned long, cast through ULONG_PTR in both directions.
    EXPECT_NE(text.find("db *db_open (const char *name)\n{ \n    unsigned long retval = 0; \n"), std::string::npos);
    EXPECT_NE(text.find("\n  return((db*)(ULONG_PTR) retval);\n"), std::string::npos);
    EXPECT_NE(text.find("Imylib_db_close (mylib_link, &retval, (unsigned long)(ULONG_PTR) d))) \n"), std::string::npos);
}

TEST_F(RealApiWrapper, UnionResultsNameTheInterfacesStructure) {
    EXPECT_NE(text.find("struct u db_value (int i);\n"), std::string::npos);
    // The union result appears as struct u in both the prototype and the definition.
    EXPECT_NE(text.find("struct u db_value (int i)\n{ \n    struct u retval = {0}; \n"), std::string::npos);
}

TEST_F(RealApiWrapper, SeveralFunctionsOfOneDeclarationGetOneHeadEach) {
    EXPECT_NE(text.find("int db_first (void);\nint db_second (int x);\n"), std::string::npos);
    EXPECT_NE(text.find("int db_first (void)\n{ \n"), std::string::npos);
    EXPECT_NE(text.find("int db_second (int x)\n{ \n"), std::string::npos);
}

// db_close is declared twice: one prototype, one definition, one export.
TEST_F(RealApiWrapper, AFunctionDeclaredTwiceIsForwardedOnce) {
    for (const char* once : {"int db_close (db *d);\n", "int db_close (db *d)\n{ \n"}) {
        ASSERT_NE(text.find(once), std::string::npos) << once;
        // find equal to rfind means the first and last occurrence coincide, so, once presence is
        // asserted, each text appears exactly once.
        EXPECT_EQ(text.find(once), text.rfind(once)) << once;
    }
    const std::string def = stored("mylib.def");
    EXPECT_NE(def.find("\ndb_close\n"), std::string::npos);
    // The newlines around the name keep a longer name that merely contains db_close from matching.
    EXPECT_EQ(def.find("\ndb_close\n"), def.rfind("\ndb_close\n"));
}

// One connection for the process, made under a lock by the first call and
// again only after the server was lost, at most once a second.
TEST_F(RealApiWrapper, ConnectionIsMadeOnceAndAgainOnlyAfterALoss) {
    EXPECT_NE(text.find("static SRWLOCK tarnwick_lock = SRWLOCK_INIT;\n"), std::string::npos);
    EXPECT_NE(text.find("  AcquireSRWLockExclusive(&tarnwick_lock);\n"), std::string::npos);
    // A lost connection is retried at most once per 1000 ticks of GetTickCount.
    EXPECT_NE(text.find("  if (tarnwick_lost && GetTickCount() - tarnwick_retry_tick < 1000)\n"), std::string::npos);
    EXPECT_NE(text.find("  if (tarnwick_lost || !tarnwick_cookie)\n  {\n    result = tarnwick_connect(&step);\n"),
              std::string::npos);
    // find and rfind also agree when both are npos, so this allows zero or one MessageBoxA.
    EXPECT_EQ(text.find("MessageBoxA"), text.rfind("MessageBoxA"));
}

// The copy of a const result lives in writable memory ("const char
// *zlibVersion(void)" crashed the caller in strncpy).
class ConstResults : public WrapperDll {
protected:
    ConstResults()
        : WrapperDll("typedef struct { int x; } PT;\nconst char *version(void);\n"
                     "const unsigned char *table(void);\nconst PT *origin(void);\n") {}
};

TEST_F(ConstResults, AreCopiedIntoWritableStatics) {
    ASSERT_EQ(parsed.parse_result, 0) << parsed.messages();
    generate_wrapper_dll(run, parsed.model());
    const std::string text = stored("mylib_64.c");
    // Strings get 1024+1 bytes, byte pointers 1024, and a structure one value, all in non-const
    // statics.
    EXPECT_NE(text.find("static char tmp[1024+1];\n  const char * retval = 0; \n"), std::string::npos) << text;
    EXPECT_NE(text.find("static unsigned char tmp[1024];\n"), std::string::npos) << text;
    EXPECT_NE(text.find("static PT tmp; \n"), std::string::npos) << text;
    // No static in the text is declared const.
    EXPECT_EQ(text.find("static const"), std::string::npos) << text;
}

// Results the DLL allocated: the wrapper keeps one copy per DLL pointer,
// passes the DLL's pointer for a copy, and a freeing function drops it.
class OwnedResults : public WrapperDll {
protected:
    OwnedResults()
        : WrapperDll("typedef struct { int x; } PT;\nchar *dup_text(const char *s);\nvoid free_text(void *p);\n"
                     "int keep_text(void *p);\nPT *origin(void);\nunsigned char *bytes(void);\n") {}
};

TEST_F(OwnedResults, GoBackAsTheDllsPointers) {
    ASSERT_EQ(parsed.parse_result, 0) << parsed.messages();
    generate_wrapper_dll(run, parsed.model());
    const std::string text = stored("mylib_64.c");
    const auto lines = test::lines_of(text);
    EXPECT_NE(text.find("static void *tarnwick_owned_copy(unsigned long dll, const void *data, size_t length, size_t size)\n"),
              std::string::npos);
    EXPECT_NE(text.find("static unsigned long tarnwick_owned_in(const void *pointer)\n"), std::string::npos);
    // free_text passes the server its handle through tarnwick_owned_in and drops the local copy
    // only after the call.
    EXPECT_EQ(block_from(lines, "void free_text (void *p)", 14),
              (std::vector<std::string>{"void free_text (void *p)", "{ ", "  HRESULT result;", "",
                                        "  if (!mylib_init())", "  {", "    return;", "  }",
                                        "  if (FAILED (result = Imylib_free_text (mylib_link, tarnwick_owned_in (p)))) ",
                                        "  {", "    tarnwick_failed (\"Forward call to free_text\", result);", "  } ",
                                        "  tarnwick_owned_drop (p);", "} "}));
    // Not a freeing name: the copy stays.
    EXPECT_NE(text.find("Imylib_keep_text (mylib_link, &retval, tarnwick_owned_in (p))"), std::string::npos);
    // A single occurrence shows that keep_text does not drop its copy.
    EXPECT_EQ(text.find("tarnwick_owned_drop (p);"), text.rfind("tarnwick_owned_drop (p);"));
    // For a PT result the length and size are both sizeof(PT); for the byte result both are 1024,
    // since no strlen applies.
    EXPECT_NE(text.find("tarnwick_owned_copy (tarnwick_retval, retval, sizeof(PT), sizeof(PT)); \n"), std::string::npos);
    EXPECT_NE(text.find("tarnwick_owned_copy (tarnwick_retval, retval, 1024, 1024); \n"), std::string::npos);
}

TEST_F(OwnedResults, UseTheServersHandleWidthReversed) {
    run.settings.reverse_direction = true;
    run.names = product_names(run.settings);
    // Both settings are reversed because the model is built from the parsed header's settings and
    // the file name from run's.
    parsed.settings.reverse_direction = true;
    generate_wrapper_dll(run, parsed.model());
    const std::string text = stored("mylib_32.c");
    // The handle is unsigned long long because the server on the other side is 64-bit.
    EXPECT_NE(text.find("  unsigned long long dll = (unsigned long long)(ULONG_PTR) pointer;\n"), std::string::npos);
    EXPECT_NE(text.find("  unsigned long long tarnwick_retval = 0; \n"), std::string::npos);
}

TEST_F(WrapperDll, NullPointerResultsStayNull) {
    generate_wrapper_dll(run, parsed.model());
    const auto lines = test::lines_of(stored("mylib_64.c"));
    // Thirty lines reach the null check inside g's body, and the four lines from there return NULL
    // directly.
    const auto g = block_from(lines, "char *g (void)", 30);
    const auto null_check = std::find(g.begin(), g.end(), "  if (!retval) ");
    ASSERT_NE(null_check, g.end());
    EXPECT_EQ(std::vector<std::string>(null_check, null_check + 4),
              (std::vector<std::string>{"  if (!retval) ", "  {", "    return(NULL);", "  }"}));
}

// The call with a callback goes first without the caller's object, and
// again with it when the server has none for the function yet; a count the
// interface's 32 bits cannot carry fails the call before it is made.
class CallsWithCallbacksAndWideCounts : public WrapperDll {
protected:
    CallsWithCallbacksAndWideCounts()
        : WrapperDll("typedef int (*cb)(int v, void *user);\nint apply(cb fn, void *user, int mode);\n"
                     "int hash(unsigned char *out, const unsigned char *in, unsigned long long inlen);\n") {}
};

TEST_F(CallsWithCallbacksAndWideCounts, AreMadeAsTheServerNeedsThem) {
    generate_wrapper_dll(run, parsed.model());
    const auto lines = test::lines_of(stored("mylib_64.c"));
    // The first call sends the object from tarnwick_callbacks_first; if the server answers
    // TARNWICK_E_NO_CALLBACKS and no object was sent, the loop sends &tarnwick_callbacks and calls
    // again, and a second such answer ends the loop because the object is now set.
    const auto apply = block_from(lines, "  tarnwick_object = tarnwick_callbacks_first (&tarnwick_shared);", 6);
    EXPECT_EQ(apply, (std::vector<std::string>{
                         "  tarnwick_object = tarnwick_callbacks_first (&tarnwick_shared);",
                         "  while ((result = Imylib_apply (mylib_link, &retval, tarnwick_callback_in ((void (*)(void)) fn, "
                         "tarnwick_shared), tarnwick_context_in ((const void *) user), mode, tarnwick_object)) == "
                         "TARNWICK_E_NO_CALLBACKS && !tarnwick_object)",
                         "  {", "    tarnwick_object = &tarnwick_callbacks;", "  }", "  if (FAILED (result)) "}));
    // For inlen 0x100000000 the call fails with ERROR_ARITHMETIC_OVERFLOW before it is made, while
    // 0xffffffff still passes; the length then goes both as the 64-bit value and cast to unsigned
    // long.
    EXPECT_EQ(block_from(lines, "  if (inlen > 0xffffffffULL)", 6),
              (std::vector<std::string>{"  if (inlen > 0xffffffffULL)", "  {", "    SetLastError(ERROR_ARITHMETIC_OVERFLOW);",
                                        "    return(retval);", "  }",
                                        "  if (FAILED (result = Imylib_hash (mylib_link, &retval, out, in, inlen, "
                                        "(unsigned long) inlen))) "}));
}

}  // namespace
}  // namespace tarnwick
