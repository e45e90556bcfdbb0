// What crosses the process boundary and how: handles, functions that cannot
// cross, buffers sized by their length parameters, function-pointer members,
// several functions in one declaration, enumeration results.
#include <gtest/gtest.h>

#include "emit_fixture.h"

namespace tarnwick {
namespace {

// Checks how the emitter turns a parsed C header into an IDL interface and into the C text that
// forwards each call on the server and client sides. Each test builds a test::ParsedHeader from a
// small header string. It then compares exact expected strings against print_idl, print_c, print
// of one declaration, or the call text from print_call_with_copy_back, and also checks the warning
// numbers found in messages(). Two parameterised fixtures, Methods and Blocked, run many headers
// through one shared assertion body; the other tests each cover one feature. SERVER_HEAD is the
// option set every test uses to print a function as the server's method head, with This and
// retval.
constexpr PrintOptions SERVER_HEAD = PRINT_SERVER_METHOD | PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS;

// Returns the text after the final newline, or the whole text when there is none. A text that ends
// with a newline gives an empty string. print_idl writes the last function's method as its last
// line, so Methods uses this to pick that method out.
std::string last_line(const std::string& text) {
    const auto end = text.rfind('\n');
    return end == std::string::npos ? text : text.substr(end + 1);
}

// The server's call of function `f` (options 0) or the client's
// (PRINT_COPY_BACK).
std::string forwarding_text(test::ParsedHeader& header, size_t f, PrintOptions options) {
    // Prints only the call statement or expression. Client locals and stores, which surround the
    // call in real output, are printed only by the tests that build their own printer lambdas
    // below. `f` indexes api_function, so blocked functions and typedefs are not counted.
    return header.with_printer(true, [&](Printer& p, std::string& out) {
        print_call_with_copy_back(p, out, header.api_function(f), options);
    });
}

// One row of the Methods suite: a header, the exact last line print_idl must produce for it, and
// the warnings it must draw. An empty warnings string means no warning at all.
struct MethodCase {
    const char* header;  // the method of the last function is compared
    const char* method;
    const char* warnings;  // the numbers of the warnings, in order ("2404 2407")
};

// Collects the four characters after each "Warning W" in order, joined by single spaces. For
// example, "Warning W2404 ... Warning W2407 ..." gives "2404 2407", and messages without any
// warning give "", which matches an empty MethodCase::warnings.
std::string warning_numbers(const std::string& messages) {
    std::string numbers;
    // The search resumes one character past the last match, so the same match is never counted
    // twice.
    for (size_t at = messages.find("Warning W"); at != std::string::npos; at = messages.find("Warning W", at + 1)) {
        if (!numbers.empty()) numbers += " ";
        // The offset 9 is the length of "Warning W"; the warning number is taken to be four
        // digits.
        numbers += messages.substr(at + 9, 4);
    }
    return numbers;
}

// Stateless fixture shared by the Handles and Buffers instantiations below.
class Methods : public ::testing::TestWithParam<MethodCase> {};

// Every row runs the same four checks: the header parses, the last IDL line matches, the warnings
// come in the listed order, and no error was counted.
TEST_P(Methods, CarryHandlesAndSizedBuffers) {
    const MethodCase& c = GetParam();
    test::ParsedHeader header(c.header);
    // ASSERT rather than EXPECT: after a failed parse, the printed IDL would be compared against a
    // broken model.
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(last_line(header.print_idl()), c.method);
    EXPECT_EQ(warning_numbers(header.messages()), c.warnings) << header.messages();
    EXPECT_EQ(header.diag.error_count, 0) << header.messages();
}

// Pointers to incomplete types cross as unsigned long integers: opaque typedefs of structures,
// forward-declared unions, and void pointers, including through typedef chains. Only the void
// pointer cases draw W2404. A C result becomes an [out, ref] retval parameter, and a void function
// has none. A pointer to a handle is [in, out], or only [in] when the pointee is const; with a
// count it gets size_is. In the md case, a typedef of a pointer to a structure with a body still
// crosses as a handle.
INSTANTIATE_TEST_SUITE_P(
    Handles, Methods,
    ::testing::Values(
        MethodCase{"typedef struct db db;\ndb *open(const char *name);",
                   "HRESULT open ([out, ref] unsigned long *retval, [in, string, unique] const char *name);", ""},
        MethodCase{"typedef struct db db;\nint close(db *d);", "HRESULT close ([out, ref] int *retval, [in] unsigned long d);",
                   ""},
        MethodCase{"union u;\nint peek(const union u *x);", "HRESULT peek ([out, ref] int *retval, [in] unsigned long x);", ""},
        MethodCase{"typedef void *HANDLE;\nHANDLE make(void);", "HRESULT make ([out, ref] unsigned long *retval);", "2404"},
        MethodCase{"typedef void *voidpf;\ntypedef voidpf LPVOID;\nvoid put(int n, LPVOID p);",
                   "HRESULT put ([in] int n, [in] unsigned long p);", "2404"},
        MethodCase{"struct HWND__ { int unused; };\ntypedef struct HWND__ *HWND;\nint show(HWND w, int how);",
                   "HRESULT show ([out, ref] int *retval, [in] unsigned long w, [in] int how);", ""},
        // A structure with a body, even a one-member one, is data.
        MethodCase{"struct P { int unused; int x; };\nint get(struct P *p);",
                   "HRESULT get ([out, ref] int *retval, [in, out, unique] struct P *p);", ""},
        // Complete at the end of the header: data, though declared later.
        MethodCase{"struct P;\nint get(struct P *p);\nstruct P { int x; };\nint other(struct P *q);",
                   "HRESULT other ([out, ref] int *retval, [in, out, unique] struct P *q);", ""},
        MethodCase{"typedef struct db db;\nint open2(const char *name, db **out);",
                   "HRESULT open2 ([out, ref] int *retval, [in, string, unique] const char *name, [in, out, unique] "
                   "unsigned long *out);",
                   ""},
        MethodCase{"typedef struct db db;\nint peek(db *const *d);",
                   "HRESULT peek ([out, ref] int *retval, [in, unique] unsigned long *d);", ""},
        MethodCase{"typedef struct db db;\nint close_all(db **items, int count);",
                   "HRESULT close_all ([out, ref] int *retval, [in, out, unique, size_is(count)] unsigned long *items, "
                   "[in] int count);",
                   ""},
        MethodCase{"typedef struct db db;\nint sum(db *const *items, int n);",
                   "HRESULT sum ([out, ref] int *retval, [in, unique, size_is(n)] unsigned long *items, [in] int n);", ""},
        MethodCase{"int query(void **object);", "HRESULT query ([out, ref] int *retval, [in, out, unique] unsigned long *object);",
                   "2404"},
        MethodCase{"typedef struct md { int pos; } *md_t;\nint md_open(md_t *h, int algo);\nint md_write(md_t h, int c);",
                   "HRESULT md_write ([out, ref] int *retval, [in] unsigned long h, [in] int c);", ""}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return "case" + std::to_string(info.index); });

// A pointer parameter takes its size_is from a length-named parameter. For compress2, a
// pointer-to-length parameter sizes and measures the output buffer through *destLen. A void buffer
// followed by a length crosses as unsigned char bytes, while a leading void *h becomes a handle
// and draws W2404. With no usable length, because the name is wrong (flags) or the type is float,
// the buffer gets size_is(1024) and W2407. A non-const char buffer also keeps [string].
INSTANTIATE_TEST_SUITE_P(
    Buffers, Methods,
    ::testing::Values(
        MethodCase{"unsigned long crc32(unsigned long crc, const unsigned char *buf, unsigned int len);",
                   "HRESULT crc32 ([out, ref] unsigned long *retval, [in] unsigned long crc, [in, unique, size_is(len)] "
                   "const unsigned char *buf, [in] unsigned int len);",
                   ""},
        MethodCase{"typedef unsigned char Bytef;\ntypedef unsigned long uLongf;\n"
                   "int compress2(Bytef *dest, uLongf *destLen, const Bytef *source, unsigned long sourceLen, int level);",
                   "HRESULT compress2 ([out, ref] int *retval, [in, out, unique, size_is(*destLen), length_is(*destLen)] "
                   "Bytef *dest, [in, out, unique] uLongf *destLen, [in, unique, size_is(sourceLen)] const Bytef *source, "
                   "[in] unsigned long sourceLen, [in] int level);",
                   ""},
        MethodCase{"typedef unsigned int size_t;\nint rd(void *h, unsigned char *buf, size_t size);",
                   "HRESULT rd ([out, ref] int *retval, [in] unsigned long h, [in, out, unique, size_is(size)] unsigned "
                   "char *buf, [in] size_t size);",
                   "2404"},
        MethodCase{"int name_of(int id, char *name, int cchName);",
                   "HRESULT name_of ([out, ref] int *retval, [in] int id, [in, out, unique, size_is(cchName)] char *name, "
                   "[in] int cchName);",
                   ""},
        MethodCase{"typedef const void *voidpc;\nunsigned int sum(voidpc data, unsigned int size);",
                   "HRESULT sum ([out, ref] unsigned int *retval, [in, unique, size_is(size)] const unsigned char *data, "
                   "[in] unsigned int size);",
                   ""},
        MethodCase{"int wr(void *h, void *buf, int len);",
                   "HRESULT wr ([out, ref] int *retval, [in] unsigned long h, [in, out, unique, size_is(len)] unsigned "
                   "char *buf, [in] int len);",
                   "2404"},
        MethodCase{"void h(unsigned char *buf, int flags);",
                   "HRESULT h ([in, out, unique, size_is(1024)] unsigned char *buf, [in] int flags);", "2407"},
        MethodCase{"void h(unsigned char *buf, float len);",
                   "HRESULT h ([in, out, unique, size_is(1024)] unsigned char *buf, [in] float len);", "2407"},
        MethodCase{"void g(char *text, const char *label, int n);",
                   "HRESULT g ([in, out, string, unique, size_is(1024)] char *text, [in, string, unique] const char *label, "
                   "[in] int n);",
                   "2407"}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return "case" + std::to_string(info.index); });

// The accepted names mix bare words (n, len, cb), a prefix followed by a capital (cbData, nSize)
// and suffixes (destLen, buf_size, itemCount, maxBytes). The rejected names are near misses: cbx
// has a lowercase letter after cb, and sizes or number only begin with a length word.
TEST(LengthNames, FollowTheDocumentedRule) {
    for (const char* name : {"n", "len", "Length", "size", "count", "cb", "cch", "num", "nbytes", "cbData", "nSize",
                             "destLen", "buf_size", "itemCount", "maxBytes"}) {
        EXPECT_TRUE(is_length_name(name)) << name;
    }
    for (const char* name : {"flags", "level", "seed", "index", "x", "number", "nothing", "cbx", "sizes"}) {
        EXPECT_FALSE(is_length_name(name)) << name;
    }
}

// A count must name the array's elements. It can be a bare n, num or Count, or be built on the
// array's singular (items gives num_items, nItems, item_count, ITEM_COUNT; counters gives
// nCounters), or on the name after a p prefix (num_dbs with pDbs). Byte lengths never count: size,
// len and nbytes are rejected even for items. So are counts of something else (num_threads,
// thread_count with p_codec, nIndex), and near misses such as nitems, counter and numeric.
TEST(CountNames, CountTheArraysThingsNeverBytes) {
    const std::pair<const char*, const char*> counts[] = {
        {"n", "items"},          {"num", "items"},       {"Count", "items"},    {"num_items", "items"},
        {"numItems", "items"},   {"nItems", "items"},    {"item_count", "items"}, {"itemCount", "items"},
        {"ITEM_COUNT", "items"}, {"nCounters", "counters"}, {"count", "p_codec"}, {"num_dbs", "pDbs"},
    };
    for (const auto& [count, array] : counts) EXPECT_TRUE(is_count_name(count, array)) << count << " " << array;
    const std::pair<const char*, const char*> others[] = {
        {"size", "items"},      {"len", "items"},     {"nbytes", "items"},    {"nIndex", "items"},
        {"number", "items"},    {"numeric", "items"}, {"account", "items"},   {"num_threads", "p_codec"},
        {"thread_count", "p_codec"}, {"counter", "items"}, {"nitems", "items"}, {"index", "items"},
    };
    for (const auto& [count, array] : others) EXPECT_FALSE(is_count_name(count, array)) << count << " " << array;
}

// One row of the Blocked suite. reason is the exact blocking_reason text the blocked function's
// model must carry.
struct BlockedCase {
    const char* header;  // the last function cannot cross
    const char* reason;
};

class Blocked : public ::testing::TestWithParam<BlockedCase> {};

// The appended "int after(void);" makes the blocked function the second-to-last entry of the front
// end's function table, hence size() - 2. The after method must still be printed, and it must be
// the only HRESULT in the IDL. That proves the blocked function got no method while the rest of
// the header still printed. The whole header must draw exactly one W2405.
TEST_P(Blocked, GetNoMethodAndOneWarning) {
    const BlockedCase& c = GetParam();
    test::ParsedHeader header(std::string(c.header) + "\nint after(void);");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.api_function(header.front->function_table.size() - 2).model->blocking_reason, c.reason);
    const std::string idl = header.print_idl();
    EXPECT_EQ(idl.substr(idl.rfind('\n') + 1), "HRESULT after ([out, ref] int *retval);");
    EXPECT_EQ(idl.find("HRESULT", 0), idl.rfind("HRESULT")) << idl;
    EXPECT_EQ(warning_numbers(header.messages()), "2405") << header.messages();
}

// Worked sizes for the structure cases: 70000 chars plus an int give 70004 bytes; an int and 2 *
// (32 * 1024) = 65536 chars give at least 65540; HISTORY / 2 = 32768 shorts give 65536. All exceed
// 65535. The long double and flexible array results are reached through a pointer member of the
// returned structure. A pointer to a 64-bit length blocks, while a 64-bit length passed by value
// is narrowed (see NarrowedLengths). A structure whose first member is an lpVtbl pointer counts as
// a COM interface.
INSTANTIATE_TEST_SUITE_P(
    Reasons, Blocked,
    ::testing::Values(BlockedCase{"int apply(int (*f)(char **out), int x);", "callback parameter f: its parameter out is a pointer"},
                      BlockedCase{"typedef void (*CB)(const void *data);\nvoid on(CB handler);",
                                  "callback parameter handler: its parameter data points to the DLL's data"},
                      BlockedCase{"typedef char *va_list;\nint vp(const char *name, va_list ap);",
                                  "va_list parameter ap"},
                      BlockedCase{"int sum(int count, ...);", "variable argument list"},
                      BlockedCase{"int (*getcb(void))(char **out);", "function pointer result: its parameter out is a pointer"},
                      BlockedCase{"void **slots(void);", "pointer to a handle as result"},
                      BlockedCase{"typedef void *(*alloc_fn)(unsigned n);\nvoid get(alloc_fn *fn);",
                                  "pointer to a callback in parameter fn: its result is a pointer"},
                      BlockedCase{"void f(int a[]);", "array parameter a without size"},
                      BlockedCase{"struct port;\nint list_ports(struct port ***list);",
                                  "pointer to a handle in parameter list"},
                      BlockedCase{"typedef void *fd_t;\nint pipe2(void *ctx, fd_t fds[2]);",
                                  "array of handles in parameter fds"},
                      BlockedCase{"int put(const unsigned char *data, unsigned __int64 *len);",
                                  "64-bit length parameter len"},
                      BlockedCase{"double _Complex cexp2(double _Complex z);", "complex result"},
                      BlockedCase{"typedef float _Complex cf;\nint cset(int n, cf z);", "complex parameter z"},
                      BlockedCase{"struct stamp { int id; long double t; };\nint rd(struct stamp *s);",
                                  "long double member in parameter s"},
                      BlockedCase{"struct in { long double x[2]; };\nstruct out { struct in *p; };\n"
                                  "struct out get(void);",
                                  "long double member in result"},
                      BlockedCase{"struct key { char k[70000]; };\nstruct mode { int n; struct key key; };\n"
                                  "int start(int n, struct mode *m);",
                                  "structure over 65535 bytes in parameter m"},
                      // 65536 bytes where int has 32 bits, as in the DLL's compiler (isa-l)
                      BlockedCase{"struct window { int level; char w[2 * (32 * 1024)]; };\nint init(struct window *s);",
                                  "structure over 65535 bytes in parameter s"},
                      BlockedCase{"enum { HISTORY = 1 << 16 };\nstruct hist { short h[HISTORY / 2]; };\n"
                                  "int replay(int n, struct hist *h);",
                                  "structure over 65535 bytes in parameter h"},
                      BlockedCase{"struct re { unsigned flags; unsigned char code[0]; };\nint exec(struct re *r);",
                                  "flexible array member in parameter r"},
                      BlockedCase{"struct msg { int n; int items[]; };\nstruct reply { struct msg *m; };\n"
                                  "struct reply take(void);",
                                  "flexible array member in result"},
                      // C's view of a COM interface (shlwapi.h's IUnknown and IStream)
                      BlockedCase{"typedef struct IUnknown IUnknown;\nstruct IUnknownVtbl;\n"
                                  "struct IUnknown { struct IUnknownVtbl *lpVtbl; };\nlong set_ref(IUnknown *punk);",
                                  "COM interface in parameter punk"},
                      BlockedCase{"typedef struct IStream { struct IStreamVtbl *lpVtbl; } IStream;\n"
                                  "IStream *open_stream(const char *path);",
                                  "COM interface in result"}));

TEST(Blocked, WarningNamesTheFunctionItsPlaceAndTheReason) {
    test::ParsedHeader header("int a(void);\nint pr(int count, ...);");
    header.print_idl();
    EXPECT_EQ(header.messages(),
              "Warning W2405 in file - at line 2, column 5: Function pr is not forwarded (variable argument list); "
              "its export only fails\n");
}

// The caller's callback object goes with the call only while the server
// has none for the function: the server says so, and the call is made
// again with the object. A null function needs no object.
TEST(Callbacks, ObjectGoesOnlyWhenTheServerAsksForIt) {
    // On the server, the callback local stays NULL when fn is null, so no trampoline is requested.
    // When the trampoline for index 0 cannot be made, the error depends on whether a callbacks
    // object exists: the quota error if one does, TARNWICK_E_NO_CALLBACKS if not. The user context
    // crosses as an integer and is cast back to void*.
    test::ParsedHeader header("typedef int (*cb)(int v, void *user);\nint apply(cb fn, void *user, int mode);");
    EXPECT_EQ(forwarding_text(header, 0, 0),
              "  void (*tarnwick_callback_fn)(void) = NULL; \n"
              "  if (fn && !(tarnwick_callback_fn = tarnwick_trampoline (0, (IUnknown *) tarnwick_callbacks, fn))) "
              "return tarnwick_callbacks ? HRESULT_FROM_WIN32 (ERROR_NOT_ENOUGH_QUOTA) : TARNWICK_E_NO_CALLBACKS; \n"
              "  *retval = apply ((cb) tarnwick_callback_fn, (void*)(ULONG_PTR) user, mode); \n");
    // The client wraps fn together with tarnwick_shared and the user context through
    // tarnwick_context_in, then appends tarnwick_object after the C parameters.
    EXPECT_EQ(forwarding_text(header, 0, PRINT_COPY_BACK),
              "apply (mylib_link, &retval, tarnwick_callback_in ((void (*)(void)) fn, tarnwick_shared), "
              "tarnwick_context_in ((const void *) user), mode, tarnwick_object)");
}

// A buffer with a 64-bit count (libsodium's "unsigned long long mlen")
// is sized by a 32-bit copy of the count that travels beside it; the server
// refuses a copy that differs from the count the DLL gets.
TEST(NarrowedLengths, CopyOfTheCountSizesTheBuffer) {
    // Both 64-bit counts, the typedef'd count_t bytes and the unsigned long long mlen, get a
    // trailing unsigned long tarnwick_<name> that sizes the buffer in the IDL. The C parameter
    // itself still crosses at full width.
    test::ParsedHeader header("typedef long long count_t;\n"
                              "count_t rd(void *f, void *ptr, count_t bytes);\n"
                              "int seal(unsigned char *c, const unsigned char *m, unsigned long long mlen, int flags);");
    const std::string idl = header.print_idl();
    EXPECT_NE(idl.find("HRESULT rd ([out, ref] count_t *retval, [in] unsigned long f, [in, out, unique, "
                       "size_is(tarnwick_bytes)] unsigned char *ptr, [in] count_t bytes, [in] unsigned long tarnwick_bytes);"),
              std::string::npos)
        << idl;
    EXPECT_NE(idl.find("[in, unique, size_is(tarnwick_mlen)] const unsigned char *m, [in] unsigned long long mlen, "
                       "[in] int flags, [in] unsigned long tarnwick_mlen);"),
              std::string::npos)
        << idl;
    // Index 1 is seal. With mlen = 4294967296, the client's (unsigned long) copy is 0, so the
    // counts differ and the server returns E_INVALIDARG before calling the DLL. A count that does
    // not fit in 32 bits is therefore rejected rather than truncated.
    EXPECT_EQ(forwarding_text(header, 1, 0),
              "  if (mlen != tarnwick_mlen) return E_INVALIDARG; \n"
              "  *retval = seal (c, m, mlen, flags); \n");
    EXPECT_EQ(forwarding_text(header, 1, PRINT_COPY_BACK),
              "seal (mylib_link, &retval, c, m, mlen, flags, (unsigned long) mlen)");
}

// The server turns each function pointer the DLL hands back into a number through
// tarnwick_function_out, and fails with the quota error when that returns TARNWICK_FUNCTION_FULL.
// Both op functions pass 0 as its first argument and clamp's void(void) type passes 1. Through an
// out parameter, the DLL writes into a NULL-initialised local, and the number is stored only when
// out is non-null.
TEST(HandedBack, ServerNumbersTheDllsFunctionAndClientTurnsTheNumberBack) {
    test::ParsedHeader header("typedef int (*op)(int a, int b);\nop pick(int which);\nint pick_into(int which, op *out);\n"
                              "void clamp(void (**pre)(void));");
    auto server = [&](size_t f) { return forwarding_text(header, f, 0); };
    auto client = [&](size_t f) { return forwarding_text(header, f, PRINT_COPY_BACK); };
    EXPECT_EQ(server(0), "  *retval = tarnwick_function_out (0, (void (*)(void)) pick (which)); \n"
                         "  if (*retval == TARNWICK_FUNCTION_FULL) return HRESULT_FROM_WIN32 (ERROR_NOT_ENOUGH_QUOTA); \n");
    EXPECT_EQ(server(1), "  void (*tarnwick_out)(void) = NULL; \n"
                         "  *retval = pick_into (which, (out ? (op*) &tarnwick_out : NULL)); \n"
                         "  if (out) *out = tarnwick_function_out (0, tarnwick_out); \n"
                         "  if (out && *out == TARNWICK_FUNCTION_FULL) return HRESULT_FROM_WIN32 (ERROR_NOT_ENOUGH_QUOTA); \n");
    EXPECT_EQ(client(1), "pick_into (mylib_link, &retval, which, (out ? &tarnwick_out : NULL))");
    // A function type written out in the place's own declaration.
    EXPECT_EQ(server(2), "  void (*tarnwick_pre)(void) = NULL; \n"
                         "  clamp ((pre ? (void(**)()) &tarnwick_pre : NULL)); \n"
                         "  if (pre) *pre = tarnwick_function_out (1, tarnwick_pre); \n"
                         "  if (pre && *pre == TARNWICK_FUNCTION_FULL) return HRESULT_FROM_WIN32 (ERROR_NOT_ENOUGH_QUOTA); \n");
    // The number travels as unsigned long long in the server head for pick, and in the IDL for
    // pick_into's out parameter.
    EXPECT_EQ(header.print(header.function(0), SERVER_HEAD, true),
              "HRESULT Omylib_pick (Imylib *This, unsigned long long *retval, int which)");
    const std::string idl = header.print_idl();
    EXPECT_NE(idl.find("HRESULT pick_into ([out, ref] int *retval, [in] int which, [in, out, unique] unsigned long long *out);"),
              std::string::npos) << idl;
}

// A callback parameter declared with the function type itself is a pointer
// to it, as one declared with the pointer.
TEST(Callbacks, ServerHandsTheDllAPointerOfTheParametersType) {
    // Both declarations, by function type and by pointer, must cast the trampoline local to
    // status_cb* before passing it to the DLL.
    test::ParsedHeader header("typedef void status_cb(int code, void *user);\n"
                              "void on_status(status_cb cb, void *user);\nvoid on_status_too(status_cb *cb, void *user);");
    for (size_t f : {0, 1}) {
        const std::string server = forwarding_text(header, f, 0);
        EXPECT_NE(server.find("(status_cb*) tarnwick_callback_cb, (void*)(ULONG_PTR) user"), std::string::npos) << server;
    }
}

// A typedef of a function type that returns a function pointer reaches the
// C sources as the C compiler reads it, its result's pointer included.
TEST(HandedBack, TypedefOfAFunctionReturningOneIsCText) {
    // Works on a copy of idl_items, so marking the second item c_only leaves the header's model
    // unchanged. A c_only item must come out inside cpp_quote, as C text, with the pointer in its
    // result kept.
    test::ParsedHeader header("typedef void collide(int n);\ntypedef collide *get_collider(int kind);");
    std::vector<IdlItem> items = header.model().idl_items;
    ASSERT_EQ(items.size(), 2u);
    items[1].c_only = true;
    Printer printer(header.settings, header.names, header.model(), Dialect::Idl);
    std::string idl;
    print_idl_items(printer, idl, items, PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS);
    EXPECT_NE(idl.find("cpp_quote(\"typedef collide *get_collider"), std::string::npos) << idl;
}

// The wide string result is copied into *retval with wcsncpy, and strncpy must not appear
// anywhere. Only the start of the call is checked, so the length argument is left open. The IDL
// marks the retval as [string].
TEST(WideStrings, AResultIsCopiedUpToItsTerminator) {
    test::ParsedHeader header("typedef unsigned short wchar_t;\nconst wchar_t *wide_name(int id);");
    const std::string server = forwarding_text(header, 0, 0);
    EXPECT_NE(server.find("wcsncpy ((wchar_t *) *retval, (const wchar_t *) tmp, "), std::string::npos) << server;
    EXPECT_EQ(server.find("strncpy ("), std::string::npos) << server;
    const std::string idl = header.print_idl();
    EXPECT_NE(idl.find("HRESULT wide_name ([out, ref, string] const wchar_t  **retval, [in] int id);"), std::string::npos)
        << idl;
}

// The server turns integers into pointers with tarnwick_handle_in and pointers into integers with
// tarnwick_handle_out; the client casts the pointer through ULONG_PTR.
TEST(Handles, ServerConvertsAndClientPassesIntegers) {
    test::ParsedHeader header("typedef struct db db;\ndb *open(const char *name);\nint close(db *d, int flags);");
    const SyntaxNode* open = header.function(0);
    const SyntaxNode* close = header.function(1);
    auto server = [&](size_t f) { return forwarding_text(header, f, 0); };
    auto client = [&](size_t f) { return forwarding_text(header, f, PRINT_COPY_BACK); };
    EXPECT_EQ(server(0), "  *retval = tarnwick_handle_out (open (name)); \n");
    EXPECT_EQ(server(1), "  *retval = close ((db*) tarnwick_handle_in (d), flags); \n");
    EXPECT_EQ(client(1), "close (mylib_link, &retval, (unsigned long)(ULONG_PTR) d, flags)");
    EXPECT_EQ(header.print(open, SERVER_HEAD, true), "HRESULT Omylib_open (Imylib *This, unsigned long *retval, const char *name)");
    EXPECT_EQ(header.print(close, SERVER_HEAD, true),
              "HRESULT Omylib_close (Imylib *This, int *retval, unsigned long d, int flags)");
    // The setting is read at each print: after it is set, both the client cast and the server's
    // retval widen to unsigned long long. The open and close nodes fetched before the change stay
    // usable.
    header.settings.reverse_direction = true;
    EXPECT_EQ(client(1), "close (mylib_link, &retval, (unsigned long long)(ULONG_PTR) d, flags)");
    EXPECT_EQ(header.print(open, SERVER_HEAD, true),
              "HRESULT Omylib_open (Imylib *This, unsigned long long *retval, const char *name)");
}

// A printf-style function: the caller passes the record of its arguments,
// the server hands the record's words to the DLL's function, in place of
// the "..." or as the va_list of the twin.
TEST(PrintfStyle, ServerPassesTheWordsAndClientTheRecord) {
    // Unlike sum(int count, ...) and vp(const char *name, va_list ap) in Blocked, these two draw
    // no W2405. Both have a const char *format just before the list.
    test::ParsedHeader header(
        "typedef char *va_list;\n"
        "int put(char *buffer, int size, const char *format, ...);\n"
        "int vput(char *buffer, int size, const char *format, va_list ap);");
    auto server = [&](size_t f) { return forwarding_text(header, f, 0); };
    auto client = [&](size_t f) { return forwarding_text(header, f, PRINT_COPY_BACK); };
    // Shared prefix of both server expectations, left open so that each appends its own function
    // name and the closing of the statement.
    const std::string guard =
        "  if (stdcom_format_arguments (&tarnwick_arguments, tarnwick_record, tarnwick_record_size, &tarnwick_problem) "
        "!= STDCOM_FORMAT_OK) return HRESULT_FROM_WIN32 (stdcom_format_report (&tarnwick_problem, \"";
    // For "...", the server calls through a pput_words cast with the decoded words in place of the
    // variable arguments. For vput, the va_list local ap is built before the guard and passed as
    // is.
    EXPECT_EQ(server(0), "  StdcomFormatArguments tarnwick_arguments; \n  StdcomFormatProblem tarnwick_problem; \n" +
                             guard +
                             "put\")); \n  *retval = ((pput_words) (void (*)(void)) put) (buffer, size, format, "
                             "STDCOM_FORMAT_WORD_ARGUMENTS (&tarnwick_arguments)); \n");
    EXPECT_EQ(server(1), "  StdcomFormatArguments tarnwick_arguments; \n  StdcomFormatProblem tarnwick_problem; \n"
                         "  va_list ap = STDCOM_FORMAT_VA_LIST (&tarnwick_arguments); \n" +
                             guard + "vput\")); \n  *retval = vput (buffer, size, format, ap); \n");
    // On both functions, the client replaces "..." or the va_list with the record's size and
    // bytes; the server head shows the matching two parameters.
    const std::string record = "(unsigned long) tarnwick_record.size, tarnwick_record.bytes";
    EXPECT_EQ(client(0), "put (mylib_link, &retval, buffer, size, format, " + record + ")");
    EXPECT_EQ(client(1), "vput (mylib_link, &retval, buffer, size, format, " + record + ")");
    EXPECT_EQ(header.print(header.function(1), SERVER_HEAD, true),
              "HRESULT Omylib_vput (Imylib *This, int *retval, char *buffer, int size, const char *format, "
              "unsigned long tarnwick_record_size, unsigned char *tarnwick_record)");
    EXPECT_EQ(warning_numbers(header.messages()), "") << header.messages();
}

// A result the DLL may have allocated brings its pointer back as a handle;
// with such results the client passes every handle through its table of
// copies.
TEST(Handles, OwnedResultsBringTheirPointerBack) {
    // Only a non-const char* result draws the extra tarnwick_retval handle. The const version
    // result crosses as a string alone. free_text's void *p goes through tarnwick_owned_in on the
    // client.
    test::ParsedHeader header("char *dup_text(const char *s);\nvoid free_text(void *p);\nconst char *version(void);");
    auto server = [&](size_t f) { return forwarding_text(header, f, 0); };
    auto client = [&](size_t f) { return forwarding_text(header, f, PRINT_COPY_BACK); };
    const std::string idl = header.print_idl();
    EXPECT_NE(idl.find("HRESULT dup_text ([out, ref, string] char  **retval, [out, ref] unsigned long *tarnwick_retval, "
                       "[in, string, unique] const char *s);"),
              std::string::npos)
        << idl;
    EXPECT_NE(idl.find("HRESULT version ([out, ref, string] const char  **retval);"), std::string::npos) << idl;
    // The server keeps the DLL's pointer in tmp and hands it back as a handle beside the copied
    // string.
    EXPECT_NE(server(0).find("  tmp = dup_text (s); \n  *tarnwick_retval = tarnwick_handle_out (tmp); \n"),
              std::string::npos)
        << server(0);
    EXPECT_EQ(server(2).find("tarnwick_retval"), std::string::npos) << server(2);
    EXPECT_EQ(client(0), "dup_text (mylib_link, &retval, &tarnwick_retval, s)");
    EXPECT_EQ(client(1), "free_text (mylib_link, tarnwick_owned_in (p))");
    EXPECT_EQ(header.print(header.function(0), SERVER_HEAD, true),
              "HRESULT Omylib_dup_text (Imylib *This, char  **retval, unsigned long *tarnwick_retval, const char *s)");
    // The extra handle widens with the direction, like the other handles.
    header.settings.reverse_direction = true;
    EXPECT_EQ(header.print(header.function(0), SERVER_HEAD, true),
              "HRESULT Omylib_dup_text (Imylib *This, char  **retval, unsigned long long *tarnwick_retval, "
              "const char *s)");
}

TEST(Handles, PointersToHandlesPassLocalsOfEachSide) {
    // Checks the locals and stores around the call, not only the call. Each side converts *out
    // into a local only when out is non-null, and passes the local's address or NULL.
    test::ParsedHeader header("typedef struct db db;\nint open2(const char *name, db **out);\nint peek(db *const *d);");
    auto server = [&](size_t f) {
        return header.with_printer(
            true, [&](Printer& p, std::string& out) { print_call_with_copy_back(p, out, header.api_function(f), 0); });
    };
    // Order matters: locals, then the call, then the stores. The pieces are joined without
    // separators, so the expected strings run the call and the store together.
    auto client = [&](size_t f) {
        return header.with_printer(true, [&](Printer& p, std::string& out) {
            print_client_handle_locals(p, out, *header.api_function(f).model);
            print_call_with_copy_back(p, out, header.api_function(f), PRINT_COPY_BACK);
            for (const std::string& line : client_handle_stores(p, *header.api_function(f).model, false)) {
                out += line + "\n";
            }
        });
    };
    EXPECT_EQ(server(0),
              "  db* tarnwick_out = out ? (db*) tarnwick_handle_in (*out) : NULL; \n"
              "  *retval = open2 (name, (out ? &tarnwick_out : NULL)); \n"
              "  if (out) *out = tarnwick_handle_out (tarnwick_out); \n");
    // The client writes the handle back only when the call SUCCEEDED and out is non-null, casting
    // the integer to db* through ULONG_PTR.
    EXPECT_EQ(client(0),
              "  unsigned long tarnwick_out = out ? (unsigned long)(ULONG_PTR) *out : 0; \n"
              "open2 (mylib_link, &retval, name, (out ? &tarnwick_out : NULL))"
              "if (SUCCEEDED (result) && out) *out = (db*)(ULONG_PTR) tarnwick_out;\n");
    // Read only: nothing comes back.
    EXPECT_EQ(server(1),
              "  db* tarnwick_d = d ? (db*) tarnwick_handle_in (*d) : NULL; \n"
              "  *retval = peek ((d ? &tarnwick_d : NULL)); \n");
    EXPECT_EQ(header.print(header.function(0), SERVER_HEAD, true),
              "HRESULT Omylib_open2 (Imylib *This, int *retval, const char *name, unsigned long *out)");
    // After the direction is reversed, the client local and its cast widen to unsigned long long.
    header.settings.reverse_direction = true;
    EXPECT_EQ(client(1),
              "  unsigned long long tarnwick_d = d ? (unsigned long long)(ULONG_PTR) *d : 0; \n"
              "peek (mylib_link, &retval, (d ? &tarnwick_d : NULL))");
}

TEST(Handles, ArraysOfHandlesAreCopiedAndComeBack) {
    // For arrays of handles, the server converts count elements with tarnwick_handles_in and
    // returns E_OUTOFMEMORY when items is non-null but the conversion gave nothing. After the
    // call, a non-const array is written back with its count. A const array passes NULL and 0, so
    // nothing is written back.
    test::ParsedHeader header("typedef struct db db;\nvoid close_all(db **items, int count);\n"
                              "int sum(db *const *items, int n);");
    auto server = [&](size_t f) {
        return header.with_printer(
            true, [&](Printer& p, std::string& out) { print_call_with_copy_back(p, out, header.api_function(f), 0); });
    };
    // The client prints the array failure conditions between the locals and the call, then the
    // stores with true before those with false.
    auto client = [&](size_t f) {
        return header.with_printer(true, [&](Printer& p, std::string& out) {
            const FunctionModel& function = *header.api_function(f).model;
            print_client_handle_locals(p, out, function);
            for (const std::string& failure : client_handle_array_failures(function)) out += failure + "\n";
            print_call_with_copy_back(p, out, header.api_function(f), PRINT_COPY_BACK);
            for (const std::string& line : client_handle_stores(p, function, true)) out += line + "\n";
            for (const std::string& line : client_handle_stores(p, function, false)) out += line + "\n";
        });
    };
    EXPECT_EQ(server(0),
              "  db** tarnwick_items = (db**) tarnwick_handles_in (items, (long) count); \n"
              "  if (items && !tarnwick_items) return E_OUTOFMEMORY; \n"
              "  close_all (tarnwick_items, count); \n"
              "  tarnwick_handles_back (items, (void **) tarnwick_items, (long) count); \n");
    EXPECT_EQ(server(1),
              "  db** tarnwick_items = (db**) tarnwick_handles_in (items, (long) n); \n"
              "  if (items && !tarnwick_items) return E_OUTOFMEMORY; \n"
              "  *retval = sum (tarnwick_items, n); \n"
              "  tarnwick_handles_back (NULL, (void **) tarnwick_items, 0); \n");
    // For the non-const array, the second store writes back into items only when the call
    // SUCCEEDED; otherwise it passes NULL. The const array passes NULL and 0 in both stores.
    EXPECT_EQ(client(0),
              "  unsigned long *tarnwick_items = NULL; \n"
              "items && !(tarnwick_items = tarnwick_handle_array ((void *const *) items, (long) count))\n"
              "close_all (mylib_link, tarnwick_items, count)"
              "tarnwick_handle_array_back (NULL, tarnwick_items, 0);\n"
              "tarnwick_handle_array_back (SUCCEEDED (result) ? (void **) items : NULL, tarnwick_items, (long) count);\n");
    EXPECT_EQ(client(1),
              "  unsigned long *tarnwick_items = NULL; \n"
              "items && !(tarnwick_items = tarnwick_handle_array ((void *const *) items, (long) n))\n"
              "sum (mylib_link, &retval, tarnwick_items, n)"
              "tarnwick_handle_array_back (NULL, tarnwick_items, 0);\n"
              "tarnwick_handle_array_back (NULL, tarnwick_items, 0);\n");
}

TEST(Buffers, AVoidPointerWithALengthIsPassedAsBytes) {
    // The leading void *h becomes a handle converted by tarnwick_handle_in, while the const void
    // *buf with a length crosses as const unsigned char bytes and reaches the DLL uncast.
    test::ParsedHeader header("int wr(void *h, const void *buf, int len);");
    const SyntaxNode* wr = header.function(0);
    EXPECT_EQ(header.print(wr, SERVER_HEAD, true),
              "HRESULT Omylib_wr (Imylib *This, int *retval, unsigned long h, const unsigned char *buf, int len)");
    EXPECT_EQ(header.with_printer(
                  true, [&](Printer& p, std::string& out) { print_call_with_copy_back(p, out, header.api_function(0), 0); }),
              "  *retval = wr ((void*) tarnwick_handle_in (h), buf, len); \n");
}

TEST(StructureMembers, BufferLengthsAndFunctionPointers) {
    // data is sized by dataLen, which follows it. The two function pointers declared together
    // become one unsigned __int3264 line. raw has no length, so it gets size_is(1024) and draws
    // W2406, the structure member's counterpart of W2407.
    test::ParsedHeader header(
        "struct B { unsigned char *data; unsigned int dataLen; int (*cb)(int), (*other)(void); unsigned char *raw; };\n"
        "struct B get(void);");
    EXPECT_EQ(header.print_idl(),
              "struct B\n"
              "{\n"
              "  [size_is(dataLen)]   unsigned char *data;\n"
              "  unsigned int dataLen;\n"
              "  unsigned __int3264 cb, other;\n"
              "  [size_is(1024)]   unsigned char *raw;\n"
              "};\n"
              "HRESULT get ([out, ref] struct B *retval);");
    EXPECT_EQ(warning_numbers(header.messages()), "2406") << header.messages();
    // The server copies the whole result with memcpy, then replaces each buffer member with its
    // own CoTaskMemAlloc copy. With dataLen = 10, it allocates and copies 10 bytes, and raw always
    // gets 1024. A null source or a failed allocation leaves the member NULL.
    EXPECT_EQ(header.with_printer(true, [&](Printer& p, std::string& out) {
        print_call_with_copy_back(p, out, header.api_function(0), 0);
    }),
              "  struct B tmp; \n"
              "  tmp = get (); \n"
              "  memcpy (retval, &tmp, sizeof(struct B)); \n"
              "  retval->data = NULL; \n"
              "  if(tmp.data) \n"
              "  { \n"
              "    retval->data = (unsigned char*) CoTaskMemAlloc(tmp.dataLen*sizeof(unsigned char)); \n"
              "    if(retval->data) \n"
              "    { \n"
              "      memcpy (retval->data, tmp.data, tmp.dataLen*sizeof(unsigned char));\n"
              "    } \n"
              "  } \n"
              "  retval->raw = NULL; \n"
              "  if(tmp.raw) \n"
              "  { \n"
              "    retval->raw = (unsigned char*) CoTaskMemAlloc(1024*sizeof(unsigned char)); \n"
              "    if(retval->raw) \n"
              "    { \n"
              "      memcpy (retval->raw, tmp.raw, 1024*sizeof(unsigned char));\n"
              "    } \n"
              "  } \n");
}

TEST(StructureMembers, NestedBufferTakesItsLengthFromItsOwnStructure) {
    test::ParsedHeader header(
        "typedef struct { unsigned char *payload; int size; } C;\n"
        "typedef struct { C chunk; int n; unsigned char *data; } P;\n"
        "P get(void);");
    // result_buffers lists the result's buffer members by their path inside the returned
    // structure.
    const std::vector<BufferMember>& members = header.api_function(0).model->result_buffers;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].path, "chunk.payload");
    // The nested buffer is sized by the member beside it in the same inner structure, spelled
    // through the same path.
    EXPECT_EQ(members[0].length, "chunk.size");
    EXPECT_EQ(members[1].path, "data");
    // P's own n comes before data and does not size it, so the length stays empty.
    EXPECT_EQ(members[1].length, "");
}

