// Results and out-parameters: the result parameter of the IDL method and of
// the server's method head, the server's call with the copy of the result,
// the client's call, buffer members, log arguments and value formats.
#include <gtest/gtest.h>

#include "emit_fixture.h"
#include "model/crossing.h"

namespace tarnwick {
namespace {

// Checks four texts that the printers derive from one function's model: the last line of the IDL
// output, the server method head, the server body that calls the wrapped function and copies its
// result, and the client call. A non-void result becomes a leading [out, ref] retval parameter,
// and the IDL method returns HRESULT. Some pointer and structure results are duplicated into
// CoTaskMemAlloc memory. Further tests pin down buffer-member paths, array element counts, log
// formats and abstract type text. SERVER_HEAD prints a function as a server method without
// declspecs or result stars.
constexpr PrintOptions SERVER_HEAD = PRINT_SERVER_METHOD | PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS;

// A header may declare types and several functions, but only the last function_table entry is
// checked, so helper declarations must come before it.
struct ForwardingCase {
    const char* header;  // the function is the last one declared
    const char* idl_method;
    const char* server_head;
    const char* server_body;
    const char* client_call;
};

class Forwarding : public ::testing::TestWithParam<ForwardingCase> {};

// One ParsedHeader serves all four checks. api_function builds the model lazily on its first call,
// and print_idl also reports the IDL stage's messages into the same capture.
TEST_P(Forwarding, ResultTravelsBackThroughRetval) {
    const ForwardingCase& c = GetParam();
    test::ParsedHeader header(c.header);
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    // With an empty function_table, this size_t subtraction wraps around and function() returns
    // nullptr, so every case must declare at least one function.
    const size_t last = header.front->function_table.size() - 1;
    const SyntaxNode* function = header.function(last);
    const std::string idl = header.print_idl();
    // rfind finds the last newline, and the text after it is the last IDL method, the one for the
    // function under test. With no newline, as for a one-function header, npos selects position 0
    // and the whole output is compared.
    EXPECT_EQ(idl.substr(idl.rfind('\n') == std::string::npos ? 0 : idl.rfind('\n') + 1), c.idl_method);
    // Printing the syntax node in the IDL dialect with SERVER_HEAD gives the server head, with
    // Imylib *This first and the base name mylib built into the method name.
    EXPECT_EQ(header.print(function, SERVER_HEAD, true), c.server_head);
    // With options 0, the routine writes the server body, which assigns the result to *retval or
    // copies it in.
    EXPECT_EQ(header.with_printer(true, [&](Printer& p, std::string& out) {
        print_call_with_copy_back(p, out, header.api_function(last), 0);
    }), c.server_body);
    // With PRINT_COPY_BACK, the same routine writes the client's call instead: mylib_link comes
    // first and each result parameter is passed by address, as &retval.
    EXPECT_EQ(header.with_printer(true, [&](Printer& p, std::string& out) {
        print_call_with_copy_back(p, out, header.api_function(last), PRINT_COPY_BACK);
    }), c.client_call);
}

// In these cases, char *, unsigned char * and int * results gain a second out parameter,
// tarnwick_retval, filled by tarnwick_handle_out(tmp). Const char *, pointer-to-array, structure
// and typedef-named results gain none. Strings get 1024+1 chars with a zero at index 1024, and
// byte buffers get 1024 bytes with size_is(1,1024). An int * copies one int. Array results copy
// their element count: 10 for int (*)[10], and 2*3 = 6 for short (*)[2][3]. A structure with a
// buffer member is copied whole, then its data pointer is reset and given its own 1024-element
// copy.
INSTANTIATE_TEST_SUITE_P(
    ByResultClass, Forwarding,
    ::testing::Values(
        ForwardingCase{"int f(const char *s, int *out);",
                       "HRESULT f ([out, ref] int *retval, [in, string, unique] const char *s, [in, out, unique] int *out);",
                       "HRESULT Omylib_f (Imylib *This, int *retval, const char *s, int *out)",
                       "  *retval = f (s, out); \n", "f (mylib_link, &retval, s, out)"},
        ForwardingCase{"void h(void);", "HRESULT h ();", "HRESULT Omylib_h (Imylib *This)", "  h (); \n",
                       "h (mylib_link)"},
        ForwardingCase{"void h(int a, unsigned char *buf);",
                       "HRESULT h ([in] int a, [in, out, unique, size_is(1024)] unsigned char *buf);",
                       "HRESULT Omylib_h (Imylib *This, int a, unsigned char *buf)", "  h (a, buf); \n",
                       "h (mylib_link, a, buf)"},
        ForwardingCase{"int __stdcall sv(void);", "HRESULT __stdcall sv ([out, ref] int *retval);",
                       "HRESULT __stdcall Omylib_sv (Imylib *This, int *retval)", "  *retval = sv (); \n",
                       "sv (mylib_link, &retval)"},
        ForwardingCase{"char *g(void);",
                       "HRESULT g ([out, ref, string] char  **retval, [out, ref] unsigned long *tarnwick_retval);",
                       "HRESULT Omylib_g (Imylib *This, char  **retval, unsigned long *tarnwick_retval)",
                       "  char  *tmp; \n"
                       "  *retval = NULL; \n"
                       "  tmp = g (); \n"
                       "  *tarnwick_retval = tarnwick_handle_out (tmp); \n"
                       "  if(tmp) \n"
                       "  { \n"
                       "    *retval = (char*) CoTaskMemAlloc((1024+1)*sizeof(char));\n"
                       "    if(*retval) \n"
                       "    { \n"
                       "      strncpy ( *retval, tmp, 1024); \n"
                       "      ((char *) *retval)[1024] = 0; \n"
                       "    } \n"
                       "  } \n",
                       "g (mylib_link, &retval, &tarnwick_retval)"},
        ForwardingCase{"const char *cg(void);", "HRESULT cg ([out, ref, string] const char  **retval);",
                       "HRESULT Omylib_cg (Imylib *This, const char  **retval)",
                       "  const char  *tmp; \n"
                       "  *retval = NULL; \n"
                       "  tmp = cg (); \n"
                       "  if(tmp) \n"
                       "  { \n"
                       "    *retval = (const char*) CoTaskMemAlloc((1024+1)*sizeof(const char));\n"
                       "    if(*retval) \n"
                       "    { \n"
                       "      strncpy ( *retval, tmp, 1024); \n"
                       "      ((char *) *retval)[1024] = 0; \n"
                       "    } \n"
                       "  } \n",
                       "cg (mylib_link, &retval)"},
        ForwardingCase{"unsigned char *ub(int n);",
                       "HRESULT ub ([out, ref, size_is(1,1024)] unsigned char  **retval, [out, ref] unsigned long "
                       "*tarnwick_retval, [in] int n);",
                       "HRESULT Omylib_ub (Imylib *This, unsigned char  **retval, unsigned long *tarnwick_retval, int n)",
                       "  unsigned char  *tmp; \n"
                       "  *retval = NULL; \n"
                       "  tmp = ub (n); \n"
                       "  *tarnwick_retval = tarnwick_handle_out (tmp); \n"
                       "  if(tmp) \n"
                       "  { \n"
                       "    *retval = (unsigned char*) CoTaskMemAlloc(1024*sizeof(unsigned char));\n"
                       "    if(*retval) \n"
                       "    { \n"
                       "      memcpy (*retval, tmp, 1024); \n"
                       "    } \n"
                       "  } \n",
                       "ub (mylib_link, &retval, &tarnwick_retval, n)"},
        ForwardingCase{"int *k(void);", "HRESULT k ([out, ref] int  **retval, [out, ref] unsigned long *tarnwick_retval);",
                       "HRESULT Omylib_k (Imylib *This, int  **retval, unsigned long *tarnwick_retval)",
                       "  int  *tmp; \n"
                       "  *retval = NULL; \n"
                       "  tmp = k (); \n"
                       "  *tarnwick_retval = tarnwick_handle_out (tmp); \n"
                       "  if(tmp) \n"
                       "  { \n"
                       "    *retval = (int*) CoTaskMemAlloc(sizeof(int));\n"
                       "    if(*retval) \n"
                       "    { \n"
                       "      memcpy (*retval, tmp, sizeof(int)); \n"
                       "    } \n"
                       "  } \n",
                       "k (mylib_link, &retval, &tarnwick_retval)"},
        ForwardingCase{"int (*pa(void))[10];", "HRESULT pa ([out, ref, size_is(1,10)] int (**retval)[10]);",
                       "HRESULT Omylib_pa (Imylib *This, int (**retval)[10])",
                       "  int (*tmp)[10];\n"
                       "  *retval = NULL; \n"
                       "  tmp = pa (); \n"
                       "  if(tmp) \n"
                       "  { \n"
                       "    *retval = (int(*)[10]) CoTaskMemAlloc((10)*sizeof(int));\n"
                       "    if(*retval) \n"
                       "    { \n"
                       "      memcpy (*retval, tmp, (10)*sizeof(int)); \n"
                       "    } \n"
                       "  } \n",
                       "pa (mylib_link, &retval)"},
        ForwardingCase{"short (*grid(int n))[2][3];", "HRESULT grid ([out, ref, size_is(1,6)] short (**retval)[2][3], [in] int n);",
                       "HRESULT Omylib_grid (Imylib *This, short (**retval)[2][3], int n)",
                       "  short (*tmp)[2][3];\n"
                       "  *retval = NULL; \n"
                       "  tmp = grid (n); \n"
                       "  if(tmp) \n"
                       "  { \n"
                       "    *retval = (short(*)[2][3]) CoTaskMemAlloc((6)*sizeof(short));\n"
                       "    if(*retval) \n"
                       "    { \n"
                       "      memcpy (*retval, tmp, (6)*sizeof(short)); \n"
                       "    } \n"
                       "  } \n",
                       "grid (mylib_link, &retval, n)"},
        ForwardingCase{"typedef struct { int n; unsigned char *data; } S;\nS getS(void);",
                       "HRESULT getS ([out, ref] S *retval);", "HRESULT Omylib_getS (Imylib *This, S *retval)",
                       "  S tmp; \n"
                       "  tmp = getS (); \n"
                       "  memcpy (retval, &tmp, sizeof(S)); \n"
                       "  retval->data = NULL; \n"
                       "  if(tmp.data) \n"
                       "  { \n"
                       "    retval->data = (unsigned char*) CoTaskMemAlloc(1024*sizeof(unsigned char)); \n"
                       "    if(retval->data) \n"
                       "    { \n"
                       "      memcpy (retval->data, tmp.data, 1024*sizeof(unsigned char));\n"
                       "    } \n"
                       "  } \n",
                       "getS (mylib_link, &retval)"},
        ForwardingCase{"typedef struct { int n; } T;\nT getT(void);", "HRESULT getT ([out, ref] T *retval);",
                       "HRESULT Omylib_getT (Imylib *This, T *retval)", "  *retval = getT (); \n",
                       "getT (mylib_link, &retval)"},
        ForwardingCase{"typedef char *PSTR;\nPSTR name(void);", "HRESULT name ([out, ref] PSTR *retval);",
                       "HRESULT Omylib_name (Imylib *This, PSTR *retval)", "  *retval = name (); \n",
                       "name (mylib_link, &retval)"},
        ForwardingCase{"typedef void VOID;\nVOID nothing(VOID);", "HRESULT nothing ();",
                       "HRESULT Omylib_nothing (Imylib *This)", "  nothing (); \n", "nothing (mylib_link)"}));

// The settings change after parsing but before model() or any Printer is first made. Both the
// server copy and the IDL follow them: strings allocate 300+1 chars, and byte buffers declare
// size_is(1,64).
TEST(Forwarding, StringAndBufferSizesComeFromTheRunSettings) {
    test::ParsedHeader header("char *g(void);\nunsigned char *ub(int n);");
    header.settings.max_string_size = 300;
    header.settings.max_buffer_size = 64;
    const std::string g = header.with_printer(true, [&](Printer& p, std::string& out) {
        print_call_with_copy_back(p, out, header.api_function(0), 0);
    });
    EXPECT_NE(g.find("CoTaskMemAlloc((300+1)*sizeof(char))"), std::string::npos) << g;
    EXPECT_NE(g.find("strncpy ( *retval, tmp, 300); "), std::string::npos) << g;
    // The IDL output joins its methods with newlines and ends without one, so the whole text is
    // compared here.
    EXPECT_EQ(header.print_idl(),
              "HRESULT g ([out, ref, string] char  **retval, [out, ref] unsigned long *tarnwick_retval);\n"
              "HRESULT ub ([out, ref, size_is(1,64)] unsigned char  **retval, [out, ref] unsigned long "
              "*tarnwick_retval, [in] int n);");
}

// Buffer paths are dotted member paths, listed in declaration order and descending into nested
// structures. PACKET yields frame.data, extra and second.data, while its char *name member yields
// none.
TEST(BufferMembers, PathsThroughNestedStructures) {
    test::ParsedHeader header(
        "typedef struct frame { int size; unsigned char *data; } FRAME;\n"
        "typedef struct packet { int id; FRAME frame; unsigned char *extra; char *name; FRAME second; } PACKET;\n"
        "struct frame by_tag(void);\n"
        "PACKET packet(void);\n");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    const std::vector<BufferMember>& packet_members = header.api_function(1).model->result_buffers;
    ASSERT_EQ(packet_members.size(), 3u);
    EXPECT_EQ(packet_members[0].path, "frame.data");
    EXPECT_EQ(packet_members[1].path, "extra");
    EXPECT_EQ(packet_members[2].path, "second.data");
    // A structure named by its tag is searched through its definition.
    const std::vector<BufferMember>& tag_members = header.api_function(0).model->result_buffers;
    ASSERT_EQ(tag_members.size(), 1u);
    EXPECT_EQ(tag_members[0].path, "data");
    // by_tag, holding one buffer path, is classed StructureWithBuffers.
    EXPECT_EQ(header.api_function(0).model->result, ResultClass::StructureWithBuffers);
}

// Twelve unsigned char * members, b0 to b11, are declared, but only the first MAX_BUFFER_PATHS are
// kept in declaration order, so the tenth path is b9. A union holding a buffer pointer gives no
// path, and its result stays Plain.
TEST(BufferMembers, AtMostTenPathsAndNoneInsideUnions) {
    std::string members;
    for (int i = 0; i < 12; ++i) members += "unsigned char *b" + std::to_string(i) + "; ";
    test::ParsedHeader header("typedef struct { " + members + "} MANY;\nMANY many(void);\n" +
                              "typedef union { unsigned char *p; int i; } U;\nU u(void);");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    const std::vector<BufferMember>& many = header.api_function(0).model->result_buffers;
    ASSERT_EQ(many.size(), static_cast<size_t>(MAX_BUFFER_PATHS));
    EXPECT_EQ(many[9].path, "b9");
    EXPECT_EQ(header.api_function(1).model->result, ResultClass::Plain);
}

// array_element_count multiplies every constant dimension of a declarator's type: 2*3*4 = 24 for a
// and 10 for b. external(n) walks the root's declaration list, and the first declarator of each
// declaration is used.
TEST(ArrayElementCount, MultipliesNestedConstantSizes) {
    test::ParsedHeader header("int a[2][3][4];\nint b[10];");
    ASSERT_EQ(header.parse_result, 0);
    EXPECT_EQ(array_element_count(declarator_type(list_element(declaration_declarators(header.external(0))))), 24);
    EXPECT_EQ(array_element_count(declarator_type(list_element(declaration_declarators(header.external(1))))), 10);
}

struct LogCase {
    const char* header;  // the function is the last one declared
    const char* format;
    const char* arguments;
};

class LogLine : public ::testing::TestWithParam<LogCase> {};

// function_type_of turns the last function_table cell into the function type that both log
// printers take. print_value_format writes the printf-style format, and print_log_arguments writes
// the matching argument list, with a comma before each argument.
TEST_P(LogLine, FormatAndArgumentsMatch) {
    test::ParsedHeader header(GetParam().header);
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    const SyntaxNode* function = function_type_of(header.function(header.front->function_table.size() - 1));
    EXPECT_EQ(header.with_printer(true, [&](Printer& p, std::string& out) { print_value_format(p, out, function); }),
              GetParam().format);
    EXPECT_EQ(header.with_printer(true, [&](Printer& p, std::string& out) {
        print_log_arguments(p, out, function, 0);
    }), GetParam().arguments);
}

// Formats follow the types: int and enum %d, pointers 0x%p, strings and char ** an escaped %s,
// unsigned and unsigned long %x, long long %lld, unsigned __int64 %llx, float %g, long double %lg.
// A result adds -> and a format for (*retval). A typedef-named structure expands member by member
// in braces, and a fixed array lists each element. A union, the struct P result named by its tag,
// struct Q, a bitfield structure and a variable-length array print placeholders or empty braces
// with no argument.
INSTANTIATE_TEST_SUITE_P(
    ValuesOfParametersAndResult, LogLine,
    ::testing::Values(
        LogCase{"int f(const char *s, int *out);", " (\\\"%s\\\", 0x%p) -> %d", ", s, out, (*retval)"},
        LogCase{"void h(int a, unsigned char *buf);", " (%d, 0x%p) ", ", a, buf"},
        LogCase{"void v(void);", " () ", ""},
        LogCase{"typedef struct { int n; unsigned char *data; char *name; } S;\nvoid t(S s);",
                " ({ %d, 0x%p, \\\"%s\\\" }) ", ", s.n, s.data, s.name"},
        LogCase{"struct P { short x; double y; };\nstruct P mk(unsigned u, unsigned long ul, long long ll);",
                " (%x, %x, %lld) -> {  -incomplete struct-  }", ", u, ul, ll"},
        LogCase{"typedef struct P { short x; double y; } P;\nP mk(void);", " () -> { %d, %g }",
                ", (*retval).x, (*retval).y"},
        LogCase{"union U { int i; };\nenum E { A };\nvoid w(union U u, enum E e, char c, float f, char **pp);",
                " ({  -union-  }, %d, %c, %g, \\\"%s\\\") ", ", e, c, f, pp"},
        LogCase{"void arr(int a[3], int n, int v[n], unsigned __int64 big, long double ld);",
                " ({%d, %d, %d}, %d, {}, %llx, %lg) ", ", a[0], a[1], a[2], n, big, ld"},
        LogCase{"struct Q;\nvoid q(struct Q x, struct R { int m : 3; } r);",
                " ({  -incomplete struct-  }, { -bitfield- }) ", ""}));

// An int a[70] parameter stops its format after 65 %d entries, a[0] to a[64], then writes ...
// before the closing brace.
TEST(LogLine, LongArraysStopAfterSixtyFiveElements) {
    test::ParsedHeader header("void big(int a[70]);");
    ASSERT_EQ(header.parse_result, 0);
    const SyntaxNode* function = function_type_of(header.function(0));
    std::string expected = " ({";
    for (int i = 0; i < 65; ++i) expected += "%d, ";
    expected += "...}) ";
    EXPECT_EQ(header.with_printer(true, [&](Printer& p, std::string& out) { print_value_format(p, out, function); }),
              expected);
    const std::string arguments = header.with_printer(true, [&](Printer& p, std::string& out) {
        print_log_arguments(p, out, function, 0);
    });
    // a[64] must be present and a[65] absent, which pins the cut right after the 65th element.
    EXPECT_NE(arguments.find(", a[64]"), std::string::npos);
    EXPECT_EQ(arguments.find(", a[65]"), std::string::npos);
}

struct AbstractCase {
    const char* header;
    PrintOptions options;
    const char* result;
    const char* function;
};

class AbstractType : public ::testing::TestWithParam<AbstractCase> {};

// The result type is printed with each case's options, and the whole function type always with
// PRINT_NO_CALLCONV. Both come out as abstract declarators without names.
TEST_P(AbstractType, ResultAndFunctionType) {
    const AbstractCase& c = GetParam();
    test::ParsedHeader header(c.header);
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    const SyntaxNode* function = function_type_of(header.function(0));
    EXPECT_EQ(header.with_printer(true, [&](Printer& p, std::string& out) {
        print_abstract_type(p, out, function_result(function), c.options);
    }), c.result);
    EXPECT_EQ(header.with_printer(true, [&](Printer& p, std::string& out) {
        print_abstract_type(p, out, function, PRINT_NO_CALLCONV);
    }), c.function);
}

// PRINT_NO_RESULT_STARS strips the pointer and array parts of the result, so int (*pa(void))[10]
// gives plain int, while without it char ** stays char**. Parameters lose their names but keep
// array sizes, as in unsigned char [4]. A function-pointer parameter prints as int(*)(int, char*),
// and a void parameter list prints as ().
INSTANTIATE_TEST_SUITE_P(
    AsCastsWriteThem, AbstractType,
    ::testing::Values(
        AbstractCase{"int f(const char *s, int *out);", PRINT_NO_RESULT_STARS | PRINT_NO_CALLCONV, "int",
                     "(const char*, int*)"},
        AbstractCase{"int __stdcall sf(int a, double d);", PRINT_NO_RESULT_STARS | PRINT_NO_CALLCONV, "int",
                     "(int, double)"},
        AbstractCase{"int (*pa(void))[10];", PRINT_NO_RESULT_STARS | PRINT_NO_CALLCONV, "int", "()"},
        AbstractCase{"char **names(struct S *s, unsigned char b[4]);", PRINT_NO_CALLCONV, "char**",
                     "(struct S*, unsigned char [4])"},
        AbstractCase{"void on(int (*cb)(int, char *));", PRINT_NO_CALLCONV, "void", "(int(*)(int, char*))"}));

}  // namespace
}  // namespace tarnwick
