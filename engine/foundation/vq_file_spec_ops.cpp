/*
 * Asks the system about the path, or creates or deletes its file, turning down a cut path before
 * any system call.
 */
#include "vq_file_spec.h"

#include "vq_exception.h"

#include <windows.h>

int VqFileSpec::Exists() const {
    if (path_[0] == '\0' || !whole_)
        return 0;
    // Any failure to read the attributes counts as absent, including denied access.
    return GetFileAttributesA(path_) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

void VqFileSpec::Create() const {
    // This must precede CREATE_ALWAYS, which would empty whichever file the shortened path happens
    // to name.
    if (!whole_)
        throw VqFileException(ERROR_FILENAME_EXCED_RANGE, VqFileException::kCreate, *this);
    HANDLE file =
        CreateFileA(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw VqFileException(static_cast<int32_t>(GetLastError()), VqFileException::kCreate,
                              *this);
    CloseHandle(file);
}

void VqFileSpec::Delete() const {
    if (!whole_)
        throw VqFileException(ERROR_FILENAME_EXCED_RANGE, VqFileException::kDelete, *this);
    if (!DeleteFileA(path_))
        throw VqFileException(static_cast<int32_t>(GetLastError()), VqFileException::kDelete,
                              *this);
}
