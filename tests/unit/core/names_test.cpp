// The names of a run: every folder, file and identifier the stages use.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/names.h"

namespace tarnwick {
namespace {

// Only these four fields are set; every other setting keeps its default.
RunSettings settings_for(const std::string& base_name, const std::string& build_dir, const std::string& output_dir,
                         bool reverse_direction) {
    RunSettings settings;
    settings.base_name = base_name;
    settings.build_dir = build_dir;
    settings.output_dir = output_dir;
    settings.reverse_direction = reverse_direction;
    return settings;
}

// Files keep the name as written; the files the IDL compiler makes are named
// by the identifier. The copy step and the steps after the batch files name
// the build folder with a closing backslash.
TEST(ProductNames, FoldersAndFilesOfTheBuild) {
    // Build folder is build path + "\Wrapper_" + base name. The output path already ends in a
    // backslash, so product_dir gets no second one.
    const ProductNames n = product_names(settings_for("my lib", "C:\\b", "D:\\out\\", false));
    EXPECT_EQ(n.build_dir, "C:\\b\\Wrapper_my lib");
    EXPECT_EQ(n.product_dir, "D:\\out\\Wrapper_my lib\\");
    EXPECT_EQ(n.idl_dir, "C:\\b\\Wrapper_my lib\\Wrapper_idl\\");
    EXPECT_EQ(n.stub_dir, "C:\\b\\Wrapper_my lib\\Wrapper_stub\\");
    EXPECT_EQ(n.proxy_dir, "C:\\b\\Wrapper_my lib\\Wrapper_proxy\\");
    EXPECT_EQ(n.server_dir, "C:\\b\\Wrapper_my lib\\Wrapper_exe\\");
    EXPECT_EQ(n.wrapper_dir, "C:\\b\\Wrapper_my lib\\Wrapper_dll\\");
    EXPECT_EQ(n.reg_dir, "C:\\b\\Wrapper_my lib\\Wrapper_reg\\");
    // These two join the build folder with its closing backslash to a separator-led subfolder,
    // hence the doubled backslash before Wrapper_reg and Wrapper_package.
    EXPECT_EQ(n.late_reg_dir, "C:\\b\\Wrapper_my lib\\\\Wrapper_reg\\");
    EXPECT_EQ(n.package_dir, "C:\\b\\Wrapper_my lib\\\\Wrapper_package\\");

    // Preprocessor files keep the blank of "my lib", while the IDL file and the files derived from
    // it are named by the identifier my_lib.
    EXPECT_EQ(n.preprocessed, "C:\\b\\Wrapper_my lib\\Wrapper_idl\\my lib.i");
    EXPECT_EQ(n.preprocessor_errors, "C:\\b\\Wrapper_my lib\\Wrapper_idl\\my lib.err");
    EXPECT_EQ(n.idl_file, "C:\\b\\Wrapper_my lib\\Wrapper_idl\\my_lib.idl");
    EXPECT_EQ(n.stub_header, "C:\\b\\Wrapper_my lib\\Wrapper_stub\\my_lib.h");
    EXPECT_EQ(n.stub_iid_file, "C:\\b\\Wrapper_my lib\\Wrapper_stub\\my_lib_i.c");
    EXPECT_EQ(n.stub_proxy_file, "C:\\b\\Wrapper_my lib\\Wrapper_stub\\my_lib_p.c");
    EXPECT_EQ(n.proxy_header, "C:\\b\\Wrapper_my lib\\Wrapper_proxy\\my_lib.h");
    EXPECT_EQ(n.proxy_iid_file, "C:\\b\\Wrapper_my lib\\Wrapper_proxy\\my_lib_i.c");
    EXPECT_EQ(n.proxy_proxy_file, "C:\\b\\Wrapper_my lib\\Wrapper_proxy\\my_lib_p.c");
    EXPECT_EQ(n.stub_unit_file, "C:\\b\\Wrapper_my lib\\Wrapper_stub\\my_lib_stub.c");
    EXPECT_EQ(n.proxy_unit_file, "C:\\b\\Wrapper_my lib\\Wrapper_proxy\\my_lib_proxy.c");
    // The registration helper and installer script sit in the doubled-backslash folders and use
    // the base name.
    EXPECT_EQ(n.reg_helper_source, "C:\\b\\Wrapper_my lib\\\\Wrapper_reg\\my lib_reg.c");
    EXPECT_EQ(n.reg_helper, "C:\\b\\Wrapper_my lib\\\\Wrapper_reg\\my lib_reg.exe");
    EXPECT_EQ(n.installer_script, "C:\\b\\Wrapper_my lib\\\\Wrapper_package\\my lib.iss");
    // A bare name without folder or extension.
    EXPECT_EQ(n.setup_name, "Wrapper_my lib_Setup");
    EXPECT_EQ(n.crossing_text_file, "C:\\b\\Wrapper_my lib\\Wrapper_idl\\my lib_crossing.txt");
    EXPECT_EQ(n.crossing_page_file, "C:\\b\\Wrapper_my lib\\Wrapper_idl\\my lib_crossing.html");

    // Eight files in this order, each path in the doubled-backslash form and named by the base
    // name.
    EXPECT_EQ(n.copied_products, (std::vector<std::string>{
                                     "C:\\b\\Wrapper_my lib\\\\Wrapper_Stub\\my lib_stub.dll",
                                     "C:\\b\\Wrapper_my lib\\\\Wrapper_Proxy\\my lib_proxy.dll",
                                     "C:\\b\\Wrapper_my lib\\\\Wrapper_exe\\my lib_32.exe",
                                     "C:\\b\\Wrapper_my lib\\\\Wrapper_dll\\my lib_64.dll",
                                     "C:\\b\\Wrapper_my lib\\\\Wrapper_reg\\my lib_reg.bat",
                                     "C:\\b\\Wrapper_my lib\\\\Wrapper_reg\\my lib_unreg.bat",
                                     "C:\\b\\Wrapper_my lib\\\\Wrapper_idl\\my lib_crossing.txt",
                                     "C:\\b\\Wrapper_my lib\\\\Wrapper_idl\\my lib_crossing.html",
                                 }));
}

// The server has the DLL's bitness, the wrapper the callers'; option X
// swaps them. An empty build path is the current folder.
TEST(ProductNames, ProductsOfEitherDirection) {
    struct Case {
        bool reverse_direction;
        const char* server;
        const char* wrapper;
        const char* program_id;
    } cases[] = {
        {false, "mylib_32.exe", "mylib_64.dll", "mylib_32.Omylib.1"},
        {true, "mylib_64.exe", "mylib_32.dll", "mylib_64.Omylib.1"},
    };
    for (const Case& c : cases) {
        // Empty build and output paths give the relative folder "Wrapper_mylib", with a closing
        // backslash on the product folder.
        const ProductNames n = product_names(settings_for("mylib", "", "", c.reverse_direction));
        EXPECT_EQ(n.build_dir, "Wrapper_mylib");
        EXPECT_EQ(n.product_dir, "Wrapper_mylib\\");
        // Reversing swaps 32 and 64 between server and wrapper, and the program id follows the
        // server: "mylib_64.Omylib.1".
        EXPECT_EQ(n.server, c.server);
        EXPECT_EQ(n.wrapper, c.wrapper);
        // substr(5) skips the five characters of "mylib", leaving e.g. "_32.exe".
        EXPECT_EQ(n.server_file_suffix, n.server.substr(5));
        EXPECT_EQ(n.program_id, c.program_id);
        EXPECT_EQ(n.stub, "mylib_stub.dll");
        EXPECT_EQ(n.proxy, "mylib_proxy.dll");
        EXPECT_EQ(n.stub_module, "mylib_stub");
        EXPECT_EQ(n.proxy_module, "mylib_proxy");
        EXPECT_EQ(n.reg_batch, "mylib_reg.bat");
        EXPECT_EQ(n.unreg_batch, "mylib_unreg.bat");
    }
}

// Every name in generated code is made of the identifier, whatever the
// header is called.
TEST(ProductNames, IdentifiersOfTheGeneratedCode) {
    // Each byte that cannot be part of an identifier becomes '_', so the two two-byte UTF-8
    // letters give four underscores. A leading digit gets a '_' in front, and an empty name
    // becomes "_".
    struct Case {
        const char* base_name;
        const char* identifier;
    } cases[] = {
        {"mylib", "mylib"},
        {"my lib", "my_lib"},
        {"libfoo-1.2", "libfoo_1_2"},
        {"7zip", "_7zip"},
        {"gr\xc3\xbc\xc3\x9f", "gr____"},
        {"", "_"},
    };
    for (const Case& c : cases) {
        const ProductNames n = product_names(settings_for(c.base_name, "C:\\b", "C:\\o", false));
        const std::string id = c.identifier;
        EXPECT_EQ(n.identifier, id) << c.base_name;
        EXPECT_EQ(n.interface_name, "I" + id) << c.base_name;
        EXPECT_EQ(n.class_name, "O" + id) << c.base_name;
        EXPECT_EQ(n.program_id, id + "_32.O" + id + ".1") << c.base_name;
        EXPECT_EQ(n.service_prefix, id + "_") << c.base_name;
        EXPECT_EQ(n.server_method_prefix, "O" + id + "_") << c.base_name;
        EXPECT_EQ(n.this_parameter_text, "I" + id + " *This") << c.base_name;
        EXPECT_EQ(n.link_name, id + "_link") << c.base_name;
        EXPECT_EQ(n.interface_method_prefix, "I" + id + "_") << c.base_name;
        EXPECT_EQ(n.init_function, id + "_init") << c.base_name;
        EXPECT_EQ(n.exit_function, id + "_exit") << c.base_name;
        // The server file keeps the base name as written, e.g. "my lib_32.exe", not the
        // identifier.
        EXPECT_EQ(n.server, c.base_name + std::string("_32.exe")) << c.base_name;
    }
}

// "int hackrf_init(void);": only the wrapper's names that the header uses
// move, and a name of the reserved space the header uses too moves further.
TEST(ProductNames, WrapperNamesTheHeaderUsesMoveToTheReservedSpace) {
    ProductNames n = product_names(settings_for("hackrf", "C:\\b", "C:\\o", false));
    const std::set<std::string> used = {"hackrf_init", "hackrf_link", "tarnwick_hackrf_link"};
    // The predicate answers whether the header already uses a name; here it is a set lookup.
    avoid_header_names(n, [&used](const std::string& name) { return used.count(name) != 0; });
    // hackrf_init is used, so it gains the "tarnwick_" prefix; hackrf_exit is not used and stays.
    EXPECT_EQ(n.init_function, "tarnwick_hackrf_init");
    EXPECT_EQ(n.exit_function, "hackrf_exit");
    // hackrf_link is used, and so is its first replacement tarnwick_hackrf_link, so the prefix is
    // applied a second time.
    EXPECT_EQ(n.link_name, "tarnwick_tarnwick_hackrf_link");
    EXPECT_EQ(n.interface_name, "Ihackrf");
}

// A header named Uri.h beside urlmon.h's IUri: the interface and the names
// made of it move, the class and the services keep theirs.
TEST(ProductNames, AnInterfaceNamedLikeASystemOneMovesToTheReservedSpace) {
    ProductNames n = product_names(settings_for("Uri", "C:\\b", "C:\\o", false));
    // Only "IUri" clashes, so the interface becomes "I" + "tarnwick_" + identifier. Names built
    // from the interface follow it; the class and service names are built from the identifier
    // alone and stay.
    avoid_header_names(n, [](const std::string& name) { return name == "IUri"; });
    EXPECT_EQ(n.interface_name, "Itarnwick_Uri");
    EXPECT_EQ(n.this_parameter_text, "Itarnwick_Uri *This");
    EXPECT_EQ(n.interface_method_prefix, "Itarnwick_Uri_");
    EXPECT_EQ(n.callback_interface_name, "Itarnwick_UriCallbacks");
    EXPECT_EQ(n.class_name, "OUri");
    EXPECT_EQ(n.service_prefix, "Uri_");
}

}  // namespace
}  // namespace tarnwick
