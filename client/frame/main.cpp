// wkez.exe: the client's main program.
#include "startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand) {
    return RunClient(instance, previousInstance, commandLine, showCommand);
}