TEST(Declarations, SeveralFunctionsGiveOneMethodEach) {
    // c's callback has a pointer parameter, so c gets no method, while a and b still get one each.
    test::ParsedHeader header("int a(void), b(int x), c(int (*f)(char **out));");
    EXPECT_EQ(header.print_idl(), "HRESULT a ([out, ref] int *retval);\nHRESULT b ([out, ref] int *retval, [in] int x);");
    EXPECT_EQ(header.print(declarator_of(header.function(0)), SERVER_HEAD, true),
              "HRESULT Omylib_a (Imylib *This, int *retval)");
    // With options 0 and false, the plain C declaration of one declarator is printed, without the
    // others in the same declaration.
    EXPECT_EQ(header.print(declarator_of(header.function(1)), 0, false), "int b (int x)");
}

TEST(Enumerations, ResultsAndParametersNameTheTagOnly) {
    // Parameters and results name the enumeration by its tag. [v1_enum] is the MIDL attribute that
    // makes an enumeration cross as 32 bits.
    test::ParsedHeader header("enum color { RED };\nenum color next(enum color c);");
    EXPECT_EQ(header.print_idl(),
              "[v1_enum] enum color\n{\n  RED\n};\n"
              "HRESULT next ([out, ref] enum color *retval, [in] enum color c);");
    EXPECT_EQ(header.print(header.function(0), SERVER_HEAD, true),
              "HRESULT Omylib_next (Imylib *This, enum color *retval, enum color c)");
}


