// The upgrade of the application list from the records of older clients: InstallRecords of
// 1582 bytes become 2610 bytes, component records of 1489 + 307 × n bytes become
// VersionRecords 8 bytes longer. It runs at ToolInit while the level in record 0 of the list
// is 0, and then stores level 1; a list at level 1 is never walked again. User-interface
// thread only.
#pragma once

#include "install_records.h"
#include "kezcore.h"

#include <cstddef>
#include <cstdint>

// The older InstallRecord: the current one up to its confirmation word.
constexpr size_t kOldInstallRecordSize = 1582;
static_assert(offsetof(InstallRecord, confirmed) == kOldInstallRecordSize);

#pragma pack(push, 1)
// The head of an older component record; fileCount VersionFileEntry follow it. Its record id is
// its component's id.
struct OldComponentHead {
    uint32_t zero; // 0 marks the old form (a VersionRecord holds 1 here)
    uint32_t flags;
    uint32_t fileCount;
    TransferRecord transfer;
    char subdirectory[kRecordText];
    char setupProgram[kRecordText];
};
#pragma pack(pop)
static_assert(offsetof(OldComponentHead, transfer) == 12);
static_assert(offsetof(OldComponentHead, subdirectory) == 969);
static_assert(sizeof(OldComponentHead) == 1489);
static_assert(sizeof(VersionRecordHead) == sizeof(OldComponentHead) + 8);

// IDB_EnumRecords callbacks (exported as DBInstallEnumProc and DBComponentEnumProc); both
// answer 1. The install callback walks the application list (context unused) and converts the
// records while record 0's level is 0; the component callback walks a component database whose
// handle is the context.
int InstallUpgradeProc(const IDB_RecordInfo* info, const void* data, void* context);
int ComponentUpgradeProc(const IDB_RecordInfo* info, const void* data, void* context);

// Runs the install callback over the open application list when its level is 0, then stores
// level 1. False when the level could not be stored.
bool UpgradeApplicationList();
