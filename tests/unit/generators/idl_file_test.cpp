// The IDL file: its exact text, the methods of the header's functions, the
// service methods of both directions, and the reuse of identifiers that an
// earlier build registered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>
#include <memory>
#include <utility>

#include "core/run.h"
#include "frontend/frontend.h"
#include "generators/generators.h"
#include "generators/idl_file.h"
#include "model/api_model.h"
#include "support/test_support.h"
#include "support/fake_host.h"

namespace tarnwick {
namespace {

// A registry that keeps the 32-bit and the 64-bit view apart and lists
// subkeys and values in the order they were added.
class ViewRegistry : public platform::Registry {
public:
    // Creates the key and each parent, then appends the value; a duplicate name is appended too,
    // and read_string returns the first one added.
    void set(platform::RootKey root, platform::RegistryView view, const std::string& key, const std::string& name,
             const std::string& value) {
        make(root, view, key).values.emplace_back(name, value);
    }

    // True only for paths built by set in this exact view and root.
    bool key_exists(platform::RootKey root, const std::string& key, platform::RegistryView view) const override {
        return find(root, key, view) != nullptr;
    }
    std::optional<std::string> read_string(platform::RootKey root, const std::string& key, const std::string& name,
                                           platform::RegistryView view) const override {
        if (const Key* found = find(root, key, view)) {
            for (const auto& value : found->values) {
                if (value.first == name) return value.second;
            }
        }
        return std::nullopt;
    }
    std::vector<std::string> subkeys(platform::RootKey root, const std::string& key,
                                     platform::RegistryView view) const override {
        const Key* found = find(root, key, view);
        return found ? found->subkeys : std::vector<std::string>{};
    }
    std::vector<std::string> value_names(platform::RootKey root, const std::string& key,
                                         platform::RegistryView view) const override {
        std::vector<std::string> names;
        if (const Key* found = find(root, key, view)) {
            for (const auto& value : found->values) names.push_back(value.first);
        }
        return names;
    }

private:
    struct Key {
        std::vector<std::string> subkeys;
        std::vector<std::pair<std::string, std::string>> values;
    };
    using Path = std::tuple<platform::RootKey, platform::RegistryView, std::string>;

    // Walks the backslash-separated key and creates every prefix, listing each part once under its
    // parent; "A\\B\\C" creates "A", "A\\B" and "A\\B\\C", and the entry for "" lists "A".
    Key& make(platform::RootKey root, platform::RegistryView view, const std::string& key) {
        std::string path;
        Key* parent = &keys_[Path{root, view, ""}];
        size_t start = 0;
        while (start <= key.size()) {
            size_t end = key.find('\\', start);
            if (end == std::string::npos) end = key.size();
            const std::string part = key.substr(start, end - start);
            path += (path.empty() ? "" : "\\") + part;
            Key& child = keys_[Path{root, view, path}];
            bool known = false;
            // Linear check keeps subkeys unique while preserving the order they were added.
            for (const std::string& sub : parent->subkeys) known = known || sub == part;
            if (!known) parent->subkeys.push_back(part);
            parent = &child;
            start = end + 1;
        }
        return *parent;
    }
    // Exact, case-sensitive lookup, so "imylib" and "Imylib" are different keys.
    const Key* find(platform::RootKey root, const std::string& key, platform::RegistryView view) const {
        auto found = keys_.find(Path{root, view, key});
        return found == keys_.end() ? nullptr : &found->second;
    }
    // Keyed by root, view and full path, so the same path in the 32-bit and 64-bit view are
    // separate keys.
    std::map<Path, Key> keys_;
};

const char* const IDL_PATH = "C:\\w\\Wrapper_mylib\\Wrapper_idl\\mylib.idl";

class IdlFile : public ::testing::Test {
protected:
    // Members are built in declaration order, so fake and registry exist before host uses them,
    // and host before run.
    IdlFile()
        : host{registry, fake.shell, fake.files, fake.environment, fake.uuids}, run(host) {
        run.diag.out = output.stream();
        run.settings.base_name = "mylib";
        run.settings.header_file_name = "mylib.h";
        run.settings.build_dir = "C:\\w";
        // Derived from the settings, so it must follow them; tests that change reverse_direction
        // recompute it.
        run.names = product_names(run.settings);
        // The output directory must exist for the write to succeed.
        fake.files.add_directory("C:\\w\\Wrapper_mylib\\Wrapper_idl");
    }

