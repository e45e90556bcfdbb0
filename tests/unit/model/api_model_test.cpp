// The model pass on small headers: how each parameter and result crosses,
// why a function does not, and the messages the IDL stage will report, in
// the order of the IDL file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "model/api_model.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

class Model {
public:
    explicit Model(const std::string& text, const DllExports& exports = DllExports{},
                   const SystemNames& system = SystemNames{}) {
        diag.out = output.stream();
        settings.max_string_size = 77;
        settings.max_buffer_size = 99;
        front = std::make_unique<FrontEnd>(diag, settings);
        start_front_end(*front, "test.i");
        parse_result = parse_text(*front, text);
        SyntaxNode* root = make_root_node(*front);
        model = build_api_model(
            *front, root, "", [](const std::string&) { return std::optional<std::string>(); }, exports, system);
    }

    // The message codes the IDL stage will report, separated by blanks.
    std::string message_codes() const {
        std::string codes;
        for (const ModelMessage& message : model.idl_messages) {
            codes += (codes.empty() ? "" : " ") + std::to_string(message.code);
        }
        return codes;
    }

    const ApiFunction& last_function() const { return model.functions.back(); }

    test::CapturedOutput output;
    Diagnostics diag;
    RunSettings settings;
    std::unique_ptr<FrontEnd> front;
    int parse_result = -1;
    ApiModel model;
};

char letter_of(Crossing crossing) {
    switch (crossing) {
    case Crossing::Value: return 'v';
    case Crossing::Structure: return 's';
    case Crossing::Union: return 'u';
    case Crossing::FixedArray: return 'a';
    case Crossing::SizedArray: return 'A';
    case Crossing::String: return 'c';
    case Crossing::ByteBuffer: return 'b';
    case Crossing::SizedBuffer: return 'B';
    case Crossing::Pointer: return 'p';
    case Crossing::Handle: return 'h';
    case Crossing::HandlePointer: return 'H';
    case Crossing::HandleArray: return 'L';
    case Crossing::Function: return 'f';
    case Crossing::Ellipsis: return '.';
    case Crossing::FormatArguments: return 'F';
    case Crossing::Callback: return 'k';
    case Crossing::Context: return 'x';
    case Crossing::FunctionOut: return 'o';
    }
    return '?';
}

// One letter per parameter (see letter_of), '+' after an in/out one.
std::string parameter_letters(const FunctionModel& function) {
    std::string letters;
    for (const ParameterModel& parameter : function.parameters) {
        letters += letter_of(parameter.crossing);
        if (parameter.direction == Direction::InOut) letters += '+';
    }
    return letters;
}

struct ModelCase {
    const char* header;  // the function is the last one declared
    const char* parameters;
    ResultClass result;
    const char* blocking_reason;
    const char* messages;  // codes of the IDL stage's messages, in order
};

class Crossings : public ::testing::TestWithParam<ModelCase> {};

