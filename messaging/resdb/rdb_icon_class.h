// The "_KezRDB_Icon" window class: a "static" control whose creation text is the decimal id
// of a database icon, which it shows and destroys with itself.
#ifndef RDB_ICON_CLASS_H
#define RDB_ICON_CLASS_H

#include <windows.h>

extern const char kRdbIconClassName[];

// Registers once per process; answers 1 when registered (now or before), 0 when the "static"
// class information cannot be had or registration fails.
int rdbRegisterIconClass();
// Unregisters only when registered, and clears the flag.
void rdbUnregisterIconClass();
// The decimal id in a creation text: leading white space, optional sign, digits; 0 when absent.
UINT rdbParseIconId(const char* text);

#endif
