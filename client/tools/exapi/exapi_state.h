// The tool's state for the whole run, and the small services every unit uses: strings of the
// tool's table, the debug list, "gy" tokens to the service, posts to the API window. User-
// interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct ExapiState {
    HWND clientWindow = nullptr;
    HWND frameWindow = nullptr;
    HINSTANCE instance = nullptr;
    char tempDirectory[MAX_PATH] = {};   // KEZTEMP under the client directory
    char sharedDirectory[MAX_PATH] = {}; // settled at start
    uint16_t applicationList = 0;        // handle of the open application list
    HWND apiWindow = nullptr;
    intptr_t watchTimer = 0;
    bool online = false;
    bool quitting = false;
};

ExapiState& Exapi();

// Platform code of atom 65: 3.95 in the high word.
constexpr uint32_t kPlatformCode = 0x5F030000;
constexpr uint32_t kApplicationList = 0x15000000;
constexpr uint32_t kComponentDatabaseBase = 0x15000002;
constexpr uint32_t kSharedPathRecord = 0x1400012A;

// API window messages.
enum : UINT {
    EXAPI_PLATFORM = 3524,
    EXAPI_SETUP_ENDED = 3525,
    EXAPI_SEND_ATOM25 = 3526,
    EXAPI_UNINSTALLED = 3527,
    EXAPI_APP_ENDED = 3528,
    EXAPI_QUIT_ASK = 3623,
    EXAPI_QUIT = 3624,
    EXAPI_ONLINE = 3625,
    EXAPI_KEEP_ALIVE = 3626,
    EXAPI_GET_DIRECTORY = 5424,
};

// WM_COPYDATA codes.
enum : ULONG_PTR {
    COPY_ARGUMENTS = 5345,
    COPY_DIRECTORY = 5350,
    COPY_ADOPT = 5425,
};

// A string of the tool's table, empty when missing.
std::string LoadText(UINT id);
// printf into a string (cut at 1023 characters).
std::string Format(const char* format, ...);
// Sends a line to the debug list when a "KezDebug" window exists.
void DebugLine(const char* format, ...);
// Reports at level 5 (the install's failures and steps).
void InstallReport(const char* text);
// Posts a message to the API window.
void PostApi(UINT message, WPARAM wParam, LPARAM lParam);

// Sends token "gy" of set 26 with a 32-bit atom, or a data atom.
void SendGyValue(uint16_t atom, uint32_t value);
void SendGyData(uint16_t atom, const void* data, uint16_t length);

// The client directory.
std::string ClientDirectory();
// The Windows system directory.
std::string SystemDirectory();

// Reads an application's InstallRecord from the list; false when missing or short.
bool ReadInstallRecord(uint32_t applicationId, struct InstallRecord* record);
bool StoreInstallRecord(const struct InstallRecord& record);
// The file name of an application's component database, "APP%lu.LST".
std::string ComponentDatabaseName(uint32_t applicationId);
