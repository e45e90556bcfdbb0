// The front end's pipeline entry: one parse of one input.
#include "frontend/frontend.h"
#include "frontend/scanner.h"

namespace tarnwick {

int parse_input(FrontEnd& fe, std::FILE* input) {
    begin_scan(fe, input);
    return parse_header(fe);
}

int parse_text(FrontEnd& fe, const std::string& text) {
    begin_scan_text(fe, text);
    return parse_header(fe);
}

}  // namespace tarnwick
