/*
 * Stores and copies paths in bounded buffers, recording whether anything was cut.
 */
#include "vq_file_spec.h"

#include <cstring>

VqFileSpec::VqFileSpec(const char* path) {
    SetPath(path);
}

void VqFileSpec::SetPath(const char* path) {
    size_t length = path ? std::strlen(path) : 0;
    // 259 characters fit with the NUL; 260 are cut to 259 and clear whole_.
    whole_ = length <= kMaxPath - 1 ? 1 : 0;
    if (!whole_)
        length = kMaxPath - 1;
    std::memcpy(path_, path ? path : "", length);
    path_[length] = '\0';
}

int VqFileSpec::GetPath(char* buffer, size_t size) const {
    if (!buffer || size == 0)
        return 0;
    size_t length = std::strlen(path_);
    // With size 4, "abcdef" yields "abc" and 0.
    size_t copied = length < size ? length : size - 1;
    std::memcpy(buffer, path_, copied);
    buffer[copied] = '\0';
    return copied == length ? 1 : 0;
}