TEST_P(Crossings, OfTheLastFunction) {
    const ModelCase& c = GetParam();
    Model m(c.header);
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    const FunctionModel& function = *m.last_function().model;
    EXPECT_EQ(parameter_letters(function), c.parameters) << c.header;
    EXPECT_EQ(function.result, c.result) << c.header;
    EXPECT_EQ(function.blocking_reason, c.blocking_reason) << c.header;
    EXPECT_EQ(m.message_codes(), c.messages) << c.header;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Crossings,
    ::testing::Values(
        ModelCase{"int f(int a, double b, enum e { X } c);", "vvv", ResultClass::Plain, "", ""},
        ModelCase{"struct s { int a; };\nunion u { int a; };\nvoid f(struct s a, union u b);", "su", ResultClass::Void,
                  "", "2401"},
        ModelCase{"void f(const char *s, char *w, const unsigned char *in, unsigned char *out);", "cc+bb+",
                  ResultClass::Void, "", "2407 2407 2407"},
        ModelCase{"int f(unsigned char *buf, int len, const void *data, unsigned long *nbytes);", "B+vBp+",
                  ResultClass::Plain, "", ""},
        ModelCase{"typedef struct db db;\ndb *f(db *h, void *p);", "hh", ResultClass::Handle, "", "2404"},
        ModelCase{"void f(int fixed[4], const int c[2]);", "a+a", ResultClass::Void, "", ""},
        ModelCase{"void f(int *p, const int *q, char **names);", "p+pc+", ResultClass::Void, "", ""},
        // A read-only wide string (wchar_t is a typedef of unsigned short in
        // C) crosses up to its terminator, and so does a wide string result;
        // a writable one and a plain unsigned short stay pointers to one
        // element.
        ModelCase{"typedef unsigned short wchar_t;\ntypedef wchar_t WCHAR;\ntypedef const WCHAR *LPCWSTR;\n"
                  "wchar_t *f(const wchar_t *s, const WCHAR *w, LPCWSTR l, wchar_t *out, const unsigned short *n);",
                  "cccp+p", ResultClass::PointerToChar, "", ""},
        // Callbacks: what the DLL hands the caller's function crosses like
        // a forward call's arguments; the void pointers of both are the
        // caller's context.
        ModelCase{"int f(int (*cb)(int));", "k", ResultClass::Plain, "", ""},
        ModelCase{"typedef void (__stdcall *ev)(int code, const char *text, void *user);\nint f(ev handler, void *user);",
                  "kx", ResultClass::Plain, "", ""},
        ModelCase{"typedef struct obj obj;\nint f(obj *o, void (*visit)(obj *o, const unsigned char *data, int len));",
                  "hk", ResultClass::Plain, "", ""},
        ModelCase{"int f(int (*cmp)(const void *a, const void *b));", "p+", ResultClass::Plain,
                  "callback parameter cmp: its parameter a points to the DLL's data", "2405"},
        ModelCase{"int f(int (*cb)(char **out));", "p+", ResultClass::Plain,
                  "callback parameter cb: its parameter out is a pointer", "2405"},
        // One number or structure of the DLL's goes to the caller's function
        // and comes back when it is writable; a union, a structure with
        // buffers and characters without a terminator stay pointers.
        ModelCase{"struct pt { int x, y; };\nint f(int (*cb)(const struct pt *p, int *w, enum e { A } *e));", "k",
                  ResultClass::Plain, "", ""},
        ModelCase{"union u { int a; float b; };\nint f(int (*cb)(union u *v));", "p+", ResultClass::Plain,
                  "callback parameter cb: its parameter v is a pointer", "2401 2405"},
        ModelCase{"struct blob { unsigned char *data; int size; };\nint f(int (*cb)(struct blob *b));", "p+",
                  ResultClass::Plain, "callback parameter cb: its parameter b is a pointer", "2405"},
        ModelCase{"int f(int (*cb)(char *text));", "k", ResultClass::Plain, "", ""},
        ModelCase{"int (*f(void))(char *text);", "", ResultClass::Function,
                  "function pointer result: its parameter text is a pointer", "2405"},
        ModelCase{"int f(char *(*cb)(int));", "p+", ResultClass::Plain, "callback parameter cb: its result is a pointer",
                  "2405"},
        ModelCase{"int f(int (__fastcall *cb)(int));", "p+", ResultClass::Plain,
                  "callback parameter cb: its calling convention", "2405"},
        ModelCase{"int f(int (*cb)(int, ...));", "p+", ResultClass::Plain,
                  "callback parameter cb: it takes a variable argument list", "2405"},
        ModelCase{"int f(int (*cb)(void (*inner)(void)));", "p+", ResultClass::Plain,
                  "callback parameter cb: its parameter inner is a callback", "2405"},
        // Functions the DLL hands back: the caller calls them through the
        // server, so their parameters cross like a callback's, the forward way.
        ModelCase{"typedef int (*op)(int a, int b);\nop f(int which);", "v", ResultClass::Function, "", ""},
        ModelCase{"typedef void (__stdcall *ev)(int code, void *user);\nev f(ev handler, void *user);", "kx",
                  ResultClass::Function, "", ""},
        ModelCase{"typedef int (*op)(int a, int b);\nint f(int which, op *out);", "vo+", ResultClass::Plain, "", ""},
        ModelCase{"int (*f(void))(char **out);", "", ResultClass::Function,
                  "function pointer result: its parameter out is a pointer", "2405"},
        ModelCase{"int (*f(void))(int *out);", "", ResultClass::Function, "", ""},
        ModelCase{"typedef int (*op)(int);\nop *f(void);", "", ResultClass::OtherPointer, "function pointer result",
                  "2405"},
        ModelCase{"typedef char *(*maker)(int);\nint f(maker *out);", "p+", ResultClass::Plain,
                  "pointer to a callback in parameter out: its result is a pointer", "2405"},
        ModelCase{"typedef int (*op)(int);\nint f(const op *table, int count);", "p+v", ResultClass::Plain,
                  "pointer to a callback in parameter table: the DLL only reads it", "2405"},
        // printf-style: the variable arguments after a const char * format
        // named so, or of any name in a function named so; never scanf-style.
        ModelCase{"int f(const char *fmt, ...);", "cF", ResultClass::Plain, "", ""},
        ModelCase{"typedef char *va_list;\nint f(char *buffer, int size, const char *format, va_list ap);", "B+vcF",
                  ResultClass::Plain, "", ""},
        ModelCase{"typedef const char *text;\nchar *f(void *h, text zFormat, ...);", "hcF", ResultClass::PointerToChar,
                  "", "2404"},
        ModelCase{"int my_printf(const char *text, ...);", "cF", ResultClass::Plain, "", ""},
        ModelCase{"typedef char *va_list;\nint log_vprintf(int level, const char *p1, va_list ap);", "vcF",
                  ResultClass::Plain, "", ""},
        ModelCase{"int f(const char *name, ...);", "c.", ResultClass::Plain, "variable argument list", "2405"},
        ModelCase{"int f(char *format, ...);", "c+.", ResultClass::Plain, "variable argument list", "2405"},
        ModelCase{"int f(const char *format, int n, ...);", "cv.", ResultClass::Plain, "variable argument list",
                  "2405"},
        ModelCase{"int f(const unsigned char *format, ...);", "b.", ResultClass::Plain, "variable argument list",
                  "2405"},
        ModelCase{"int my_sscanf(const char *s, const char *format, ...);", "cc.", ResultClass::Plain,
                  "variable argument list", "2405"},
        ModelCase{"int f(int (*cb)(int), const char *fmt, ...);", "kcF", ResultClass::Plain, "", ""},
        ModelCase{"typedef char *va_list;\nint f(const char *fmt, va_list ap);", "cF", ResultClass::Plain, "", ""},
        ModelCase{"typedef char *va_list;\nint f(const char *name, va_list ap);", "cc+", ResultClass::Plain,
                  "va_list parameter ap", "2405"},
        ModelCase{"typedef long double real;\nint f(int n, real x);", "vv", ResultClass::Plain,
                  "long double parameter x", "2405"},
        ModelCase{"long double f(void);", "", ResultClass::Plain, "long double result", "2405"},
        ModelCase{"void f(const long double *values, int count);", "pv", ResultClass::Void,
                  "long double parameter values", "2405"},
        ModelCase{"char *f(void);", "", ResultClass::PointerToChar, "", ""},
        ModelCase{"int (*f(void))[4];", "", ResultClass::PointerToArray, "", ""},
        ModelCase{"typedef struct { int n; unsigned char *data; } S;\nS f(void);", "", ResultClass::StructureWithBuffers,
                  "", ""},
        ModelCase{"struct b { int x : 3; int y; int z : 2; };\nint f(int);", "v", ResultClass::Plain, "",
                  "2402 2402"},
        ModelCase{"struct cbs { int (*fn)(void); void *user; };\nvoid f(struct cbs *p);", "p+", ResultClass::Void, "",
                  "2406"},
        // Pointers to handles: the caller's handle goes in, the DLL's comes back.
        ModelCase{"typedef struct db db;\nint f(const char *name, db **out);", "cH+", ResultClass::Plain, "", ""},
        ModelCase{"typedef struct db db;\ntypedef db *PDB;\nint f(db *const *in, db **const out, const PDB *p);", "HH+H",
                  ResultClass::Plain, "", ""},
        ModelCase{"struct H__ { int unused; };\ntypedef struct H__ *H;\nvoid f(H *h);", "H+", ResultClass::Void, "", ""},
        ModelCase{"void f(void **object);", "H+", ResultClass::Void, "", "2404"},
        ModelCase{"typedef struct db db;\ndb **f(void);", "", ResultClass::OtherPointer, "pointer to a handle as result",
                  "2405"},
        // Handles counted by the parameter after them; a size or an index
        // does not count handles.
        ModelCase{"typedef struct db db;\nint f(db **items, int count, db *const *peers, unsigned num_peers);", "L+vLv",
                  ResultClass::Plain, "", ""},
        ModelCase{"typedef struct db db;\nint f(db **out, int size, db **at, int nIndex);", "H+vH+v", ResultClass::Plain,
                  "", ""},
        ModelCase{"typedef struct db db;\nint f(db **items, int *count);", "H+p+", ResultClass::Plain,
                  "pointer to a handle in parameter items", "2405"},
        // A structure the DLL creates through a pointer typedef's address is
        // the DLL's, everywhere; without the typedef it stays data.
        ModelCase{"typedef struct md { int pos; } *md_t;\nint open(md_t *h);\nmd_t f(md_t h, struct md *same);", "hh",
                  ResultClass::Handle, "", ""},
        ModelCase{"struct item { int x; };\nint f(struct item **items);", "p+", ResultClass::Plain, "", ""},
        ModelCase{"typedef struct item { int x; } *item_t;\nint f(item_t h, struct item *p);", "p+p+", ResultClass::Plain,
                  "", ""},
        ModelCase{"enum { N = 3 };\nvoid f(int by_name[N + 1], char by_size[sizeof(double)]);", "a+a+", ResultClass::Void,
                  "", ""},
        // A 64-bit count crosses beside a 32-bit copy that sizes the buffer;
        // one the DLL may update does not.
        ModelCase{"void f(unsigned char *buf, unsigned long long len);", "B+v", ResultClass::Void, "", ""},
        ModelCase{"void f(unsigned char *buf, unsigned long long *len);", "B+p+", ResultClass::Void,
                  "64-bit length parameter len", "2405"},
        // A structure with a flexible array member crosses as the DLL's
        // object only: its elements lie past its end.
        ModelCase{"struct re { unsigned flags; unsigned char code[0]; };\nint f(const struct re *r);", "p",
                  ResultClass::Plain, "flexible array member in parameter r", "2405"},
        ModelCase{"typedef struct msg { int n; int items[]; } *msg_t;\nint open(msg_t *m);\nint f(msg_t m);", "h",
                  ResultClass::Plain, "", ""},
        // A union crosses as its bytes: a pointer in it reaches nothing.
        ModelCase{"struct re { int n; char code[0]; };\nunion value { double d; struct re *re; };\n"
                  "struct object { union value v; };\nint f(struct object *o);",
                  "p+", ResultClass::Plain, "", "2401"}));

