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
    explicit Model(const std::string& text) {
        diag.out = output.stream();
        settings.max_string_size = 77;
        settings.max_buffer_size = 99;
        front = std::make_unique<FrontEnd>(diag, settings);
        start_front_end(*front, "test.i");
        parse_result = parse_text(*front, text);
        SyntaxNode* root = make_root_node(*front);
        model = build_api_model(*front, root, "", [](const std::string&) { return std::optional<std::string>(); });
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
    case Crossing::Function: return 'f';
    case Crossing::Ellipsis: return '.';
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
        ModelCase{"int f(int (*cb)(int));", "p+", ResultClass::Plain, "callback parameter cb", "2405"},
        ModelCase{"int f(const char *fmt, ...);", "c.", ResultClass::Plain, "variable argument list", "2405"},
        ModelCase{"typedef char *va_list;\nint f(const char *fmt, va_list ap);", "cc+", ResultClass::Plain,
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
        ModelCase{"enum { N = 3 };\nvoid f(int by_name[N + 1], char by_size[sizeof(double)]);", "a+a+", ResultClass::Void,
                  "", ""},
        ModelCase{"void f(unsigned char *buf, unsigned long long len);", "B+v", ResultClass::Void,
                  "64-bit length parameter len", "2405"}));

TEST(Model, MessagesFollowTheOrderOfTheIdlFile) {
    Model m(
        "struct outer { int a : 1; struct { int b : 2; int c; } inner; union { int i; float f; } u; int d : 3; };\n"
        "void take(char *name);\n"
        "int pr(const char *fmt, ...);\n");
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

TEST(Model, ArrayCountsTheModelEvaluates) {
    Model m("enum sizes { A = 2, B, C = B * 4 };\nstruct s { char a[C]; short b[sizeof(struct s *) + A]; int c[4]; };\n");
    ASSERT_EQ(m.parse_result, 0) << m.output.text();
    std::vector<int32_t> counts;
    for (const auto& entry : m.model.array_counts) counts.push_back(entry.second);
    std::sort(counts.begin(), counts.end());
    // Constants the front end folds itself ("[4]") need no entry.
    EXPECT_EQ(counts, (std::vector<int32_t>{6, 12}));
}

TEST(Model, StdcallAndItsArgumentBytes) {
    Model m("int __stdcall f(int a, double b, char c);\n");
    EXPECT_TRUE(m.last_function().stdcall);
    EXPECT_EQ(m.last_function().stack_bytes, 16);
}

}  // namespace
}  // namespace tarnwick
