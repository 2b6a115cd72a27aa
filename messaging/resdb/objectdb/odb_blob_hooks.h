// Where value conversion meets blob parts. The blob layer installs these; until it does, every
// conversion that needs a blob's data raises "~cps".
#pragma once

// The NUL-terminated data of the blob part held by the variable at blobVariable (loaded from the
// file when needed), or null when it has none.
using OdbBlobDataLookup = const char* (*)(const void* blobVariable);
// Gives the blob part held by the variable at blobVariable a copy of data (a NUL-terminated
// string, its NUL included; fromBlob: data is another blob's, null meaning none).
using OdbBlobAssign = void (*)(void* blobVariable, const char* data, bool fromBlob);

extern OdbBlobDataLookup gOdbBlobDataLookup;
extern OdbBlobAssign gOdbBlobAssign;
