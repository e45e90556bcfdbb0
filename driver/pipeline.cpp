#include "driver/pipeline.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "core/runner.h"
#include "driver/command_line.h"
#include "driver/stage_schedule.h"
#include "driver/system_names_cache.h"
#include "frontend/frontend.h"
#include "model/api_model.h"
#include "model/api_selection.h"

namespace tarnwick {

namespace {

[[noreturn]] void end_with_result_line(Run& run) {
    console_print(run.diag, "Result: %d error, %d warning and %d info messages.\n",
                  static_cast<int>(run.diag.error_count), static_cast<int>(run.diag.warning_count),
                  static_cast<int>(run.diag.info_count));
    end_run(run.diag, EXIT_FAILURE);
}

// What the product stages need from each other:
//   stub interface   the IDL file                -> Wrapper_stub: NAME.h, NAME_i.c, NAME_p.c, dlldata.c
//   stub DLL         the stub interface          -> Wrapper_stub: the stub
//   server           the model, NAME.h and NAME_i.c of the stub interface
//                                                -> Wrapper_exe: the server
//   proxy interface  the IDL file                -> Wrapper_proxy: NAME.h, NAME_i.c, NAME_p.c, dlldata.c
//   proxy DLL        the proxy interface         -> Wrapper_proxy: the proxy
//   wrapper DLL      the model, NAME_i.c of the proxy interface
//                                                -> Wrapper_dll: the wrapper
//   batch files and everything after them: all four products.
// Each product is one compile (its source includes the IDL compiler's files
// it needs). Only the two IDL compiler runs and these four builds overlap;
// the front end before them and the batch files and copies after them are
// one step after the other, so they bound how much a wrap gains from more
// processors.
// Each stage writes only into its own folder, reads the others' folders only
// as listed, and no stage changes the run's records. So once the IDL compiler
// has run for a side, that side's DLL and the program that uses its
// interface build side by side, and the two sides side by side: the four
// compiles and links at once. The output stays in the order of a run one
// stage after the other (stub, server, proxy, wrapper), and when two stages
// fail, the first of them in that order ends the run (run_side_by_side).
void build_products(Run& run, const ApiModel& model, const PipelineStages& stages) {
    run_side_by_side(
        run,
        [&](Run& stub_side) {
            stages.stub_interface(stub_side);
            run_side_by_side(
                stub_side, [&](Run& stub) { stages.stub_dll(stub); },
                [&](Run& server) { stages.server_program(server, model); });
        },
        [&](Run& proxy_side) {
            stages.proxy_interface(proxy_side);
            run_side_by_side(
                proxy_side, [&](Run& proxy) { stages.proxy_dll(proxy); },
                [&](Run& wrapper) { stages.wrapper_dll(wrapper, model); });
        });
    stages.batch_files(run);
    copy_products(run);
    if (run.settings.register_products) {
        stages.registration_helper(run);
        stages.registration(run);
    }
    // Without Inno Setup the package step is skipped without a word.
    if (run.settings.build_package && run.tools.has_installer()) stages.installer(run);
}

}  // namespace

void compose_tool_path(Run& run) {
    platform::Environment& environment = run.host.environment;
    std::optional<std::string> path = environment.get("PATH");
    if (!path) return;
    const Toolchain& tools = run.tools;
    const std::string vc_root = tools.vc_dir.size() >= 3 ? tools.vc_dir.substr(0, tools.vc_dir.size() - 3) : "";
    const std::string directories[] = {
        tools.sdk_dir + "\\Include",     tools.sdk_dir + "\\Lib",       tools.sdk_dir + "\\Bin",
        tools.sdk64_dir + "\\Include",   tools.sdk64_dir + "\\Lib\\x64", tools.vc_dir + "\\bin\\amd64",
        tools.vc_dir + "\\bin",          tools.vc_dir + "\\lib\\amd64", tools.vc_dir + "\\lib",
        tools.vc_dir + "\\include",      vc_root + "\\Common7\\IDE",
    };
    const char separator = environment.path_list_separator();
    std::string value = *path;
    for (const std::string& directory : directories) {
        if (separator == ';') {
            value += ';' + directory;
        } else if (run.host.files.is_directory(directory)) {
            // Elsewhere a missing directory or a Windows-style name would only
            // slow down or confuse every program lookup.
            value += separator + run.host.files.host_path(directory);
        }
    }
    if (!environment.set("PATH", value)) console_print(run.diag, "error env \n");
}

void preprocess_header(Run& run) {
    const RunSettings& settings = run.settings;
    const std::string& idl_dir = run.names.idl_dir;
    const std::string& error_file = run.names.preprocessor_errors;

    report_message(run.diag, msg::STARTING_PREPROCESSOR, msg::STARTING_PREPROCESSOR_TEXT, nullptr);
    run_command(run, "mkdir \"" + idl_dir + "\" 2>nul");
    // The 32-bit compiler in both directions; only the SDK headers follow it.
    const std::string& sdk_includes =
        settings.reverse_direction ? run.tools.sdk_include64_flags : run.tools.sdk_include32_flags;
    run_command(run, run.tools.cl32_command + "/nologo /D_TARNWICK /P /C " + sdk_includes + " /Fi\"" +
                         run.names.preprocessed + "\" \"" + settings.header_path + "\" 2> \"" + error_file + "\"");

    std::optional<std::string> errors = run.host.files.read_text(error_file);
    if (!errors) return;
    std::fflush(run.diag.out);
    std::fwrite(errors->data(), 1, errors->size(), stderr);
    std::fflush(stderr);
    // Any mention counts, also inside a warning's text; the file stays for the user.
    if (errors->find("error") != std::string::npos) {
        report_message(run.diag, msg::PREPROCESSING_FAILED, msg::PREPROCESSING_FAILED_TEXT, nullptr);
    }
}

SystemNames read_system_names(Run& run, const std::vector<SystemInclude>& includes,
                              const std::vector<std::string>& function_names) {
    // What the interface header includes (stub and proxy sources), then the
    // header's own system headers, as the IDL file includes them; after the
    // boundary what the server and the wrapper include besides (com.h).
    static const char* const interface_headers[] = {"windows.h", "ole2.h",    "objbase.h", "rpc.h",
                                                    "rpcndr.h",  "rpcproxy.h", "unknwn.h"};
    static const char* const support_headers[] = {"stdarg.h", "stddef.h", "stdint.h", "stdio.h",
                                                  "stdlib.h", "string.h", "time.h"};
    static const char* const boundary = "tarnwick_support_headers_follow";
    static const char* const macro_prefix = "tarnwick_macro_";
    std::string text = "#define COBJMACROS\n";
    for (const char* header : interface_headers) text += "#include <" + std::string(header) + ">\n";
    for (const std::string& line : system_include_lines(includes)) text += line + "\n";
    text += "typedef int " + std::string(boundary) + ";\n";
    for (const char* header : support_headers) text += "#include <" + std::string(header) + ">\n";
    // A macro is gone from the preprocessed view, so a function of the header
    // that the server's and the wrapper's headers name as a macro (a macro of
    // COBJMACROS, which com.h defines for them) is told by a typedef.
    for (const std::string& name : function_names) {
        text += "#ifdef " + name + "\n";
        text += "typedef int " + std::string(macro_prefix) + name + ";\n";
        text += "#endif\n";
    }
    const ProductNames& names = run.names;
    if (!run.host.files.write_text(names.system_view, text)) return {};
    const std::string& sdk_includes =
        run.settings.reverse_direction ? run.tools.sdk_include64_flags : run.tools.sdk_include32_flags;
    const std::string compiler = run.tools.cl32_command + "/nologo /P /C " + sdk_includes;
    const std::string command = compiler + " /Fi\"" + names.system_view_preprocessed + "\" \"" + names.system_view +
                                "\" 2> \"" + names.system_view_errors + "\"";
    const SystemNamesEntry entry = system_names_entry(run, text, compiler);
    if (std::optional<SystemNames> cached = cached_system_names(run, entry)) {
        // -V shows the run whose names these are, as in the wrap that made them.
        show_command(run, command);
        return std::move(*cached);
    }
    run_command(run, command);
    const std::optional<std::string> view = run.host.files.read_text(names.system_view_preprocessed);
    if (!view) return {};
    // Its messages are no part of the run's: the view is read for names only.
    Diagnostics quiet;
    quiet.out = std::tmpfile();
    if (!quiet.out) return {};
    SystemNames declared;
    try {
        FrontEnd front(quiet, run.settings);
        start_front_end(front, names.system_view_preprocessed);
        if (parse_text(front, *view) == 0) {
            declared = declared_system_names(make_root_node(front), boundary);
            const size_t prefix_length = std::strlen(macro_prefix);
            std::vector<std::string> macros;
            for (const std::string& name : declared.in_some_source) {
                if (name.compare(0, prefix_length, macro_prefix) == 0) macros.push_back(name.substr(prefix_length));
            }
            declared.in_some_source.insert(macros.begin(), macros.end());
            // A header the preprocessor did not find may be there next time.
            const std::optional<std::string> errors = run.host.files.read_text(names.system_view_errors);
            if (!errors || errors->find("error") == std::string::npos) {
                keep_system_names(run, entry, *view, names.system_view, declared);
            }
        }
    } catch (const RunEnded&) {
        declared = SystemNames{};
    }
    std::fclose(quiet.out);
    return declared;
}

namespace {

// A product reaches the product directory whole or not at all: it is written
// under a temporary name beside its place, checked, and renamed over it. The
// verbose line shows the copy as the equivalent command.
void copy_product(Run& run, const std::string& source) {
    const std::string& product_dir = run.names.product_dir;
    if (run.settings.verbose()) {
        console_print(run.diag, ">>> copy \"%s\" \"%s\" >nul\n", source.c_str(), product_dir.c_str());
    }
    const std::string target = product_dir + source.substr(source.find_last_of("\\/") + 1);
    const std::string temporary = target + ".tarnwick-part";
    platform::Files& files = run.host.files;
    const std::optional<std::string> bytes = files.read_binary(source);
    if (!bytes || !files.write_binary(temporary, *bytes) || !files.replace_file(temporary, target)) {
        files.remove_file(temporary);
        report_message(run.diag, msg::COPYING_PRODUCT_FAILED, msg::COPYING_PRODUCT_FAILED_TEXT, nullptr,
                       target.c_str());
    }
}

}  // namespace

void copy_products(Run& run) {
    report_message(run.diag, msg::COPYING_PRODUCTS, msg::COPYING_PRODUCTS_TEXT, nullptr);
    run_command(run, "mkdir \"" + run.names.product_dir + "\" 2>nul");
    for (const std::string& product : run.names.copied_products) copy_product(run, product);
}

DllExports read_dll_exports(Run& run) {
    DllExports exports;
    if (!run.host.files.exists(run.settings.dll_path)) return exports;
    const auto listing =
        run.host.shell.read_output(run.tools.dumpbin_command + " /EXPORTS \"" + run.settings.dll_path + "\"");
    if (!listing) {
        exports.state = DllExports::State::Unreadable;
        return exports;
    }
    exports.state = DllExports::State::Read;
    exports.entries = parse_export_listing(*listing);
    return exports;
}

void run_pipeline(Run& run) { run_pipeline(run, PipelineStages{}); }

void run_pipeline(Run& run, const PipelineStages& stages) {
    const RunSettings& settings = run.settings;
    Diagnostics& diag = run.diag;
    // Every name a stage uses is worked out here, before the first stage.
    run.names = product_names(settings);

    std::optional<Toolchain> tools = stages.discover(run);
    if (!tools) end_run(diag, EXIT_FAILURE);
    run.tools = std::move(*tools);
    compose_tool_path(run);

    check_write_access(run, settings.build_dir, AccessTarget::Build);
    check_write_access(run, settings.output_dir, AccessTarget::Output);
    run_command(run, "mkdir \"" + run.names.build_dir + "\" 2>nul");

    preprocess_header(run);

    const std::string& input_path = run.names.preprocessed;
    std::optional<std::string> input = run.host.files.read_text(input_path);
    if (!input) {
        console_print(diag, "  Can't open file \"%s\" !\n", input_path.c_str());
        end_run(diag, EXIT_FAILURE);
    }

    FrontEnd front(diag, settings);
    // The reporter finds file names in the front end's table, which ends with it.
    struct FileNamesOfThisParse {
        Diagnostics& diag;
        ~FileNamesOfThisParse() { diag.file_name = nullptr; }
    } file_names{diag};
    start_front_end(front, input_path);
    const int parse_result = parse_text(front, *input);
    // A syntax error stops the parse; its count is shown like that of any
    // other error. A parser that ran out of stack has given up altogether.
    if (parse_result == 1) end_with_result_line(run);
    if (parse_result != 0) end_run(diag, EXIT_FAILURE);
    SyntaxNode* root = make_root_node(front);
    if (diag.error_count > 0) end_with_result_line(run);
    run.dll_exports = read_dll_exports(run);
    const std::string header_dir = absolute_header_dir(settings.header_dir);
    const HeaderReader read_header = [&run](const std::string& path) { return run.host.files.read_text(path); };
    const SystemNames system = read_system_names(run, entered_system_includes(front, header_dir, read_header),
                                                 own_function_names(front, header_dir));
    const ApiModel model = build_api_model(front, root, header_dir, read_header, run.dll_exports, system);
    avoid_header_names(run.names, [&front, &system](const std::string& name) {
        return is_interned(front, name) || system.in_some_source.count(name) != 0;
    });

    if (!settings.use_existing_idl) {
        stages.idl_file(run, model);
        // An error while the description was written (an array parameter
        // without size) leaves a file the IDL compiler cannot use.
        if (diag.error_count > 0) end_with_result_line(run);
    }
    // The report tells of the header, so an IDL file kept by option E does
    // not change it.
    stages.crossing_report(run, model);

    if (!settings.idl_only) build_products(run, model, stages);

    console_print(diag, "Wrapper success");
    end_run(diag, EXIT_OK);
}

}  // namespace tarnwick
