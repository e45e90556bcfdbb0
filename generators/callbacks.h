// The callback interface: what the DLL calls back runs in the caller's
// process. The wrapper implements one object of the interface, which goes
// with every call that can register a callback; the server hands the DLL a
// trampoline of the callback's type from a fixed table per type, tied to
// that object and the caller's function, and the trampoline calls the
// function through the object.
#pragma once

#include <string>
#include <vector>

#include "emit/printer.h"

namespace tarnwick {

// The trampolines of each callback type in the server.
constexpr int CALLBACK_SLOTS = 64;

// The interface's block in the IDL file; empty without callbacks.
std::string callback_interface_idl(Printer& idl, const std::string& iid);

// The server's trampolines and their tables.
std::string server_callback_source(Printer& idl);

// The wrapper's callback object and the caller's contexts, and the
// trampolines of the functions the DLL hands back.
std::string wrapper_callback_source(Printer& idl);

// Functions the DLL hands back (a result, or through a place for a
// function pointer): the caller gets a trampoline of the wrapper, from a
// fixed table per type, that calls the DLL's function through a method of
// the main interface; or its own function again when the DLL hands back
// one of the caller's callbacks.
constexpr int FUNCTION_SLOTS = 64;

// The main interface's methods that call such functions, one per type:
// lines of the IDL file's interface block; empty without them.
std::string handed_back_idl_methods(Printer& idl);
// Their names, in the order of the interface.
std::vector<std::string> handed_back_methods(const ApiModel& model);

// The server's table of the functions it handed out and the methods.
std::string server_handed_back_source(Printer& idl);

}  // namespace tarnwick