// What the IDL language spells otherwise or cannot take as written: the
// model decides it, and the IDL file and the C text agree on the names.
TEST(IdlSpellings, KeywordsBoolSmallIntegersArrayCountsAndHandleArrays) {
    // Names that are IDL keywords (interface, library, module, properties) gain a trailing
    // underscore in the IDL. Array counts are evaluated: WIDE follows SLOTS = 2, so it is 3, and
    // sizeof(enum interface) * 2 gives 8. _Bool becomes boolean, __int16 becomes short, and the
    // void pointer slots become unsigned __int3264.
    test::ParsedHeader header(
        "enum interface { SLOTS = 2, WIDE };\n"
        "typedef struct library { int module; char properties[WIDE]; } library;\n"
        "struct pic { _Bool on; __int16 depth; void *pad[SLOTS]; char raw[sizeof(enum interface) * 2]; };\n"
        "int show(struct pic *p, library *l, enum interface i);");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_idl(),
              "[v1_enum] enum interface_\n"
              "{\n"
              "  SLOTS = 2,\n"
              "  WIDE\n"
              "};\n"
              "typedef struct library_\n"
              "{\n"
              "  int module_;\n"
              "  char properties_[3];\n"
              "} library_;\n"
              "struct pic\n"
              "{\n"
              "  boolean on;\n"
              "  short depth;\n"
              "  unsigned __int3264 pad[2];\n"
              "  char raw[8];\n"
              "};\n"
              "HRESULT show ([out, ref] int *retval, [in, out, unique] struct pic *p, [in, out, unique] library_ *l, "
              "[in] enum interface_ i);");
    // The C text takes the renamed member module_ but keeps the C types _Bool and void*, with the
    // evaluated count 2.
    const std::string c = header.print_c();
    EXPECT_NE(c.find("int module_;"), std::string::npos) << c;
    EXPECT_NE(c.find("_Bool on;"), std::string::npos) << c;
    EXPECT_NE(c.find("void *pad[2];"), std::string::npos) << c;
}

