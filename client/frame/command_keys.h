// Command keys that tools register, in four lists by modifier set (0 none, 1 Ctrl, 2 Shift,
// 3 Ctrl and Shift), and the key-code table they use.
//
// Invariants (CheckCommandKeys): each list is doubly linked from its head with no previous
// entry at the head; its count equals its length; every entry's reference count is at least 1;
// no two entries of a list share a key code.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#pragma pack(push, 1)
// 14 bytes with 32-bit pointers; the links are pointer-sized.
struct CommandKeyEntry {
    uint8_t modifierSet;
    uint8_t keyCode;
    uint16_t virtualKey;
    uint16_t referenceCount;
    CommandKeyEntry* next;
    CommandKeyEntry* previous;
};
#pragma pack(pop)

// The virtual key of a key code; 0 for no key.
uint16_t VirtualKeyOf(uint8_t code);
// Writes the key's name ("F5", "A", "PgUp", or empty) into buffer (at least 8 bytes).
void GetKeyName(uint8_t code, char* buffer);

// 1 on success; 0 for an unknown set or a code without a key, or when allocation fails.
int RegisterCommandKey(int set, uint8_t code);
// 1 when the entry existed; it is freed when its last reference goes.
int UnRegisterCommandKey(int set, uint8_t code);
// True when the message is a registered command key and a tool took it (status exactly 1).
bool IsCommandKey(const MSG& message);

// Seam for the keyboard state; the default is GetKeyState. Passing null restores it.
using KeyStateSource = SHORT (*)(int virtualKey);
void SetKeyStateSource(KeyStateSource source);

// The set IsCommandKey searches under the current key state, -1 when all lists are empty.
int ChooseCommandKeySet();
// Entries of a set; the reference count of (set, code), 0 when absent.
int CommandKeyCount(int set);
int CommandKeyReferences(int set, uint8_t code);
bool CheckCommandKeys();
// Frees every entry (end of run, tests).
void ClearCommandKeys();
