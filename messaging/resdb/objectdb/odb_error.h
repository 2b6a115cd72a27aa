// Failures of the object database kit. Every failure is raised as one exception type that
// carries a 32-bit code and a detail text; the kit's operations restore the process-wide values
// they changed (through OdbValueGuard) while it passes. Nothing in the kit logs an error.
//
// Codes: 12 out of memory, -84 no usable format descriptor, "~cps" not a usable database or a
// value that cannot be converted, "unkn" unknown value type, "prot" class id not registered,
// "notf" select kind not found, or a Windows error code with a file failure text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

// A four-character code: the first character in the most significant byte.
using OdbTag = uint32_t;

constexpr OdbTag OdbFourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr int32_t kOdbErrNoMemory = 12;
constexpr int32_t kOdbErrNoFormat = -84;
constexpr int32_t kOdbErrCorrupt = int32_t(OdbFourCC("~cps"));
constexpr int32_t kOdbErrUnknownType = int32_t(OdbFourCC("unkn"));
constexpr int32_t kOdbErrProtection = int32_t(OdbFourCC("prot"));
constexpr int32_t kOdbErrNotFound = int32_t(OdbFourCC("notf"));

constexpr OdbTag kOdbTagNull = OdbFourCC("null");

// Code of the last raise; the pointer array's growth clears it before it reallocates.
extern int32_t gOdbLastError;
// Code and detail of the last raise. The detail is a static text or null.
extern int32_t gOdbErrorCode;
extern const char* gOdbErrorDetail;

// The one exception of the kit. Copyable value; the detail is a static text or null.
class OdbError : public std::exception {
public:
    OdbError(int32_t code, const char* detail) noexcept : fCode(code), fDetail(detail) {}
    int32_t code() const noexcept { return fCode; }
    const char* detail() const noexcept { return fDetail; }
    const char* what() const noexcept override { return fDetail ? fDetail : "object database"; }

private:
    int32_t fCode;
    const char* fDetail;
};

// Sets gOdbLastError, gOdbErrorCode and gOdbErrorDetail, then throws OdbError.
[[noreturn]] void RaiseOdbError(int32_t code, const char* detail = nullptr);

// A null pointer raises 12 (out of memory) with no detail.
template <class T> inline void FailIfNull(T* pointer) {
    if (pointer == nullptr)
        RaiseOdbError(kOdbErrNoMemory);
}
inline void FailIfNull(std::nullptr_t) {
    RaiseOdbError(kOdbErrNoMemory);
}

// A nonzero code is raised with no detail.
void FailIfError(int32_t code);

// Keeps a variable's value, optionally stores a new one, and puts the old value back when the
// guard ends, on the normal path and while an exception passes. Works for the u32 and u16
// globals and flags of the kit and for the current-database pointer.
template <class T> class OdbValueGuard {
public:
    // Restore-only form: the value is kept and restored at the end.
    explicit OdbValueGuard(T& variable) : fVariable(variable), fSaved(variable) {}
    OdbValueGuard(T& variable, T value) : fVariable(variable), fSaved(variable) {
        variable = value;
    }
    ~OdbValueGuard() { fVariable = fSaved; }
    OdbValueGuard(const OdbValueGuard&) = delete;
    OdbValueGuard& operator=(const OdbValueGuard&) = delete;

    const T& saved() const { return fSaved; }

private:
    T& fVariable;
    T fSaved;
};
