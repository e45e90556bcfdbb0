// Whole headers in the dialect of Windows API headers, as the preprocessor
// writes them: they parse without a message.
#include <set>

#include "unit/frontend/frontend_fixture.h"

namespace tarnwick::test {
namespace {

using HeadersTest = FrontEndTest;

std::string header_path(const char* name) {
    // TARNWICK_SOURCE_DIR makes the path independent of the working directory.
    return std::string(TARNWICK_SOURCE_DIR) + "/tests/unit/frontend/headers/" + name;
}

std::vector<std::string> function_names(const FrontEnd& fe) {
    std::vector<std::string> names;
    for (SyntaxNode* cell : fe.function_table) {
        // declarator_of takes the table's cell directly.
        SyntaxNode* declarator = declarator_of(cell);
        names.push_back(node_name(declarator));
    }
    return names;
}

// Every node kind the parse built (the pool holds all of them).
std::set<int32_t> kinds_built(const FrontEnd& fe) {
    std::set<int32_t> kinds;
    for (const auto& block : fe.node_blocks) {
        // Reads every slot of every allocated block, whether handed out or not, so the set only
        // tells which kinds occur somewhere in the pool.
        for (int i = 0; i < NODES_PER_BLOCK; ++i) kinds.insert(block[i].kind);
    }
    return kinds;
}

std::string with_crlf(const std::string& text) {
    std::string converted;
    for (char c : text) {
        // Inserts "\r" before each "\n", so text that already had "\r\n" would get a second "\r".
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

// The functions the winapi_style header declares, in the order they must appear in the function
// table.
const std::vector<std::string> SENSOR_FUNCTIONS = {
    "SensorOpen",  "SensorClose", "SensorRead", "SensorFormat", "SensorEnum",    "SensorReset",   "SensorCompare",
    "SensorScale", "SensorRaw",   "SensorName", "SensorTicks",  "SensorAbort", "SensorHandler", "SensorCallback",
};

TEST_F(HeadersTest, WindowsStyleApiHeaderParsesWithoutMessages) {
    // Opened in binary mode so line ends reach the scanner as they are in the file.
    std::FILE* input = std::fopen(header_path("winapi_style.i").c_str(), "rb");
    ASSERT_NE(input, nullptr);
    int result = parse_input(fe, input);
    std::fclose(input);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(function_names(fe), SENSOR_FUNCTIONS);
    EXPECT_EQ(fe.scope_level, 0);
    SyntaxNode* open = list_element(fe.function_table[0]);
    // The first function's location names the header and line given in the text, not the input
    // file the front end was started with.
    EXPECT_STREQ(file_name(fe, open->loc.file_index), "c:\\\\work\\\\sensors\\\\sensorapi.h");
    EXPECT_EQ(open->loc.first_line, 65);
    SyntaxNode* specifiers = function_result(declarator_type(list_element(fe.function_table[0])));
    EXPECT_EQ(specifier_qualifiers(specifiers), static_cast<intptr_t>(QUAL_DECLSPEC | QUAL_STDCALL));
    EXPECT_STREQ(specifier_declspec(specifiers), "dllimport");
}

TEST_F(HeadersTest, CarriageReturnLineEndsGiveTheSameResult) {
    std::string text = read_file(header_path("winapi_style.i"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(parse(with_crlf(text)), 0);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(function_names(fe), SENSOR_FUNCTIONS);
    EXPECT_EQ(list_element(fe.function_table.back())->loc.first_line, 91);
}

TEST_F(HeadersTest, InlineBodiesWithEveryStatementKindParseWithoutMessages) {
    std::string text = read_file(header_path("inline_bodies.i"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(parse(text), 0);
    EXPECT_EQ(printed(), "");
    // The header's functions all have inline bodies, and definitions stay out of the function
    // table, so it must be empty.
    EXPECT_TRUE(fe.function_table.empty());
    EXPECT_EQ(fe.scope_level, 0);
    std::set<int32_t> kinds = kinds_built(fe);
    // Each statement and expression kind listed must have been built at least once while parsing
    // the bodies.
    for (int32_t kind : {NODE_EXPR_STMT, NODE_IF, NODE_ELSE, NODE_SWITCH, NODE_WHILE, NODE_DO, NODE_FOR,
                         NODE_FOR_HEAD, NODE_FOR_TAIL, NODE_GOTO, NODE_CONTINUE, NODE_BREAK, NODE_RETURN, NODE_LABEL,
                         NODE_CASE, NODE_BLOCK, NODE_FUNCTION_DEF, NODE_TRY_FINALLY, NODE_TRY_EXCEPT, NODE_EXCEPT,
                         NODE_LEAVE, NODE_ASM, NODE_INIT_ITEM, NODE_CAST, NODE_SIZEOF, NODE_CONDITIONAL,
                         NODE_ASSIGN, NODE_ASSIGN_MUL_DIV, NODE_ASSIGN_INT_OP, NODE_POSTFIX_STEP, NODE_PREFIX_STEP,
                         NODE_ADDRESS, NODE_INDIRECT, NODE_SIGN, NODE_COMPLEMENT, NODE_NOT, NODE_CALL,
                         NODE_SUBSCRIPT, NODE_ARROW, NODE_DOT, NODE_STRING, NODE_CONSTANT}) {
        EXPECT_EQ(kinds.count(kind), 1u) << "node kind " << kind;
    }
    EXPECT_EQ(kinds.count(52), 0u);
    EXPECT_EQ(kinds.count(54), 0u);
}

}  // namespace
}  // namespace tarnwick::test
