// Whole tarnwick runs on the bundled example: the product set, the bitness
// and exports of each product, the verbose command lines, the registration
// run and the failure paths a user meets first.
//
// The normal, reversed and registration runs are made once by
// run_example.sh (CTest fixtures) and inspected here; the failure paths run
// the program themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const std::string WORK_ROOT = TARNWICK_PRODUCTS_WORK_DIR;
const std::string EXAMPLE_DIR = TARNWICK_EXAMPLE_DIR;
const std::string NAME = "sensorlib";

using test::read_file;
using test::write_file;

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool starts_with(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// What one run left: its console output and exit code (124: timed out).
struct RunRecord {
    std::string dir;
    std::string out;
    std::string err;
    int exit_code = -1;
};

RunRecord load_record(const std::string& dir) {
    RunRecord record;
    record.dir = dir;
    record.out = read_file(dir + "/stdout.txt");
    record.err = read_file(dir + "/stderr.txt");
    const std::string code = read_file(dir + "/exit_code.txt");
    if (!code.empty()) record.exit_code = std::atoi(code.c_str());
    return record;
}

// A fresh work directory with a copy of the example header, and of the
// 32-bit DLL when asked for.
std::string prepare_example(const std::string& name, bool with_dll) {
    const std::string dir = WORK_ROOT + "/" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(EXAMPLE_DIR + "/" + NAME + ".h", dir + "/" + NAME + ".h");
    if (with_dll) fs::copy_file(EXAMPLE_DIR + "/" + NAME + ".dll", dir + "/" + NAME + ".dll");
    return dir;
}

RunRecord run_tarnwick(const std::string& dir, const std::string& arguments) {
    const std::string command = "cd '" + dir + "' && timeout --kill-after=20 840 '" TARNWICK_PROGRAM "' " +
                                arguments + " > stdout.txt 2> stderr.txt < /dev/null; echo $? > exit_code.txt";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    return load_record(dir);
}

std::string command_output(const std::string& command) {
    std::string output;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
    return output;
}

std::string objdump(const char* option, const std::string& file) {
    return command_output("'" TARNWICK_OBJDUMP "' " + std::string(option) + " '" + file + "' 2>&1");
}

// Export names by ordinal, from the "[Ordinal/Name Pointer] Table" of
// objdump -p, whose indices count from the ordinal base.
std::map<std::string, int> export_ordinals(const std::string& file) {
    std::map<std::string, int> ordinals;
    int base = 0;
    bool in_table = false;
    const std::regex base_line(R"(^Ordinal Base\s+(\d+))");
    const std::regex entry(R"(^\s*\[\s*(\d+)\]\s+(\S+))");
    for (const std::string& line : lines_of(objdump("-p", file))) {
        std::smatch match;
        if (std::regex_search(line, match, base_line)) base = std::stoi(match[1]);
        if (starts_with(line, "[Ordinal/Name Pointer] Table")) {
            in_table = true;
        } else if (in_table && line.empty()) {
            break;
        } else if (in_table && std::regex_search(line, match, entry)) {
            ordinals[match[2]] = std::stoi(match[1]) + base;
        }
    }
    return ordinals;
}

std::set<std::string> exported_names(const std::string& file) {
    std::set<std::string> names;
    for (const auto& [name, ordinal] : export_ordinals(file)) names.insert(name);
    return names;
}

std::vector<std::string> imported_dlls(const std::string& file) {
    std::vector<std::string> dlls;
    const std::regex entry(R"(^\s*DLL Name:\s*(\S+))");
    for (const std::string& line : lines_of(objdump("-p", file))) {
        std::smatch match;
        if (std::regex_search(line, match, entry)) dlls.push_back(match[1]);
    }
    return dlls;
}

// The functions the example header declares, in declaration order.
std::vector<std::string> header_functions() {
    std::vector<std::string> functions;
    const std::regex declared(R"(\b(sl_[a-z0-9_]+)\s*\()");
    for (const std::string& line : lines_of(read_file(EXAMPLE_DIR + "/" + NAME + ".h"))) {
        if (line.empty() || line[0] == ' ' || line[0] == '#' || line[0] == '/' || starts_with(line, "typedef")) {
            continue;
        }
        std::smatch match;
        if (std::regex_search(line, match, declared)) functions.push_back(match[1]);
    }
    return functions;
}

std::set<std::string> regular_files_in(const std::string& dir) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    }
    return names;
}