TEST(Model, CallbackTypesAreDescribedOnceWithTheirCrossings) {
    Model m("typedef int (__stdcall *sink)(const char *name, const unsigned char *data, int size, void *user);\n"
            "typedef struct obj obj;\n"
            "int listen(sink s, void *user);\n"
            "int listen_again(obj *o, sink s, void *user);\n"
            "void each(void (*visit)(obj *item, double weight));");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    ASSERT_EQ(m.model.callbacks.size(), 2u);
    const CallbackModel& first = m.model.callbacks[0];
    EXPECT_TRUE(first.stdcall);
    EXPECT_TRUE(first.returns_value);
    EXPECT_EQ(first.method, "Callback1");
    ASSERT_EQ(first.parameters.size(), 4u);
    EXPECT_EQ(first.parameters[0].crossing, Crossing::String);
    EXPECT_EQ(first.parameters[1].crossing, Crossing::SizedBuffer);
    EXPECT_EQ(first.parameters[1].length, 2);
    EXPECT_EQ(first.parameters[2].crossing, Crossing::Value);
    EXPECT_EQ(first.parameters[3].crossing, Crossing::Context);
    const CallbackModel& second = m.model.callbacks[1];
    EXPECT_FALSE(second.stdcall);
    EXPECT_FALSE(second.returns_value);
    ASSERT_EQ(second.parameters.size(), 2u);
    EXPECT_EQ(second.parameters[0].crossing, Crossing::Handle);
    for (const ApiFunction& function : m.model.functions) {
        EXPECT_TRUE(function.model->crosses()) << function.name << ": " << function.model->blocking_reason;
        EXPECT_TRUE(function.model->takes_callbacks) << function.name;
    }
    EXPECT_EQ(parameter_letters(*m.model.functions[1].model), "hkx");
}

