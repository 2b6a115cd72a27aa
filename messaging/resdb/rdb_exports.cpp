// The 18 exports. Each catches everything and answers its failure value; a nonzero module
// makes a loader the plain Windows call on that module.
#include "velores.h"

#include "odb_persist.h"
#include "rdb_payloads.h"
#include "rdb_state.h"
#include "rdb_string_index.h"
#include "rdb_win_convert.h"

#include <memory>
#include <span>

namespace {

// A view only: it is valid while the record still holds its item or rule.
std::span<const uint8_t> bytesOf(const RdbLookupRecord& record) {
    return {record.data(), record.size()};
}

// Windows takes an integer resource name in 16 bits, so 0x10005 asks a module for resource 5. The
// database branches pass the id on uncut.
LPCSTR resourceName(UINT id) {
    return MAKEINTRESOURCEA(id & 0xFFFF);
}

// Runs one database-branch loader: lookup, convert, release; failure value on any miss or
// error.
template <typename Result, typename Convert>
Result fromDatabase(UINT classId, UINT id, Result failure, Convert convert) {
    try {
        // The record lives until convert has returned, so the bytes may be used inside convert but
        // must not be kept by what it builds.
        RdbLookupRecord record(rdbTarget());
        if (!rdbLookup(record, classId, id)) {
            return failure;
        }
        return convert(bytesOf(record));
    } catch (...) {
        rdbNoteCaughtError();
        return failure;
    }
}

// A string of the open database: from its string index when looked up since the last change,
// else through the full lookup, whose answer the index then keeps.
int loadDatabaseString(UINT id, LPSTR buffer, int size) {
    try {
        RdbStringIndex* index = rdbStringIndex();
        if (index != nullptr) {
            // The index gets the current stamp and target before it is asked, so sync must stay
            // ahead of find.
            index->sync(gOdbChangeStamp, rdbTarget());
            // Three outcomes: no answer means the id has not been looked up yet and falls through
            // to the full lookup; an answer with present false is a remembered miss and is copied
            // as "no text"; otherwise the kept text is copied.
            if (auto answer = index->find(id)) {
                return rdbCopyText(answer->present ? std::optional(answer->text) : std::nullopt,
                                   buffer, size);
            }
        }
        // Taken before the lookup, because the lookup itself may move the stamp; advance needs the
        // values from both sides of it.
        const uint64_t before = gOdbChangeStamp;
        RdbLookupRecord record(rdbTarget());
        // text is only a view, so record is declared first and stays alive until the index and the
        // buffer have been filled.
        std::optional<std::string_view> text;
        if (rdbLookup(record, 31, id)) {
            text = decodeString(bytesOf(record));
        }
        if (index != nullptr) {
            // Loading the item may move the stamp; its reads change no answer.
            index->advance(before, gOdbChangeStamp);
            // A miss is added too, as an empty optional, so asking again for an absent id can be
            // answered without another lookup.
            index->add(id, text);
        }
        return rdbCopyText(text, buffer, size);
    } catch (...) {
        rdbNoteCaughtError();
        return 0;
    }
}

HWND createDialog(HINSTANCE module, HINSTANCE templateInstance, UINT id, HWND parent, DLGPROC proc,
                  LPARAM param) {
    try {
        // templateInstance counts only on the database branch. With a module, both the template
        // and the instance come from that module.
        if (module) {
            return CreateDialogParamA(module, resourceName(id), parent, proc, param);
        }
        return fromDatabase<HWND>(40, id, nullptr, [&](std::span<const uint8_t> bytes) {
            return rdbCreateDialogFrom(bytes, templateInstance, parent, proc, param);
        });
    } catch (...) {
        return nullptr;
    }
}

INT_PTR dialogBox(HINSTANCE module, HINSTANCE templateInstance, UINT id, HWND parent, DLGPROC proc,
                  LPARAM param) {
    try {
        if (module) {
            return DialogBoxParamA(module, resourceName(id), parent, proc, param);
        }
        // Failure is -1 and not 0, because a dialog procedure may well end its dialog with 0.
        return fromDatabase<INT_PTR>(40, id, -1, [&](std::span<const uint8_t> bytes) {
            return rdbDialogBoxFrom(bytes, templateInstance, parent, proc, param);
        });
    } catch (...) {
        return -1;
    }
}

} // namespace