// The lines the run prints itself (messages, echoed commands, status), with
// the run's folder and the data folder masked; the tools' own chatter
// (source names, warnings) is left out.
std::string verbose_lines(const RunRecord& run) {
    std::string kept;
    for (const std::string& line : lines_of(run.out)) {
        for (const char* start : {">>> ", "Info I", "Warning W", "Error E", "Fatal F", "Activating logging", "Wrapper "}) {
            if (starts_with(line, start)) {
                kept += line + "\n";
                break;
            }
        }
    }
    return replace_all(replace_all(kept, run.dir, "<WORK>"), TARNWICK_DATA_DIR, "<DATA>");
}

std::string golden_path(const std::string& name) { return std::string(TARNWICK_PRODUCTS_GOLDEN_DIR) + "/" + name; }

// Compares with the golden file; TARNWICK_UPDATE_GOLDEN=1 rewrites it.
void expect_golden(const std::string& name, const std::string& text) {
    if (std::getenv("TARNWICK_UPDATE_GOLDEN")) write_file(golden_path(name), text);
    EXPECT_EQ(text, read_file(golden_path(name))) << name;
}

const char* const NOT_RECOGNIZED = "is not recognized as an internal or external command";

void expect_success(const RunRecord& run) {
    ASSERT_FALSE(run.out.empty()) << "no record of a run in " << run.dir << " (run the suite through ctest)";
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(ends_with(run.out, "\nWrapper success")) << run.out;
    EXPECT_EQ(run.err.find(NOT_RECOGNIZED), std::string::npos) << run.err;
}

void expect_fatal(const RunRecord& run, const std::string& message) {
    EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
    EXPECT_TRUE(ends_with(run.out, "\n" + message + ", exiting program!\nWrapper Error")) << run.out;
}

std::vector<std::string> stage_lines(const std::string& out) {
    std::vector<std::string> stages;
    for (const std::string& line : lines_of(out)) {
        if (starts_with(line, "Info I11")) stages.push_back(line);
    }
    return stages;
}

const std::vector<std::string> ALL_STAGES = {
    "Info I1100: Starting preprocessor",
    "Info I1101: Starting idl file generation",
    "Info I1102: Starting stub.dll generation",
    "Info I1103: Starting exe generation",
    "Info I1104: Starting proxy.dll generation",
    "Info I1105: Starting dll generation",
    "Info I1108: Starting generation of reg and unreg batch file",
    "Info I1106: Coping the products to output path",
};

// The server's module-definition file: every header function, with the
// wrapped DLL's ordinal when the dumper listed one (normal direction only).
std::string server_definition(const std::map<std::string, int>& ordinals) {
    std::string text = "LIBRARY " + NAME + ".dll \r\nEXPORTS\r\n";
    for (const std::string& function : header_functions()) {
        text += function;
        const auto found = ordinals.find(function);
        if (found != ordinals.end()) {
            // sl_multiply is the example's one __stdcall function: two ints.
            if (function == "sl_multiply") text += "@8";
            text += "   @" + std::to_string(found->second);
        }
        text += "\r\n";
    }
    return text;
}

// One direction of a whole run and where its pieces are.
struct Direction {
    const char* name;
    const char* build_dir;    // below the run's folder
    const char* product_dir;  // below the run's folder
    const char* wrapped_dll;  // below the run's folder
    int server_bits;
};

std::ostream& operator<<(std::ostream& out, const Direction& direction) { return out << direction.name; }

class WholeRun : public ::testing::TestWithParam<Direction> {
protected:
    WholeRun() : run(load_record(WORK_ROOT + "/" + GetParam().name)) {}

    int wrapper_bits() const { return GetParam().server_bits == 32 ? 64 : 32; }
    std::string build(const std::string& path) const { return run.dir + "/" + GetParam().build_dir + "/" + path; }
    std::string product(const std::string& file) const { return run.dir + "/" + GetParam().product_dir + "/" + file; }
    std::string server() const { return NAME + "_" + std::to_string(GetParam().server_bits) + ".exe"; }
    std::string wrapper() const { return NAME + "_" + std::to_string(wrapper_bits()) + ".dll"; }
    std::string wrapped_dll() const { return run.dir + "/" + GetParam().wrapped_dll; }