// A typedef of a function type keeps its parameters' names in the tree;
// one named like an IDL keyword (ltdl's lt_module_close(lt_user_data data,
// lt_module module)) is spelled like the other keywords in its method list.
TEST(IdlSpellings, AKeywordParameterOfAFunctionType) {
    // The function type's parameter named module is respelled module_ in the method list of the
    // IDL typedef, and its void pointer data crosses as unsigned long.
    test::ParsedHeader header(
        "typedef void *lt_module;\n"
        "typedef int lt_module_close(void *data, lt_module module);\n"
        "typedef struct loader { lt_module_close *module_close; } loader;\n"
        "int add(const loader *l);");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    const std::string idl = header.print_idl();
    EXPECT_NE(idl.find("typedef int lt_module_close ([out, ref] int *retval, [in] unsigned long data, [in] unsigned "
                       "long module_);"),
              std::string::npos)
        << idl;
}

// Once the IDL compiler has read "typedef struct list list;" it refuses
// "struct list"; before the typedef the tag is the only name.
TEST(IdlSpellings, ATagAfterTheTypedefOfItsNameIsWrittenByThatName) {
    // first is declared before the typedef, so it keeps "struct list"; use comes after, so it
    // takes list and kind. Because first returns a non-const pointer, it also gets an owned
    // tarnwick_retval, as dup_text did. The C text keeps the tags as written.
    test::ParsedHeader header(
        "struct list *first(void);\n"
        "typedef struct list list;\nstruct list;\nstruct list { int n; };\ntypedef enum kind { K } kind;\n"
        "int use(struct list *l, enum kind k);");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    const std::string idl = header.print_idl();
    EXPECT_NE(idl.find("HRESULT first ([out, ref] struct list  **retval, [out, ref] unsigned long *tarnwick_retval);"), std::string::npos) << idl;
    EXPECT_NE(idl.find("typedef struct list list;\nstruct list\n{"), std::string::npos) << idl;
    EXPECT_NE(idl.find("HRESULT use ([out, ref] int *retval, [in, out, unique] list *l, [in] kind k);"),
              std::string::npos)
        << idl;
    EXPECT_NE(header.print_c().find("int use (struct list *l, enum kind k);"), std::string::npos);
}

