// Entry of the stand-in build tools: the name the program was started under
// picks the tool (cl-x86, cl-x64, lib, dumpbin, rc, midl, mt; a ".exe" suffix
// is allowed).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools.h"

namespace {

int run_tool(int argc, char** argv) {
    using namespace tarnwick::tools;
    std::string name = lower(file_name_of(argc > 0 ? argv[0] : ""));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) {
        name.resize(name.size() - 4);
    }
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

    if (name == "cl-x86") {
        return cl_main(target_x86(), args);
    }
    if (name == "cl-x64") {
        return cl_main(target_x64(), args);
    }
    if (name == "lib") {
        return lib_main(args);
    }
    if (name == "dumpbin") {
        return dumpbin_main(args);
    }
    if (name == "rc") {
        return rc_main(args);
    }
    if (name == "midl") {
        return midl_main(args);
    }
    if (name == "mt") {
        return mt_main(args);
    }
    std::fprintf(stderr, "tarnwick-tool: started as \"%s\"; start it as cl-x86, cl-x64, lib, dumpbin, rc, midl or mt\n",
                 name.c_str());
    return 2;
}

}  // namespace

// An exception that left a tool would end the process without unwinding, and
// so without removing the tool's temporary directory.
int main(int argc, char** argv) {
    try {
        return run_tool(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tarnwick-tool: %s\n", failure.what());
        return 2;
    }
}
