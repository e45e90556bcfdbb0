// One generator per product. Each writes its sources into its own
// subdirectory of the build directory, runs its tools and ends the run with a
// fatal message when its product is missing afterwards.
#pragma once

#include "core/run.h"

namespace tarnwick {

struct ApiModel;

// The interface description BUILD\Wrapper_idl\NAME.idl; the messages about
// the header's declarations are reported while it is written.
void generate_idl_file(Run& run, const ApiModel& model);
// The crossing report BUILD\Wrapper_idl\NAME_crossing.txt and .html.
void generate_crossing_report(Run& run, const ApiModel& model);
// A marshalling DLL is made in two halves: the IDL compiler's run
// (generate_*_interface), whose files the server or the wrapper DLL use, and
// the build of the DLL from them (build_*_dll). generate_*_dll does both.
void generate_stub_dll(Run& run);
void generate_stub_interface(Run& run);
void build_stub_dll(Run& run);
void generate_server_program(Run& run, const ApiModel& model);
void generate_proxy_dll(Run& run);
void generate_proxy_interface(Run& run);
void build_proxy_dll(Run& run);
void generate_wrapper_dll(Run& run, const ApiModel& model);
// NAME_reg.bat and NAME_unreg.bat, which name the products beside them.
void generate_reg_batches(Run& run);
// Option R: the registration helper program, then its run on the products.
void generate_reg_helper(Run& run);
void run_registration(Run& run);
// Option P: the installer script, handed to the installer compiler.
void generate_installer(Run& run);

}  // namespace tarnwick