// The IDL language has no complex type: a structure of the two parts stands
// for it, of the same size and alignment, in the IDL file and the C text;
// a pointer to one crosses.
TEST(IdlSpellings, ComplexTypesAreStructuresOfTheirParts) {
    // The helper structures of re and im parts are printed first, in the order float then double,
    // ahead of the typedef that uses them. The structure member z keeps its count of 2.
    test::ParsedHeader header(
        "typedef float _Complex cf;\nstruct s { double _Complex z[2]; };\nint scale(cf *v, struct s *w);");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_idl(),
              "typedef struct tarnwick_complex_float { float re; float im; } tarnwick_complex_float;\n"
              "typedef struct tarnwick_complex_double { double re; double im; } tarnwick_complex_double;\n"
              "typedef tarnwick_complex_float cf;\n"
              "struct s\n"
              "{\n"
              "  tarnwick_complex_double z[2];\n"
              "};\n"
              "HRESULT scale ([out, ref] int *retval, [in, out, unique] cf *v, [in, out, unique] struct s *w);");
    EXPECT_NE(header.print_c().find("typedef tarnwick_complex_float cf;"), std::string::npos);
}

// "typedef struct option *option;": after it the IDL compiler reads
// "struct option" as a definition, so the typedef gets another spelling in
// every product; the tag keeps its name.
TEST(IdlSpellings, APointerTypedefNamedLikeItsTagIsRespelled) {
    // The typedef is option_ in both the IDL and the C text, while struct option keeps its tag for
    // the definition and for o.
    test::ParsedHeader header(
        "typedef struct option *option;\nstruct option { int v; };\nint count(const struct option *o);\n"
        "option first(void);");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    const std::string idl = header.print_idl();
    EXPECT_NE(idl.find("typedef struct option *option_;\nstruct option\n{"), std::string::npos) << idl;
    EXPECT_NE(idl.find("[in, unique] const struct option *o"), std::string::npos) << idl;
    EXPECT_NE(idl.find("HRESULT first ([out, ref] option_ *retval"), std::string::npos) << idl;
    EXPECT_NE(header.print_c().find("option_ first (void);"), std::string::npos) << header.print_c();
}

