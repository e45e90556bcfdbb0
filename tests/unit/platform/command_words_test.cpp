/*
 * Tests for turning command lines into words and back. split_arguments follows the C runtime's
 * quote and backslash rules, quote_argument produces text that split_arguments turns back into the
 * same single word, and program_command_line pairs with read_program_word, which reads the program
 * name by its own simpler rule. split_command_line cuts at &, &&, || and | outside quotes,
 * take_redirections removes redirections and reports them, and split_builtin_words keeps
 * backslashes that sit before a quote.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_words.h"

namespace tarnwick::platform {
namespace {

using Strings = std::vector<std::string>;

TEST(CommandWords, ArgumentsFollowTheCRuntimeRules) {
    // A doubled quote inside quotes gives one literal quote ("a""b" becomes a"b), an empty pair of
    // quotes gives an empty argument, and a line of blanks gives none.
    const std::pair<std::string, Strings> cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\\\\\\\"b", {"a\\\"b"}},        // 2n+1 backslashes: n and a literal quote
        {"\"a\\\\\" b", {"a\\", "b"}},     // 2n backslashes: n, the quote ends quoting
        {"a\\\\b c\\", {"a\\\\b", "c\\"}},  // backslashes elsewhere are literal
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"\" x", {"", "x"}},
        {"-b:\"C:\\o\\Wrapper_foo\\\\\" -l", {"-b:C:\\o\\Wrapper_foo\\", "-l"}},
        {"/Fo\"C:\\b\\Wrapper_exe\\\\\" /nologo", {"/FoC:\\b\\Wrapper_exe\\", "/nologo"}},
        {"  ", {}},
    };
    // The input is streamed on failure so the failing case is named.
    for (const auto& c : cases) EXPECT_EQ(split_arguments(c.first), c.second) << c.first;
}

TEST(CommandWords, QuotedArgumentsComeBackUnchanged) {
    // Words without blanks or quotes stay as they are even with &, | or parentheses; an empty word
    // becomes "", a tab forces quoting, and a trailing backslash is doubled so the closing quote
    // still ends the word.
    const std::pair<std::string, std::string> cases[] = {
        {"-f:foo", "-f:foo"},
        {"a&b|c(x86)", "a&b|c(x86)"},
        {"-b:C:\\my o\\W\\", "\"-b:C:\\my o\\W\\\\\""},
        {"a\\\"b c", "\"a\\\\\\\"b c\""},
        {"", "\"\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quote_argument(c.first), c.second) << c.first;
        // Each quoted form must split back to exactly the original word.
        EXPECT_EQ(split_arguments(quote_argument(c.first)), Strings{c.first}) << c.first;
    }
    // A word with a space, one with & and a trailing backslash, and an empty word must all survive
    // the round trip through one command line.
    const Strings arguments = {"-f:my lib", "-b:C:\\q&mkdir PWNED&x\\", ""};
    const std::string line = program_command_line("C:\\Program Files (x86)\\r.exe", arguments);
    // read_program_word advances pos past the program name, so split_arguments continues from
    // there.
    size_t pos = 0;
    EXPECT_EQ(read_program_word(line, pos), "C:\\Program Files (x86)\\r.exe");
    EXPECT_EQ(split_arguments(line, pos), arguments);
}

TEST(CommandWords, ProgramWordKeepsBackslashesAndDropsQuotes) {
    // Unlike argument rules, every backslash is kept and every quote simply dropped, so three
    // backslashes before a quote stay three; leading blanks are skipped and an unquoted name ends
    // at the first blank.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\\\\\\"b\\\"\\\\\\\"Wrapper_reg\\\"\\\\\\\"foo_reg.exe\" -f:foo", "C:\\\\\\b\\\\\\\\Wrapper_reg\\\\\\\\foo_reg.exe"},
        {"\"C:\\Program Files\\x.exe\" /a", "C:\\Program Files\\x.exe"},
        {"  cl.exe /nologo", "cl.exe"},
    };
    for (const auto& c : cases) {
        size_t pos = 0;
        EXPECT_EQ(read_program_word(c.first, pos), c.second) << c.first;
    }
}

TEST(CommandWords, SplitsAtCommandSeparatorsOutsideQuotes) {
    bool pipe = false;
    // joined_by holds the separator before each part and text keeps its blanks; the quoted "d & e"
    // is not cut, and "&&f" splits without blanks around it.
    const std::vector<CommandPart> parts = split_command_line("a & b && c || \"d & e\"&&f", &pipe);
    ASSERT_EQ(parts.size(), 5u);
    const std::pair<const char*, const char*> expected[] = {
        {"", "a "}, {"&", " b "}, {"&&", " c "}, {"||", " \"d & e\""}, {"&&", "f"}};
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].joined_by, expected[i].first);
        EXPECT_EQ(parts[i].text, expected[i].second);
    }
    EXPECT_FALSE(pipe);
    split_command_line("a | b", &pipe);
    EXPECT_TRUE(pipe);
    // The & in 2>&1 belongs to the redirection, so only the lone & separates.
    EXPECT_EQ(split_command_line("a 2>&1 & b").size(), 2u);
}

TEST(CommandWords, TakesRedirections) {
    struct Case {
        std::string command;
        std::string rest;
        std::vector<Redirection> redirections;
    };
    const Case cases[] = {
        {"copy \"a\" \"b\" >nul", "copy \"a\" \"b\"  ", {{1, false, -1, "nul"}}},
        {"prog x 2> \"C:\\b\\e rr.txt\"", "prog x  ", {{2, false, -1, "C:\\b\\e rr.txt"}}},
        {"prog >>log.txt 2>>err.txt", "prog    ", {{1, true, -1, "log.txt"}, {2, true, -1, "err.txt"}}},
        {"prog 1>out 2>&1", "prog   ", {{1, false, -1, "out"}, {2, false, 1, ""}}},
        {"prog arg2>x", "prog arg2 ", {{1, false, -1, "x"}}},
        {"prog \"a>b\" <in", "prog \"a>b\"  ", {{0, false, -1, "in"}}},
    };
    for (const Case& c : cases) {
        std::string command = c.command;
        const std::vector<Redirection> found = take_redirections(command);
        EXPECT_EQ(command, c.rest) << c.command;
        ASSERT_EQ(found.size(), c.redirections.size()) << c.command;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].fd, c.redirections[i].fd) << c.command;
            EXPECT_EQ(found[i].append, c.redirections[i].append) << c.command;
            EXPECT_EQ(found[i].duplicate_of, c.redirections[i].duplicate_of) << c.command;
            EXPECT_EQ(found[i].target, c.redirections[i].target) << c.command;
        }
    }
}

TEST(CommandWords, BuiltinWordsKeepBackslashesBeforeQuotes) {
    // The backslash before the closing quote stays in the text rather than escaping the quote, and
    // quoted records whether the word was written in quotes.
    const std::vector<Word> words = split_builtin_words("\"C:\\h\\Wrapper_idl\\\" /q plain");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].text, "C:\\h\\Wrapper_idl\\");
    EXPECT_TRUE(words[0].quoted);
    EXPECT_EQ(words[1].text, "/q");
    EXPECT_FALSE(words[1].quoted);
    EXPECT_EQ(words[2].text, "plain");
}

}  // namespace
}  // namespace tarnwick::platform