TEST(Model, HandedBackTypesAreDescribedOnceApartFromCallbacks) {
    Model m("typedef void (__stdcall *ev)(int code, const char *text, void *user);\n"
            "typedef int (*op)(int a, int b);\n"
            "ev swap_handler(ev handler, void *user);\n"
            "op pick(int which);\n"
            "int pick_into(int which, op *out);");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    ASSERT_EQ(m.model.callbacks.size(), 1u);
    ASSERT_EQ(m.model.handed_back.size(), 2u);
    const CallbackModel& event = m.model.handed_back[0];
    EXPECT_EQ(event.method, "tarnwick_call_1");
    EXPECT_TRUE(event.stdcall);
    EXPECT_FALSE(event.returns_value);
    ASSERT_EQ(event.parameters.size(), 3u);
    EXPECT_EQ(event.parameters[1].crossing, Crossing::String);
    EXPECT_EQ(event.parameters[2].crossing, Crossing::Context);
    EXPECT_EQ(m.model.handed_back[1].method, "tarnwick_call_2");
    EXPECT_TRUE(m.model.handed_back[1].returns_value);
    EXPECT_EQ(m.model.functions[0].model->result_function, 0);
    EXPECT_EQ(m.model.functions[1].model->result_function, 1);
    EXPECT_EQ(m.model.functions[2].model->parameters[1].callback, 1);
}

