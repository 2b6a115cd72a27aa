// Names a file by its path. The path buffer always ends with a NUL, so at most
// kMaxPath - 1 characters are kept; longer paths are cut. A cut path would name another file, so
// a spec whose path was cut never reaches the file system: it does not exist, and creating,
// deleting or opening it fails with ERROR_FILENAME_EXCED_RANGE.
//
// The path operations are plain C++ (vq_file_spec.cpp); Exists, Create and Delete ask the
// system (vq_file_spec_ops.cpp). Threads: a value; one thread per object.
#pragma once

#include "vq_exception_aware.h"

#include <cstddef>

class VqFileSpec : public VqExceptionAware {
public:
    static constexpr size_t kMaxPath = 260;

    VqFileSpec() = default;
    // path: a C string or null (the empty path).
    explicit VqFileSpec(const char* path);
    VqFileSpec(const VqFileSpec&) = default;
    VqFileSpec& operator=(const VqFileSpec&) = default;

    // Keeps the first kMaxPath - 1 characters of path; null gives the empty path.
    void SetPath(const char* path);
    // Copies the path into buffer (size bytes, NUL-terminated when size > 0). Answers 1 when the
    // whole path fitted, 0 when it was cut to size - 1 characters.
    int GetPath(char* buffer, size_t size) const;
    // The path itself, valid while this object lives and is not changed.
    const char* Path() const { return path_; }
    // 1 when the last path set was kept whole, 0 when it was cut.
    int IsWhole() const { return whole_; }

    // 1 when the system can read the attributes of the path (an existing file or directory),
    // else 0. The empty path: 0.
    int Exists() const;
    // Creates the file, or truncates an existing one to length 0, and closes it at once.
    // Failure: VqFileException(system error, this path, operation 0).
    void Create() const;
    // Deletes the file. Failure: VqFileException(system error, this path, operation 1).
    void Delete() const;

private:
    char path_[kMaxPath] = {};
    int whole_ = 1;
};
