// DUNZIPNT.DLL: the export lives in the core library; this unit makes the module.
#include "dunzip.h"
