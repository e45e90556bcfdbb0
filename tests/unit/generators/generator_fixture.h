// What the product-stage tests share: placeholder tool values, a linker that
// "builds" whatever /OUT: names, and golden-file comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/toolchain.h"
#include "support/test_support.h"
#include "support/fake_host.h"

namespace tarnwick::test {

// Short placeholders, so expected command lines read plainly.
inline void set_placeholder_tools(Toolchain& t) {
    t.tool_install_dir_escaped = "C:\\\\Tarnwick";
    t.tool_install_dir_quoted = "\"C:\\\\Tarnwick\"";
    t.midl_command = "MIDL ";
    t.rc_command = "RC ";
    t.cl32_command = "CL32 ";
    t.cl64_command = "CL64 ";
    t.lib_command = "LIB ";
    t.dumpbin_command = "DUMPBIN ";
    t.sdk_include32_flags = "INC32";
    t.sdk_include64_flags = "INC64";
    t.vc_include_flag = "VCINC";
    t.sdk_libpath32_flags = "LIB32";
    t.sdk_libpath64_flags = "LIB64";
    t.vc_libpath32_flag = "VCLIB32";
    t.vc_libpath64_flag = "VCLIB64";
}

// Every command with /OUT:"<file>" leaves that file, unless *fails is set.
inline void link_by_creating_outputs(FakeHost& fake, const bool* fails) {
    fake.shell.on_run = [&fake, fails](const std::string& command) {
        const auto out = command.find("/OUT:\"");
        if (out == std::string::npos || *fails) return;
        const auto start = out + 6;
        fake.files.add_file(command.substr(start, command.find('"', start) - start));
    };
}

// Compares with tests/unit/generators/golden/<folder>/<name>;
// TARNWICK_UPDATE_GOLDEN=1 rewrites the file instead.
inline void expect_golden(const std::string& folder, const std::string& name, const std::string& text) {
    const std::string path =
        std::string(TARNWICK_SOURCE_DIR) + "/tests/unit/generators/golden/" + folder + "/" + name;
    if (std::getenv("TARNWICK_UPDATE_GOLDEN")) write_file(path, text);
    EXPECT_EQ(text, read_file(path)) << name;
}

// The lines of a text, without their CR LF or LF ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tarnwick::test