// A member that holds a long double is its bytes as the Windows compilers
// lay it out; the functions that reach the structure do not cross.
TEST(IdlSpellings, ALongDoubleMemberIsItsBytes) {
    // Each long double counts as 8 bytes, so t is 8 and u[2] is 2 * 8 = 16.
    test::ParsedHeader header("struct stamp { int id; long double t, u[2]; };");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_idl(),
              "struct stamp\n"
              "{\n"
              "  int id;\n"
              "  unsigned char t[8];\n"
              "  unsigned char u[16];\n"
              "};");
}

// A flexible array member ("T x[]", or "T x[0]" of GNU C and Microsoft C)
// takes no bytes of its structure: the IDL file leaves it out, also from a
// declaration with other members, and W2405 holds back the functions that
// reach the structure.
TEST(IdlSpellings, AFlexibleArrayMemberIsLeftOut) {
    // All of these members take no bytes and are dropped: code[0], items[] (declared together with
    // n, which stays), cb[NONE] with NONE = 0, tail[0] and d[0][4]. That leaves last as run's only
    // member. The unnamed enumeration prints without a tag.
    test::ParsedHeader header("enum { NONE };\n"
                              "struct re { unsigned flags; unsigned char code[0]; };\n"
                              "struct msg { int n, items[]; };\n"
                              "struct run { int (*cb[NONE])(void); long double tail[0]; double d[0][4]; char last; };");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_idl(),
              "[v1_enum] enum\n{\n  NONE\n};\n"
              "struct re\n{\n  unsigned flags;\n};\n"
              "struct msg\n{\n  int n;\n};\n"
              "struct run\n{\n  char last;\n};");
}

