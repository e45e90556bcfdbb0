// Discovery of the mingw-w64 cross toolchain behind the stand-in tools.
#include <gtest/gtest.h>

#include "core/run.h"
#include "driver/toolchain_discovery.h"
#include "support/test_support.h"
#include "support/fake_host.h"

namespace tarnwick {
namespace {

// Key whose "Installpath" value names the data folder; discovery fails at once without a usable
// folder.
const char* const OWN_KEY = "Software\\Wow6432Node\\Orvane\\Tarnwick";
// Serves both as the registry entry's value and as the data folder beside the program.
const char* const INSTALL = "/opt/tarnwick/share/tarnwick";

class PosixDiscovery : public ::testing::Test {
protected:
    // run is built from fake.host(), so fake must be constructed first, which the member order at
    // the bottom ensures; output also exists before the body redirects diagnostics into it.
    PosixDiscovery() : run(fake.host()) {
        run.diag.out = output.stream();
        fake.registry.set(OWN_KEY, "Installpath", INSTALL);
        // The absent /opt/cross/bin and the empty element between the two separators must not stop
        // the search from reaching /usr/bin.
        fake.environment.put("PATH", "/opt/cross/bin::/usr/bin");
        fake.files.add_directory("/usr/bin");
        // Both targets get all five tools plus include and lib folders, the full set that later
        // tests remove pieces from.
        for (const char* target : {"i686-w64-mingw32", "x86_64-w64-mingw32"}) {
            for (const char* tool : {"gcc", "widl", "windres", "dlltool", "objdump"}) {
                fake.files.add_file(std::string("/usr/bin/") + target + "-" + tool);
            }
            fake.files.add_directory(std::string("/usr/") + target + "/include");
            fake.files.add_directory(std::string("/usr/") + target + "/lib");
        }
        fake.files.add_file("/usr/include/wine/wine/windows/unknwn.idl");
        // Only the 32-bit compiler's version query gets an answer; any other command counts as
        // failed.
        fake.shell.on_read = [](const std::string& command) -> std::optional<std::vector<std::string>> {
            if (command == "\"/usr/bin/i686-w64-mingw32-gcc\" -dumpfullversion") return std::vector<std::string>{"12-win32"};
            return std::nullopt;
        };
    }

