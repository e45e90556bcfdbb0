// The version resource script and the module-definition file of the
// marshalling DLLs, shared by every generator that links a program or DLL.
#pragma once

#include <string>

#include "core/run.h"

namespace tarnwick {

// The version block script (a version.rc) of the product `name` with
// `description` as the file description; is_dll picks VFT_DLL over VFT_APP.
std::string version_rc_text(const std::string& name, const std::string& description, bool is_dll);
// Writes it to `path`; a file that cannot be created ends the run with
// fatal 4008.
void write_version_rc(Run& run, const std::string& path, const std::string& description, bool is_dll);

// The module-definition file of the stub or proxy DLL `module` with the five
// entry points of the IDL compiler's proxy/stub code.
std::string marshaller_definitions(const std::string& module);
// Writes that of the run's stub (is_stub) or proxy DLL to `path`; a file
// that cannot be created ends the run with fatal 4008.
void write_def_file(Run& run, const std::string& path, bool is_stub);

// The module name after LIBRARY in a module-definition file: in double
// quotes when it holds anything but letters, digits, '_' and '.', as a
// blank or '-' in a header's file name would.
std::string def_library_name(const std::string& module);

}  // namespace tarnwick
