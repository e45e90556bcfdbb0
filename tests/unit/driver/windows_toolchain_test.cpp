// Discovery of Visual Studio, the Windows SDK and Inno Setup, driven through
// an in-memory registry, a fake command interpreter and fake files.
#include <gtest/gtest.h>

#include "core/run.h"
#include "driver/toolchain_discovery.h"
#include "support/test_support.h"
#include "support/fake_host.h"

namespace tarnwick {
namespace {

// Key whose "Installpath" value names the tool's own folder; without it discovery stops before
// running any command.
const char* const OWN_KEY = "Software\\Wow6432Node\\Orvane\\Tarnwick";
// Its value named "15.0" gives the Visual Studio 2017 folder for the registry branch.
const char* const VS7_KEY = "Software\\Wow6432Node\\Microsoft\\VisualStudio\\SxS\\VS7";
// Each SDK key is this prefix plus a version such as "v10.0"; InstallationFolder is read from each
// key, and ProductVersion from v10.0.
const char* const SDK_KEY_PREFIX = "Software\\Wow6432Node\\Microsoft\\Microsoft SDKs\\Windows\\";
// Its InstallLocation value becomes installer_dir when it is not empty.
const char* const INNO_KEY = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Inno Setup 5_is1";

// Has no trailing backslash while VS2017_DIR and KITS_DIR do; the expected paths show a single
// separator after the folder in both forms.
const char* const VS2022_DIR = "C:\\Program Files\\Microsoft Visual Studio\\2022\\Community";
const char* const VS2017_DIR = "C:\\Program Files (x86)\\Microsoft Visual Studio\\2017\\Community\\";
const char* const KITS_DIR = "C:\\Program Files (x86)\\Windows Kits\\10\\";

// For "10.0" this gives ...\VisualStudio\10.0\Setup\VC, whose ProductDir value names the compiler
// folder for the 2010 to 2015 branches.
std::string vc_key(const char* version) {
    return std::string("Software\\Wow6432Node\\Microsoft\\VisualStudio\\") + version + "\\Setup\\VC";
}

// A Windows machine with Tarnwick installed and the locator present; the
// locator answers from the installation set by install_visual_studio().
class WindowsDiscovery : public ::testing::Test {
protected:
    // fake(';') makes ';' the path list separator; every shell run goes to answer_locator, which
    // rewrites the answer file the way the locator would.
    WindowsDiscovery() : fake(';'), run(fake.host()) {
        run.diag.out = output.stream();
        fake.registry.set(OWN_KEY, "Installpath", "C:\\Program Files\\Tarnwick");
        fake.environment.put("ProgramFiles(x86)", "C:\\Program Files (x86)");
        fake.environment.put("TEMP", "C:\\Temp");
        fake.shell.on_run = [this](const std::string& command) { answer_locator(command); };
    }

    // Visual Studio 2017 or later as the locator reports it, with its tools version file.
    void install_visual_studio(const std::string& directory, const std::string& version) {
        // An empty directory stands for no installation, and answer_locator then writes no lines.
        located_directory = directory;
        located_version = version;
        // The file ends in CRLF, yet the expected VC folder ends in 14.38.33130, so the line
        // ending is dropped when the version is read.
        fake.files.add_file(directory + "\\VC\\Auxiliary\\Build\\Microsoft.VCToolsVersion.default.txt",
                            "14.38.33130\r\n");
    }

    void install_sdk10(const std::string& product_version) {
        fake.registry.set(std::string(SDK_KEY_PREFIX) + "v10.0", "InstallationFolder", KITS_DIR);
        fake.registry.set(std::string(SDK_KEY_PREFIX) + "v10.0", "ProductVersion", product_version);
    }

    // The locator writes one line per query; a range that excludes the
    // installation yields no line.
    void answer_locator(const std::string& command) {
        // Commands other than the locator leave the answer file untouched.
        if (command.find("vswhere") == std::string::npos) return;
        // As in the shell, " > " starts the file afresh and ">>" appends, so the second query's
        // line lands after the first.
        const bool first = command.find(" > ") != std::string::npos;
        std::string content = first ? "" : fake.files.stored("C:\\Temp\\vswhere.txt");
        bool in_range = !located_directory.empty();
        // A range query matches only on the version's second character: "16.11.5" fits
        // [16.0,17.0), while "17.8.34322.80" fits only [17.0,18.0); a -latest query carries no
        // range and matches any installation.
        if (command.find("-version [16.0,17.0)") != std::string::npos) in_range &= located_version[1] == '6';
        if (command.find("-version [17.0,18.0)") != std::string::npos) in_range &= located_version[1] == '7';
        if (in_range) {
            // A query for installationPath writes the directory; any other property writes the
            // version.
            content += (command.find("installationPath") != std::string::npos ? located_directory : located_version);
            content += "\r\n";
        }
        fake.files.add_file("C:\\Temp\\vswhere.txt", content);
    }

