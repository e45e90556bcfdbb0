// The compiler stand-in's linker part: objects, resources, the manifest and
// libraries into a program or DLL with the mingw-w64 gcc driver.
#include <cstdio>
#include <optional>

#include "cl_job.h"
#include "dialect.h"

namespace tarnwick::tools {
namespace {

// A library named on the link line: a file in the current directory or a
// /LIBPATH directory (an archive or import library), else the mingw-w64
// import library of the same name.
std::optional<std::string> resolve_library(const Target& target, const ClJob& job, const std::string& name) {
    const std::string path = host_path(name);
    if (file_exists(path)) {
        return path;
    }
    for (const auto& dir : job.library_dirs) {
        const std::string candidate = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + path;
        if (file_exists(candidate)) {
            return candidate;
        }
    }
    const std::string stem = lower(stem_of(name));
    const std::string system_library = "/usr/" + std::string(target.triplet) + "/lib/lib" + stem + ".a";
    if (file_exists(system_library)) {
        return "-l" + stem;
    }
    return std::nullopt;
}

}  // namespace

int link_program(const Target& target, const ClJob& job, TempDir& temp) {
    if (!job.machine.empty()) {
        const Target* named = target_named(job.machine);
        if (named == nullptr) {
            std::printf("LINK : fatal error LNK1146: no argument specified with option '/MACHINE:%s'\n",
                        job.machine.c_str());
            return 2;
        }
        if (named != &target) {
            std::printf(
                "LINK : fatal error LNK1112: module machine type '%s' conflicts with target machine type "
                "'%s'\n",
                target.machine, named->machine);
            return 2;
        }
    }
    std::string output = job.output;
    if (output.empty()) {
        const std::string first = !job.sources.empty()   ? job.sources.front()
                                  : !job.objects.empty() ? job.objects.front()
                                                         : std::string("a");
        output = stem_of(first) + (job.build_dll ? ".dll" : ".exe");
    }

    std::vector<std::string> command = gcc_command(target, job);
    command.insert(command.end(), {"-o", output});
    command.insert(command.end(), job.objects.begin(), job.objects.end());

    // The resource compiler writes target-neutral .res files; the linker
    // needs them as COFF objects of the target.
    int index = 0;
    for (const auto& resource : job.resources) {
        const std::string object = temp.path() + "resource" + std::to_string(index++) + ".o";
        if (run_program({cross_tool(target, "windres"), "-J", "res", "-i", resource, "-O", "coff", "-o", object}) !=
            0) {
            std::printf("LINK : fatal error LNK1136: invalid or corrupt file '%s'\n", resource.c_str());
            return 2;
        }
        command.push_back(object);
    }
    if (job.manifest) {
        // The manifest is written beside the program, as link does, and
        // embedded right away as resource 1 (2 for a DLL); mt then finds it
        // in place.
        const std::string manifest_path = job.manifest_file.empty() ? output + ".manifest" : job.manifest_file;
        if (!write_file(manifest_path, manifest_text(job.manifest_uac))) {
            std::printf("LINK : fatal error LNK1104: cannot open file '%s'\n", manifest_path.c_str());
            return 2;
        }
        const std::string script = temp.path() + "manifest.rc";
        const std::string object = temp.path() + "manifest.o";
        write_file(script, std::string(job.build_dll ? "2" : "1") + " 24 \"" +
                               escaped_for_line_directive(absolute_path(manifest_path)) + "\"\n");
        if (run_program({cross_tool(target, "windres"), "-i", script, "-O", "coff", "-o", object}) != 0) {
            return 2;
        }
        command.push_back(object);
    }
    if (!job.def_file.empty()) {
        command.push_back(job.def_file);
    }
    for (const auto& dir : job.library_dirs) {
        if (directory_exists(dir)) {
            command.push_back("-L" + dir);
        }
    }
    for (const auto& library : job.libraries) {
        const auto resolved = resolve_library(target, job, library);
        if (!resolved) {
            std::printf("LINK : fatal error LNK1181: cannot open input file '%s'\n", library.c_str());
            return 2;
        }
        command.push_back(*resolved);
    }
    command.push_back("-static-libgcc");
    if (job.build_dll) {
        command.push_back("-shared");
        const std::string import_library = directory_of(output) + stem_of(output) + ".lib";
        command.push_back("-Wl,--out-implib," + import_library);
    }
    if (job.subsystem == "windows") {
        command.push_back("-mwindows");
    } else if (job.subsystem == "console") {
        command.push_back("-mconsole");
    }
    if (target.bits == 32) {
        // Exports and .def entries name __stdcall functions undecorated, as
        // the Microsoft linker allows.
        command.push_back("-Wl,--enable-stdcall-fixup");
    }
    return run_program(command) == 0 ? 0 : 2;
}

std::string manifest_text(const std::string& uac_setting) {
    std::string text =
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r\n"
        "<assembly xmlns='urn:schemas-microsoft-com:asm.v1' manifestVersion='1.0'>\r\n";
    if (!uac_setting.empty()) {
        text += "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n";
        text += "    <security>\r\n";
        text += "      <requestedPrivileges>\r\n";
        text += "        <requestedExecutionLevel " + uac_setting + " />\r\n";
        text += "      </requestedPrivileges>\r\n";
        text += "    </security>\r\n";
        text += "  </trustInfo>\r\n";
    }
    text += "</assembly>\r\n";
    return text;
}

}  // namespace tarnwick::tools
