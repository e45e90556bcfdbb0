// One job through the pipeline with a fake host and recording stand-ins for
// discovery and the product stages; the front end is the real one.
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>
#include <utility>

#include "core/diagnostics.h"
#include "core/run.h"
#include "driver/pipeline.h"
#include "support/test_support.h"
#include "support/fake_host.h"

namespace tarnwick {
namespace {

// The preprocessing command for the fixture's settings: the toolchain's "cl32 " and 32-bit include
// flags, _TARNWICK defined, /P writing the .i file into Wrapper_idl, and the compiler's standard
// error sent to the .err file beside it.
const char* const PREPROCESS_COMMAND =
    "cl32 /nologo /D_TARNWICK /P /C /I \"sdk32\" /Fi\"C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\mylib.i\" "
    "\"C:\\work\\api\\mylib.h\" 2> \"C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\mylib.err\"";
// The system headers of the generated C sources, read for their names.
const char* const SYSTEM_VIEW_COMMAND =
    "cl32 /nologo /P /C /I \"sdk32\" /Fi\"C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\mylib_system.i\" "
    "\"C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\mylib_system.h\" 2> "
    "\"C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\mylib_system.err\"";
// Where the preprocessor of the fixture writes its output and error text; the run reads the first
// and searches the second.
const char* const INPUT_PATH = "C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\mylib.i";
const char* const ERROR_PATH = "C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\mylib.err";

// Each test gets a fresh host and run; the flags at the end steer the preprocessor and the IDL
// stage before run_job is called.
class Pipeline : public ::testing::Test {
protected:
    // fake is declared before run, so the host exists when run is built from it; output is built
    // before the body runs too, so its stream can be set here.
    Pipeline() : run(fake.host()) {
        run.diag.out = output.stream();
        RunSettings& s = run.settings;
        // Header, DLL, build and output paths all sit in C:\work\api\, and the folder values end
        // in a backslash.
        s.header_path = "C:\\work\\api\\mylib.h";
        s.header_dir = "C:\\work\\api\\";
        s.header_file_name = "mylib.h";
        s.base_name = "mylib";
        s.dll_path = "C:\\work\\api\\mylib.dll";
        s.build_dir = "C:\\work\\api\\";
        s.output_dir = "C:\\work\\api\\";
        // With no PATH the tool path step changes nothing, so one is set.
        fake.environment.put("PATH", "/usr/bin");

        // Discovery prints a line and returns tools; the trailing space of "cl32 " is what makes
        // every compiler command begin with "cl32 ", as on_run expects.
        stages.discover = [](tarnwick::Run& r) {
            console_print(r.diag, "  Detected test tools\n");
            Toolchain tools;
            tools.cl32_command = "cl32 ";
            tools.sdk_include32_flags = "/I \"sdk32\"";
            tools.sdk_include64_flags = "/I \"sdk64\"";
            return std::optional<Toolchain>(tools);
        };
        // The IDL stage reports its start, then, by the flags, an ordinary error E3922 or the
        // fatal building failure.
        stages.idl_file = [this](tarnwick::Run& r, const ApiModel&) {
            stage_log += "idl ";
            report_message(r.diag, msg::STARTING_IDL, msg::STARTING_IDL_TEXT, nullptr);
            if (idl_reports_error) report_message(r.diag, msg::ARRAY_SIZE_NECESSARY, msg::ARRAY_SIZE_NECESSARY_TEXT, nullptr);
            if (idl_fails) report_message(r.diag, msg::BUILDING_IDL_FAILED, msg::BUILDING_IDL_FAILED_TEXT, nullptr);
        };
        // The report stage only puts the two report files into the build folder, for the copy step
        // to find.
        stages.crossing_report = [this](tarnwick::Run& r, const ApiModel&) {
            stage_log += "report ";
            for (const std::string& report : report_files()) {
                fake.files.add_file(r.names.build_dir + "\\" + report, "bytes of " + report);
            }
        };
        stages.stub_interface = [this](tarnwick::Run& r) {
            stage(r, "stub", msg::STARTING_STUB, msg::STARTING_STUB_TEXT);
        };
        // The DLL builds of stub and proxy only log; they print nothing.
        stages.stub_dll = [this](tarnwick::Run&) { stage_log += "stubdll "; };
        stages.server_program = [this](tarnwick::Run& r, const ApiModel&) {
            stage(r, "exe", msg::STARTING_EXE, msg::STARTING_EXE_TEXT);
        };
        stages.proxy_interface = [this](tarnwick::Run& r) {
            stage(r, "proxy", msg::STARTING_PROXY, msg::STARTING_PROXY_TEXT);
        };
        stages.proxy_dll = [this](tarnwick::Run&) { stage_log += "proxydll "; };
        stages.wrapper_dll = [this](tarnwick::Run& r, const ApiModel&) {
            stage(r, "dll", msg::STARTING_DLL, msg::STARTING_DLL_TEXT);
        };
        // Runs last of the product stages, so the checks see the state just before copying.
        stages.batch_files = [this](tarnwick::Run& r) {
            stage(r, "batch", msg::STARTING_BATCH_FILES, msg::STARTING_BATCH_FILES_TEXT);
            // The folders were worked out before the front end; no step changes the settings.
            EXPECT_EQ(r.names.product_dir, "C:\\work\\api\\Wrapper_mylib\\");
            EXPECT_EQ(r.settings.output_dir, "C:\\work\\api\\");
            EXPECT_EQ(r.settings.build_dir, "C:\\work\\api\\");
            // What the product stages left in the build directory.
            for (const std::string& product : built_products(r.settings.reverse_direction)) {
                fake.files.add_file(r.names.build_dir + "\\" + product, "bytes of " + product);
            }
        };
        // The registration stages only log; RegistrationAfterCopying checks their order.
        stages.registration_helper = [this](tarnwick::Run&) { stage_log += "helper "; };
        stages.registration = [this](tarnwick::Run&) { stage_log += "register "; };
        stages.installer = [this](tarnwick::Run& r) {
            stage(r, "package", msg::STARTING_PACKAGE, msg::STARTING_PACKAGE_TEXT);
        };

        // The preprocessor writes the .i file and its error output.
        fake.shell.on_run = [this](const std::string& command) {
            if (command.rfind("cl32 ", 0) != 0) return;
            if (write_input) fake.files.add_file(INPUT_PATH, preprocessed);
            if (write_errors) fake.files.add_file(ERROR_PATH, preprocessor_errors);
        };
    }

