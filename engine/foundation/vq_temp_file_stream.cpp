// The Windows headers come first: vq_object.h takes back their GetClassInfo macro.
#include <windows.h>

#include "vq_temp_file_stream.h"

#include "vq_class_info.h"
#include "vq_debug_report.h"
#include "vq_exception.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t kMaxCounter = 0xFFFFFF;
constexpr size_t kNameLength = 12; // "VQ" + six digits + ".TMP"

// The remembered directory: read once, kept for the life of the process.
SRWLOCK gDirectoryLock = SRWLOCK_INIT;
bool gDirectoryRead = false;
char gDirectory[MAX_PATH + 1];
size_t gDirectoryLength = 0;

// Reads one variable into gDirectory; false when it is not set (an empty value is set).
bool ReadVariable(const char* name) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(name, gDirectory, sizeof gDirectory);
    if (n == 0)
        return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (n >= sizeof gDirectory) {
        // Too long for any path: remembered as unusable.
        gDirectory[0] = '\0';
        gDirectoryLength = 0;
        return true;
    }
    gDirectoryLength = n;
    return true;
}

void ReadDirectory() {
    static const char* const kVariables[] = {"TEMP", "temp", "TMP", "tmp"};
    gDirectoryLength = 0;
    gDirectory[0] = '\0';
    for (const char* name : kVariables)
        if (ReadVariable(name))
            return;
    DWORD n = GetTempPathA(sizeof gDirectory, gDirectory);
    gDirectoryLength = n < sizeof gDirectory ? n : 0;
    gDirectory[gDirectoryLength] = '\0';
}

// Copies the remembered directory, with a final backslash, into out (MAX_PATH bytes).
void TempDirectory(char* out) {
    AcquireSRWLockExclusive(&gDirectoryLock);
    if (!gDirectoryRead) {
        ReadDirectory();
        gDirectoryRead = true;
    }
    size_t length = gDirectoryLength;
    std::memcpy(out, gDirectory, length);
    ReleaseSRWLockExclusive(&gDirectoryLock);
    if (length == 0)
        throw VqException();
    if (out[length - 1] != '\\')
        out[length++] = '\\';
    // A name cut by the path limit would be another file's name.
    if (length + kNameLength > VqFileSpec::kMaxPath - 1)
        throw VqException();
    out[length] = '\0';
}

// The next counter to try, for the whole process: a fresh name is looked for after the last
// one taken, so a document with many temporary files costs one attempt per file, not a walk
// over every name taken before it.
std::atomic<uint32_t> gNextCounter{0};

void* CreateCandidate(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

const VqTempFileSeam gRealSeam{CreateCandidate};
std::atomic<const VqTempFileSeam*> gSeam{&gRealSeam};

bool NameTaken(DWORD error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

VqObject* CreateTempFileStream(uint16_t* version) {
    *version = 0;
    return VqTempFileStream::Create();
}

const ClassInfo gTempFileStreamClass(ClassKey(VqTempFileStream::kClassId), CreateTempFileStream);
} // namespace

void VqResetTempDirectory() {
    AcquireSRWLockExclusive(&gDirectoryLock);
    gDirectoryRead = false;
    gNextCounter.store(0);
    ReleaseSRWLockExclusive(&gDirectoryLock);
}

const VqTempFileSeam& VqTempFileSeam::Real() {
    return gRealSeam;
}

void VqTempFileSeam::Install(const VqTempFileSeam* seam) {
    gSeam.store(seam ? seam : &gRealSeam);
}

VqTempFileOwner* MakeTempFileSpec(VqFileSpec& spec) {
    char directory[MAX_PATH + 1];
    TempDirectory(directory);
    const VqTempFileSeam& seam = *gSeam.load();
    // Each attempt takes the next counter (1 to 0xFFFFFF, then 1 again), so every name is tried
    // at most once and concurrent callers never try the same one.
    for (uint32_t attempt = 0; attempt < kMaxCounter; ++attempt) {
        const uint32_t counter = gNextCounter.fetch_add(1) % kMaxCounter + 1;
        char name[MAX_PATH + 16];
        std::snprintf(name, sizeof name, "%sVQ%06lX.TMP", directory,
                      static_cast<unsigned long>(counter));
        spec.SetPath(name);
        HANDLE file = seam.createFile(name);
        if (file != INVALID_HANDLE_VALUE) {
            auto* owner = new (std::nothrow) VqTempFileOwner(spec, file);
            if (!owner) {
                CloseHandle(file);
                throw VqAllocationException(0, sizeof(VqTempFileOwner));
            }
            return owner;
        }
        DWORD error = GetLastError();
        // A name that exists in any form (a directory, a file being deleted) is passed over.
        if (!NameTaken(error) && !spec.Exists())
            throw VqFileException(static_cast<int32_t>(error), VqFileException::kCreate, spec);
    }
    throw VqFileException(ERROR_FILE_EXISTS, VqFileException::kCreate, spec);
}

VqTempFileOwner::~VqTempFileOwner() {
    if (!CloseHandle(handle_))
        VqDebugReport("VqTempFileOwner: closing the temporary file failed\n");
}

void VqTempFileOwner::Release() {
    if (--references_ == 0)
        delete this;
}

VqTempFileStream* VqTempFileStream::Create() {
    VqFileSpec spec;
    VqTempFileOwner* owner = MakeTempFileSpec(spec);
    VqTempFileStream* stream = new (std::nothrow) VqTempFileStream(owner);
    if (!stream) {
        owner->Release();
        throw VqAllocationException(0, sizeof(VqTempFileStream));
    }
    return stream;
}

VqTempFileStream::VqTempFileStream(VqTempFileOwner* owner) : owner_(owner) {
    try {
        OpenExisting(owner->GetSpec(), kReadWrite, 1);
    } catch (...) {
        owner_->Release();
        throw;
    }
}

VqTempFileStream::~VqTempFileStream() {
    // This handle must close before the owner's, or the file would outlive its last user.
    try {
        CloseFile();
    } catch (const VqException&) {
        VqDebugReport("VqTempFileStream: closing the file failed\n");
    }
    owner_->Release();
}

VqObject* VqTempFileStream::Clone() const {
    owner_->AddRef();
    // The constructor gives the reference back when it fails.
    auto* clone = new (std::nothrow) VqTempFileStream(owner_);
    if (!clone)
        owner_->Release();
    return clone;
}

const ClassInfo& VqTempFileStream::GetClassInfo() const {
    return gTempFileStreamClass;
}

void VqTempFileStream::Reopen(int openExisting, int32_t accessMode) {
    OpenExisting(owner_->GetSpec(), accessMode, 1);
    if (!openExisting)
        SetLength(0);
}