TEST(Model, MessagesFollowTheOrderOfTheIdlFile) {
    Model m(
        "struct outer { int a : 1; struct { int b : 2; int c; } inner; union { int i; float f; } u; int d : 3; };\n"
        "void take(char *name);\n"
        "int pr(const char *name, ...);\n");
    ASSERT_EQ(m.parse_result, 0);
    // The outer run ends at the named member "inner", the inner run at "c",
    // the union comes next and the last run at the end of the body; then the
    // functions in header order.
    EXPECT_EQ(m.message_codes(), "2402 2402 2401 2402 2407 2405");
    EXPECT_EQ(m.model.idl_messages[4].text, "No length for buffer name of function take, marshaling 77 elements");
    EXPECT_EQ(m.model.idl_messages[4].where.first_line, 2);
    // Nothing is reported until the IDL stage asks.
    EXPECT_EQ(m.output.text(), "");
}

TEST(Model, UnnamedParametersAreNamedOnceForEveryWriter) {
    Model m("int f(int, char *);\n");
    const FunctionModel& function = *m.last_function().model;
    ASSERT_EQ(function.parameters.size(), 2u);
    EXPECT_EQ(function.parameters[0].name, "p1");
    EXPECT_EQ(function.parameters[1].name, "p2");
    EXPECT_NE(m.output.text().find("Warning W2403"), std::string::npos);
}

TEST(Model, TagsAreBoundToTheirDefinitionOnce) {
    Model m("struct later;\nstruct later *get(void);\nstruct later { int x; unsigned char *data; int size; };\n"
            "struct later copy(void);\n");
    ASSERT_EQ(m.model.functions.size(), 2u);
    // Defined after its first use: a pointer to it is no handle, and a copy
    // of it carries its buffer.
    EXPECT_EQ(m.model.functions[0].model->result, ResultClass::OtherPointer);
    EXPECT_EQ(m.model.functions[1].model->result, ResultClass::StructureWithBuffers);
    ASSERT_EQ(m.model.functions[1].model->result_buffers.size(), 1u);
    EXPECT_EQ(m.model.functions[1].model->result_buffers[0].length, "size");
}

struct OwnedCase {
    const char* header;  // the last function's result
    bool owned;
};

class OwnedResults : public ::testing::TestWithParam<OwnedCase> {};