    // Logs the stage name with a space and reports the stage's start message.
    void stage(tarnwick::Run& r, const char* name, int code, const char* text) {
        stage_log += std::string(name) + " ";
        report_message(r.diag, code, text, nullptr);
    }

    // Paths relative to the build folder, each starting with a backslash; reversed swaps the
    // bitness of the exe and the wrapper DLL, giving mylib_64.exe and mylib_32.dll.
    static std::vector<std::string> built_products(bool reversed) {
        return {"\\Wrapper_Stub\\mylib_stub.dll",  "\\Wrapper_Proxy\\mylib_proxy.dll",
                reversed ? "\\Wrapper_exe\\mylib_64.exe" : "\\Wrapper_exe\\mylib_32.exe",
                reversed ? "\\Wrapper_dll\\mylib_32.dll" : "\\Wrapper_dll\\mylib_64.dll",
                "\\Wrapper_reg\\mylib_reg.bat",   "\\Wrapper_reg\\mylib_unreg.bat"};
    }

    // The reports sit in Wrapper_idl, beside the IDL file.
    static std::vector<std::string> report_files() {
        return {"\\Wrapper_idl\\mylib_crossing.txt", "\\Wrapper_idl\\mylib_crossing.html"};
    }

    // The products in the product directory, each a whole copy of its build.
    void expect_products_copied(bool reversed) {
        // The product folder is flat: each file is looked up by the part after the last backslash,
        // and its contents must be the ones its build copy was given.
        std::vector<std::string> products = built_products(reversed);
        for (const std::string& report : report_files()) products.push_back(report);
        for (const std::string& product : products) {
            const std::string name = product.substr(product.rfind('\\') + 1);
            EXPECT_EQ(fake.files.stored("C:\\work\\api\\Wrapper_mylib\\" + name), "bytes of " + product) << name;
        }
    }

