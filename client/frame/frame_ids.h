// Command ids, resource names and private messages of the main program.
#pragma once

constexpr int kCommandTile = 572;
constexpr int kCommandCascade = 573;
constexpr int kCommandCloseAll = 574;
constexpr int kCommandArrangeIcons = 575;
constexpr int kCommandStartup = 1012;
constexpr int kCommandAccelTest = 65535;
constexpr unsigned kHandOverMessage = 1034;
constexpr unsigned kChildPaletteQuery = 2259;
constexpr int kFirstMdiChildId = 8192;