    std::optional<Toolchain> discover() { return discover_windows_toolchain(run); }

    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
    // Set by install_visual_studio and read by answer_locator.
    std::string located_directory;
    std::string located_version;
};

// With the default tool set the locator's 17.x answer selects 2022 and compiler 17.0; SDK
// 10.0.22621 lies above 10.0.14393, so the new bin layout line follows.
TEST_F(WindowsDiscovery, OnlyVisualStudio2022UsesTheLocator) {
    install_visual_studio(VS2022_DIR, "17.8.34322.80");
    install_sdk10("10.0.22621");
    const std::optional<Toolchain> found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(output.text(),
              "  Detected VisualStudio 2022 installation, using Visual C++ 17.0 compiler\n"
              "  Windows SDK above 10.0.14393.x detected, using new bin layout\n");

    const Toolchain& t = *found;
    const std::string vc = "C:\\Program Files\\Microsoft Visual Studio\\2022\\Community\\VC\\Tools\\MSVC\\14.38.33130";
    // vc_q, the form used in commands, wraps each folder after the drive in backslash-escaped
    // quotes and doubles the separators; vc_e, the form used in flags, only doubles the
    // backslashes.
    const std::string vc_q =
        "C:\\\\\\\"Program Files\\\"\\\\\\\"Microsoft Visual Studio\\\"\\\\\\\"2022\\\"\\\\\\\"Community\\\"\\\\\\\"VC\\\""
        "\\\\\\\"Tools\\\"\\\\\\\"MSVC\\\"\\\\\\\"14.38.33130\\\"";
    const std::string vc_e =
        "C:\\\\Program Files\\\\Microsoft Visual Studio\\\\2022\\\\Community\\\\VC\\\\Tools\\\\MSVC\\\\14.38.33130";
    EXPECT_EQ(t.tool_install_dir, "C:\\Program Files\\Tarnwick");
    EXPECT_EQ(t.tool_install_dir_escaped, "C:\\\\Program Files\\\\Tarnwick");
    EXPECT_EQ(t.tool_install_dir_quoted, "\"C:\\\\Program Files\\\\Tarnwick\"");
    EXPECT_EQ(t.vc_dir, vc);
    // The tool path appended after the quoted folder keeps single backslashes.
    EXPECT_EQ(t.cl64_command, vc_q + "\\bin\\Hostx64\\x64\\cl.exe ");
    EXPECT_EQ(t.cl32_command, vc_q + "\\bin\\Hostx86\\x86\\cl.exe ");
    EXPECT_EQ(t.lib_command, vc_q + "\\bin\\Hostx86\\x86\\lib.exe ");
    EXPECT_EQ(t.dumpbin_command, vc_q + "\\bin\\Hostx86\\x86\\dumpbin.exe ");
    // Flags put the escaped path inside plain quotes.
    EXPECT_EQ(t.vc_include_flag, "/I \"" + vc_e + "\\include\"");
    EXPECT_EQ(t.vc_libpath64_flag, "/LIBPATH:\"" + vc_e + "\\lib\\x64\"");
    EXPECT_EQ(t.vc_libpath32_flag, "/LIBPATH:\"" + vc_e + "\\lib\\x86\"");

    const std::string kits_q = "C:\\\\\\\"Program Files (x86)\\\"\\\\\\\"Windows Kits\\\"\\\\\\\"10\\\"\\\\";
    const std::string kits_e = "C:\\\\Program Files (x86)\\\\Windows Kits\\\\10\\\\";
    // The registry's product version "10.0.22621" gains ".0" to name the include, lib and bin
    // folders.
    const std::string v = "10.0.22621.0";
    EXPECT_EQ(t.sdk_dir, KITS_DIR);
    EXPECT_EQ(t.sdk64_dir, KITS_DIR);
    EXPECT_EQ(t.sdk_include32_flags, "/I \"" + kits_e + "\\Include\\" + v + "\\um\" /I \"" + kits_e + "\\Include\\" +
                                         v + "\\ucrt\" /I \"" + kits_e + "\\Include\\" + v + "\\shared\"");
    // Include flags are the same for both widths; only the library paths end in x86 or x64.
    EXPECT_EQ(t.sdk_include64_flags, t.sdk_include32_flags);
    EXPECT_EQ(t.sdk_libpath32_flags, "/LIBPATH:\"" + kits_e + "\\Lib\\" + v + "\\um\\x86\" /LIBPATH:\"" + kits_e +
                                         "\\Lib\\" + v + "\\ucrt\\x86\"");
    EXPECT_EQ(t.sdk_libpath64_flags, "/LIBPATH:\"" + kits_e + "\\Lib\\" + v + "\\um\\x64\" /LIBPATH:\"" + kits_e +
                                         "\\Lib\\" + v + "\\ucrt\\x64\"");
    EXPECT_EQ(t.rc_command, kits_q + "\\bin\\" + v + "\\x86\\rc.exe ");
    // midl is preceded by the setup script vcvars32.bat and "&"; the script lies under the quoted
    // install folder, not the VC tools folder.
    EXPECT_EQ(t.midl_command,
              "C:\\\\\\\"Program Files\\\"\\\\\\\"Microsoft Visual Studio\\\"\\\\\\\"2022\\\"\\\\\\\"Community\\\""
              "\\VC\\Auxiliary\\Build\\vcvars32.bat & " +
                  kits_q + "\\bin\\" + v + "\\x86\\midl.exe ");
    EXPECT_EQ(t.sdk_bin_dir, kits_q + "\\bin\\" + v + "\\x86 ");
    EXPECT_EQ(t.installer_dir, "noinno");
    EXPECT_EQ(t.installer_compiler, "");
}

// Tool set 6 makes both locator queries carry the 2019 range [16.0,17.0): the first truncates the
// answer file with " > ", the second appends with ">>", and errors go to nul. Verbose mode echoes
// both with ">>> " before the detection line, and SDK 10.0.14393 is not above the layout limit, so
// no layout line appears.
TEST_F(WindowsDiscovery, LocatorCommandsAndTheirEcho) {
    run.settings.option_flags |= OPTION_VERBOSE;
    run.settings.toolset = 6;
    install_visual_studio(VS2022_DIR, "16.11.5");
    install_sdk10("10.0.14393");
    const std::optional<Toolchain> found = discover();
    ASSERT_TRUE(found);
    const std::string first =
        "\"C:\\Program Files (x86)\\Microsoft Visual Studio\\Installer\\vswhere\" -version [16.0,17.0) -property "
        "installationPath > C:\\Temp\\vswhere.txt 2>nul";
    const std::string second =
        "\"C:\\Program Files (x86)\\Microsoft Visual Studio\\Installer\\vswhere\" -version [16.0,17.0) -property "
        "installationVersion >> C:\\Temp\\vswhere.txt 2>nul";
    EXPECT_EQ(fake.shell.commands, (std::vector<std::string>{first, second}));
    EXPECT_EQ(output.text(), ">>> " + first + "\n>>> " + second +
                                 "\n  Detected VisualStudio 2019 installation, using Visual C++ 16.0 compiler\n");
}

// The answer file already holds a path line and a version line, and the version line alone picks
// the detection line: 17.0.1 gives 2022 with compiler 17.0, while 16.11.5 and 15.9.28307 both give
// 2019 with 16.0. The tools version "14.2" ends the VC folder.
TEST_F(WindowsDiscovery, LocatorVersionPicksTheDetectionLine) {
    struct Case {
        const char* version;
        const char* line;
    };
    const Case cases[] = {
        {"17.0.1", "  Detected VisualStudio 2022 installation, using Visual C++ 17.0 compiler\n"},
        {"16.11.5", "  Detected VisualStudio 2019 installation, using Visual C++ 16.0 compiler\n"},
        {"15.9.28307", "  Detected VisualStudio 2019 installation, using Visual C++ 16.0 compiler\n"},
    };
    for (const Case& c : cases) {
        test::FakeMachine m(';');
        m.fake.registry.set(OWN_KEY, "Installpath", "C:\\T");
        m.fake.environment.put("ProgramFiles(x86)", "C:\\PF");
        m.fake.environment.put("TEMP", "C:\\Temp");
        m.fake.files.add_file("C:\\Temp\\vswhere.txt", std::string("C:\\VS\r\n") + c.version + "\r\n");
        m.fake.files.add_file("C:\\VS\\VC\\Auxiliary\\Build\\Microsoft.VCToolsVersion.default.txt", "14.2\n");
        m.fake.registry.set(std::string(SDK_KEY_PREFIX) + "v10.0", "InstallationFolder", "C:\\K\\");
        m.fake.registry.set(std::string(SDK_KEY_PREFIX) + "v10.0", "ProductVersion", "10.0.10586");
        const std::optional<Toolchain> found = discover_windows_toolchain(m.run);
        ASSERT_TRUE(found) << c.version;
        EXPECT_EQ(m.output.text(), c.line) << c.version;
        EXPECT_EQ(found->vc_dir, "C:\\VS\\VC\\Tools\\MSVC\\14.2");
    }
}

// The locator reports 17.x, so the 2019 query of tool set 6 gets no line and the selection fails;
// the second machine has no answer file at all, and tool set 7, 2022, fails the same way.
TEST_F(WindowsDiscovery, SelectedToolSetOfTheLocatorMissing) {
    install_visual_studio(VS2022_DIR, "17.8.34322.80");
    install_sdk10("10.0.22621");
    run.settings.toolset = 6;
    EXPECT_FALSE(discover());
    EXPECT_EQ(output.text(), "  Selected tool set VisualStudio 2019 not installed!\n");

    test::FakeMachine m(';');
    m.fake.registry.set(OWN_KEY, "Installpath", "C:\\T");
    m.fake.environment.put("ProgramFiles(x86)", "C:\\PF");
    m.fake.environment.put("TEMP", "C:\\Temp");
    m.run.settings.toolset = 7;
    EXPECT_FALSE(discover_windows_toolchain(m.run));
    EXPECT_EQ(m.output.text(), "  Selected tool set VisualStudio 2022 not installed!\n");
}

TEST_F(WindowsDiscovery, OlderSelectionStillAsksTheLocatorThenTheRegistryDecides) {
    install_visual_studio(VS2022_DIR, "17.8.34322.80");
    install_sdk10("10.0.22621");
    fake.registry.set(vc_key("10.0"), "ProductDir", "C:\\VS10\\VC\\");
    fake.registry.set(std::string(SDK_KEY_PREFIX) + "v7.0A", "InstallationFolder", "C:\\SDK\\v7.0A\\");
    fake.registry.set(std::string(SDK_KEY_PREFIX) + "v7.1", "InstallationFolder", "C:\\SDK\\v7.1\\");
    run.settings.toolset = 1;
    const std::optional<Toolchain> found = discover();
    ASSERT_TRUE(found);
    ASSERT_EQ(fake.shell.commands.size(), 2u);
    EXPECT_NE(fake.shell.commands[0].find("-latest -property installationPath"), std::string::npos);
    EXPECT_EQ(output.text(), "  Detected VisualStudio 2010 installation, using Visual C++ 10.0 compiler\n");
    EXPECT_EQ(found->vc_dir, "C:\\VS10\\VC\\");
}

// One registry branch each: the compiler comes from its registry entry, the
// SDK from its own key.
struct RegistryBranch {
    // toolset selects this branch; key and value name the registry entry that holds directory.
    int toolset;
    std::string key;
    std::string value;
    std::string directory;
    // line is the expected detection output; the strings below are the Toolchain fields the branch
    // must fill.
    std::string line;
    std::string cl64, cl32, lib, dumpbin, libpath64, libpath32;
    std::string sdk_include32, sdk_include64, sdk_libpath32, sdk_libpath64;
    std::string rc, midl, sdk_bin, sdk64_dir;
};

class RegistryBranches : public WindowsDiscovery {
protected:
    // Registers all five SDK keys so whichever compiler is found meets its paired SDK; only v10.0
    // carries a product version.
    void install_sdks() {
        fake.registry.set(std::string(SDK_KEY_PREFIX) + "v7.0A", "InstallationFolder", "C:\\SDK\\v7.0A\\");
        fake.registry.set(std::string(SDK_KEY_PREFIX) + "v7.1", "InstallationFolder", "C:\\SDK\\v7.1\\");
        fake.registry.set(std::string(SDK_KEY_PREFIX) + "v8.0", "InstallationFolder", "C:\\Kits\\8.0\\");
        fake.registry.set(std::string(SDK_KEY_PREFIX) + "v8.1", "InstallationFolder", "C:\\Kits\\8.1\\");
        fake.registry.set(std::string(SDK_KEY_PREFIX) + "v10.0", "InstallationFolder", "C:\\Kits\\10\\");
        fake.registry.set(std::string(SDK_KEY_PREFIX) + "v10.0", "ProductVersion", "10.0.10586");
    }
};

TEST_F(RegistryBranches, EachVersionFillsItsCompilerAndSdkFields) {
    const std::string k8 = "C:\\\\Kits\\\\8.0\\\\";
    const std::string k81 = "C:\\\\Kits\\\\8.1\\\\";
    const std::string k10 = "C:\\\\Kits\\\\10\\\\";
    const std::string v = "10.0.10586.0";
    const std::string sdk10_include = "/I \"" + k10 + "\\Include\\" + v + "\\um\" /I \"" + k10 + "\\Include\\" + v +
                                      "\\ucrt\" /I \"" + k10 + "\\Include\\" + v + "\\shared\"";
    const std::string sdk10_lib32 =
        "/LIBPATH:\"" + k10 + "\\Lib\\" + v + "\\um\\x86\" /LIBPATH:\"" + k10 + "\\Lib\\" + v + "\\ucrt\\x86\"";
    const std::string sdk10_lib64 =
        "/LIBPATH:\"" + k10 + "\\Lib\\" + v + "\\um\\x64\" /LIBPATH:\"" + k10 + "\\Lib\\" + v + "\\ucrt\\x64\"";
    const std::string vs2017_setup =
        "C:\\\\\\\"Program Files (x86)\\\"\\\\\\\"Microsoft Visual Studio\\\"\\\\\\\"2017\\\"\\\\\\\"Community\\\"\\\\"
        "VC\\Auxiliary\\Build\\vcvars32.bat & ";
    const std::string vs2017_q =
        "C:\\\\\\\"Program Files (x86)\\\"\\\\\\\"Microsoft Visual Studio\\\"\\\\\\\"2017\\\"\\\\\\\"Community\\\""
        "\\\\\\\"VC\\\"\\\\\\\"Tools\\\"\\\\\\\"MSVC\\\"\\\\\\\"14.16.27023\\\"";
    const std::string vs2017_e =
        "C:\\\\Program Files (x86)\\\\Microsoft Visual Studio\\\\2017\\\\Community\\\\VC\\\\Tools\\\\MSVC\\\\14.16.27023";

    // For a ProductDir ending in a backslash, such as C:\VS10\VC\, escaping doubles that backslash
    // and joining adds one more, so the 32-bit lib flag reads C:\\VS10\\VC\\\lib inside its
    // quotes.
    const RegistryBranch branches[] = {
        {1, vc_key("10.0"), "ProductDir", "C:\\VS10\\VC\\",
         "  Detected VisualStudio 2010 installation, using Visual C++ 10.0 compiler\n",
         "C:\\\\\\\"VS10\\\"\\\\\\\"VC\\\"\\\\\\bin\\amd64\\cl.exe ", "C:\\\\\\\"VS10\\\"\\\\\\\"VC\\\"\\\\\\bin\\cl.exe ",
         "C:\\\\\\\"VS10\\\"\\\\\\\"VC\\\"\\\\\\bin\\lib.exe ",
         "C:\\\\\\\"VS10\\\"\\\\\\\"VC\\\"\\\\\\bin\\dumpbin.exe ", "/LIBPATH:\"C:\\\\VS10\\\\VC\\\\\\lib\\amd64\"",
         "/LIBPATH:\"C:\\\\VS10\\\\VC\\\\\\lib\"", "/I \"C:\\\\SDK\\\\v7.0A\\\\\\Include\"",
         "/I \"C:\\\\SDK\\\\v7.1\\\\\\Include\"", "/LIBPATH:\"C:\\\\SDK\\\\v7.0A\\\\\\Lib\"",
         "/LIBPATH:\"C:\\\\SDK\\\\v7.1\\\\\\Lib\\x64\"", "C:\\\\\\\"SDK\\\"\\\\\\\"v7.0A\\\"\\\\\\bin\\rc.exe ",
         "C:\\\\\\\"SDK\\\"\\\\\\\"v7.0A\\\"\\\\\\bin\\midl.exe ", "C:\\\\\\\"SDK\\\"\\\\\\\"v7.0A\\\"\\\\\\bin ",
         "C:\\SDK\\v7.1\\"},
        {2, vc_key("11.0"), "ProductDir", "C:\\VS11\\VC\\",
         "  Detected VisualStudio 2012 installation, using Visual C++ 11.0 compiler\n",
         "C:\\\\\\\"VS11\\\"\\\\\\\"VC\\\"\\\\\\bin\\x86_amd64\\cl.exe ",
         "C:\\\\\\\"VS11\\\"\\\\\\\"VC\\\"\\\\\\bin\\cl.exe ", "C:\\\\\\\"VS11\\\"\\\\\\\"VC\\\"\\\\\\bin\\lib.exe ",
         "C:\\\\\\\"VS11\\\"\\\\\\\"VC\\\"\\\\\\bin\\dumpbin.exe ", "/LIBPATH:\"C:\\\\VS11\\\\VC\\\\\\lib\\amd64\"",
         "/LIBPATH:\"C:\\\\VS11\\\\VC\\\\\\lib\"", "/I \"" + k8 + "\\Include\\um\" /I \"" + k8 + "\\Include\\shared\"",
         "/I \"" + k8 + "\\Include\\um\" /I \"" + k8 + "\\Include\\shared\"",
         "/LIBPATH:\"" + k8 + "\\Lib\\win8\\um\\x86\"", "/LIBPATH:\"" + k8 + "\\Lib\\win8\\um\\x64\"",
         "C:\\\\\\\"Kits\\\"\\\\\\\"8.0\\\"\\\\\\bin\\x86\\rc.exe ",
         "C:\\\\\\\"Kits\\\"\\\\\\\"8.0\\\"\\\\\\bin\\x86\\midl.exe ", "C:\\\\\\\"Kits\\\"\\\\\\\"8.0\\\"\\\\\\bin\\x86 ",
         "C:\\Kits\\8.0\\"},
        {3, vc_key("12.0"), "ProductDir", "C:\\VS12\\VC\\",
         "  Detected VisualStudio 2013 installation, using Visual C++ 12.0 compiler\n",
         "C:\\\\\\\"VS12\\\"\\\\\\\"VC\\\"\\\\\\bin\\x86_amd64\\cl.exe ",
         "C:\\\\\\\"VS12\\\"\\\\\\\"VC\\\"\\\\\\bin\\cl.exe ", "C:\\\\\\\"VS12\\\"\\\\\\\"VC\\\"\\\\\\bin\\lib.exe ",
         "C:\\\\\\\"VS12\\\"\\\\\\\"VC\\\"\\\\\\bin\\dumpbin.exe ", "/LIBPATH:\"C:\\\\VS12\\\\VC\\\\\\lib\\amd64\"",
         "/LIBPATH:\"C:\\\\VS12\\\\VC\\\\\\lib\"", "/I \"" + k81 + "\\Include\\um\" /I \"" + k81 + "\\Include\\shared\"",
         "/I \"" + k81 + "\\Include\\um\" /I \"" + k81 + "\\Include\\shared\"",
         "/LIBPATH:\"" + k81 + "\\Lib\\winv6.3\\um\\x86\"", "/LIBPATH:\"" + k81 + "\\Lib\\winv6.3\\um\\x64\"",
         "C:\\\\\\\"Kits\\\"\\\\\\\"8.1\\\"\\\\\\bin\\x86\\rc.exe ",
         "C:\\\\\\\"Kits\\\"\\\\\\\"8.1\\\"\\\\\\bin\\x86\\midl.exe ", "C:\\\\\\\"Kits\\\"\\\\\\\"8.1\\\"\\\\\\bin\\x86 ",
         "C:\\Kits\\8.1\\"},
        {4, vc_key("14.0"), "ProductDir", "C:\\VS14\\VC\\",
         "  Detected VisualStudio 2015 installation, using Visual C++ 14.0 compiler\n",
         "C:\\\\\\\"VS14\\\"\\\\\\\"VC\\\"\\\\\\bin\\x86_amd64\\cl.exe ",
         "C:\\\\\\\"VS14\\\"\\\\\\\"VC\\\"\\\\\\bin\\cl.exe ", "C:\\\\\\\"VS14\\\"\\\\\\\"VC\\\"\\\\\\bin\\lib.exe ",
         "C:\\\\\\\"VS14\\\"\\\\\\\"VC\\\"\\\\\\bin\\dumpbin.exe ", "/LIBPATH:\"C:\\\\VS14\\\\VC\\\\\\lib\\amd64\"",
         "/LIBPATH:\"C:\\\\VS14\\\\VC\\\\\\lib\"", sdk10_include, sdk10_include, sdk10_lib32, sdk10_lib64,
         "C:\\\\\\\"Kits\\\"\\\\\\\"10\\\"\\\\\\bin\\x86\\rc.exe ",
         "C:\\\\\\\"Kits\\\"\\\\\\\"10\\\"\\\\\\bin\\x86\\midl.exe ", "C:\\\\\\\"Kits\\\"\\\\\\\"10\\\"\\\\\\bin\\x86 ",
         "C:\\Kits\\10\\"},
        {5, VS7_KEY, "15.0", VS2017_DIR,
         "  Detected VisualStudio 2017 installation, using Visual C++ 14.1 compiler\n",
         vs2017_q + "\\bin\\Hostx64\\x64\\cl.exe ", vs2017_q + "\\bin\\Hostx86\\x86\\cl.exe ",
         vs2017_q + "\\bin\\Hostx86\\x86\\lib.exe ", vs2017_q + "\\bin\\Hostx86\\x86\\dumpbin.exe ",
         "/LIBPATH:\"" + vs2017_e + "\\lib\\x64\"", "/LIBPATH:\"" + vs2017_e + "\\lib\\x86\"", sdk10_include,
         sdk10_include, sdk10_lib32, sdk10_lib64, "C:\\\\\\\"Kits\\\"\\\\\\\"10\\\"\\\\\\bin\\x86\\rc.exe ",
         vs2017_setup + "C:\\\\\\\"Kits\\\"\\\\\\\"10\\\"\\\\\\bin\\x86\\midl.exe ",
         "C:\\\\\\\"Kits\\\"\\\\\\\"10\\\"\\\\\\bin\\x86 ", "C:\\Kits\\10\\"},
    };
    for (const RegistryBranch& b : branches) {
        // Once automatically (the only entry present) and once selected.
        for (int toolset : {0, b.toolset}) {
            test::FakeMachine m(';');
            m.run.settings.toolset = toolset;
            m.fake.registry.set(OWN_KEY, "Installpath", "C:\\T");
            m.fake.registry.set(b.key, b.value, b.directory);
            // Written for every branch but read only by 2017; the space before the newline is
            // trimmed, since the expected folder ends in 14.16.27023.
            m.fake.files.add_file(std::string(VS2017_DIR) + "VC\\Auxiliary\\Build\\Microsoft.VCToolsVersion.default.txt",
                                "14.16.27023 \n");
            for (const char* sdk : {"v7.0A", "v7.1", "v8.0", "v8.1"}) {
                const std::string folder = sdk[1] == '7' ? std::string("C:\\SDK\\") + sdk + "\\"
                                                         : std::string("C:\\Kits\\") + (sdk + 1) + "\\";
                m.fake.registry.set(std::string(SDK_KEY_PREFIX) + sdk, "InstallationFolder", folder);
            }
            m.fake.registry.set(std::string(SDK_KEY_PREFIX) + "v10.0", "InstallationFolder", "C:\\Kits\\10\\");
            m.fake.registry.set(std::string(SDK_KEY_PREFIX) + "v10.0", "ProductVersion", "10.0.10586");

            // Labels every failure in this iteration with the branch and tool set.
            SCOPED_TRACE(b.line + " toolset " + std::to_string(toolset));
            const std::optional<Toolchain> found = discover_windows_toolchain(m.run);
            ASSERT_TRUE(found);
            EXPECT_EQ(m.output.text(), b.line);
            const Toolchain& t = *found;
            EXPECT_EQ(t.cl64_command, b.cl64);
            EXPECT_EQ(t.cl32_command, b.cl32);
            EXPECT_EQ(t.lib_command, b.lib);
            EXPECT_EQ(t.dumpbin_command, b.dumpbin);
            EXPECT_EQ(t.vc_libpath64_flag, b.libpath64);
            EXPECT_EQ(t.vc_libpath32_flag, b.libpath32);
            EXPECT_EQ(t.sdk_include32_flags, b.sdk_include32);
            EXPECT_EQ(t.sdk_include64_flags, b.sdk_include64);
            EXPECT_EQ(t.sdk_libpath32_flags, b.sdk_libpath32);
            EXPECT_EQ(t.sdk_libpath64_flags, b.sdk_libpath64);
            EXPECT_EQ(t.rc_command, b.rc);
            EXPECT_EQ(t.midl_command, b.midl);
            EXPECT_EQ(t.sdk_bin_dir, b.sdk_bin);
            EXPECT_EQ(t.sdk64_dir, b.sdk64_dir);
        }
    }
}

// Automatic selection takes the highest version whose ProductDir is not empty: 14.0 is empty and
// skipped, and 12.0 wins over 10.0.
TEST_F(RegistryBranches, AutomaticSelectionTakesTheNewestEntry) {
    install_sdks();
    fake.registry.set(vc_key("10.0"), "ProductDir", "C:\\VS10\\VC\\");
    fake.registry.set(vc_key("12.0"), "ProductDir", "C:\\VS12\\VC\\");
    // An entry whose value is empty names no installation.
    fake.registry.set(vc_key("14.0"), "ProductDir", "");
    const std::optional<Toolchain> found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(output.text(), "  Detected VisualStudio 2013 installation, using Visual C++ 12.0 compiler\n");
    EXPECT_EQ(found->vc_dir, "C:\\VS12\\VC\\");
    EXPECT_EQ(found->vc_include_flag, "/I \"C:\\\\VS12\\\\VC\\\\\\include\"");
}

// A key without its value counts as absent; automatic selection then prints the general hint, and
// each explicit selection names its own version. Both the 2010 key and the VS7 key exist here
// without values.
TEST_F(RegistryBranches, FailureLines) {
    struct Case {
        int toolset;
        const char* line;
    };
    const Case cases[] = {
        {0, "  No supported Visual C++ compiler detected, install VisualStudio Community 2019, 2017, 2015 or Express "
            "Edition 2013, 2012 or 2010!\n"},
        {1, "  Selected tool set VisualStudio 2010 not installed!\n"},
        {2, "  Selected tool set VisualStudio 2012 not installed!\n"},
        {3, "  Selected tool set VisualStudio 2013 not installed!\n"},
        {4, "  Selected tool set VisualStudio 2015 not installed!\n"},
        {5, "  Selected tool set VisualStudio 2017 not installed!\n"},
    };
    for (const Case& c : cases) {
        test::FakeMachine m(';');
        m.run.settings.toolset = c.toolset;
        m.fake.registry.set(OWN_KEY, "Installpath", "C:\\T");
        // The selected key exists without its value.
        m.fake.registry.add_key(vc_key("10.0"));
        m.fake.registry.add_key(VS7_KEY);
        EXPECT_FALSE(discover_windows_toolchain(m.run)) << c.toolset;
        EXPECT_EQ(m.output.text(), c.line) << c.toolset;
    }
}

// Whether the own key is missing or present without Installpath, discovery fails before any
// command is run.
TEST_F(WindowsDiscovery, MissingOwnInstallationEntry) {
    for (bool key_present : {false, true}) {
        test::FakeMachine m(';');
        if (key_present) m.fake.registry.add_key(OWN_KEY);
        EXPECT_FALSE(discover_windows_toolchain(m.run));
        EXPECT_EQ(m.output.text(), "  Registry entries corrupted, re-install tool!\n");
        EXPECT_TRUE(m.fake.shell.commands.empty());
    }
}

// The detection line comes before the tools version file is read; the failure line carries a
// system error text and no leading indent.
TEST_F(WindowsDiscovery, MissingToolsVersionFile) {
    install_visual_studio(VS2022_DIR, "17.8.34322.80");
    install_sdk10("10.0.22621");
    fake.files.remove(std::string(VS2022_DIR) + "\\VC\\Auxiliary\\Build\\Microsoft.VCToolsVersion.default.txt");
    EXPECT_FALSE(discover());
    EXPECT_EQ(output.text(),
              "  Detected VisualStudio 2022 installation, using Visual C++ 17.0 compiler\n"
              "VC tool version not found, No such file or directory!\n");
}

// The 2017 registry branch reads the same tools version file and fails the same way once its
// detection line has been printed.
TEST_F(RegistryBranches, MissingToolsVersionFileOfTheRegistryBranch) {
    install_sdks();
    fake.registry.set(VS7_KEY, "15.0", VS2017_DIR);
    EXPECT_FALSE(discover());
    EXPECT_EQ(output.text(),
              "  Detected VisualStudio 2017 installation, using Visual C++ 14.1 compiler\n"
              "VC tool version not found, No such file or directory!\n");
}

// Each case has a compiler with an SDK key that does not satisfy it, so the detection line is
// printed and then the SDK hint.
TEST_F(RegistryBranches, MissingSdkLine) {
    const char* const sdk_line =
        "  No Windows SDK detected, install Windows SDK 7.1 for VisualStudio 2010 or Windows SDK 10 for VisualStudio "
        "2015, 2017 or 2019!\n";
    struct Case {
        const char* compiler_key_version;
        const char* sdk;
        const char* detection;
    };
    // 2010 with 7.0A but without 7.1; 2012 and 2013 without their SDK; 2015
    // with an SDK 10 key that lacks its product version.
    const Case cases[] = {
        {"10.0", "v7.0A", "  Detected VisualStudio 2010 installation, using Visual C++ 10.0 compiler\n"},
        {"11.0", "v8.1", "  Detected VisualStudio 2012 installation, using Visual C++ 11.0 compiler\n"},
        {"12.0", "v8.0", "  Detected VisualStudio 2013 installation, using Visual C++ 12.0 compiler\n"},
        {"14.0", "v10.0", "  Detected VisualStudio 2015 installation, using Visual C++ 14.0 compiler\n"},
    };
    for (const Case& c : cases) {
        test::FakeMachine m(';');
        m.fake.registry.set(OWN_KEY, "Installpath", "C:\\T");
        m.fake.registry.set(vc_key(c.compiler_key_version), "ProductDir", "C:\\VC\\");
        m.fake.registry.set(std::string(SDK_KEY_PREFIX) + c.sdk, "InstallationFolder", "C:\\SDK\\");
        EXPECT_FALSE(discover_windows_toolchain(m.run)) << c.sdk;
        EXPECT_EQ(m.output.text(), std::string(c.detection) + sdk_line) << c.sdk;
    }
}

// Versions up to 10.0.14393 keep tools in bin\x86; later ones use bin\<version>.0\x86 and print
// the layout line. "10.0.17763.0" already has four parts and is used as given, and the last check
// shows no include path ends in ".0.0\".
TEST_F(WindowsDiscovery, Sdk10VersionAndLayout) {
    struct Case {
        const char* product_version;
        bool new_layout;
        const char* tool_dir;
    };
    const Case cases[] = {
        {"10.0.14393", false, "\\bin\\x86"},
        {"10.0.10586", false, "\\bin\\x86"},
        {"10.0.15063", true, "\\bin\\10.0.15063.0\\x86"},
        {"10.0.17763", true, "\\bin\\10.0.17763.0\\x86"},
        {"10.0.17763.0", true, "\\bin\\10.0.17763.0\\x86"},
    };
    for (const Case& c : cases) {
        test::FakeMachine m(';');
        m.fake.registry.set(OWN_KEY, "Installpath", "C:\\T");
        m.fake.registry.set(vc_key("14.0"), "ProductDir", "C:\\VC\\");
        m.fake.registry.set(std::string(SDK_KEY_PREFIX) + "v10.0", "InstallationFolder", "C:\\K\\");
        m.fake.registry.set(std::string(SDK_KEY_PREFIX) + "v10.0", "ProductVersion", c.product_version);
        const std::optional<Toolchain> found = discover_windows_toolchain(m.run);
        ASSERT_TRUE(found) << c.product_version;
        std::string expected = "  Detected VisualStudio 2015 installation, using Visual C++ 14.0 compiler\n";
        if (c.new_layout) expected += "  Windows SDK above 10.0.14393.x detected, using new bin layout\n";
        EXPECT_EQ(m.output.text(), expected) << c.product_version;
        EXPECT_EQ(found->rc_command, std::string("C:\\\\\\\"K\\\"\\\\") + c.tool_dir + "\\rc.exe ");
        EXPECT_NE(found->sdk_include32_flags.find("\\Include\\10.0."), std::string::npos);
        EXPECT_EQ(found->sdk_include32_flags.find(".0.0\\"), std::string::npos);
    }
}

// On Windows the installer compiler path is built in the quoted command form, unlike the plain
// join on the POSIX host, and has_installer reports true.
TEST_F(RegistryBranches, InnoSetupFound) {
    install_sdks();
    fake.registry.set(vc_key("10.0"), "ProductDir", "C:\\VS10\\VC\\");
    fake.registry.set(INNO_KEY, "InstallLocation", "C:\\Program Files (x86)\\Inno Setup 5\\");
    const std::optional<Toolchain> found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(output.text(),
              "  Detected VisualStudio 2010 installation, using Visual C++ 10.0 compiler\n"
              "  Detected InnoSetup 5 installation\n");
    EXPECT_EQ(found->installer_dir, "C:\\Program Files (x86)\\Inno Setup 5\\");
    EXPECT_EQ(found->installer_compiler,
              "C:\\\\\\\"Program Files (x86)\\\"\\\\\\\"Inno Setup 5\\\"\\\\\\Compil32.exe");
    EXPECT_TRUE(found->has_installer());
}

// An empty InstallLocation counts as no installation: "noinno", no compiler and no detection line.
TEST_F(RegistryBranches, NoInnoSetup) {
    install_sdks();
    fake.registry.set(vc_key("10.0"), "ProductDir", "C:\\VS10\\VC\\");
    fake.registry.set(INNO_KEY, "InstallLocation", "");
    const std::optional<Toolchain> found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(output.text(), "  Detected VisualStudio 2010 installation, using Visual C++ 10.0 compiler\n");
    EXPECT_EQ(found->installer_dir, "noinno");
    EXPECT_EQ(found->installer_compiler, "");
    EXPECT_FALSE(found->has_installer());
}

// With version empty on entry the queries use -latest; a full answer returns 1 and fills both
// outputs from the two lines.
TEST_F(WindowsDiscovery, QueryReadsPathAndVersion) {
    install_visual_studio(VS2022_DIR, "17.8.34322.80");
    std::string path;
    std::string version;
    EXPECT_EQ(query_vswhere(run, path, version), 1);
    EXPECT_EQ(path, VS2022_DIR);
    EXPECT_EQ(version, "17.8.34322.80");
    EXPECT_EQ(fake.shell.commands.size(), 2u);
    EXPECT_NE(fake.shell.commands[0].find("\\vswhere\" -latest -property installationPath > C:\\Temp\\vswhere.txt 2>nul"),
              std::string::npos);
}

TEST_F(WindowsDiscovery, QueryWithoutAnswer) {
    std::string path;
    std::string version = "[16.0,17.0)";
    // The locator is missing: the command interpreter leaves no file.
    fake.shell.on_run = nullptr;
    // Without the locator no answer file appears, and the result is 0.
    EXPECT_EQ(query_vswhere(run, path, version), 0);
    // Only the path line: not a complete answer.
    fake.files.add_file("C:\\Temp\\vswhere.txt", "C:\\VS\r\n");
    // A path line without a version line is incomplete: the result is 0 and version keeps its
    // input.
    EXPECT_EQ(query_vswhere(run, path, version), 0);
    EXPECT_EQ(version, "[16.0,17.0)");
    // No TEMP: nothing is run.
    fake.shell.commands.clear();
    // The answer file lives under TEMP, so without it no command is run.
    fake.environment.remove("TEMP");
    EXPECT_EQ(query_vswhere(run, path, version), 0);
    EXPECT_TRUE(fake.shell.commands.empty());
}

// With a silent locator discovery falls back to the registry without printing any error.
TEST_F(RegistryBranches, LocatorSilentFallsBackToTheRegistry) {
    install_sdks();
    fake.registry.set(vc_key("11.0"), "ProductDir", "C:\\VS11\\VC\\");
    fake.shell.on_run = nullptr;
    const std::optional<Toolchain> found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(output.text(), "  Detected VisualStudio 2012 installation, using Visual C++ 11.0 compiler\n");
}

}  // namespace
}  // namespace tarnwick