// An unnamed union member (OVERLAPPED of windows.h) keeps its bytes under a
// name of its own: the IDL compiler takes no unnamed member.
TEST(IdlSpellings, AnUnnamedUnionMemberGetsAName) {
    // The union's size is its larger member, 6 chars, rounded up to the int alignment of 4, which
    // gives 8 bytes of umars inside a structure named tarnwick_u0. The C text keeps the union as
    // declared.
    test::ParsedHeader header("struct req { int type; union { int i; char c[6]; }; };");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.print_idl(),
              "struct req\n"
              "{\n"
              "  int type;\n"
              "  struct\n"
              "  {\n"
              "    unsigned char umars[8];\n"
              "  } tarnwick_u0;\n"
              "};");
    EXPECT_NE(header.print_c().find("  union\n  {\n    int i;\n    char c[6];\n  };\n"), std::string::npos);
}

// "INNER;" in a structure (the Microsoft anonymous member): the IDL
// compiler takes no unnamed member, so it gets a name of its own too.
TEST(IdlSpellings, AStructureMemberNamedByItsTypedefAloneGetsAName) {
    // The typedef-only member gets the same kind of name, tarnwick_u0, in the IDL, while the C
    // text keeps "INNER;".
    test::ParsedHeader header("typedef struct inner { short a; } INNER;\nstruct outer { char tag; INNER; };");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    const std::string idl = header.print_idl();
    EXPECT_NE(idl.find("struct outer\n{\n  char tag;\n  INNER tarnwick_u0;\n};"), std::string::npos) << idl;
    EXPECT_NE(header.print_c().find("  INNER;\n"), std::string::npos) << header.print_c();
}

TEST(IdlSpellings, AFunctionDeclaredTwiceGetsOneMethod) {
    // The repeated declaration of f gives one model function, so g is at index 1, and each
    // function prints one method.
    test::ParsedHeader header("int f(int a);\nint f(int a);\nvoid g(void);");
    ASSERT_EQ(header.parse_result, 0) << header.messages();
    EXPECT_EQ(header.model().functions.size(), 2u);
    EXPECT_EQ(header.model().functions[1].name, "g");
    EXPECT_EQ(header.print_idl(), "HRESULT f ([out, ref] int *retval, [in] int a);\nHRESULT g ();");
}

}  // namespace
}  // namespace tarnwick
