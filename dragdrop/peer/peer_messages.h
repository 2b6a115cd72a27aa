// What the test program, the peer program and the benchmark say to each other, and the reading
// of a whole dropped drag into a text report that both sides can compare.
//
// The controller starts "dndpeer.exe <controller window> <mode>" (mode receiver, sender or
// hostile). The peer answers with a "ready <window> <second window>" report and then reports
// by WM_COPYDATA with dwData kPeerReport and text lpData; the controller commands it with
// WM_COPYDATA kPeerCommand and a text line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace dndpeer {

constexpr ULONG_PTR kPeerReport = 0x50655200;  // "PeR"
constexpr ULONG_PTR kPeerCommand = 0x50654300; // "PeC"

uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);

// Reads every item and flavor of the drag being received: sizes, whole data and data read in
// pieces of pieceSize bytes, with CRC-32s, bounds, modifiers and attributes.
std::string ReadWholeDrag(uint32_t drag, uint32_t pieceSize);

// Sends text to window as a report or a command; answers the SendMessage result.
LRESULT SendText(HWND window, ULONG_PTR kind, HWND from, const std::string& text);

// The text of a WM_COPYDATA of the given kind, or false.
bool TextOf(LPARAM lParam, ULONG_PTR kind, std::string* text);

// The four items a two-process drag carries (see the sender's MakeTestDrag).
constexpr uint32_t kSuppliedItem = 0x1001; // data supplied by the send procedure
constexpr uint32_t kLargeItem = 0x1002;    // 3 MB
constexpr uint32_t kFailingItem = 0x1003;  // the send procedure answers -108
constexpr uint32_t kEmptyItem = 0x1004;    // neither data nor procedure answer
constexpr uint32_t kLargeSize = 3u << 20;

// Builds the test drag into the current drag (after NewDrag) and installs its send procedure.
void MakeTestDrag(uint32_t drag);
// The expected bytes of the supplied and large flavors.
std::string SuppliedBytes();
std::string LargeBytes();

} // namespace dndpeer
