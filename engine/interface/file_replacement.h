// Replacing a file only once its new contents are complete: the saving exports write a
// temporary file beside the target and move it over the target at the end, so a failure leaves
// the old file as it was.
#pragma once

#include "vq_exception.h"
#include "vq_file_spec.h"
#include "vq_file_stream.h"

#include <windows.h>
// The engine's objects have a GetClassInfo of their own.
#undef GetClassInfo

#include <string>

// Writes a temporary file in the target's directory and replaces the target with it only once
// it is complete; on any failure only the temporary file is deleted. A failed step raises
// VqFileException naming the target.
template <class Write> void ReplaceFileSafely(const char* path, Write&& write) {
    const VqFileSpec target(path);
    // A read-only target stays as it is (not every file system refuses the replacement).
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        throw VqFileException(ERROR_ACCESS_DENIED, VqFileException::kCreate, target);
    std::string directory(path);
    const size_t slash = directory.find_last_of("\\/");
    directory = slash == std::string::npos ? std::string(".") : directory.substr(0, slash + 1);
    char temporary[MAX_PATH + 16] = {};
    if (!GetTempFileNameA(directory.c_str(), "fo", 0, temporary))
        throw VqFileException(static_cast<int32_t>(GetLastError()), VqFileException::kCreate,
                              target);
    try {
        {
            VqFileStream file(VqFileSpec(temporary), 1, VqStream::kWrite);
            write(file);
            file.CloseFile();
        }
        if (!MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING))
            throw VqFileException(static_cast<int32_t>(GetLastError()), VqFileException::kCreate,
                                  target);
    } catch (...) {
        DeleteFileA(temporary);
        throw;
    }
}