// A copied pointer result whose target is not const may be the DLL's
// allocation: its pointer comes back beside the copy.
TEST_P(OwnedResults, AreTheCopiedPointersWithoutConst) {
    const OwnedCase& c = GetParam();
    Model m(c.header);
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    EXPECT_EQ(m.last_function().model->result_owned, c.owned) << c.header;
    if (c.owned) {
        EXPECT_TRUE(m.last_function().model->carries_handles) << c.header;
    }
    EXPECT_EQ(m.model.keeps_result_copies, c.owned) << c.header;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OwnedResults,
    ::testing::Values(OwnedCase{"char *f(const char *s);", true}, OwnedCase{"unsigned char *f(void);", true},
                      OwnedCase{"struct p { int x; };\nstruct p *f(void);", true},
                      OwnedCase{"const char *f(void);", false}, OwnedCase{"const unsigned char *f(void);", false},
                      OwnedCase{"typedef const char text;\ntext *f(void);", false},
                      OwnedCase{"struct p { int x; };\nconst struct p *f(void);", false},
                      OwnedCase{"int (*f(void))[4];", false}, OwnedCase{"void *f(void);", false},
                      OwnedCase{"int f(void);", false}));

TEST(Model, OnlyFunctionsThatCrossNeedTheTableOfCopies) {
    Model m("char *f(int (*cb)(char **out));\n");
    EXPECT_FALSE(m.last_function().model->crosses());
    EXPECT_FALSE(m.model.keeps_result_copies);
}

TEST(Model, ReleasingNamesAreWordsOfTheName) {
    for (const char* name : {"free", "gpgrt_free", "cJSON_free", "xmlFreeDoc", "CloseHandle", "sqlite3_close_v2",
                             "FREE_TEXT", "e2e_counter_destroy", "ReleaseDC", "obj_delete", "Destroy2"}) {
        EXPECT_TRUE(is_release_name(name)) << name;
    }
    for (const char* name : {"freeze", "freeaddrinfo", "unreleased", "closest", "deleted", "dup_text", "XMLFREE"}) {
        EXPECT_FALSE(is_release_name(name)) << name;
    }
    Model m("void free_text(void *p);\nvoid keep_text(void *p);\n");
    EXPECT_TRUE(m.model.functions[0].releases);
    EXPECT_FALSE(m.model.functions[1].releases);
}

TEST(Model, AFunctionOrTypedefDeclaredAgainIsDescribedOnce) {
    Model m("typedef int ssize_t;\nint f(int a);\ntypedef int ssize_t;\nssize_t f(int a);\nvoid g(void);\n");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    ASSERT_EQ(m.model.functions.size(), 2u);
    EXPECT_EQ(m.model.functions[0].name, "f");
    EXPECT_EQ(m.model.functions[1].name, "g");
    EXPECT_EQ(m.model.repeated_declarators.size(), 1u);
    // The second typedef is no item of the IDL file.
    EXPECT_EQ(m.model.idl_items.size(), 4u);
}

// What the IDL compiler cannot read as the header writes it: a typedef of
// a base type of the IDL language by its keyword and meaning (also wchar_t,
// which C leaves to the headers) is no item (the IDL compiler's own stands
// for it), one of another meaning is respelled,
// and a typedef that holds a long double or one of a function type that
// returns a function pointer reaches the C sources alone.
TEST(Model, TypedefsTheIdlCompilerCannotRead) {
    Model m("typedef unsigned char byte;\ntypedef int small;\ntypedef unsigned char boolean;\n"
            "typedef long double real, *real_ptr;\ntypedef double fine;\ntypedef unsigned short wchar_t;\n"
            "typedef void collide(int n);\ntypedef collide *get_collider(int kind);\n");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    std::vector<std::string> items;
    for (const IdlItem& item : m.model.idl_items) {
        const SyntaxNode* cell = item.declaration ? declaration_declarators(item.declaration) : nullptr;
        const SyntaxNode* declarator = cell ? declarator_of(list_element(cell)) : nullptr;
        if (declarator) items.push_back(std::string(node_name(declarator)) + (item.c_only ? " (C only)" : ""));
    }
    EXPECT_EQ(items, (std::vector<std::string>{"small", "real (C only)", "fine", "collide", "get_collider (C only)"}));
    EXPECT_STREQ(m.model.spelled_type(intern_name(*m.front, "byte").text), "byte");
    EXPECT_STREQ(m.model.spelled_type(intern_name(*m.front, "boolean").text), "boolean");
    EXPECT_STREQ(m.model.spelled_type(intern_name(*m.front, "small").text), "small_");
    EXPECT_STREQ(m.model.spelled_type(intern_name(*m.front, "wchar_t").text), "wchar_t");
}