    // Parses the header and writes the IDL file; the file's bytes.
    std::string generate(const std::string& header_text) {
        // A new front end per call lets one test generate twice.
        front = std::make_unique<FrontEnd>(run.diag, run.settings);
        start_front_end(*front, "mylib.i");
        // EXPECT rather than ASSERT, so a parse failure still lets generation run, with the
        // diagnostics shown.
        EXPECT_EQ(parse_text(*front, header_text), 0) << output.text();
        SyntaxNode* root = make_root_node(*front);
        generate_idl_file(run, describe_api(*front, every_declaration(root)));
        return fake.files.stored(IDL_PATH);
    }

    // The IOther and other_32 entries are added before the matching ones, so a lookup that took
    // the first key would return the wrong identifier.
    void register_earlier_build(platform::RegistryView view, const std::string& program_id) {
        using platform::RootKey;
        registry.set(RootKey::LocalMachine, view, "SOFTWARE\\Classes\\Interface\\{aaaaaaaa-0000-0000-0000-000000000001}",
                     "", "IOther");
        registry.set(RootKey::LocalMachine, view, "SOFTWARE\\Classes\\Interface\\{bbbbbbbb-1111-2222-3333-444444444444}",
                     "", "Imylib");
        registry.set(RootKey::ClassesRoot, view, "other_32.Oother.1\\CLSID", "", "{dddddddd-0000-0000-0000-000000000000}");
        registry.set(RootKey::ClassesRoot, view, program_id + "\\CLSID", "", "{cccccccc-5555-6666-7777-888888888888}");
    }

