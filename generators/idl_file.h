// The interface description: one COM interface with a method per declared
// function and the service methods, and the class that implements it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tarnwick {

// The identifier an earlier build registered on this machine: with
// `want_interface` the interface whose registration names `key_name`
// ("I" NAME), otherwise the class of the program id `key_name`. Searches the
// registry view of the server's bitness (64-bit when `reverse_direction`).
// Writes the identifier without braces to `uuid_out`.
bool find_registered_uuid(const platform::Registry& registry, bool reverse_direction, const std::string& key_name,
                          std::string& uuid_out, bool want_interface);

}  // namespace tarnwick
