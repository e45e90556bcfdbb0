// A fresh front end per test, with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "frontend/constants.h"
#include "frontend/frontend.h"
#include "frontend/parser.hpp"
#include "frontend/scanner.h"
#include "support/test_support.h"

namespace tarnwick::test {

struct FrontEndTest : ::testing::Test {
    CapturedOutput output;
    Diagnostics diag;
    RunSettings settings;
    FrontEnd fe{diag, settings};

    FrontEndTest() {
        diag.out = output.stream();
        start_front_end(fe, "input.i");
    }

    // Parses `text`; returns the parser's result (-exit code when the run ended).
    int parse(const std::string& text) {
        int result = 0;
        int ended = exit_code_of([&] { result = parse_text(fe, text); });
        return ended >= 0 ? -ended : result;
    }

    // Positions as the parser's start leaves them, then the scanner on `text`.
    void scan(const std::string& text) {
        fe.token_location.first_line = fe.token_location.first_column = 1;
        fe.token_location.last_line = fe.token_location.last_column = 1;
        begin_scan_text(fe, text);
    }

    ConstValue token_constant() const {
        ConstValue value;
        std::memcpy(&value, fe.token_value, sizeof value);
        return value;
    }

    std::string printed() const { return output.text(); }

    // The declarators of the file scope's external declarations, in order.
    std::vector<SyntaxNode*> externals() const {
        std::vector<SyntaxNode*> items;
        for (SyntaxNode* cell : list_cells(fe.current_externals.head)) items.push_back(list_element(cell));
        return items;
    }

    // The first declarator of a NODE_DECLARATION.
    static SyntaxNode* first_declarator(SyntaxNode* declaration) {
        return declarator_of(list_element(declaration_declarators(declaration)));
    }

    NamePair name(const char* text) { return intern_name(fe, std::string(text)); }
};

// One input parsed by a front end of its own, for tables of cases.
struct SeparateParse {
    CapturedOutput output;
    Diagnostics diag;
    RunSettings settings;
    FrontEnd fe{diag, settings};
    int result;

    explicit SeparateParse(const std::string& text) {
        diag.out = output.stream();
        start_front_end(fe, "input.i");
        result = parse_text(fe, text);
    }
    std::string printed() const { return output.text(); }
};

}  // namespace tarnwick::test