// libcdio's "extern enum cdio_cd_enums {...} cdio_cd_enums;": the IDL file
// keeps the enumeration and leaves the object out.
TEST(Model, AnObjectOfATypeItsDeclarationDefinesLeavesTheType) {
    Model m("extern enum cd_enums { MINS = 74 } cd_enums;\nextern int count;\nint f(void);\n");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    ASSERT_EQ(m.model.idl_items.size(), 2u);
    const SyntaxNode* declaration = m.model.idl_items[0].declaration;
    ASSERT_TRUE(declaration);
    const SyntaxNode* object = declarator_of(list_element(declaration_declarators(declaration)));
    EXPECT_EQ(m.model.idl_items[0].object_declarators, (std::vector<const SyntaxNode*>{object}));
    EXPECT_TRUE(m.model.leaves_out_declaration(declaration));
}

// A tag that only a prototype names would be one of the prototype's own
// parameter list in the C sources: the wrapper declares it first. A handle
// member does not declare its tag in the interface header.
TEST(Model, TagsThatOnlyPrototypesNameAreDeclaredFirst) {
    Model m("struct ctx { struct dev *d; struct pos { int x; } at; };\nstruct known;\n"
            "int f(struct ctx *c, struct dev *d, struct known *k, struct pos p, struct fresh **out);\n"
            "void g(void (*cb)(struct late *l));\n");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    EXPECT_EQ(m.model.undeclared_tags, (std::vector<std::string>{"struct dev", "struct fresh", "struct late"}));
}

std::vector<int32_t> sorted_array_counts(const ApiModel& model) {
    std::vector<int32_t> counts;
    for (const auto& entry : model.array_counts) counts.push_back(entry.second);
    std::sort(counts.begin(), counts.end());
    return counts;
}

TEST(Model, ArrayCountsTheModelEvaluates) {
    Model m("enum sizes { A = 2, B, C = B * 4 };\nstruct s { char a[C]; short b[sizeof(struct s *) + A]; int c[4]; };\n"
            "struct cell { char name[sizeof(\"$XFD\") * 2]; char wide[sizeof L\"ab\"]; };\n");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    // Constants the front end folds itself ("[4]") need no entry.
    EXPECT_EQ(sorted_array_counts(m.model), (std::vector<int32_t>{6, 6, 10, 12}));
}

// The DLL's compiler works int in 32 bits: the model's counts are its own,
// not the front end's 16-bit constant model (200 * 200 would be -25536 there,
// 1 << 17 would be 0).
TEST(Model, ArrayCountsTakeTheTargetsIntOf32Bits) {
    Model m("enum { ROWS = 200 * 200, WIDE = (int)70000L, SHIFTED = 1 << 17 };\n"
            "struct grid { char cells[ROWS]; char half[WIDE / 2]; char bits[SHIFTED >> 2]; char mask[-ROWS / -8]; };\n");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    EXPECT_EQ(sorted_array_counts(m.model), (std::vector<int32_t>{5000, 32768, 35000, 40000}));
}