    int run_job() {
        // test::exit_code_of runs the whole job and gives the code it ends with.
        return test::exit_code_of([this] { run_pipeline(run, stages); });
    }

    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
    PipelineStages stages;
    std::string stage_log;
    // A #line marker naming the header, its backslashes escaped, and one function, with CRLF line
    // ends.
    std::string preprocessed = "#line 1 \"C:\\\\work\\\\api\\\\mylib.h\"\r\nint add(int a, int b);\r\n";
    std::string preprocessor_errors;
    // Cleared by a test to leave out the .i or the .err file.
    bool write_input = true;
    bool write_errors = true;
    // Set by a test to make the IDL stage report an error or fail.
    bool idl_reports_error = false;
    bool idl_fails = false;
};

TEST_F(Pipeline, CompleteRunInStageOrder) {
    EXPECT_EQ(run_job(), EXIT_OK);
    // The batch file line comes before the copy line, and the success word ends the output without
    // a newline.
    EXPECT_EQ(output.text(),
              "  Detected test tools\n"
              "Info I1100: Starting preprocessor\n"
              "Info I1101: Starting idl file generation\n"
              "Info I1102: Starting stub.dll generation\n"
              "Info I1103: Starting exe generation\n"
              "Info I1104: Starting proxy.dll generation\n"
              "Info I1105: Starting dll generation\n"
              "Info I1108: Starting generation of reg and unreg batch file\n"
              "Info I1106: Coping the products to output path\n"
              "Wrapper success");
    // report follows idl at once, and each DLL build follows the stage that starts it.
    EXPECT_EQ(stage_log, "idl report stub stubdll exe proxy proxydll dll batch ");
    // The build and output folders are each made and probed with a file that is deleted again;
    // here they are the same folder, so the pair comes twice. Then come Wrapper_mylib,
    // Wrapper_idl, the two preprocessor commands and the product folder; the copies themselves are
    // no shell commands.
    EXPECT_EQ(fake.shell.commands,
              (std::vector<std::string>{
                  "mkdir \"C:\\work\\api\\\" 2>nul",
                  "del \"C:\\work\\api\\dummyfile.txt\"",
                  "mkdir \"C:\\work\\api\\\" 2>nul",
                  "del \"C:\\work\\api\\dummyfile.txt\"",
                  "mkdir \"C:\\work\\api\\Wrapper_mylib\" 2>nul",
                  "mkdir \"C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\\" 2>nul",
                  PREPROCESS_COMMAND,
                  SYSTEM_VIEW_COMMAND,
                  "mkdir \"C:\\work\\api\\Wrapper_mylib\\\" 2>nul",
              }));
    expect_products_copied(false);
    // The link name is the base name followed by _link.
    EXPECT_EQ(run.names.link_name, "mylib_link");
}

TEST_F(Pipeline, ReversedDirectionPreprocessesWithThe64BitHeadersAndCopiesTheOtherProducts) {
    // Reversed keeps the cl32 command but takes the 64-bit include flags.
    run.settings.reverse_direction = true;
    EXPECT_EQ(run_job(), EXIT_OK);
    const std::vector<std::string>& commands = fake.shell.commands;
    EXPECT_NE(std::find(commands.begin(), commands.end(),
                        "cl32 /nologo /D_TARNWICK /P /C /I \"sdk64\" /Fi\"C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\mylib.i\" "
                        "\"C:\\work\\api\\mylib.h\" 2> \"C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\mylib.err\""),
              commands.end());
    expect_products_copied(true);
}

// A product is written under a temporary name and renamed: a failed write
// or rename leaves neither a part of it nor the temporary file, and ends the
// run with a fatal message.
TEST_F(Pipeline, FailedCopyOfAProductEndsTheRun) {
    // Write: the product folder refuses writes; Rename: replacing the final file is refused;
    // MissingSource: the 64-bit DLL was never built.
    enum class Fault { Write, Rename, MissingSource };
    for (Fault fault : {Fault::Write, Fault::Rename, Fault::MissingSource}) {
        // A fresh machine per fault, so the files and output of one case do not reach the next.
        test::FakeMachine m;
        m.run.settings = run.settings;
        // The names come from the settings as the pipeline works them out; copy_products is then
        // called on its own.
        m.run.names = product_names(m.run.settings);
        for (const std::string& product : built_products(false)) {
            // MissingSource leaves out only the 64-bit DLL; the other faults have every product.
            if (fault != Fault::MissingSource || product.find("_64.dll") == std::string::npos) {
                m.fake.files.add_file(m.run.names.build_dir + "\\" + product, "bytes of " + product);
            }
        }
        if (fault == Fault::Write) m.fake.files.deny_writes_below("C:\\work\\api\\Wrapper_mylib");
        if (fault == Fault::Rename) m.fake.files.refuse_replacing = true;
        EXPECT_EQ(test::exit_code_of([&] { copy_products(m.run); }), EXIT_FATAL);
        // Write and rename faults hit the first product copied, the stub DLL; MissingSource copies
        // the products before it and stops at mylib_64.dll.
        const std::string failed = fault == Fault::MissingSource ? "mylib_64.dll" : "mylib_stub.dll";
        EXPECT_EQ(m.output.text(), "Info I1106: Coping the products to output path\n"
                                   "Fatal F4018: Copying product \"C:\\work\\api\\Wrapper_mylib\\" +
                                       failed + "\" failed, exiting program!\nWrapper Error");
        // The file layer lists names with forward slashes, hence the form of the path compared.
        for (const std::string& file : m.fake.files.file_names()) {
            // .tarnwick-part marks the temporary name, and no such file may stay.
            EXPECT_EQ(file.find(".tarnwick-part"), std::string::npos) << file;
            EXPECT_NE(file, "C:/work/api/Wrapper_mylib/" + failed);
        }
    }
}

TEST_F(Pipeline, VerboseCopyShowsEachCopy) {
    // With -V each copy is echoed, the HTML report last. Its source shows a doubled backslash
    // because the build folder, a backslash and a path that starts with one are joined.
    run.settings.option_flags |= OPTION_VERBOSE;
    EXPECT_EQ(run_job(), EXIT_OK);
    EXPECT_NE(output.text().find(">>> copy \"C:\\work\\api\\Wrapper_mylib\\\\Wrapper_idl\\mylib_crossing.html\" "
                                 "\"C:\\work\\api\\Wrapper_mylib\\\" >nul\nWrapper success"),
              std::string::npos);
}

TEST_F(Pipeline, VerboseEchoesEveryCommand) {
    run.settings.option_flags |= OPTION_VERBOSE;
    // Only the IDL part runs, so the echoes between the two stage lines are the folder, the header
    // command and the view command.
    run.settings.idl_only = true;
    EXPECT_EQ(run_job(), EXIT_OK);
    EXPECT_NE(output.text().find("Info I1100: Starting preprocessor\n"
                                 ">>> mkdir \"C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\\" 2>nul\n>>> " +
                                 std::string(PREPROCESS_COMMAND) + "\n>>> " + SYSTEM_VIEW_COMMAND + "\nInfo I1101"),
              std::string::npos);
}

// The product builds side by side on a host whose side jobs finish before
// the work beside them, the hardest order for the output: whichever of the
// four builds fail, the output and the end of the run are those of the
// stages one after the other.
TEST_F(Pipeline, ProductBuildsSideBySideEndAsOneAfterTheOther) {
    // Bit flags for the four builds, so the 16 values of failing cover every subset.
    enum Failing { STUB = 1, SERVER = 2, PROXY = 4, WRAPPER = 8 };
    // Runs one job on a shell whose side jobs finish first, with TARNWICK_SEQUENTIAL set or
    // removed, and returns the exit code and the output.
    const auto run_failing = [this](int failing, bool sequential) {
        test::EagerSideJobs shell;
        // The fixture's preprocessor action is kept, so the job has its .i and .err files.
        shell.on_run = fake.shell.on_run;
        if (sequential) {
            fake.environment.put("TARNWICK_SEQUENTIAL", "1");
        } else {
            fake.environment.remove("TARNWICK_SEQUENTIAL");
        }
        // The host takes the fixture's registry, files, environment and uuids, but this eager
        // shell.
        tarnwick::Run job(platform::Host{fake.registry, shell, fake.files, fake.environment, fake.uuids});
        job.settings = run.settings;
        test::CapturedOutput out;
        job.diag.out = out.stream();
        PipelineStages failing_stages = stages;
        // Makes a stage that reports the given failure only when its bit is set in failing.
        const auto build = [failing](int which, int code, const char* text) {
            return [failing, which, code, text](tarnwick::Run& r) {
                if (failing & which) report_message(r.diag, code, text, nullptr);
            };
        };
        failing_stages.stub_dll = build(STUB, msg::BUILDING_STUB_FAILED, msg::BUILDING_STUB_FAILED_TEXT);
        failing_stages.proxy_dll = build(PROXY, msg::BUILDING_PROXY_FAILED, msg::BUILDING_PROXY_FAILED_TEXT);
        // The server and wrapper stages report their start first, then fail or not by their bit.
        failing_stages.server_program = [&](tarnwick::Run& r, const ApiModel&) {
            report_message(r.diag, msg::STARTING_EXE, msg::STARTING_EXE_TEXT, nullptr);
            build(SERVER, msg::BUILDING_EXE_FAILED, msg::BUILDING_EXE_FAILED_TEXT)(r);
        };
        failing_stages.wrapper_dll = [&](tarnwick::Run& r, const ApiModel&) {
            report_message(r.diag, msg::STARTING_DLL, msg::STARTING_DLL_TEXT, nullptr);
            build(WRAPPER, msg::BUILDING_DLL_FAILED, msg::BUILDING_DLL_FAILED_TEXT)(r);
        };
        const int exit_code = test::exit_code_of([&] { run_pipeline(job, failing_stages); });
        // Side by side, three jobs go to the shell; one after the other, none do.
        EXPECT_EQ(shell.started, sequential ? 0 : 3);
        return std::make_pair(exit_code, out.text());
    };
    for (int failing = 0; failing < 16; ++failing) {
        const auto one_after_the_other = run_failing(failing, true);
        // The side-by-side run must give the same exit code and the same text as the sequential
        // one.
        EXPECT_EQ(run_failing(failing, false), one_after_the_other) << "failing " << failing;
        // With server and wrapper failing, the exe failure shows and the run ends before the start
        // line of the proxy stage, as in stage order.
        if (failing == (SERVER | WRAPPER)) {
            EXPECT_NE(one_after_the_other.second.find("Building Exe failed"), std::string::npos);
            EXPECT_EQ(one_after_the_other.second.find("Starting proxy.dll"), std::string::npos);
        }
    }
}

TEST_F(Pipeline, OptionsIAndE) {
    struct Case {
        bool idl_only;
        bool use_existing_idl;
        const char* stages;
        const char* last_lines;
    };
    // -i alone stops after IDL and report; -e alone skips the IDL stage but builds everything;
    // both together run only the report and end right after the preprocessor line.
    const Case cases[] = {
        {true, false, "idl report ", "Info I1101: Starting idl file generation\nWrapper success"},
        {false, true, "report stub stubdll exe proxy proxydll dll batch ",
         "Info I1106: Coping the products to output path\nWrapper success"},
        {true, true, "report ", "Info I1100: Starting preprocessor\nWrapper success"},
    };
    for (const Case& c : cases) {
        test::CapturedOutput out;
        run.diag.out = out.stream();
        run.settings.build_dir = "C:\\work\\api\\";
        run.settings.output_dir = "C:\\work\\api\\";
        run.settings.idl_only = c.idl_only;
        run.settings.use_existing_idl = c.use_existing_idl;
        stage_log.clear();
        EXPECT_EQ(run_job(), EXIT_OK);
        EXPECT_EQ(stage_log, c.stages);
        const std::string text = out.text();
        EXPECT_EQ(text.substr(text.size() - std::string(c.last_lines).size()), c.last_lines);
        // The IDL start line shows exactly when the existing IDL is not used.
        EXPECT_EQ(text.find("I1101") != std::string::npos, !c.use_existing_idl);
    }
}

TEST_F(Pipeline, PackageStepNeedsAnInstallation) {
    // Without an installer folder from discovery the package step is left out silently: no stage
    // and no I1109.
    run.settings.build_package = true;
    EXPECT_EQ(run_job(), EXIT_OK);
    EXPECT_EQ(stage_log, "idl report stub stubdll exe proxy proxydll dll batch ");
    EXPECT_EQ(output.text().find("I1109"), std::string::npos);

    test::CapturedOutput out;
    run.diag.out = out.stream();
    run.settings.build_dir = "C:\\work\\api\\";
    run.settings.output_dir = "C:\\work\\api\\";
    stage_log.clear();
    const auto discover = stages.discover;
    // Wraps the fixture's discovery, which always returns tools, and adds an installer folder.
    stages.discover = [discover](tarnwick::Run& r) {
        std::optional<Toolchain> tools = discover(r);
        tools->installer_dir = "C:\\Inno\\";
        return tools;
    };
    EXPECT_EQ(run_job(), EXIT_OK);
    // The package stage runs after the batch files, and its line follows the copy line.
    EXPECT_EQ(stage_log, "idl report stub stubdll exe proxy proxydll dll batch package ");
    const std::string text = out.text();
    EXPECT_NE(text.find("Info I1106: Coping the products to output path\n"
                        "Info I1109: Starting generation of build package\nWrapper success"),
              std::string::npos);
}

TEST_F(Pipeline, RegistrationAfterCopying) {
    run.settings.register_products = true;
    EXPECT_EQ(run_job(), EXIT_OK);
    // helper and register come last, after batch, in that order.
    EXPECT_EQ(stage_log, "idl report stub stubdll exe proxy proxydll dll batch helper register ");
}

TEST_F(Pipeline, FailingInstallerStepFails) {
    run.settings.build_package = true;
    const auto discover = stages.discover;
    stages.discover = [discover](tarnwick::Run& r) {
        std::optional<Toolchain> tools = discover(r);
        tools->installer_dir = "C:\\Inno\\";
        return tools;
    };
    // The installer step fails as every step does: with its fatal message.
    stages.installer = [](tarnwick::Run& r) { report_message(r.diag, msg::NO_WRITE_ACCESS_BUILD, msg::NO_WRITE_ACCESS_BUILD_TEXT, nullptr); };
    // Any fatal message from the installer gives EXIT_FATAL and no success word.
    EXPECT_EQ(run_job(), EXIT_FATAL);
    EXPECT_EQ(output.text().find("Wrapper success"), std::string::npos);
}

TEST_F(Pipeline, DiscoveryFailureEndsTheRun) {
    // Discovery that gives no tools ends the run with EXIT_FAILURE before any command; only its
    // own line is printed, with no failure word.
    stages.discover = [](tarnwick::Run& r) {
        console_print(r.diag, "  Registry entries corrupted, re-install tool!\n");
        return std::optional<Toolchain>();
    };
    EXPECT_EQ(run_job(), EXIT_FAILURE);
    EXPECT_EQ(output.text(), "  Registry entries corrupted, re-install tool!\n");
    EXPECT_TRUE(fake.shell.commands.empty());
}

// The view defines COBJMACROS as com.h does, lists the interface header's
// includes and the header's system headers (within the header's guard)
// before the boundary, the C library after it, then asks which of the
// header's functions are macros; its names split there, a macro counts as
// a name of some source, and its messages are no part of the run's.
TEST_F(Pipeline, SystemNamesOfTheCSources) {
    // The names are worked out here because read_system_names is called without the pipeline.
    run.names = product_names(run.settings);
    run.tools.cl32_command = "cl32 ";
    // The view's output: two typedefs of t, a struct, the marker typedef, one C library function
    // and the marker for the macro IStream_Read; f has no marker, so it is no macro.
    fake.files.add_file(run.names.system_view_preprocessed,
                        "#line 1 \"C:\\\\sdk\\\\windows.h\"\n"
                        "typedef struct tagRGBQUAD { unsigned char b; } RGBQUAD;\ntypedef int t;\ntypedef long t;\n"
                        "typedef int tarnwick_support_headers_follow;\n"
                        "char *strtok_r(char *s, const char *d, char **l);\n"
                        "typedef int tarnwick_macro_IStream_Read;\n");
    // Two includes, the second with the guard __IPHLPAPI_H__, and two function names to test as
    // macros.
    const SystemNames names =
        read_system_names(run, {{"GL/glu.h", "", ""}, {"netioapi.h", "__IPHLPAPI_H__", ""}}, {"IStream_Read", "f"});
    const std::string view = fake.files.read_text(run.names.system_view).value_or("");
    // The view starts by defining COBJMACROS and including windows.h.
    EXPECT_EQ(view.find("#define COBJMACROS\n#include <windows.h>\n"), 0u) << view;
    // The guard is defined only around its include and undefined after it; the marker typedef then
    // splits these headers from the C library ones.
    EXPECT_NE(view.find("#include <unknwn.h>\n#include <GL/glu.h>\n#define __IPHLPAPI_H__\n#include <netioapi.h>\n"
                        "#undef __IPHLPAPI_H__\ntypedef int tarnwick_support_headers_follow;\n#include <stdarg.h>\n"),
              std::string::npos)
        << view;
    // Each function name gets an #ifdef block whose typedef is seen only if the name is a macro.
    EXPECT_NE(view.find("#include <time.h>\n#ifdef IStream_Read\ntypedef int tarnwick_macro_IStream_Read;\n#endif\n"
                        "#ifdef f\ntypedef int tarnwick_macro_f;\n#endif\n"),
              std::string::npos)
        << view;
    // Names before the marker count for every source; t is there once, though declared twice.
    EXPECT_EQ(names.in_every_source, (std::unordered_set<std::string>{"tagRGBQUAD", "RGBQUAD", "t"}));
    // The some-source names add everything after the marker, the marker itself, and IStream_Read,
    // named by its macro marker.
    EXPECT_EQ(names.in_some_source,
              (std::unordered_set<std::string>{"tagRGBQUAD", "RGBQUAD", "t", "tarnwick_support_headers_follow",
                                               "strtok_r", "tarnwick_macro_IStream_Read", "IStream_Read"}));
    // The view's messages stay out of the run: nothing printed and no error counted.
    EXPECT_EQ(output.text(), "");
    EXPECT_EQ(run.diag.error_count, 0);
    // No view preprocessed: no names.
    fake.files.remove_file(run.names.system_view_preprocessed);
    // With no .i file the result is empty, not an error.
    EXPECT_TRUE(read_system_names(run, {}, {}).in_some_source.empty());
}

// A view read once is answered from the cache folder, and -V still shows
// its command; any input of the view changed sends the wrap back to the
// preprocessor. Without a cache folder, with the stages one at a time, or
// when the preprocessor reported an error, every wrap preprocesses and
// nothing is kept.
TEST_F(Pipeline, SystemNamesFromTheCache) {
    // A cache folder, a quoted compiler path and -V; the tarnwick binary and the compiler are
    // files whose contents are changed in the checks below.
    run.names = product_names(run.settings);
    run.tools.cl32_command = "\"/tools/cl-x86\" ";
    run.tools.sdk_include32_flags = "/I \"sdk32\"";
    run.settings.option_flags |= OPTION_VERBOSE;
    fake.environment.put("TARNWICK_PCH_DIR", "/cache");
    fake.files.add_file("/opt/tarnwick/bin/tarnwick", "build 1");
    fake.files.add_file("/tools/cl-x86", "build 1");
    fake.files.add_file("/sdk/windows.h", "typedef int WINBOOL;");
    int preprocessed = 0;
    std::string view_errors;
    // Counts runs of the view command and writes its error text and a view that reads windows.h,
    // then the view header itself before the marker.
    fake.shell.on_run = [&](const std::string& command) {
        if (command.find("_system.i") == std::string::npos) return;
        ++preprocessed;
        fake.files.add_file(run.names.system_view_errors, view_errors);
        fake.files.add_file(run.names.system_view_preprocessed,
                            "#line 1 \"/sdk/windows.h\"\ntypedef int WINBOOL;\n"
                            "#line 1 \"C:\\\\work\\\\api\\\\Wrapper_mylib\\\\Wrapper_idl\\\\mylib_system.h\"\n"
                            "typedef int tarnwick_support_headers_follow;\n"
                            "char *strtok_r(char *s, const char *d, char **l);\n");
    };
    std::vector<SystemInclude> includes = {{"GL/glu.h", "", ""}};
    std::vector<std::string> functions;
    // Cache entries are the files under /cache/ ending in .names; size > 6 keeps substr in range.
    const auto entries = [&] {
        std::vector<std::string> found;
        for (const std::string& name : fake.files.file_names()) {
            if (name.rfind("/cache/", 0) == 0 && name.size() > 6 && name.substr(name.size() - 6) == ".names") {
                found.push_back(name);
            }
        }
        return found;
    };

    // The first read preprocesses once and leaves one entry.
    const SystemNames first = read_system_names(run, includes, functions);
    EXPECT_EQ(preprocessed, 1);
    EXPECT_EQ(first.in_every_source, (std::unordered_set<std::string>{"WINBOOL"}));
    EXPECT_EQ(first.in_some_source,
              (std::unordered_set<std::string>{"WINBOOL", "tarnwick_support_headers_follow", "strtok_r"}));
    ASSERT_EQ(entries().size(), 1u);
    const std::string entry = fake.files.read_text(entries()[0]).value_or("");
    // The entry lists each header the view read with its stamp and path.
    EXPECT_NE(entry.find("file " + fake.files.stamp("/sdk/windows.h").value() + " /sdk/windows.h\n"),
              std::string::npos)
        << entry;
    // The view itself is written anew by every wrap: no check of it.
    EXPECT_EQ(entry.find("mylib_system.h"), std::string::npos) << entry;

    // With the .i gone, only the cache can answer the second read: the count stays at 1 and the
    // names match.
    fake.files.remove(run.names.system_view_preprocessed);
    const SystemNames second = read_system_names(run, includes, functions);
    EXPECT_EQ(preprocessed, 1);
    EXPECT_EQ(second.in_every_source, first.in_every_source);
    EXPECT_EQ(second.in_some_source, first.in_some_source);
    // The view command with the quoted compiler in place of "cl32 " (its first five characters),
    // shown for both reads though it ran once.
    const std::string shown = ">>> \"/tools/cl-x86\" " + std::string(SYSTEM_VIEW_COMMAND).substr(5) + "\n";
    EXPECT_EQ(output.text(), shown + shown);

    // A change to one input of the view, named for the messages.
    struct Change {
        const char* input;
        std::function<void()> make;
    };
    // Each change is to something the entry depends on: a header read, a file in its folder, the
    // includes, the function names, the SDK flags, INCLUDE, the compiler or the tarnwick binary.
    const Change changes[] = {
        {"a header the view read", [&] { fake.files.add_file("/sdk/windows.h", "typedef long WINBOOL;"); }},
        {"a header beside it", [&] { fake.files.add_file("/sdk/rpc.h"); }},
        {"the header's system includes", [&] { includes = {{"GL/gl.h", "", ""}}; }},
        {"the header's function names", [&] { functions = {"IStream_Read"}; }},
        {"the SDK folders", [&] { run.tools.sdk_include32_flags = "/I \"sdk32b\""; }},
        {"INCLUDE", [&] { fake.environment.put("INCLUDE", "/usr/include/extra"); }},
        {"the compiler", [&] { fake.files.add_file("/tools/cl-x86", "build 2"); }},
        {"Tarnwick", [&] { fake.files.add_file("/opt/tarnwick/bin/tarnwick", "build 2"); }},
    };
    // Each change costs one preprocessing, and a second read right after is answered by the new
    // entry.
    for (const Change& change : changes) {
        const int before = preprocessed;
        change.make();
        read_system_names(run, includes, functions);
        EXPECT_EQ(preprocessed, before + 1) << change.input;
        read_system_names(run, includes, functions);
        EXPECT_EQ(preprocessed, before + 1) << change.input << ": the new entry answers";
    }

    // Settings under which no entry is read or written.
    const Change nothing_kept[] = {
        {"TARNWICK_PCH_DIR empty", [&] { fake.environment.put("TARNWICK_PCH_DIR", ""); }},
        {"TARNWICK_SEQUENTIAL", [&] { fake.environment.put("TARNWICK_SEQUENTIAL", "1"); }},
        {"an error", [&] { view_errors = "mylib_system.h(5): fatal error C1083: Cannot open include file\n"; }},
    };
    for (const Change& change : nothing_kept) {
        // Each case starts from a cache folder, parallel stages and no error, then makes its one
        // change.
        fake.environment.put("TARNWICK_PCH_DIR", "/cache");
        fake.environment.remove("TARNWICK_SEQUENTIAL");
        view_errors.clear();
        change.make();
        // An include unique to the case, so no earlier entry can match.
        includes = {{std::string(change.input) + ".h", "", ""}};
        const size_t kept = entries().size();
        const int before = preprocessed;
        read_system_names(run, includes, functions);
        read_system_names(run, includes, functions);
        // Both reads preprocess, and the number of entries stays the same.
        EXPECT_EQ(preprocessed, before + 2) << change.input;
        EXPECT_EQ(entries().size(), kept) << change.input;
    }
}

TEST_F(Pipeline, PreprocessorErrorOutput) {
    struct Case {
        const char* errors;
        bool fatal;
    };
    // Fatal exactly when the error text contains "error": C2143 and the "eerror" warning do, C4005
    // and empty text do not.
    const Case cases[] = {
        {"mylib.h(3): error C2143: syntax error: missing ';' before '*'\n", true},
        // The search also finds the word after a partial match.
        {"mylib.h(3): warning: eerror in a name\n", true},
        {"mylib.h(7): warning C4005: 'X': macro redefinition\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        test::CapturedOutput out;
        run.diag.out = out.stream();
        run.settings.build_dir = "C:\\work\\api\\";
        preprocessor_errors = c.errors;
        const int code = run_job();
        SCOPED_TRACE(c.errors);
        if (c.fatal) {
            EXPECT_EQ(code, EXIT_FATAL);
            EXPECT_EQ(out.text(),
                      "  Detected test tools\n"
                      "Info I1100: Starting preprocessor\n"
                      "Fatal F4010: Preprocessing headerfile failed, exiting program!\n"
                      "Wrapper Error");
            // The .err file stays for the user after the fatal end.
            EXPECT_TRUE(fake.files.has_file(ERROR_PATH));
        } else {
            EXPECT_EQ(code, EXIT_OK);
        }
    }
}

TEST_F(Pipeline, MissingErrorFileCountsAsSuccess) {
    // No .err file at all is read as no errors.
    write_errors = false;
    EXPECT_EQ(run_job(), EXIT_OK);
}

TEST_F(Pipeline, MissingPreprocessedInput) {
    // No .i file: EXIT_FAILURE with the can't-open line, and no failure word after it.
    write_input = false;
    EXPECT_EQ(run_job(), EXIT_FAILURE);
    EXPECT_EQ(output.text(),
              "  Detected test tools\n"
              "Info I1100: Starting preprocessor\n"
              "  Can't open file \"C:\\work\\api\\Wrapper_mylib\\Wrapper_idl\\mylib.i\" !\n");
}

TEST_F(Pipeline, SyntaxErrorEndsWithTheResultLine) {
    // Text without a #line marker, so the error names the file "-".
    preprocessed = "int add(int a,, int b);\n";
    EXPECT_EQ(run_job(), EXIT_FAILURE);
    const std::string text = output.text();
    EXPECT_NE(text.find("Error E3201 in file - at line 1"), std::string::npos) << text;
    // The stage line of the preprocessor is the one information message so far.
    const std::string result_line = "Result: 1 error, 0 warning and 1 info messages.\n";
    EXPECT_EQ(text.substr(text.size() - result_line.size()), result_line);
    // No stage runs after a syntax error.
    EXPECT_EQ(stage_log, "");
}

TEST_F(Pipeline, ErrorWhileWritingTheInterfaceDescriptionFails) {
    // E3922 is an error, not fatal: the IDL stage finishes, the counts line shows two info
    // messages (preprocessor and IDL), and the report stage never runs.
    idl_reports_error = true;
    EXPECT_EQ(run_job(), EXIT_FAILURE);
    const std::string text = output.text();
    EXPECT_NE(text.find("Info I1101: Starting idl file generation\n"
                        "Error E3922 array size necessary\n"
                        "Result: 1 error, 0 warning and 2 info messages.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Wrapper success"), std::string::npos);
    EXPECT_EQ(stage_log, "idl ");
}

TEST_F(Pipeline, FailingInterfaceDescriptionStep) {
    idl_fails = true;
    // A fatal IDL failure gives EXIT_FATAL and stops before the report stage.
    EXPECT_EQ(run_job(), EXIT_FATAL);
    EXPECT_EQ(stage_log, "idl ");
    EXPECT_EQ(output.text().find("Wrapper success"), std::string::npos);
}

TEST_F(Pipeline, UnwritableBuildPath) {
    // The write probe of the build folder fails first, so not even the preprocessor line is
    // printed.
    fake.files.deny_writes_below("C:\\work\\api");
    EXPECT_EQ(run_job(), EXIT_FATAL);
    EXPECT_EQ(output.text(),
              "  Detected test tools\n"
              "Fatal F4016: No write access buildpath, exiting program!\n"
              "Wrapper Error");
}

TEST_F(Pipeline, BuildDirectoryFromTheBuildPath) {
    struct Case {
        const char* build_path;
        const char* build_dir;
    };
    // A build path gets Wrapper_<base name> appended, with a backslash added when it lacks one; an
    // empty path leaves the bare folder name.
    const Case cases[] = {
        {"C:\\h\\", "C:\\h\\Wrapper_mylib"},
        {"D:\\tmp", "D:\\tmp\\Wrapper_mylib"},
        {"", "Wrapper_mylib"},
    };
    // Only the IDL part is needed to see the build folder.
    run.settings.idl_only = true;
    for (const Case& c : cases) {
        run.settings.build_dir = c.build_path;
        fake.shell.commands.clear();
        // The .i is written below the build folder the run worked out, so each case finds it.
        fake.shell.on_run = [this](const std::string& command) {
            if (command.rfind("cl32 ", 0) == 0) fake.files.add_file(run.names.build_dir + "\\Wrapper_idl\\mylib.i", preprocessed);
        };
        EXPECT_EQ(run_job(), EXIT_OK) << c.build_path;
        EXPECT_EQ(run.names.build_dir, c.build_dir);
        // The worked-out folder goes to names, while the setting keeps what was given.
        EXPECT_EQ(run.settings.build_dir, c.build_path);
        // Command 4 is the build folder's mkdir, after the two mkdir and del pairs of the write
        // probes.
        EXPECT_EQ(fake.shell.commands[4], "mkdir \"" + std::string(c.build_dir) + "\" 2>nul");
    }
}

// --- The tool PATH ---------------------------------------------------------

TEST(ToolPath, WindowsTakesEveryDirectoryAsStored) {
    // With ';' as list separator every directory is appended as stored, even when it is not there;
    // the folder values end in a backslash, so each suffix follows a doubled one, and Common7\IDE
    // is taken from the folder above vc_dir.
    test::FakeHost fake(';');
    tarnwick::Run run(fake.host());
    test::CapturedOutput output;
    run.diag.out = output.stream();
    fake.environment.put("PATH", "C:\\Windows");
    run.tools.sdk_dir = "C:\\SDK\\v7.0A\\";
    run.tools.sdk64_dir = "C:\\SDK\\v7.1\\";
    run.tools.vc_dir = "C:\\VS10\\VC\\";
    compose_tool_path(run);
    const std::string expected =
        "C:\\Windows;C:\\SDK\\v7.0A\\\\Include;C:\\SDK\\v7.0A\\\\Lib;C:\\SDK\\v7.0A\\\\Bin;C:\\SDK\\v7.1\\\\Include;"
        "C:\\SDK\\v7.1\\\\Lib\\x64;C:\\VS10\\VC\\\\bin\\amd64;C:\\VS10\\VC\\\\bin;C:\\VS10\\VC\\\\lib\\amd64;"
        "C:\\VS10\\VC\\\\lib;C:\\VS10\\VC\\\\include;C:\\VS10\\\\Common7\\IDE";
    EXPECT_EQ(fake.environment.get("PATH"), expected);
    EXPECT_EQ(output.text(), "");
}

TEST(ToolPath, PosixTakesOnlyRealDirectories) {
    // With ':' as list separator, of the directories made only vc_dir's bin reaches PATH; the
    // SDK's include folder exists but is not added.
    test::FakeHost fake(':');
    tarnwick::Run run(fake.host());
    fake.environment.put("PATH", "/usr/bin:/bin");
    run.tools.vc_dir = "/opt/tarnwick/data";
    run.tools.sdk_dir = "/usr/i686-w64-mingw32";
    run.tools.sdk64_dir = "/usr/x86_64-w64-mingw32";
    fake.files.add_directory("/opt/tarnwick/data/bin");
    fake.files.add_directory("/usr/i686-w64-mingw32/include");
    compose_tool_path(run);
    EXPECT_EQ(fake.environment.get("PATH"), "/usr/bin:/bin:/opt/tarnwick/data/bin");
}

TEST(ToolPath, NoPathVariableChangesNothing) {
    test::FakeHost fake(';');
    tarnwick::Run run(fake.host());
    test::CapturedOutput output;
    run.diag.out = output.stream();
    compose_tool_path(run);
    // No PATH before means none after, and no message.
    EXPECT_FALSE(fake.environment.get("PATH").has_value());
    EXPECT_EQ(output.text(), "");
}

TEST(ToolPath, RefusedChangeIsReportedAndTheRunGoesOn) {
    test::FakeHost fake(';');
    tarnwick::Run run(fake.host());
    test::CapturedOutput output;
    run.diag.out = output.stream();
    fake.environment.put("PATH", "C:\\Windows");
    // A refused change prints "error env " and compose_tool_path still returns.
    fake.environment.refuse_changes();
    compose_tool_path(run);
    EXPECT_EQ(output.text(), "error env \n");
}

}  // namespace
}  // namespace tarnwick
