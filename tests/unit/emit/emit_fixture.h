// A parsed header and a printer over it, for the printer tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "emit/printer.h"
#include "frontend/frontend.h"
#include "model/api_model.h"
#include "support/test_support.h"

namespace tarnwick::test {

class ParsedHeader {
public:
    explicit ParsedHeader(const std::string& text, const std::string& base_name = "mylib") {
        diag.out = captured.stream();
        settings.base_name = base_name;
        names = product_names(settings);
        front = std::make_unique<FrontEnd>(diag, settings);
        start_front_end(*front, "test.i");
        parse_result = parse_text(*front, text);
        root = make_root_node(*front);
    }

    // Messages the parse and the printers reported so far.
    std::string messages() const { return captured.text(); }

    // The n-th external declaration of the header.
    const SyntaxNode* external(int n) const {
        const SyntaxNode* cell = block_first(root);
        for (int i = 0; i < n && cell; ++i) cell = list_next(cell);
        return cell ? list_element(cell) : nullptr;
    }

    // The function_table cell of the n-th declared function.
    const SyntaxNode* function(size_t n) const {
        return n < front->function_table.size() ? front->function_table[n] : nullptr;
    }

    // The model of the whole parse (no selection, no naming), made on first
    // use, with the names the C sources' system headers declare.
    const ApiModel& model() {
        if (!model_) model_ = std::make_unique<ApiModel>(describe_api(*front, every_declaration(root), {}, {}, system_names));
        return *model_;
    }

    // The model's record of the n-th declared function.
    const ApiFunction& api_function(size_t n) { return model().functions.at(n); }

    std::string print(const SyntaxNode* node, PrintOptions options, bool idl) {
        Printer printer(settings, names, model(), idl ? Dialect::Idl : Dialect::C);
        std::string out;
        print_node(printer, out, node, options);
        return out;
    }

    // Runs `action` with a fresh printer in the chosen dialect; its output.
    std::string with_printer(bool idl, const std::function<void(Printer&, std::string&)>& action) {
        Printer printer(settings, names, model(), idl ? Dialect::Idl : Dialect::C);
        std::string out;
        action(printer, out);
        return out;
    }

    // The translation unit as the IDL file prints it, with the messages the
    // IDL stage reports, or as plain C.
    std::string print_idl() {
        report_idl_messages(diag, model());
        Printer printer(settings, names, model(), Dialect::Idl);
        std::string out;
        print_idl_items(printer, out, model().idl_items, PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS);
        return out;
    }
    std::string print_c() { return print(root, 0, false); }

    CapturedOutput captured;
    Diagnostics diag;
    RunSettings settings;
    ProductNames names;
    std::unique_ptr<FrontEnd> front;
    int parse_result = -1;
    const SyntaxNode* root = nullptr;
    std::unordered_set<std::string> system_names;

private:
    std::unique_ptr<ApiModel> model_;
};

}  // namespace tarnwick::test