    RunRecord run;
};

TEST_P(WholeRun, EndsWithWrapperSuccess) { expect_success(run); }

TEST_P(WholeRun, PrintsTheStageLinesInOrder) { EXPECT_EQ(stage_lines(run.out), ALL_STAGES) << run.out; }

TEST_P(WholeRun, CopiesEveryProductIntoTheProductDirectory) {
    const std::map<std::string, std::string> built_in = {
        {NAME + "_stub.dll", "Wrapper_stub"}, {NAME + "_proxy.dll", "Wrapper_proxy"}, {server(), "Wrapper_exe"},
        {wrapper(), "Wrapper_dll"},           {NAME + "_reg.bat", "Wrapper_reg"},     {NAME + "_unreg.bat", "Wrapper_reg"},
        {NAME + "_crossing.txt", "Wrapper_idl"}, {NAME + "_crossing.html", "Wrapper_idl"},
    };
    std::set<std::string> expected;
    for (const auto& [file, subdir] : built_in) {
        expected.insert(file);
        const std::string copy = read_file(product(file));
        EXPECT_FALSE(copy.empty()) << product(file);
        EXPECT_EQ(copy, read_file(build(subdir + "/" + file))) << file << " differs from its build";
    }
    // Nothing else: the registration helper stays in the build directory.
    EXPECT_EQ(regular_files_in(run.dir + "/" + GetParam().product_dir), expected);
}

TEST_P(WholeRun, ProductsHaveTheBitnessOfTheirSide) {
    const int server_bits = GetParam().server_bits;
    const std::vector<std::pair<std::string, int>> products = {
        {server(), server_bits},
        {NAME + "_stub.dll", server_bits},
        {NAME + "_proxy.dll", wrapper_bits()},
        {wrapper(), wrapper_bits()},
    };
    for (const auto& [file, bits] : products) {
        const std::string header = objdump("-f", product(file));
        const std::string details = objdump("-p", product(file));
        if (bits == 32) {
            EXPECT_NE(header.find("file format pei-i386\n"), std::string::npos) << file << "\n" << header;
            EXPECT_NE(header.find("architecture: i386,"), std::string::npos) << file << "\n" << header;
            EXPECT_TRUE(std::regex_search(details, std::regex(R"(\nMagic\s+010b\s+\(PE32\)\n)"))) << file;
        } else {
            EXPECT_NE(header.find("file format pei-x86-64\n"), std::string::npos) << file << "\n" << header;
            EXPECT_NE(header.find("architecture: i386:x86-64,"), std::string::npos) << file << "\n" << header;
            EXPECT_TRUE(std::regex_search(details, std::regex(R"(\nMagic\s+020b\s+\(PE32\+\)\n)"))) << file;
        }
    }
}

TEST_P(WholeRun, WrapperDllExportsTheHeaderFunctionsAndTheMemoryServices) {
    const std::vector<std::string> functions = header_functions();
    std::set<std::string> expected(functions.begin(), functions.end());
    ASSERT_EQ(expected.size(), 26u) << "the example header changed; its function list was read wrongly";
    for (const char* service : {"_ReadMem", "_WriteMem", "_AllocHeap", "_FreeHeap"}) expected.insert(NAME + service);
    EXPECT_EQ(exported_names(product(wrapper())), expected);
}

TEST_P(WholeRun, MarshallingDllsExportTheFiveEntryPoints) {
    const std::set<std::string> expected = {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                                            "DllUnregisterServer", "GetProxyDllInfo"};
    EXPECT_EQ(exported_names(product(NAME + "_stub.dll")), expected);
    EXPECT_EQ(exported_names(product(NAME + "_proxy.dll")), expected);
}

