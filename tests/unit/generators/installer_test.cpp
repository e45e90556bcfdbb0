// The installer texts and script, and the start of the installer compiler.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "core/run.h"
#include "generators/generators.h"
#include "support/test_support.h"
#include "support/fake_host.h"

namespace tarnwick {
namespace {

// The generated installer files are looked up under this exact string, including the doubled
// backslash before Wrapper_package, so stored() only finds them if the path matches the one the
// generator builds, character for character.
const char* const PACKAGE_DIR = "C:\\work\\api\\Wrapper_mylib\\\\Wrapper_package\\";

// Reads an expected file from the golden/installer folder of the source tree, found through the
// TARNWICK_SOURCE_DIR macro set by the build.
std::string golden(const std::string& name) {
    return test::read_file(std::string(TARNWICK_SOURCE_DIR) + "/tests/unit/generators/golden/installer/" + name);
}

// The script gets a new application id on each run, so every lowercase hex GUID is replaced by one
// fixed mask before it is compared with a golden file; a GUID written with uppercase digits would
// not be masked.
std::string mask_guid(const std::string& text) {
    static const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    return std::regex_replace(text, guid, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
}

// std::getline splits on '\n' and drops the separator; a final newline adds no empty element,
// while "a\n\nb" gives three lines, the middle one empty.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A run that reaches the installer: the build and product folders come from
// the build and output paths.
class Installer : public ::testing::Test {
protected:
    // fake is declared before run, so it is constructed first and fake.host() is valid when run is
    // built. run.names is derived from the settings at this point, so a test that changes the
    // settings must call product_names again.
    Installer() : run(fake.host()) {
        run.diag.out = output.stream();
        run.settings.base_name = "mylib";
        run.settings.build_dir = "C:\\work\\api\\";
        run.settings.output_dir = "C:\\work\\out\\";
        run.names = product_names(run.settings);
        run.tools.tool_install_dir = "C:\\Program Files\\Tarnwick";
        run.tools.installer_dir = "C:\\Program Files (x86)\\Inno Setup 5\\";
        // The compiler path is kept with its escapes exactly as given; the tests expect this text
        // verbatim in the start command, so the generator adds no quoting of its own.
        run.tools.installer_compiler = "C:\\\\\\\"Program Files (x86)\\\"\\\\\\\"Inno Setup 5\\\"\\\\\\Compil32.exe";
    }
    std::string stored(const std::string& file) { return fake.files.stored(PACKAGE_DIR + file); }

    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
};

// The host must see two shell commands in this order: mkdir of the package folder, then Compil32
// started minimised with /cc on the script.
TEST_F(Installer, NormalDirection) {
    generate_installer(run);
    EXPECT_EQ(stored("PreInstall.txt"), golden("normal_PreInstall.txt"));
    EXPECT_EQ(stored("PostInstall.txt"), golden("normal_PostInstall.txt"));
    // Only the .iss script carries a GUID, so only it is masked; the two text files must match
    // their golden files byte for byte.
    EXPECT_EQ(mask_guid(stored("mylib.iss")), golden("normal_mylib.iss"));
    EXPECT_EQ(output.text(), "Info I1109: Starting generation of build package\n");
    EXPECT_EQ(fake.shell.commands,
              (std::vector<std::string>{
                  "mkdir \"C:\\work\\api\\Wrapper_mylib\\\\Wrapper_package\\\" 2>nul",
                  "start /min C:\\\\\\\"Program Files (x86)\\\"\\\\\\\"Inno Setup 5\\\"\\\\\\Compil32.exe /cc "
                  "\"C:\\work\\api\\Wrapper_mylib\\\\Wrapper_package\\mylib.iss\""}));
}

TEST_F(Installer, ReversedDirection) {
    run.settings.reverse_direction = true;
    // product_names reads reverse_direction, so the names are rebuilt after the flag is set;
    // without this the reversed run would use the normal names.
    run.names = product_names(run.settings);
    generate_installer(run);
    EXPECT_EQ(stored("PreInstall.txt"), golden("reversed_PreInstall.txt"));
    EXPECT_EQ(stored("PostInstall.txt"), golden("reversed_PostInstall.txt"));
    EXPECT_EQ(mask_guid(stored("mylib.iss")), golden("reversed_mylib.iss"));
}

// Generating twice into the same fake file system overwrites mylib.iss, so each read gets that
// run's script.
TEST_F(Installer, TwoRunsDifferOnlyInTheApplicationId) {
    generate_installer(run);
    const std::vector<std::string> first = lines_of(stored("mylib.iss"));
    generate_installer(run);
    const std::vector<std::string> second = lines_of(stored("mylib.iss"));
    ASSERT_EQ(first.size(), 46u);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // Index 6 is the seventh line, the AppId line; rfind with position 0 only tests whether
        // the line starts with "AppId={{".
        if (i == 6) {
            EXPECT_NE(first[i], second[i]);
            EXPECT_EQ(first[i].rfind("AppId={{", 0), 0u);
        } else {
            // The failure message counts lines from one, matching a text editor.
            EXPECT_EQ(first[i], second[i]) << "line " << i + 1;
        }
    }
}

TEST_F(Installer, VerboseEchoesBothCommands) {
    // With verbose set, each shell command is echoed after ">>> ", in the order it runs and after
    // the info line.
    run.settings.option_flags |= OPTION_VERBOSE;
    generate_installer(run);
    EXPECT_EQ(output.text(),
              "Info I1109: Starting generation of build package\n"
              ">>> mkdir \"C:\\work\\api\\Wrapper_mylib\\\\Wrapper_package\\\" 2>nul\n"
              ">>> start /min C:\\\\\\\"Program Files (x86)\\\"\\\\\\\"Inno Setup 5\\\"\\\\\\Compil32.exe /cc "
              "\"C:\\work\\api\\Wrapper_mylib\\\\Wrapper_package\\mylib.iss\"\n");
}

TEST_F(Installer, UnwritablePackageDirectoryIsFatal) {
    // The denied path has a single backslash before Wrapper_package while the generator's path
    // doubles it, and the write is still refused. mkdir has already been issued when the check
    // fails, which is why one command is recorded.
    fake.files.deny_writes_below("C:\\work\\api\\Wrapper_mylib\\Wrapper_package");
    // exit_code_of runs the call and returns the code the run ends with, instead of letting the
    // process exit.
    EXPECT_EQ(test::exit_code_of([&] { generate_installer(run); }), EXIT_FATAL);
    // The text after the fatal message ends without a newline.
    EXPECT_EQ(output.text(),
              "Info I1109: Starting generation of build package\n"
              "Fatal F4016: No write access buildpath, exiting program!\n"
              "Wrapper Error");
    // The compiler is never started on a missing script.
    EXPECT_EQ(fake.shell.commands.size(), 1u);
}

}  // namespace
}  // namespace tarnwick
