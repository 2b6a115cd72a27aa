// The records the install stores: InstallRecord in the application list (one per application)
// and VersionRecord in each application's component database (one per component). Both are
// stored whole, so they are packed, hold no pointers, and keep their documented offsets.
// Little-endian, as every client database record of this tool.
#pragma once

#include "kezcore_contract.h"

#include <cstddef>
#include <cstdint>

constexpr size_t kRecordText = 260;

#pragma pack(push, 1)
struct InstallRecord {
    uint32_t applicationId;
    uint32_t reserved1;
    uint32_t version;           // atom 46
    uint32_t flags;             // INSTALL_* (atom 56 and the install's bits)
    uint32_t componentDatabase; // application id + 0x15000002
    uint16_t reserved2;
    char subdirectory[kRecordText];     // atom 44
    char installDirectory[kRecordText]; // absolute
    char programFile[kRecordText];      // atom 47
    char title[kRecordText];            // atom 48
    char text53[kRecordText];           // atom 53
    char uninstallProgram[kRecordText]; // atom 61
    uint32_t confirmed;                 // INSTALL_CONFIRMED
    uint8_t reserved3[1024];
};

// One file that an archive brought.
struct VersionFileEntry {
    char fileName[kRecordText]; // relative to the place its copy rule chose
    char entryText[39];         // the archive entry's date and time
    uint32_t size;
    uint32_t marks; // FILE_MARK_*; records of older clients hold 0 here
};

// The head of a VersionRecord; fileCount VersionFileEntry follow it.
struct VersionRecordHead {
    uint32_t stored; // 1 once stored
    uint32_t recordId;
    uint32_t flags; // VERSION_*
    uint32_t fileCount;
    uint32_t form;           // 4 in the current form
    TransferRecord transfer; // archive name at 197, archive directory at 457
    char subdirectory[kRecordText];
    char setupProgram[kRecordText]; // full path
};
#pragma pack(pop)

static_assert(offsetof(InstallRecord, version) == 8 && offsetof(InstallRecord, flags) == 12);
static_assert(offsetof(InstallRecord, componentDatabase) == 16);
static_assert(offsetof(InstallRecord, subdirectory) == 22);
static_assert(offsetof(InstallRecord, installDirectory) == 282);
static_assert(offsetof(InstallRecord, programFile) == 542);
static_assert(offsetof(InstallRecord, title) == 802);
static_assert(offsetof(InstallRecord, text53) == 1062);
static_assert(offsetof(InstallRecord, uninstallProgram) == 1322);
static_assert(offsetof(InstallRecord, confirmed) == 1582);
static_assert(sizeof(InstallRecord) == 2610);
static_assert(offsetof(VersionFileEntry, entryText) == 260 &&
              offsetof(VersionFileEntry, size) == 299);
static_assert(offsetof(VersionFileEntry, marks) == 303 && sizeof(VersionFileEntry) == 307);
static_assert(offsetof(VersionRecordHead, transfer) == 20);
static_assert(offsetof(VersionRecordHead, transfer) + offsetof(TransferRecord, fileName) == 197);
static_assert(offsetof(VersionRecordHead, transfer) + offsetof(TransferRecord, directory) == 457);
static_assert(offsetof(VersionRecordHead, subdirectory) == 977);
static_assert(offsetof(VersionRecordHead, setupProgram) == 1237);
static_assert(sizeof(VersionRecordHead) == 1497);

// The most files a VersionRecord can list within a record's 65535 bytes.
constexpr uint32_t kMaxVersionFiles =
    (65535 - sizeof(VersionRecordHead)) / sizeof(VersionFileEntry);

// InstallRecord flags.
enum : uint32_t {
    INSTALL_CLIENT_DIRECTORY = 0x80,
    INSTALL_LOCATE = 0x400,
    INSTALL_LAUNCHED = 0x20000,
    INSTALL_CONFIRMED = 0x4000, // in InstallRecord::confirmed
};

// Component flags (atom 55 and the install's bits).
enum : uint32_t {
    COMPONENT_SYSTEM_MODE1 = 0x1,
    COMPONENT_REQUIRED_VERSION = 0x2,
    COMPONENT_RESTART = 0x4,
    COMPONENT_ALWAYS_OLD = 0x20,
    COMPONENT_OVERWRITE = 0x100,
    COMPONENT_SHARED = 0x200,
    COMPONENT_SYSTEM_MODE2048 = 0x800,
    COMPONENT_CURRENT = 0x2000,
    COMPONENT_ARCHIVE_PRESENT = 0x40000,
    COMPONENT_TO_INSTALL = 0x40000000,
    COMPONENT_TO_DOWNLOAD = 0x80000000,
};

// VersionRecord flags.
enum : uint32_t {
    VERSION_MODE1 = 0x1,
    VERSION_SHARED = 0x200,
    VERSION_MODE2048 = 0x800,
    VERSION_RUN_SETUP = 0x1000,
    VERSION_DOWNLOADED = 0x40000,
    VERSION_ARCHIVE_WAITING = 0x100000,
    VERSION_SETUP_RECORDED = 0x400000,
    VERSION_SETUP_PENDING = 0x800000,
    VERSION_START_FAILED = 0x1000000,
    VERSION_SETUP_DONE = 0x2000000,
    VERSION_SETUP_STARTED = 0x4000000,
};

// Marks of a listed file.
enum : uint32_t {
    FILE_MARK_WRITTEN = 0x1, // written by this install: removal may delete it
    FILE_MARK_SHARED = 0x2,  // a copy in the shared directory: never deleted
};
