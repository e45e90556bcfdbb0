// The compiler and linker stand-in: preprocessing (/P) and compile-and-link
// in one call, with the mingw-w64 gcc of the target.
#include <cstdio>
#include <cstdlib>

#include "cl_job.h"
#include "tools.h"

namespace tarnwick::tools {

int cl_main(const Target& target, const std::vector<std::string>& args) {
    ClJob job;
    job.target_bits = target.bits;
    parse_arguments(args, job);
    if (const char* include = std::getenv("INCLUDE")) {
        for (const auto& dir : include_folders(include)) job.compiler_flags.push_back("-I" + host_path(dir));
    }
    if (job.sources.empty() && job.objects.empty() && job.resources.empty()) {
        std::fprintf(stderr, "cl : Command line error D8003 : missing source filename\n");
        return 2;
    }
    TempDir temp;
    if (job.preprocess_only) {
        return preprocess_sources(target, job, temp);
    }
    const int compiled = compile_sources(target, job, temp);
    if (compiled != 0 || job.compile_only) {
        return compiled;
    }
    return link_program(target, job, temp);
}

}  // namespace tarnwick::tools