    test::FakeHost fake;
    tarnwick::Run run;
    test::CapturedOutput output;
};

// Commands are quoted paths into INSTALL/bin, each ending in a space; library and SDK settings
// come from the mingw target folders under /usr.
TEST_F(PosixDiscovery, FillsEveryFieldForTheStandInTools) {
    const std::optional<Toolchain> found = discover_posix_toolchain(run);
    ASSERT_TRUE(found);
    EXPECT_EQ(output.text(), "  Detected mingw-w64 cross toolchain, using GCC 12-win32 for 32-bit and 64-bit targets\n");
    const Toolchain& t = *found;
    EXPECT_EQ(t.tool_install_dir, INSTALL);
    // Escaping leaves this path as it is, since it holds no backslash.
    EXPECT_EQ(t.tool_install_dir_escaped, INSTALL);
    EXPECT_EQ(t.tool_install_dir_quoted, "\"/opt/tarnwick/share/tarnwick\"");
    EXPECT_EQ(t.vc_dir, INSTALL);
    EXPECT_EQ(t.cl32_command, "\"/opt/tarnwick/share/tarnwick/bin/cl-x86\" ");
    EXPECT_EQ(t.cl64_command, "\"/opt/tarnwick/share/tarnwick/bin/cl-x64\" ");
    EXPECT_EQ(t.lib_command, "\"/opt/tarnwick/share/tarnwick/bin/lib\" ");
    EXPECT_EQ(t.dumpbin_command, "\"/opt/tarnwick/share/tarnwick/bin/dumpbin\" ");
    EXPECT_EQ(t.rc_command, "\"/opt/tarnwick/share/tarnwick/bin/rc\" ");
    EXPECT_EQ(t.midl_command, "\"/opt/tarnwick/share/tarnwick/bin/midl\" ");
    // Unlike the commands, sdk_bin_dir is not quoted, yet it keeps the trailing space.
    EXPECT_EQ(t.sdk_bin_dir, "/opt/tarnwick/share/tarnwick/bin ");
    EXPECT_EQ(t.vc_include_flag, "/I \"/opt/tarnwick/share/tarnwick\"");
    EXPECT_EQ(t.vc_libpath32_flag, "/LIBPATH:\"/usr/i686-w64-mingw32/lib\"");
    EXPECT_EQ(t.vc_libpath64_flag, "/LIBPATH:\"/usr/x86_64-w64-mingw32/lib\"");
    EXPECT_EQ(t.sdk_dir, "/usr/i686-w64-mingw32");
    EXPECT_EQ(t.sdk64_dir, "/usr/x86_64-w64-mingw32");
    EXPECT_EQ(t.sdk_include32_flags, "/I \"/usr/i686-w64-mingw32/include\"");
    EXPECT_EQ(t.sdk_include64_flags, "/I \"/usr/x86_64-w64-mingw32/include\"");
    EXPECT_EQ(t.sdk_libpath32_flags, "/LIBPATH:\"/usr/i686-w64-mingw32/lib\"");
    EXPECT_EQ(t.sdk_libpath64_flags, "/LIBPATH:\"/usr/x86_64-w64-mingw32/lib\"");
    // With no Inno Setup entry the folder holds the marker "noinno" and the compiler stays empty.
    EXPECT_EQ(t.installer_dir, "noinno");
    EXPECT_EQ(t.installer_compiler, "");
}

// Verbose mode echoes the query with ">>> " before it runs; with no answer the version reads
// "(version unknown)" and discovery still succeeds.
TEST_F(PosixDiscovery, VersionQueryEchoedAndOptional) {
    run.settings.option_flags |= OPTION_VERBOSE;
    fake.shell.on_read = nullptr;
    const std::optional<Toolchain> found = discover_posix_toolchain(run);
    ASSERT_TRUE(found);
    EXPECT_EQ(output.text(),
              ">>> \"/usr/bin/i686-w64-mingw32-gcc\" -dumpfullversion\n"
              "  Detected mingw-w64 cross toolchain, using GCC (version unknown) for 32-bit and 64-bit targets\n");
}

// The Inno Setup location is read from the registry on this host too; Compil32.exe is joined with
// a backslash and nothing is quoted.
TEST_F(PosixDiscovery, InnoSetupFromTheRegistry) {
    fake.registry.set("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Inno Setup 5_is1",
                      "InstallLocation", "/opt/inno");
    const std::optional<Toolchain> found = discover_posix_toolchain(run);
    ASSERT_TRUE(found);
    EXPECT_NE(output.text().find("  Detected InnoSetup 5 installation\n"), std::string::npos);
    EXPECT_EQ(found->installer_dir, "/opt/inno");
    EXPECT_EQ(found->installer_compiler, "/opt/inno\\Compil32.exe");
}

// A bare FakeMachine has no own key, so discovery ends with the corrupted-registry line.
TEST_F(PosixDiscovery, MissingOwnInstallationEntry) {
    test::FakeMachine m;
    EXPECT_FALSE(discover_posix_toolchain(m.run));
    EXPECT_EQ(m.output.text(), "  Registry entries corrupted, re-install tool!\n");
}

// The program lies in /opt/tarnwick/bin, so its data beside it is
// /opt/tarnwick/share/tarnwick (INSTALL).
TEST_F(PosixDiscovery, DataBesideTheProgramWhenNoEntryNamesAnExistingFolder) {
    struct Case {
        const char* named;  // the entry's folder, null for no entry
        bool beside;        // whether the data folder beside the program exists
        const char* used;   // null: the run ends
    };
    // Traced through the cases: an entry naming an existing folder wins, an entry naming an absent
    // folder yields to the folder beside the program, that same entry is still used when nothing
    // lies beside it, and with neither the run ends.
    const Case cases[] = {
        {nullptr, true, INSTALL},           // an unpacked package
        {"/usr/share/tarnwick", true, INSTALL},  // its entry names an absent folder
        {"/srv/tarnwick", true, "/srv/tarnwick"},
        {"/usr/share/tarnwick", false, "/usr/share/tarnwick"},  // the tools then say what is missing
        {nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.named ? c.named : "no entry") + (c.beside ? ", beside" : "");
        test::FakeMachine m;
        if (c.named) m.fake.registry.set(OWN_KEY, "Installpath", c.named);
        if (c.beside) m.fake.files.add_directory(INSTALL);
        m.fake.files.add_directory("/srv/tarnwick");
        m.fake.environment.put("PATH", "/usr/bin");
        // Copies the fixture's complete file set into the fresh machine, so cases differ only in
        // registry entries and folders.
        for (const std::string& name : fake.files.file_names()) m.fake.files.add_file(name);
        for (const char* target : {"i686-w64-mingw32", "x86_64-w64-mingw32"}) {
            m.fake.files.add_directory(std::string("/usr/") + target + "/include");
            m.fake.files.add_directory(std::string("/usr/") + target + "/lib");
        }
        // A case with no usable folder ends with the same line as a missing entry.
        if (!c.used) {
            EXPECT_FALSE(discover_posix_toolchain(m.run)) << label;
            EXPECT_EQ(m.output.text(), "  Registry entries corrupted, re-install tool!\n") << label;
            continue;
        }
        const std::optional<Toolchain> tools = discover_posix_toolchain(m.run);
        ASSERT_TRUE(tools) << label << ": " << m.output.text();
        EXPECT_EQ(tools->tool_install_dir, c.used) << label;
        EXPECT_EQ(tools->cl32_command, "\"" + std::string(c.used) + "/bin/cl-x86\" ") << label;
    }
}

TEST_F(PosixDiscovery, EachMissingPieceNamesThePackages) {
    // Removing any one of these files alone must make discovery fail with the package hint.
    const char* const pieces[] = {
        "/usr/bin/i686-w64-mingw32-gcc",      "/usr/bin/x86_64-w64-mingw32-gcc",     "/usr/bin/i686-w64-mingw32-widl",
        "/usr/bin/i686-w64-mingw32-windres",  "/usr/bin/i686-w64-mingw32-dlltool",   "/usr/bin/i686-w64-mingw32-objdump",
        "/usr/bin/x86_64-w64-mingw32-widl",   "/usr/bin/x86_64-w64-mingw32-windres", "/usr/bin/x86_64-w64-mingw32-dlltool",
        "/usr/bin/x86_64-w64-mingw32-objdump", "/usr/include/wine/wine/windows/unknwn.idl",
    };
    for (const char* piece : pieces) {
        test::FakeMachine m;
        m.fake.registry.set(OWN_KEY, "Installpath", INSTALL);
        m.fake.environment.put("PATH", "/usr/bin");
        for (const std::string& name : fake.files.file_names()) {
            if (name != piece) m.fake.files.add_file(name);
        }
        for (const char* target : {"i686-w64-mingw32", "x86_64-w64-mingw32"}) {
            m.fake.files.add_directory(std::string("/usr/") + target + "/include");
            m.fake.files.add_directory(std::string("/usr/") + target + "/lib");
        }
        // A piece under /usr/bin/ is shown by its bare tool name, so
        // "/usr/bin/i686-w64-mingw32-gcc" loses its nine-character prefix and reads
        // "i686-w64-mingw32-gcc"; the IDL file keeps its full path.
        const std::string shown = std::string(piece).rfind("/usr/bin/", 0) == 0 ? std::string(piece).substr(9) : piece;
        EXPECT_FALSE(discover_posix_toolchain(m.run)) << piece;
        EXPECT_EQ(m.output.text(), "  No mingw-w64 cross toolchain detected (" + shown +
                                  " missing), install the Debian packages mingw-w64, mingw-w64-tools and "
                                  "libwine-dev!\n")
            << piece;
    }
}

// Only the 64-bit lib folder is absent, and the message names it by its full path.
TEST_F(PosixDiscovery, MissingTargetLibraries) {
    test::FakeMachine m;
    m.fake.registry.set(OWN_KEY, "Installpath", INSTALL);
    m.fake.environment.put("PATH", "/usr/bin");
    for (const std::string& name : fake.files.file_names()) m.fake.files.add_file(name);
    m.fake.files.add_directory("/usr/i686-w64-mingw32/include");
    m.fake.files.add_directory("/usr/i686-w64-mingw32/lib");
    m.fake.files.add_directory("/usr/x86_64-w64-mingw32/include");
    EXPECT_FALSE(discover_posix_toolchain(m.run));
    EXPECT_EQ(m.output.text(),
              "  No mingw-w64 cross toolchain detected (/usr/x86_64-w64-mingw32/lib missing), install the Debian "
              "packages mingw-w64, mingw-w64-tools and libwine-dev!\n");
}

// With no PATH no tool can be found, and the message names the 32-bit compiler.
TEST_F(PosixDiscovery, NoPathVariable) {
    fake.environment.remove("PATH");
    EXPECT_FALSE(discover_posix_toolchain(run));
    EXPECT_NE(output.text().find("(i686-w64-mingw32-gcc missing)"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
