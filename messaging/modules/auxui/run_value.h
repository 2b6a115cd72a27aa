// The Run value that starts the program with Windows, under HKCU and the seam's key.
#pragma once

#include <string>

namespace auxui {

// Set: the value exists and is not empty.
bool IsRunValueSet(const std::string& name);
// The quoted command line for the program directory: "<dir>\qim.exe" -cnetwait.odl, with a
// backslash only when the directory lacks one.
std::string RunCommand(const std::string& directory);
// Writes (REG_SZ, terminator counted) or deletes; answers the registry's error code, or
// ERROR_BAD_PATHNAME (nothing written) for a directory that holds a quote.
long WriteRunValue(const std::string& name, const std::string& directory);
long DeleteRunValue(const std::string& name);

} // namespace auxui
