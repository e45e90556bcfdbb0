/*
 * Writes a generated build file through the host's file layer and reports a failed write as the
 * no-write-access diagnostic.
 */
#include "generators/build_file.h"

namespace tarnwick {

void write_build_file(Run& run, const std::string& path, const std::string& text) {
    if (!run.host.files.write_text(path, text)) {
        report_message(run.diag, msg::NO_WRITE_ACCESS_BUILD, msg::NO_WRITE_ACCESS_BUILD_TEXT, nullptr);
    }
}

}  // namespace tarnwick
