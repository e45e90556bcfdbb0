// The compiler stand-in's job: one cl command line taken apart, and the
// three parts that do its work (cl_options.cpp, cl_sources.cpp, cl_link.cpp).
#pragma once

#include <string>
#include <vector>

#include "common.h"

namespace tarnwick::tools {

struct ClJob {
    int target_bits = 32;
    int warning_level = 1;  // the Microsoft compiler's default /W1
    // Compiler side.
    bool preprocess_only = false;  // /P
    bool keep_comments = false;    // /C
    bool compile_only = false;     // /c
    bool build_dll = false;        // /LD, /DLL
    bool debug_info = false;       // /Z7, /Zi, /DEBUG
    std::vector<std::string> sources, resources, objects, libraries;
    std::vector<std::string> compiler_flags;  // translated to gcc
    std::string object_target;                // /Fo: a directory (ends in '/') or a file
    std::string preprocess_output;            // /Fi
    std::string output;                       // /Fe, /OUT:
    // Linker side.
    std::vector<std::string> library_dirs;
    std::string def_file;
    std::string subsystem;
    std::string machine;
    bool manifest = false;
    std::string manifest_file;
    std::string manifest_uac = "level='asInvoker' uiAccess='false'";
};

// Fills the job from the arguments after the program name.
void parse_arguments(const std::vector<std::string>& args, ClJob& job);
// The folders of an INCLUDE variable, in order.
std::vector<std::string> include_folders(const std::string& variable);

// gcc and the flags every compile, preprocess and link of the job shares.
std::vector<std::string> gcc_command(const Target& target, const ClJob& job);
// /P: each source preprocessed as cl writes it. 0, or 2 after a failure.
int preprocess_sources(const Target& target, const ClJob& job, TempDir& temp);
// Each source compiled to its object, which joins job.objects.
int compile_sources(const Target& target, ClJob& job, TempDir& temp);
// The objects, resources and libraries linked into the program or DLL.
int link_program(const Target& target, const ClJob& job, TempDir& temp);

// The manifest as the linker writes it.
std::string manifest_text(const std::string& uac_setting);

}  // namespace tarnwick::tools
