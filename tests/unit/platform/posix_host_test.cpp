/*
 * Tests the POSIX host against the Windows behaviour the rest of the program expects. PosixFiles
 * takes paths with backslashes, matches existing components regardless of case, writes text with
 * CRLF and reads it back as LF. PosixEnvironment gets and sets variables and finds the test's own
 * executable and the data directory, and PosixUuids makes version four identifiers.
 * make_native_host builds its registry from the .reg files listed in TARNWICK_REGISTRY, or from
 * the data directory's registry.reg when the variable is not set.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "platform/posix/posix_host.h"
#include "support/test_support.h"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;

TEST(PosixFiles, WritesCrLfAndReadsLf) {
    PosixFiles files;
    const std::string dir = test::make_temp_dir("files_text");
    // Written through a backslash path and read through a slash path: write_text turns each LF
    // into CRLF.
    ASSERT_TRUE(files.write_text(dir + "\\gen.c", "int a;\n\nint b; \n"));
    EXPECT_EQ(test::read_file(dir + "/gen.c"), "int a;\r\n\r\nint b; \r\n");
    EXPECT_EQ(files.read_text(dir + "\\gen.c"), "int a;\n\nint b; \n");
    test::write_file(dir + "/mixed.i", "a\r\nb\nc\r");
    // read_text turns only CRLF back into LF; a lone CR stays, while read_binary returns the bytes
    // unchanged.
    EXPECT_EQ(files.read_text(dir + "/mixed.i"), "a\nb\nc\r");
    EXPECT_EQ(files.read_binary(dir + "/gen.c"), "int a;\r\n\r\nint b; \r\n");
    EXPECT_EQ(files.read_text(dir + "/missing.txt"), std::nullopt);
    // A missing parent directory makes write_text fail rather than being created.
    EXPECT_FALSE(files.write_text(dir + "/no/such/dir/x.txt", "x"));
}

TEST(PosixFiles, NamesFilesTheWindowsWay) {
    PosixFiles files;
    const std::string dir = test::make_temp_dir("files_names");
    fs::create_directories(dir + "/Wrapper_stub");
    test::write_file(dir + "/Wrapper_stub/Lib_Stub.dll", "MZ");
    // Doubled backslashes collapse, and each existing component comes back in its on-disk
    // spelling.
    EXPECT_EQ(files.host_path(dir + "\\\\Wrapper_Stub\\lib_stub.DLL"), dir + "/Wrapper_stub/Lib_Stub.dll");
    EXPECT_TRUE(files.exists(dir + "\\WRAPPER_STUB\\lib_stub.dll"));
    EXPECT_TRUE(files.is_directory(dir + "\\wrapper_stub\\"));
    EXPECT_FALSE(files.is_directory(dir + "\\wrapper_stub\\lib_stub.dll"));
    // Missing parts keep the case they were written with.
    EXPECT_EQ(files.host_path(dir + "\\wrapper_STUB\\New\\File.txt"), dir + "/Wrapper_stub/New/File.txt");
    EXPECT_EQ(files.host_path("relative\\x.h"), "relative/x.h");
}

TEST(PosixEnvironment, GetsAndSetsVariables) {
    PosixEnvironment environment;
    EXPECT_TRUE(environment.set("TARNWICK_TEST_VARIABLE", "a;b"));
    EXPECT_EQ(environment.get("TARNWICK_TEST_VARIABLE"), "a;b");
    // An empty name is rejected.
    EXPECT_FALSE(environment.set("", "x"));
    EXPECT_EQ(environment.get("TARNWICK_NOT_SET_ANYWHERE"), std::nullopt);
    EXPECT_EQ(environment.path_list_separator(), ':');
    // Only called; nothing is checked after it.
    environment.hide_console_window();
}

TEST(PosixEnvironment, FindsItsExecutableAndTheDataDirectory) {
    PosixEnvironment environment;
    const std::string dir = environment.executable_dir();
    ASSERT_FALSE(dir.empty());
    // The directory ends with a slash and holds this test binary, test_platform.
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(fs::exists(dir + "test_platform"));
    // Compared by canonical path, since the two may be spelled differently.
    EXPECT_EQ(fs::canonical(data_directory(environment)), fs::canonical(TARNWICK_DATA_DIR));
}

TEST(PosixUuids, VersionFourInLowerCase) {
    PosixUuids uuids;
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string uuid = uuids.create();
        ASSERT_EQ(uuid.size(), 36u);
        for (size_t p = 0; p < uuid.size(); ++p) {
            // Hyphens at 8, 13, 18 and 23, lower-case hex digits elsewhere, version digit 4 at 14,
            // and 8, 9, a or b at 19.
            if (p == 8 || p == 13 || p == 18 || p == 23) {
                EXPECT_EQ(uuid[p], '-') << uuid;
            } else {
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(uuid[p])) &&
                            !std::isupper(static_cast<unsigned char>(uuid[p])))
                    << uuid;
            }
        }
        EXPECT_EQ(uuid[14], '4') << uuid;
        EXPECT_NE(std::string("89ab").find(uuid[19]), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    // Twenty distinct values from twenty calls.
    EXPECT_EQ(seen.size(), 20u);
}

TEST(NativeHost, ReadsTheRegistryFilesNamedInTheEnvironment) {
    const std::string dir = test::make_temp_dir("native_registry");
    test::write_file(dir + "/one.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"one\"\n");
    test::write_file(dir + "/two.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"w\"=\"two\"\n");
    ::setenv("TARNWICK_REGISTRY", (dir + "/one.reg::" + dir + "/two.reg").c_str(), 1);
    // The variable is removed right after the host is made, so the files must already be read by
    // then; a value from each of the two files is found.
    NativeHost native = make_native_host();
    ::unsetenv("TARNWICK_REGISTRY");
    EXPECT_EQ(native.registry->read_string(RootKey::LocalMachine, "A", "v", RegistryView::Bits32), "one");
    EXPECT_EQ(native.registry->read_string(RootKey::LocalMachine, "A", "w", RegistryView::Bits32), "two");

    // Without the variable: the data directory's registry.reg.
    NativeHost installed = make_native_host();
    // The data directory's registry.reg must give the data directory itself as this value.
    EXPECT_EQ(installed.registry->read_string(RootKey::LocalMachine, "Software\\Wow6432Node\\Orvane\\Tarnwick",
                                              "Installpath", RegistryView::Bits32),
              TARNWICK_DATA_DIR);
}

}  // namespace
}  // namespace tarnwick::platform