    test::FakeHost fake;
    ViewRegistry registry;
    platform::Host host;
    tarnwick::Run run;
    test::CapturedOutput output;
    std::unique_ptr<FrontEnd> front;
};

// Besides the exact text, the output must hold only the start message, with no warnings.
TEST_F(IdlFile, GoldenFileOfTheSmallestHeader) {
    const std::string idl = generate("int f(const char *s, int *out);");
    EXPECT_EQ(idl, test::read_file(std::string(TARNWICK_SOURCE_DIR) + "/tests/unit/generators/golden/idl/mylib.idl"));
    EXPECT_EQ(output.text(), "Info I1101: Starting idl file generation\n");
}

// header is the source to parse; line is the exact IDL method expected for it.
struct MethodCase {
    const char* header;
    const char* line;
};

class IdlMethodLine : public IdlFile, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(IdlMethodLine, OneMethodPerFunction) {
    const std::string idl = generate(GetParam().header);
    // Anchored between the interface's opening "{ \r\n" and the PidWatchDog service method, so
    // line must be the only declaration in the body.
    EXPECT_NE(idl.find(std::string("{ \r\n") + GetParam().line + "\r\n  HRESULT __stdcall PidWatchDog("),
              std::string::npos)
        << idl;
}

// A char * result gains an extra tarnwick_retval out parameter for the server address, while const
// char * does not; a typedef is copied into the interface before its method.
INSTANTIATE_TEST_SUITE_P(
    Examples, IdlMethodLine,
    ::testing::Values(MethodCase{"int __stdcall f(void);", "  HRESULT __stdcall f ([out, ref] int *retval);"},
                      MethodCase{"void g(void);", "  HRESULT g ();"},
                      MethodCase{"void h(int a);", "  HRESULT h ([in] int a);"},
                      MethodCase{"char *name(void);",
                                 "  HRESULT name ([out, ref, string] char  **retval, [out, ref] unsigned long "
                                 "*tarnwick_retval);"},
                      MethodCase{"const char *name(void);", "  HRESULT name ([out, ref, string] const char  **retval);"},
                      MethodCase{"typedef int T;\nvoid t(T x);", "  typedef int T;\r\n  HRESULT t ([in] T x);"}));

// With no declarations the interface body holds one empty line before the service methods.
TEST_F(IdlFile, EmptyTranslationUnitLeavesAnEmptyLine) {
    front = std::make_unique<FrontEnd>(run.diag, run.settings);
    start_front_end(*front, "mylib.i");
    SyntaxNode* root = make_root_node(*front);
    generate_idl_file(run, describe_api(*front, every_declaration(root)));
    EXPECT_NE(fake.files.stored(IDL_PATH).find("interface Imylib : IUnknown \r\n{ \r\n\r\n  HRESULT __stdcall PidWatchDog("),
              std::string::npos);
}

// The service methods follow the header's functions, with every address as unsigned long long.
TEST_F(IdlFile, ReversedDirectionWidensServerAddresses) {
    run.settings.reverse_direction = true;
    run.names = product_names(run.settings);
    const std::string idl = generate("void g(void);");
    EXPECT_NE(idl.find("  HRESULT g ();\r\n"
                       "  HRESULT __stdcall PidWatchDog([in] unsigned long pid); \r\n"
                       "  HRESULT __stdcall mylib_ReadMem([in, out, unique, size_is(size)] unsigned char *buffer, "
                       "[in] unsigned long long addr, [in] unsigned long size); \r\n"
                       "  HRESULT __stdcall mylib_WriteMem([in] unsigned long long addr, [in, out, unique, "
                       "size_is(size)] unsigned char *buffer, [in] unsigned long size); \r\n"
                       "  HRESULT __stdcall mylib_AllocHeap([out, ref] unsigned long long *retval, [in] unsigned long "
                       "size); \r\n"
                       "  HRESULT __stdcall mylib_FreeHeap([out, ref] unsigned long long *retval, [in] unsigned long "
                       "long addr); \r\n"
                       "};\r\n"),
              std::string::npos)
        << idl;
}

// Both the interface and the class identifier come from the 32-bit registration.
TEST_F(IdlFile, ReusesTheIdentifiersOfAnEarlierRegistration) {
    register_earlier_build(platform::RegistryView::Bits32, "mylib_32.Omylib.1");
    const std::string idl = generate("void g(void);");
    EXPECT_NE(idl.find("  uuid(bbbbbbbb-1111-2222-3333-444444444444), \r\n  helpstring(\"mylib interface\")"),
              std::string::npos)
        << idl;
    EXPECT_NE(idl.find("  uuid(cccccccc-5555-6666-7777-888888888888), \r\n  helpstring(\"mylib wrapper server\")"),
              std::string::npos)
        << idl;
}

// With reverse_direction set, a registration in the 32-bit view is ignored and a fresh identifier
// is written; the second run sees the same entries in the 64-bit view as well and reuses them.
TEST_F(IdlFile, ReversedDirectionSearchesTheSixtyFourBitView) {
    run.settings.reverse_direction = true;
    run.names = product_names(run.settings);
    register_earlier_build(platform::RegistryView::Bits32, "mylib_64.Omylib.1");
    std::string idl = generate("void g(void);");
    EXPECT_EQ(idl.find("bbbbbbbb"), std::string::npos) << "the 32-bit view is not searched with option X";
    EXPECT_NE(idl.find("uuid(00000001-0000-4000-8000-000000000001)"), std::string::npos);

    register_earlier_build(platform::RegistryView::Bits64, "mylib_64.Omylib.1");
    idl = generate("void g(void);");
    EXPECT_NE(idl.find("uuid(bbbbbbbb-1111-2222-3333-444444444444)"), std::string::npos) << idl;
    EXPECT_NE(idl.find("uuid(cccccccc-5555-6666-7777-888888888888)"), std::string::npos) << idl;
}

// The fourth argument picks the interface lookup (true) or the ProgID lookup (false); names must
// match in case, and the identifier comes back without braces, "{1}" giving "1".
TEST(FindRegisteredUuid, NamesCompareExactly) {
    ViewRegistry registry;
    const auto view = platform::RegistryView::Bits32;
    registry.set(platform::RootKey::LocalMachine, view, "SOFTWARE\\Classes\\Interface\\{1}", "", "imylib");
    registry.set(platform::RootKey::ClassesRoot, view, "MYLIB_32.Omylib.1\\CLSID", "", "{2}");
    std::string uuid;
    EXPECT_FALSE(find_registered_uuid(registry, false, "Imylib", uuid, true));
    EXPECT_FALSE(find_registered_uuid(registry, false, "mylib_32.Omylib.1", uuid, false));
    EXPECT_TRUE(find_registered_uuid(registry, false, "imylib", uuid, true));
    EXPECT_EQ(uuid, "1");
    EXPECT_TRUE(find_registered_uuid(registry, false, "MYLIB_32.Omylib.1", uuid, false));
    EXPECT_EQ(uuid, "2");
}

// A function with an unsized array is left out and reported, without counting as an error, while
// the others are still written.
TEST_F(IdlFile, ArrayWithoutSizeLeavesTheFunctionOut) {
    const std::string idl = generate("void k(int a[]);\nvoid m(int n);");
    EXPECT_EQ(idl.find("HRESULT k"), std::string::npos) << idl;
    EXPECT_NE(idl.find("  HRESULT m ([in] int n);"), std::string::npos) << idl;
    EXPECT_EQ(run.diag.error_count, 0);
    EXPECT_NE(output.text().find("Function k is not forwarded (array parameter a without size)"), std::string::npos);
}

// The fatal error ends the run; exit_code_of captures that exit, and the output ends with "Wrapper
// Error" and no newline.
TEST_F(IdlFile, UnwritableBuildDirectoryIsFatal) {
    fake.files.deny_writes_below("C:\\w\\Wrapper_mylib");
    front = std::make_unique<FrontEnd>(run.diag, run.settings);
    start_front_end(*front, "mylib.i");
    ASSERT_EQ(parse_text(*front, "void g(void);"), 0);
    SyntaxNode* root = make_root_node(*front);
    EXPECT_EQ(test::exit_code_of([&] { generate_idl_file(run, describe_api(*front, every_declaration(root))); }), EXIT_FATAL);
    EXPECT_EQ(output.text(),
              "Info I1101: Starting idl file generation\n"
              "Fatal F4016: No write access buildpath, exiting program!\n"
              "Wrapper Error");
}

// A header with every kind of parameter, result and type the wrapper
// forwards; the IDL compilers of both mingw-w64 targets must accept the
// interface description written for it.
const char* const EVERY_KIND =
    "typedef enum mode { IDLE, SAMPLING = 2 } MODE;\n"
    "typedef struct frame { int size; unsigned char *data; char *label; } FRAME;\n"
    "typedef struct packet { int id; FRAME frame; } PACKET;\n"
    "typedef struct flags { unsigned int on : 1; unsigned int gain : 3; int threshold; } FLAGS;\n"
    "typedef union value { int i; float f; unsigned char b[4]; } VALUE;\n"
    "typedef int (*HANDLER)(int channel, int event);\n"
    "typedef const char *LPCSTR;\n"
    "int version(void);\n"
    "int __stdcall multiply(int a, int b);\n"
    "__int64 total(__int64 a, unsigned __int64 b);\n"
    "double average(const int values[4]);\n"
    "void reset(void);\n"
    "MODE get_mode(void);\n"
    "FRAME capture(int channel);\n"
    "PACKET packet(int id);\n"
    "int flags_value(FLAGS flags, VALUE value);\n"
    "char *device_name(int index);\n"
    "FRAME *origin(void);\n"
    "int open_device(LPCSTR device, char *label, const unsigned char *data, unsigned char *buffer);\n"
    "void square(int count, int values[count], int fixed[8]);\n"
    "int divide(int a, int b, int *remainder, double d, float f, short s, long l);\n"
    "typedef struct session session;\n"
    "typedef struct md { int pos; } *md_t;\n"
    "int open_session(const char *name, session **out, session *const *peer, md_t *digest);\n";

// Runs widl for both targets on the description of EVERY_KIND, writing only headers; the test is
// skipped when the i686 widl or wine's unknwn.idl is missing.
TEST_F(IdlFile, MingwIdlCompilersAcceptTheDescription) {
    const char* const unknwn = "/usr/include/wine/wine/windows/unknwn.idl";
    if (!std::filesystem::exists(unknwn) || std::system("i686-w64-mingw32-widl -V > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "mingw-w64-tools or libwine-dev is not installed";
    }
    const std::string idl = generate(EVERY_KIND);
    ASSERT_EQ(run.diag.error_count, 0) << output.text();
    const std::string dir = test::make_temp_dir("idl_widl");
    test::write_file(dir + "/mylib.idl", idl);
    for (const char* target : {"i686", "x86_64"}) {
        const std::string command = std::string(target) + "-w64-mingw32-widl -I /usr/include/wine/wine/windows -h -o " +
                                    dir + "/" + target + ".h " + dir + "/mylib.idl > " + dir + "/" + target +
                                    ".err 2>&1";
        // Each target must exit with 0; on failure its captured error output and the IDL text are
        // shown.
        EXPECT_EQ(std::system(command.c_str()), 0) << test::read_file(dir + "/" + target + ".err") << idl;
    }
}

}  // namespace
}  // namespace tarnwick
