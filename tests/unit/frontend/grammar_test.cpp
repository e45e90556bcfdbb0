// The generated tables: bison's own report of the grammar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "frontend/grammar_source.h"
#include "support/test_support.h"

namespace tarnwick::test {
namespace {

// bison runs once per test program; the report is shared by the tests.
const std::vector<std::string>& bison_report() {
    // The lambda runs on the first call only, so the directory takes the name of whichever test
    // calls first. A failed bison run is reported there and leaves an empty report, which each
    // test then meets.
    static const std::vector<std::string> report = [] {
        // Test processes may run side by side: one directory each.
        std::string dir = make_temp_dir(std::string("grammar_report_") +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Asks for the state report with solved conflicts, written next to the generated parser in
        // the temporary directory; every path is quoted so spaces survive the shell.
        std::string command = std::string("\"") + TARNWICK_BISON_EXECUTABLE + "\" --report=state,solved --report-file=\"" +
                              dir + "/parser.output\" -o \"" + dir + "/parser.cpp\" \"" + TARNWICK_GRAMMAR_FILE + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(dir + "/parser.output");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }();
    return report;
}

// Lines that are exactly "State N" count as states, lines with "Conflict between" are conflicts
// bison solved by precedence, and lines with "conflicts:" are its notes on unsolved ones, which
// must be absent.
TEST(GrammarTest, HasSevenHundredEightStatesAndOnlyTheDanglingElseConflictResolvedAsShift) {
    const std::vector<std::string>& report = bison_report();
    ASSERT_FALSE(report.empty());
    int states = 0;
    std::vector<std::string> conflicts;
    std::vector<std::string> unresolved;
    for (const std::string& line : report) {
        if (std::regex_match(line, std::regex("State [0-9]+"))) ++states;
        if (line.find("Conflict between") != std::string::npos) conflicts.push_back(line);
        if (line.find("conflicts:") != std::string::npos) unresolved.push_back(line);
    }
    EXPECT_EQ(states, 708);
    ASSERT_EQ(conflicts.size(), 1u);
    // bison counts the augmented rule as 0, so the if-without-else rule 351 is its 350.
    EXPECT_EQ(conflicts[0], "    Conflict between rule 350 and token ELSE resolved as shift (LOWER_THAN_ELSE < ELSE).");
    // The message after EXPECT_TRUE is evaluated only on failure, so front() is never called on an
    // empty vector.
    EXPECT_TRUE(unresolved.empty()) << unresolved.front();
}

TEST(GrammarTest, ScopeOpeningActionsAreTheTenEmptyRulesInTheirPlaces) {
    std::vector<int> empty_rules;
    std::smatch match;
    for (const std::string& line : bison_report()) {
        // Matches rule lines of bison's mid-rule placeholders ($@N with an empty right side) and
        // collects their numbers; the expected list fixes both how many there are and where they
        // sit.
        if (std::regex_match(line, match, std::regex(" +([0-9]+) \\$@[0-9]+: ε"))) {
            empty_rules.push_back(std::stoi(match[1]));
        }
    }
    EXPECT_EQ(empty_rules, (std::vector<int>{151, 153, 234, 236, 247, 249, 311, 314, 340, 342}));
}

TEST(GrammarTest, RuleNumbersFollowTheGrammarOrder) {
    const std::vector<std::string>& report = bison_report();
    auto has = [&](const std::string& text) {
        for (const std::string& line : report) {
            if (line == text) return true;
        }
        return false;
    };
    // Whole-line matches, including bison's indentation and its "|" continuation form, pin a few
    // rules to their numbers.
    EXPECT_TRUE(has("    0 $accept: translation_unit \"$end\""));
    EXPECT_TRUE(has("    1 pragma: PRAGMA"));
    EXPECT_TRUE(has("   80 declaration: declaration_modifier_list tagged_type_specifier declaration_modifier_list "
                    "init_declarator_list_any ';'"));
    EXPECT_TRUE(has("  350 selection_statement: IF '(' expression ')' statement"));
    EXPECT_TRUE(has("  401                 | declaration_list declaration"));
}

}  // namespace
}  // namespace tarnwick::test