extern "C" {

int WINAPI RDBOpen(const char* path) {
    try {
        return rdbOpen(path);
    } catch (...) {
        return 0;
    }
}

void WINAPI RDBClose(void) {
    try {
        rdbClose();
    } catch (...) {
    }
}

int WINAPI RDBLoadString(HINSTANCE module, UINT id, LPSTR buffer, int size) {
    try {
        if (module) {
            return LoadStringA(module, id, buffer, size);
        }
        if (!buffer || size < 1) {
            return 0;
        }
        // Done before the lookup, so a caller that ignores the returned 0 finds an empty string
        // even when an exception cuts the load short. The size check above guarantees room for
        // this byte.
        buffer[0] = '\0';
        return loadDatabaseString(id, buffer, size);
    } catch (...) {
        return 0;
    }
}

HICON WINAPI RDBLoadIcon(HINSTANCE module, UINT id) {
    try {
        if (module) {
            return LoadIconA(module, resourceName(id));
        }
        return fromDatabase<HICON>(35, id, nullptr, [](std::span<const uint8_t> bytes) {
            return rdbMakeIcon(bytes, rdbInstance());
        });
    } catch (...) {
        return nullptr;
    }
}

HBITMAP WINAPI RDBLoadBitmap(HINSTANCE module, UINT id) {
    try {
        if (module) {
            return LoadBitmapA(module, resourceName(id));
        }
        return fromDatabase<HBITMAP>(32, id, nullptr, rdbMakeBitmap);
    } catch (...) {
        return nullptr;
    }
}

HWND WINAPI RDBCreateDialog(HINSTANCE module, UINT id, HWND parent, DLGPROC proc) {
    return createDialog(module, rdbInstance(), id, parent, proc, 0);
}

HWND WINAPI RDBCreateDialogParam(HINSTANCE module, UINT id, HWND parent, DLGPROC proc,
                                 LPARAM param) {
    return createDialog(module, rdbInstance(), id, parent, proc, param);
}

HWND WINAPI RDBCreateDialogParamEx(HINSTANCE module, HINSTANCE templateInstance, UINT id,
                                   HWND parent, DLGPROC proc, LPARAM param) {
    // The Ex forms let the caller choose the instance for a database template; the other dialog
    // exports pass rdbInstance().
    return createDialog(module, templateInstance, id, parent, proc, param);
}

INT_PTR WINAPI RDBDialogBox(HINSTANCE module, UINT id, HWND parent, DLGPROC proc) {
    return dialogBox(module, rdbInstance(), id, parent, proc, 0);
}

INT_PTR WINAPI RDBDialogBoxParam(HINSTANCE module, UINT id, HWND parent, DLGPROC proc,
                                 LPARAM param) {
    return dialogBox(module, rdbInstance(), id, parent, proc, param);
}

INT_PTR WINAPI RDBDialogBoxParamEx(HINSTANCE module, HINSTANCE templateInstance, UINT id,
                                   HWND parent, DLGPROC proc, LPARAM param) {
    return dialogBox(module, templateInstance, id, parent, proc, param);
}

HMENU WINAPI RDBLoadMenu(HINSTANCE module, UINT id) {
    try {
        if (module) {
            return LoadMenuA(module, resourceName(id));
        }
        return fromDatabase<HMENU>(38, id, nullptr, rdbMakeMenu);
    } catch (...) {
        return nullptr;
    }
}

DWORD WINAPI RDBLoadValue(HINSTANCE module, UINT id, DWORD defaultValue) {
    try {
        if (module) {
            HRSRC found = FindResourceA(module, resourceName(id), "VALUERES");
            HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
            const void* bytes = loaded ? LockResource(loaded) : nullptr;
            // Each step above yields null when the one before it failed, and the null test comes
            // first, so SizeofResource is reached only with a found resource. One longer than 4
            // bytes is accepted, but only its first 4 are decoded.
            if (!bytes || SizeofResource(module, found) < 4) {
                return defaultValue;
            }
            return rdbDecodeValueOr(std::span(static_cast<const uint8_t*>(bytes), 4), defaultValue);
        }
        // defaultValue serves both as the answer for a failed lookup and as the fallback of the
        // decoder, so a caller cannot tell a missing value from a stored one that equals the
        // default.
        return fromDatabase<DWORD>(41, id, defaultValue, [&](std::span<const uint8_t> bytes) {
            return rdbDecodeValueOr(bytes, defaultValue);
        });
    } catch (...) {
        return defaultValue;
    }
}

HACCEL WINAPI RDBLoadAccelerators(HINSTANCE module, UINT id) {
    try {
        if (module) {
            return LoadAcceleratorsA(module, resourceName(id));
        }
        return fromDatabase<HACCEL>(42, id, nullptr, rdbMakeAccelerators);
    } catch (...) {
        return nullptr;
    }
}

// Hands out the stored bytes themselves, not a copy, together with a handle that owns the record
// behind them. The handle is required because it is what RDBUnlock takes to end the lock; size is
// optional. On failure neither output is written.
void* WINAPI RDBLock(UINT classId, UINT id, DWORD* size, RDBHANDLE* handle) {
    if (!handle) {
        return nullptr;
    }
    try {
        // On the heap because the record must outlive this call; until release() below, an early
        // return or an exception still frees it.
        auto record = std::make_unique<RdbLookupRecord>(rdbTarget());
        if (!rdbLookup(*record, classId, id)) {
            return nullptr;
        }
        // The last step that can throw. The outputs are written only after it, so a caller never
        // receives a handle to a record that was freed on the way out.
        rdbAdoptLock(record.get());
        if (size) {
            *size = record->size();
        }
        // Read before release(), which leaves the unique_ptr empty.
        void* data = const_cast<uint8_t*>(record->data());
        *handle = record.release();
        return data;
    } catch (...) {
        rdbNoteCaughtError();
        return nullptr;
    }
}

void WINAPI RDBUnlock(RDBHANDLE handle) {
    try {
        rdbUnlock(handle);
    } catch (...) {
    }
}

// Works on a list of ids, which need not be consecutive. With ids {10, 20, 30} and idToCheck 20
// the buttons get 0, 1, 0; an idToCheck outside the list clears them all.
void WINAPI RDBCheckRadioButton(HWND dialog, int count, const int* ids, int idToCheck) {
    if (!ids) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Ids without a control in this dialog are skipped, so one list can serve dialogs that
        // lack some of the buttons.
        if (GetDlgItem(dialog, ids[i])) {
            SendDlgItemMessageA(dialog, ids[i], BM_SETCHECK, ids[i] == idToCheck ? 1 : 0, 0);
        }
    }
}

// Answers a position in ids, not a control id: with {10, 20, 30} and 20 checked the result is 1.
// The first checked button wins, and -1 means none is checked or ids is null.
int WINAPI RDBGetCheckedRadioButtonIndex(HWND dialog, int count, const int* ids) {
    if (!ids) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (IsDlgButtonChecked(dialog, ids[i]) == BST_CHECKED) {
            return i;
        }
    }
    return -1;
}

} // extern "C"
