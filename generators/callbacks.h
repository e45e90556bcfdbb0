// The callback interface: what the DLL calls back runs in the caller's
// process. The wrapper implements one object of the interface, which goes
// with every call that can register a callback; the server hands the DLL a
// trampoline of the callback's type from a fixed table per type, tied to
// that object and the caller's function, and the trampoline calls the
// function through the object.
#pragma once

#include <string>

#include "emit/printer.h"

namespace tarnwick {

// The trampolines of each callback type in the server.
constexpr int CALLBACK_SLOTS = 64;

// The interface's block in the IDL file; empty without callbacks.
std::string callback_interface_idl(Printer& idl, const std::string& iid);

// The server's trampolines and their tables.
std::string server_callback_source(Printer& idl);

// The wrapper's callback object and the caller's contexts.
std::string wrapper_callback_source(Printer& idl);

}  // namespace tarnwick
