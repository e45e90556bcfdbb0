/*
 * Tests RegFileRegistry, which loads registry export text with add_text or files with add_file,
 * then answers read_string, value_names, key_exists and subkeys for a root key, key path and view.
 * Loaded texts stack, so a later one can override values and delete keys or values. The tests
 * cover both header forms, name comparison without case, UTF-16 files, and the registry.reg that
 * the build puts in the data folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/reg_file.h"
#include "support/test_support.h"

namespace tarnwick::platform {
namespace {

using Names = std::vector<std::string>;
constexpr RootKey HKLM = RootKey::LocalMachine;
// Every query goes through this 32-bit view, apart from one key_exists call that uses Default.
constexpr RegistryView VIEW = RegistryView::Bits32;

// Escaped backslashes and quotes, a default value @, a dword, and a hex value carried across two
// lines by a trailing backslash; the value after it shows that reading goes on afterwards.
const char* const SAMPLE_V5 =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; tool installations\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Orvane\\Tarnwick]\r\n"
    "\"Installpath\"=\"C:\\\\Program Files (x86)\\\\Tarnwick\"\r\n"
    "\"Quoted\"=\"say \\\"hi\\\"\"\r\n"
    "@=\"the default\"\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\"Blob\"=hex:01,02,03,\\\r\n"
    "  04,05\r\n"
    "\"After\"=\"still read\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Orvane\\Other]\r\n"
    "\"Name with \\\"quote\\\"\"=\"x\"\r\n";

TEST(RegFileRegistry, ReadsTheVersion5Format) {
    RegFileRegistry registry;
    ASSERT_TRUE(registry.add_text(SAMPLE_V5));
    const std::string key = "Software\\Wow6432Node\\Orvane\\Tarnwick";
    EXPECT_EQ(registry.read_string(HKLM, key, "Installpath", VIEW), "C:\\Program Files (x86)\\Tarnwick");
    EXPECT_EQ(registry.read_string(HKLM, key, "Quoted", VIEW), "say \"hi\"");
    EXPECT_EQ(registry.read_string(HKLM, key, "", VIEW), "the default");
    // dword:0000002a comes back as the decimal text "42".
    EXPECT_EQ(registry.read_string(HKLM, key, "Count", VIEW), "42");
    // A hex value has no string form, so read_string gives nullopt.
    EXPECT_EQ(registry.read_string(HKLM, key, "Blob", VIEW), std::nullopt);
    EXPECT_EQ(registry.read_string(HKLM, key, "After", VIEW), "still read");
    // Names come in file order, with the default value as ""; Blob is left out while the dword
    // Count is in.
    EXPECT_EQ(registry.value_names(HKLM, key, VIEW), (Names{"Installpath", "Quoted", "", "Count", "After"}));
    // Escaped quotes in a value name come back unescaped.
    EXPECT_EQ(registry.value_names(HKLM, "Software\\Wow6432Node\\Orvane\\Other", VIEW), (Names{"Name with \"quote\""}));
}

// REGEDIT4 with LF line ends; key paths and value names match regardless of case.
TEST(RegFileRegistry, ReadsRegedit4AndComparesNamesWithoutCase) {
    RegFileRegistry registry;
    ASSERT_TRUE(registry.add_text("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Tool]\n\"InstallDir\"=\"/opt/tool\"\n"));
    EXPECT_EQ(registry.read_string(HKLM, "software\\vendor\\TOOL", "installdir", VIEW), "/opt/tool");
    // A parent key exists once a deeper section names it, and leading or trailing backslashes
    // don't matter.
    EXPECT_TRUE(registry.key_exists(HKLM, "Software\\Vendor", VIEW));
    EXPECT_TRUE(registry.key_exists(HKLM, "\\Software\\Vendor\\", RegistryView::Default));
    EXPECT_FALSE(registry.key_exists(HKLM, "Software\\Vendor\\Tool\\Sub", VIEW));
    // The same path under another root doesn't exist.
    EXPECT_FALSE(registry.key_exists(RootKey::CurrentUser, "Software\\Vendor", VIEW));
    EXPECT_EQ(registry.read_string(HKLM, "Software\\Vendor\\Tool", "Missing", VIEW), std::nullopt);
}

TEST(RegFileRegistry, EnumeratesSubkeysInTheOrderWritten) {
    RegFileRegistry registry;
    ASSERT_TRUE(registry.add_text("REGEDIT4\n"
                                  "[HKEY_CURRENT_USER\\Software\\Orvane\\TarnwickGui\\Zeta]\n"
                                  "[HKEY_CURRENT_USER\\Software\\Orvane\\TarnwickGui\\alpha]\n"
                                  "[HKEY_CURRENT_USER\\Software\\Orvane\\TarnwickGui\\ZETA\\deeper]\n"
                                  "[HKCR\\CLSID\\{1234}]\n"
                                  "@=\"class\"\n"));
    // Subkeys come in the order first written; ZETA\deeper falls under Zeta, so there is no third
    // entry.
    EXPECT_EQ(registry.subkeys(RootKey::CurrentUser, "Software\\Orvane\\TarnwickGui", VIEW), (Names{"Zeta", "alpha"}));
    // The abbreviation HKCR is read as the classes root.
    EXPECT_EQ(registry.read_string(RootKey::ClassesRoot, "CLSID\\{1234}", "", VIEW), "class");
    // Software under this root has no subkeys here, so the list is empty.
    EXPECT_EQ(registry.subkeys(HKLM, "Software", VIEW), Names{});
}

// The second text's "V" overrides "v" while the first spelling stays in value_names, "w"=- deletes
// a value, and [-...\B] deletes a key.
TEST(RegFileRegistry, LaterFilesOverrideAndDelete) {
    RegFileRegistry registry;
    ASSERT_TRUE(registry.add_text("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"one\"\n\"w\"=\"gone soon\"\n"
                                  "[HKEY_LOCAL_MACHINE\\A\\B]\n\"x\"=\"1\"\n[HKEY_LOCAL_MACHINE\\A\\B0]\n"));
    ASSERT_TRUE(registry.add_text("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"V\"=\"two\"\n\"w\"=-\n"
                                  "[-HKEY_LOCAL_MACHINE\\A\\B]\n"));
    EXPECT_EQ(registry.read_string(HKLM, "A", "v", VIEW), "two");
    EXPECT_EQ(registry.value_names(HKLM, "A", VIEW), Names{"v"});
    EXPECT_FALSE(registry.key_exists(HKLM, "A\\B", VIEW));
    // A sibling whose name only starts with "B" survives the key's deletion.
    EXPECT_TRUE(registry.key_exists(HKLM, "A\\B0", VIEW));
    EXPECT_EQ(registry.subkeys(HKLM, "A", VIEW), Names{"B0"});
}

// Text without a header line is refused and nothing of it is kept, an empty text is refused, and a
// missing file gives false.
TEST(RegFileRegistry, RefusesTextsWithoutAHeader) {
    RegFileRegistry registry;
    EXPECT_FALSE(registry.add_text("[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"x\"\n"));
    EXPECT_FALSE(registry.add_text(""));
    EXPECT_FALSE(registry.key_exists(HKLM, "A", VIEW));
    EXPECT_FALSE(registry.add_file("/nonexistent/registry.reg"));
}

// Writes the text as little-endian UTF-16: the bytes FF FE, then each character followed by a zero
// byte.
TEST(RegFileRegistry, ReadsUtf16FilesAsRegeditWritesThem) {
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"P\"=\"C:\\\\x\"\r\n";
    std::string utf16 = "\xff\xfe";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::string dir = test::make_temp_dir("registry_utf16");
    test::write_file(dir + "/export.reg", utf16);
    RegFileRegistry registry;
    ASSERT_TRUE(registry.add_file(dir + "/export.reg"));
    EXPECT_EQ(registry.read_string(HKLM, "A", "P", VIEW), "C:\\x");
}

// The build tree's data directory holds the own-installation entry.
TEST(RegFileRegistry, BuildWritesTheInstallationEntry) {
    RegFileRegistry registry;
    ASSERT_TRUE(registry.add_file(TARNWICK_DATA_DIR "/registry.reg"));
    EXPECT_EQ(registry.read_string(HKLM, "Software\\Wow6432Node\\Orvane\\Tarnwick", "Installpath", VIEW),
              TARNWICK_DATA_DIR);
}

}  // namespace
}  // namespace tarnwick::platform