TEST_P(WholeRun, ServerLoadsTheWrappedDllAtRunTime) {
    const std::vector<std::string> imports = imported_dlls(product(server()));
    EXPECT_FALSE(imports.empty()) << "objdump listed no imports of " << server();
    for (const std::string& dll : imports) EXPECT_NE(platform::lower(dll), NAME + ".dll") << server() << " imports it";
    // It loads the DLL by its file name from its own folder (else from the
    // registered path), never from the path the build machine had.
    const std::string image = read_file(product(server()));
    const std::string file = fs::path(wrapped_dll()).filename().string();
    EXPECT_NE(image.find('\0' + file + '\0'), std::string::npos) << "no " << file << " in " << server();
    EXPECT_EQ(image.find(wrapped_dll()), std::string::npos) << wrapped_dll() << " in " << server();
}

TEST_P(WholeRun, ServerDefinitionCarriesTheOrdinalsOfTheNormalDirection) {
    // With option X every line is the bare name.
    const std::map<std::string, int> ordinals =
        GetParam().server_bits == 32 ? export_ordinals(wrapped_dll()) : std::map<std::string, int>{};
    EXPECT_EQ(read_file(build("Wrapper_exe/" + NAME + ".def")), server_definition(ordinals));
}

TEST_P(WholeRun, VerboseCommandLinesMatchTheGoldenFile) {
    expect_golden(std::string("verbose_") + GetParam().name + ".txt", verbose_lines(run));
}

INSTANTIATE_TEST_SUITE_P(Directions, WholeRun,
                         ::testing::Values(Direction{"normal", "Wrapper_sensorlib", "Wrapper_sensorlib",
                                                     "sensorlib.dll", 32},
                                           Direction{"reversed", "build/Wrapper_sensorlib", "out/Wrapper_sensorlib",
                                                     "x64/sensorlib.dll", 64}),
                         [](const ::testing::TestParamInfo<Direction>& info) { return info.param.name; });

// Option R (with A): the helper is built with the 32-bit compiler and
// started on the product directory. Under Wine it runs in a prefix of its
// own; what it registers is not examined. Its result is: the run ends with
// "Wrapper success" when the registration worked, else with F4019 (a 32-bit
// helper cannot start where Wine runs no 32-bit code), after every stage and
// the copy.
class RegisterRun : public ::testing::Test {
protected:
    RegisterRun() : run(load_record(WORK_ROOT + "/register")) {}
    std::string helper() const { return run.dir + "/Wrapper_" + NAME + "/Wrapper_reg/" + NAME + "_reg.exe"; }

    RunRecord run;
};

TEST_F(RegisterRun, EndsWithTheRegistrationsResultInTime) {
    EXPECT_NE(run.exit_code, 124) << "the run did not end within its time limit";
    if (run.exit_code == 0) {
        expect_success(run);
    } else {
        EXPECT_TRUE(std::regex_search(run.out, std::regex("\nFatal F4019: Registering products failed with exit code "
                                                          "-?[0-9]+, exiting program!\nWrapper Error$")))
            << run.out << run.err;
        EXPECT_EQ(run.exit_code, 4);
    }
    EXPECT_EQ(stage_lines(run.out), ALL_STAGES) << run.out;
}

TEST_F(RegisterRun, BuildsTheHelperAs32BitProgramWithItsManifest) {
    ASSERT_TRUE(fs::is_regular_file(helper())) << helper();
    EXPECT_NE(objdump("-f", helper()).find("file format pei-i386\n"), std::string::npos);
    // The manifest is resource 1 of type RT_MANIFEST (24) and asks for
    // administrator rights.
    const std::string resources = objdump("-p", helper());
    EXPECT_TRUE(std::regex_search(resources, std::regex(R"(Entry: ID: 0x000018, .*\n.*\n\s*\d+\s+Entry: ID: 0x000001,)")))
        << resources;
    EXPECT_NE(read_file(helper()).find("level='requireAdministrator'"), std::string::npos);
}

TEST_F(RegisterRun, LeavesTheHelperInTheBuildDirectory) {
    const std::set<std::string> products = regular_files_in(run.dir + "/Wrapper_" + NAME);
    EXPECT_EQ(products.count(NAME + "_reg.exe"), 0u);
    // The six products and the two files of the crossing report.
    EXPECT_EQ(products.size(), 8u);
}

