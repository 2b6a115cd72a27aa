// Start-up, single instance, hand-over and shutdown of the main program.
#pragma once

#include <windows.h>

#include <string>

// The body of WinMain; answers the process exit code.
int RunClient(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine,
              int showCommand);
// Builds the block and starts everything; 1 on success, 0 on failure.
int InitInstance(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine,
                 int showCommand);
// The shutdown sequence; runs once and undoes only the steps that completed.
void ExitInstance();
// The start-up sequence the frame runs on command 1012.
void RunStartupSequence(HWND frame);
// addcommand of version.inf's section "Application Information" in the program directory,
// empty when the file does not exist.
std::string ReadAddCommand(const char* programDirectory);
