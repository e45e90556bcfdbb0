// libFuzzer target of the header front end: the input is read as a
// preprocessed header; what parses without errors is laid out and printed as
// the IDL file prints it. A fatal message or the error limit ends a run by
// throwing RunEnded, which is a normal end here, as it is for main().
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/diagnostics.h"
#include "core/settings.h"
#include "emit/printer.h"
#include "frontend/frontend.h"
#include "frontend/layout.h"

using namespace tarnwick;

namespace {

std::FILE* discarded_output() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

RunSettings fuzz_settings(bool reverse_direction) {
    RunSettings settings;
    settings.base_name = "fuzz";
    settings.reverse_direction = reverse_direction;
    return settings;
}

void lay_out_functions(FrontEnd& front) {
    TypeLayout layout(front);
    for (SyntaxNode* cell : front.function_table) {
        const SyntaxNode* function = function_type_of(cell);
        if (!function || has_no_parameters(function)) continue;
        for (const SyntaxNode* parameter : list_cells(first_parameter(function))) {
            if (!list_element(parameter)) continue;
            type_size(layout, list_element(parameter), true);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first byte picks the bitness, so both pointer sizes are laid out.
    const RunSettings settings = fuzz_settings(size > 0 && (data[0] & 1) != 0);
    Diagnostics diag;
    diag.out = discarded_output();
    const ProductNames names = product_names(settings);
    FrontEnd front(diag, settings);
    try {
        start_front_end(front, "fuzz.i");
        const int result = parse_text(front, text);
        SyntaxNode* root = make_root_node(front);
        if (result != 0 || diag.error_count > 0) return 0;
        lay_out_functions(front);
        const ApiModel model = describe_api(front, every_declaration(root));
        Printer printer(settings, names, model, Dialect::Idl);
        std::string idl;
        print_idl_items(printer, idl, model.idl_items, PRINT_NO_DECLSPEC | PRINT_NO_RESULT_STARS);
        std::string c_text;
        Printer c_printer(settings, names, model, Dialect::C);
        print_node(c_printer, c_text, root, 0);
    } catch (const RunEnded&) {
    }
    return 0;
}
