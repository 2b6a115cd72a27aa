// The command-line texts of the client: the first start's commandLine, the hand-over text of a
// second start, the receiver's check of a handed-over payload and the switch scan.
// Plain C++; commandLine holds at most 127 characters.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kCommandLineSize = 128;

// commandLine at the first start: the command line when shorter than 128 characters (else
// empty), then addcommand when it is not empty and fits in 127 characters with its blank
// (the blank only when the command line is not empty).
std::string ComposeCommandLine(const std::string& commandLine, const std::string& addCommand);

// The text a second start hands over: addcommand is dropped when the two lengths add up to 128
// or more; otherwise, when not empty, it follows after one blank. The byte count sent is the
// text plus its terminating zero.
std::string BuildHandOverText(const std::string& commandLine, const std::string& addCommand);

// The receiver's check: a non-null payload of 1 to 127 bytes, taken up to its first zero.
// Answers false (keep the old line) otherwise.
bool AcceptHandOverData(const void* data, size_t size, std::string* text);

// Scans commandLine for the switch letter after "-" or "/" (at the start or after a blank,
// outside double quotes). On a match writes its value (at most size - 1 characters) into
// buffer and answers true.
bool FindCommandLineSwitch(const char* commandLine, char letter, char* buffer, size_t size);
