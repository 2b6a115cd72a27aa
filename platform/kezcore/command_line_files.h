// Documents named on the client's command line: each argument that names an existing file is
// sent as (11, 8, 22, full path), as a dropped file is, when the client is ready (1, 13, 20) and
// when a second start hands its line over (broadcast 51).
//   - double quotes group blanks into one argument and are removed;
//   - arguments starting with "-" or "/" are switches and are skipped;
//   - a relative name counts from the client directory;
//   - at most 25 - (1, 1, 306) files are sent (the forms already open count against it);
//   - a full path of MAX_PATH characters or more is skipped, never sent cut short;
//   - a line without its terminator inside kCommandLineBytes is dropped whole.
// Threads: the user-interface thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kezcore {

constexpr size_t kCommandLineBytes = 128;
constexpr int kMaxOpenDocuments = 25;

// The arguments of line, quotes removed, switches left out.
std::vector<std::string> CommandLineArguments(const std::string& line);
// Sends the files of line (at most kCommandLineBytes, read up to its terminator); answers how
// many were sent.
int SendCommandLineFiles(const char* line);

void RegisterCommandLineFiles();
void UnregisterCommandLineFiles();

} // namespace kezcore
