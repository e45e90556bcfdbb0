// The crossing report: its exact text and page for a header with every way
// of crossing and of not crossing, and a summary that counts what the W2405
// lines of the same run say.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/run.h"
#include "frontend/frontend.h"
#include "generators/crossing_report.h"
#include "generators/generators.h"
#include "unit/generators/generator_fixture.h"
#include "model/api_model.h"

namespace tarnwick {
namespace {

const char* const REPORT_DIR = "C:\\w\\Wrapper_every_crossing\\Wrapper_idl\\";

class CrossingReport : public ::testing::Test {
protected:
    CrossingReport() : run(fake.host()) {
        run.diag.out = output.stream();
        run.settings.base_name = "every_crossing";
        run.settings.header_file_name = "every_crossing.h";
        run.settings.build_dir = "C:\\w";
        run.names = product_names(run.settings);
        fake.files.add_directory("C:\\w\\Wrapper_every_crossing\\Wrapper_idl");
    }

    // Parses the header as the preprocessor hands it over and writes the
    // IDL file (for its warnings) and the report.
    void generate(const std::string& header_text, const DllExports& exports = DllExports{}) {
        front = std::make_unique<FrontEnd>(run.diag, run.settings);
        start_front_end(*front, "every_crossing.i");
        ASSERT_EQ(parse_text(*front, "#line 1 \"C:\\\\h\\\\every_crossing.h\"\n" + header_text), 0) << output.text();
        SyntaxNode* root = make_root_node(*front);
        std::vector<NotExported> not_exported = leave_out_unexported(*front, exports);
        name_unnamed_parameters(*front);
        const ApiModel model = describe_api(*front, every_declaration(root), std::move(not_exported));
        generate_idl_file(run, model);
        generate_crossing_report(run, model);
    }

    std::string report_text() { return fake.files.stored(std::string(REPORT_DIR) + "every_crossing_crossing.txt"); }

    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
    std::unique_ptr<FrontEnd> front;
};

TEST_F(CrossingReport, GoldenTextAndPageOfEveryKind) {
    run.settings.max_string_size = 256;
    generate(test::read_file(std::string(TARNWICK_SOURCE_DIR) + "/tests/unit/generators/headers/every_crossing.h"));
    test::expect_golden("report", "every_crossing_crossing.txt", report_text());
    test::expect_golden("report", "every_crossing_crossing.html",
                        fake.files.stored(std::string(REPORT_DIR) + "every_crossing_crossing.html"));
}

// The page stands alone: no script, style sheet or picture from elsewhere.
TEST_F(CrossingReport, PageNeedsNoOtherFile) {
    generate("int f(const char *s);\n");
    const std::string page = fake.files.stored(std::string(REPORT_DIR) + "every_crossing_crossing.html");
    ASSERT_NE(page.find("<style>"), std::string::npos);
    for (const char* outside : {"<script", "<link", "<img", "src=", "href=", "url("}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
}

// The second line is what the window's status line reads; the lines after
// it count the others by reason, as many as the run has W2405 lines.
TEST_F(CrossingReport, SummaryCountsWhatTheW2405LinesHoldBack) {
    struct Case {
        const char* header;
        int crossing;
        int functions;
        const char* reasons;
    } cases[] = {
        {"int f(int a);\n", 1, 1, ""},
        {"typedef int (*cb_t)(char **out);\nint f(cb_t a);\nint g(cb_t b);\nint h(const char *s, ...);\nint k(void);\n", 1, 4,
         "  2: callback parameter\r\n  1: variable argument list\r\n"},
    };
    for (const Case& c : cases) {
        test::CapturedOutput case_output;
        run.diag.out = case_output.stream();
        generate(c.header);
        const std::string summary = "Crossing report of every_crossing.h\r\n" + std::to_string(c.crossing) + " of " +
                                    std::to_string(c.functions) + " functions cross\r\n" + c.reasons + "\r\n";
        const std::string text = report_text();
        EXPECT_EQ(text.substr(0, summary.size()), summary) << text;
        const std::string messages = case_output.text();
        int held_back = 0;
        for (size_t at = messages.find("Warning W2405"); at != std::string::npos;
             at = messages.find("Warning W2405", at + 1)) {
            ++held_back;
        }
        EXPECT_EQ(held_back, c.functions - c.crossing) << messages;
    }
}

// A function the DLL does not export stands in the report where the header
// declares it, and the summary counts it with the others.
TEST_F(CrossingReport, FunctionsTheDllDoesNotExportStandInHeaderOrder) {
    const DllExports exports{DllExports::State::Read, {{1, "b"}, {2, "d"}}};
    generate("int a(void);\nint b(int x);\nint c(void);\nint d(void);\nint e(void);\n", exports);
    EXPECT_EQ(report_text(),
              "Crossing report of every_crossing.h\r\n"
              "2 of 5 functions cross\r\n"
              "  3: not exported by the DLL\r\n"
              "\r\n"
              "a: left out: W2410 not exported by the DLL (every_crossing.h, line 1)\r\n"
              "  int a (void);\r\n"
              "\r\n"
              "b: crosses (every_crossing.h, line 2)\r\n"
              "  int b (int x);\r\n"
              "  result: by value\r\n"
              "  x: in, by value\r\n"
              "\r\n"
              "c: left out: W2410 not exported by the DLL (every_crossing.h, line 3)\r\n"
              "  int c (void);\r\n"
              "\r\n"
              "d: crosses (every_crossing.h, line 4)\r\n"
              "  int d (void);\r\n"
              "  result: by value\r\n"
              "\r\n"
              "e: left out: W2410 not exported by the DLL (every_crossing.h, line 5)\r\n"
              "  int e (void);\r\n");
}

}  // namespace
}  // namespace tarnwick