// The C sources' system headers declare strtok_r and wcsset (string.h,
// wchar.h): their functions take names of their own, which the header
// leaves free; the others keep theirs.
TEST(Model, FunctionsNamedLikeSystemOnesTakeCNamesOfTheirOwn) {
    Model m("struct wcsprm;\nint tarnwick_wcsset;\nint wcsset(struct wcsprm *wcs);\n"
            "char *strtok_r(char *s, const char *sep, char **last);\nint wcsfree(struct wcsprm *wcs);\n",
            DllExports{}, SystemNames{{}, {"strtok_r", "wcsset", "tarnwick_strtok_r"}});
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    std::vector<std::string> c_names;
    for (const ApiFunction& function : m.model.functions) c_names.push_back(function.name + "=" + function.c_name);
    EXPECT_EQ(c_names, (std::vector<std::string>{"wcsset=tarnwick_wcsset_", "strtok_r=tarnwick_strtok_r_",
                                                 "wcsfree=wcsfree"}));
    EXPECT_STREQ(m.model.c_function_name(node_name(m.model.functions[0].declarator)), "tarnwick_wcsset_");
}

TEST(Model, StdcallAndItsArgumentBytes) {
    Model m("int __stdcall f(int a, double b, char c);\n");
    EXPECT_TRUE(m.last_function().stdcall);
    EXPECT_EQ(m.last_function().stack_bytes, 16);
}

// With the DLL's exports known, a declared function the DLL does not export
// has no place in the products: a warning names it and the model leaves it
// out. Decorated names count as the function they decorate.
TEST(ModelExports, FunctionsTheDllDoesNotExportAreLeftOut) {
    DllExports exports{DllExports::State::Read,
                       {{1, "kept"}, {2, "_std_kept@4"}, {3, "mingw_std@8"}, {4, "?cpp_kept@@YAHH@Z"}}};
    Model m("int kept(int a);\nint gone(int a);\nint __stdcall std_kept(int a);\n"
            "int __stdcall mingw_std(int a, int b);\nint cpp_kept(int a);\nint also_gone(void);\n",
            exports);
    std::string names;
    for (const ApiFunction& f : m.model.functions) names += f.name + " ";
    EXPECT_EQ(names, "kept std_kept mingw_std cpp_kept ");
    EXPECT_EQ(m.output.text(),
              "Warning W2410 in file - at line 2, column 5: Function gone is not exported by the DLL; it is left "
              "out\n"
              "Warning W2410 in file - at line 6, column 5: Function also_gone is not exported by the DLL; it is "
              "left out\n");
    EXPECT_EQ(m.diag.warning_count, 2);
}

// A function the header declares static or inline is compiled into the
// caller's program from the header; no DLL exports it, so nothing forwards it.
TEST(ModelExports, StaticAndInlineFunctionsAreNotForwarded) {
    Model m("static int s(void);\ninline int i(void);\n__inline int m(void);\n__forceinline int f(void);\n"
            "static __inline unsigned long long sz(const char *p) { return 0; }\nint kept(int a);\n");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    ASSERT_EQ(m.model.functions.size(), 1u);
    EXPECT_EQ(m.model.functions[0].name, "kept");
    EXPECT_EQ(m.output.text(), "");
}

// Without the DLL, or when its listing could not be read, the header alone
// is the API.
TEST(ModelExports, WithoutAListingEveryFunctionStays) {
    for (const DllExports::State state : {DllExports::State::NoDll, DllExports::State::Unreadable}) {
        Model m("int a(void);\nint b(void);\n", DllExports{state, {}});
        EXPECT_EQ(m.model.functions.size(), 2u);
        EXPECT_EQ(m.output.text(), "");
    }
}

// The writers need to know how a printf-style function takes its
// variable arguments and which parameter is its format.
TEST(Model, PrintfStyleFunctionsNameTheirFormat) {
    Model m(
        "typedef char *va_list;\n"
        "int put(char *buffer, int size, const char *format, ...);\n"
        "int vput(char *buffer, int size, const char *format, va_list ap);\n"
        "int plain(const char *format);\n");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    ASSERT_EQ(m.model.functions.size(), 3u);
    EXPECT_EQ(m.model.functions[0].model->format, FormatStyle::Ellipsis);
    EXPECT_EQ(m.model.functions[0].model->format_parameter, "format");
    EXPECT_EQ(m.model.functions[1].model->format, FormatStyle::VaList);
    EXPECT_EQ(m.model.functions[1].model->parameters[3].name, "ap");
    EXPECT_EQ(m.model.functions[2].model->format, FormatStyle::None);
    EXPECT_TRUE(m.model.has_format_functions);
}

}  // namespace
}  // namespace tarnwick
