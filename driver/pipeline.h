// One job from the header to the products.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/run.h"
#include "driver/toolchain_discovery.h"
#include "generators/generators.h"
#include "model/api_selection.h"

namespace tarnwick {

// The stages run_pipeline calls beyond its own steps. A test can put fakes in
// their place to follow one job through every branch of the pipeline.
struct PipelineStages {
    std::function<std::optional<Toolchain>(Run&)> discover = discover_toolchain;
    std::function<void(Run&, const ApiModel&)> idl_file = generate_idl_file;
    std::function<void(Run&, const ApiModel&)> crossing_report = generate_crossing_report;
    std::function<void(Run&)> stub_interface = generate_stub_interface;
    std::function<void(Run&)> stub_dll = build_stub_dll;
    std::function<void(Run&, const ApiModel&)> server_program = generate_server_program;
    std::function<void(Run&)> proxy_interface = generate_proxy_interface;
    std::function<void(Run&)> proxy_dll = build_proxy_dll;
    std::function<void(Run&, const ApiModel&)> wrapper_dll = generate_wrapper_dll;
    std::function<void(Run&)> batch_files = generate_reg_batches;
    std::function<void(Run&)> registration_helper = generate_reg_helper;
    std::function<void(Run&)> registration = run_registration;
    std::function<void(Run&)> installer = generate_installer;
};

// Runs every stage after the command line has been read; always ends the run
// (throws RunEnded with the run's exit code).
[[noreturn]] void run_pipeline(Run& run);
[[noreturn]] void run_pipeline(Run& run, const PipelineStages& stages);

// The stages of run_pipeline that stand on their own.

// Extends PATH with the tool directories for every command started later.
// Windows: every directory as discovery stored it, ';'-separated. Other
// hosts: only the directories that exist, in the host's form and with the
// host's separator. Without a PATH variable nothing changes.
void compose_tool_path(Run& run);

// Runs the 32-bit compiler's preprocessor over the header into
// BUILD\Wrapper_idl\NAME.i, copies its error output to standard error and
// ends the run with fatal 4010 when that output holds "error".
void preprocess_header(Run& run);

// The names the generated C sources know from their system headers before
// the IDL file's declarations: windows.h, OLE and the RPC headers, which the
// interface header includes, `includes`, the system headers of the header
// that the IDL file includes again (system_include_lines), and the C
// library, which support's com.h includes for the server and the wrapper;
// some source also knows each of `function_names` (the header's functions)
// that those headers define as a macro, with COBJMACROS as com.h defines it.
// Preprocessed as the header is (BUILD\Wrapper_idl\NAME_system.h) and read
// by a front end of its own; a view that does not preprocess or parse gives
// no names.
SystemNames read_system_names(Run& run, const std::vector<SystemInclude>& includes,
                              const std::vector<std::string>& function_names);

// Copies the products from the build directory to the product directory.
void copy_products(Run& run);

}  // namespace tarnwick