TEST_F(RegisterRun, CommandLinesFromTheCopyOnMatchTheGoldenFile) {
    const std::string lines = verbose_lines(run);
    const size_t copy = lines.find("Info I1106:");
    ASSERT_NE(copy, std::string::npos) << lines;
    // Up to the registration command; how the registration ended is above.
    const size_t helper = lines.find("_reg.exe\" -f:", copy);
    ASSERT_NE(helper, std::string::npos) << lines;
    expect_golden("verbose_register.txt", lines.substr(copy, lines.find('\n', helper) + 1 - copy));
}

// A DLL path that does not exist: a warning says so, the dumper starts (so
// no "Dumpbin failed!") but lists nothing, so the server is built without
// ordinals and the run goes on to the end. The server looks for the DLL
// beside itself when it runs.
TEST(FailurePaths, MissingDllGivesAServerWithoutOrdinals) {
    const std::string dir = prepare_example("missing_dll", false);
    const std::string missing = dir + "/nowhere/" + NAME + ".dll";
    const RunRecord run = run_tarnwick(dir, "'-d:" + missing + "' '" + dir + "/" + NAME + ".h'");
    expect_success(run);
    EXPECT_EQ(stage_lines(run.out), ALL_STAGES) << run.out;
    EXPECT_EQ(run.out.find("Dumpbin failed!"), std::string::npos) << run.out;
    const std::string build = dir + "/Wrapper_" + NAME + "/";
    EXPECT_EQ(read_file(build + "Wrapper_exe/" + NAME + ".def"), server_definition({}));
    EXPECT_NE(run.out.find("\nWarning W2408: Dll \"" + missing +
                           "\" not found, the exe is built without export ordinals\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(read_file(build + "Wrapper_exe/" + NAME + "_32.c")
                  .find("     && MultiByteToWideChar(CP_ACP, 0, \"" + NAME + ".dll\", -1, name + 1, "),
              std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(build + NAME + "_32.exe"));
}

// A path below a regular file can never be written, whoever runs the test.
TEST(FailurePaths, PathThatCannotBeWrittenIsFatal) {
    struct Case {
        const char* option;
        const char* fatal;
    };
    for (const Case& c : {Case{"-b:", "Fatal F4016: No write access buildpath"},
                          Case{"-o:", "Fatal F4017: No write access outputpath"}}) {
        SCOPED_TRACE(c.option);
        const std::string dir = prepare_example("unwritable", true);
        write_file(dir + "/blocker", "a file, not a folder\n");
        const RunRecord run =
            run_tarnwick(dir, std::string("'") + c.option + dir + "/blocker/path' '" + dir + "/" + NAME + ".h'");
        expect_fatal(run, c.fatal);
        EXPECT_TRUE(stage_lines(run.out).empty()) << run.out;
        EXPECT_FALSE(fs::exists(dir + "/Wrapper_" + NAME));
    }
}

// Option E builds from the IDL file an earlier run left; a broken one makes
// the IDL compiler fail, so the stub DLL is missing.
TEST(FailurePaths, BrokenIdlWithOptionEIsFatal4012) {
    const std::string dir = prepare_example("broken_idl", true);
    const std::string header = "'" + dir + "/" + NAME + ".h'";
    const RunRecord idl_run = run_tarnwick(dir, "-i " + header);
    expect_success(idl_run);
    const std::string idl = dir + "/Wrapper_" + NAME + "/Wrapper_idl/" + NAME + ".idl";
    const std::string broken = read_file(idl) + "interface Broken : IUnknown {\r\n  int ;\r\n";
    write_file(idl, broken);

    const RunRecord run = run_tarnwick(dir, "-e " + header);
    expect_fatal(run, "Fatal F4012: Building Stubdll failed");
    EXPECT_EQ(stage_lines(run.out), (std::vector<std::string>{ALL_STAGES[0], ALL_STAGES[2]})) << run.out;
    EXPECT_EQ(read_file(idl), broken) << "option E must leave the IDL file alone";
    EXPECT_FALSE(fs::exists(dir + "/Wrapper_" + NAME + "/Wrapper_stub/" + NAME + "_stub.dll"));
}

}  // namespace
}  // namespace tarnwick
