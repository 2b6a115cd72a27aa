/*
 * Converts the application list and the component databases to the current record layouts.
 * UpgradeApplicationList walks the list with InstallUpgradeProc, which opens the component
 * database of an application and walks that with ComponentUpgradeProc. Level 1 is stored only
 * after the whole walk, so an interrupted upgrade starts again at the next run. That works because
 * converted records are recognised, install records by their size and component records by their
 * first word.
 */
#include "application_upgrade.h"

#include "confined_path.h"
#include "exapi_state.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t kLevelRecordSize = 130;

// Reads the level from the first two bytes, low byte first: bytes 1, 0 give 1. A missing or short
// record counts as level 1, which keeps the install callback from converting anything.
uint16_t ListLevel() {
    uint8_t level[kLevelRecordSize] = {};
    uint16_t length = sizeof level;
    if (IDB_Get(Exapi().applicationList, 0, level, &length, nullptr) == nullptr || length < 2)
        return 1; // no level record: nothing to upgrade
    return static_cast<uint16_t>(level[0] | level[1] << 8);
}

// Splits "dir\program" at its first backslash into the subdirectory and the program file.
void SplitProgramPath(InstallRecord* record) {
    // Works on a copy because programFile is itself overwritten. "bin\chess.exe" gives "bin" and
    // "chess.exe"; "bin\x\chess.exe" gives "bin" and "x\chess.exe". Without a backslash the record
    // stays as it is.
    char path[kRecordText];
    CopyCut(path, sizeof path, record->programFile);
    char* slash = std::strchr(path, '\\');
    if (slash == nullptr)
        return;
    *slash = 0;
    CopyCut(record->subdirectory, kRecordText, path);
    CopyCut(record->programFile, kRecordText, slash + 1);
}

void UpgradeComponents(uint32_t applicationId) {
    const uint16_t database = IDB_OpenDatabase(applicationId + kComponentDatabaseBase,
                                               ComponentDatabaseName(applicationId).c_str(), 0);
    if (database == 0)
        return;
    // The handle travels in the context pointer, since the callback deletes and stores records in
    // the database being walked.
    IDB_EnumRecords(database, ComponentUpgradeProc,
                    reinterpret_cast<void*>(static_cast<uintptr_t>(database)));
    IDB_CloseDatabase(database);
}

} // namespace

int InstallUpgradeProc(const IDB_RecordInfo* info, const void* data, void*) {
    // Id 0 is the level record, not an application. The 16 bytes are the least that hold the flags
    // word read at offset 12.
    if (info == nullptr || data == nullptr || info->id == 0 || info->length < 16)
        return 1;
    uint32_t flags = 0;
    std::memcpy(&flags, static_cast<const uint8_t*>(data) + 12, 4);
    if (flags & INSTALL_LOCATE)
        return 1;
    const bool old = info->length == kOldInstallRecordSize && ListLevel() == 0;
    if (old) {
        // Zeroed first, so the fields beyond the 1582 copied bytes start empty.
        InstallRecord record = {};
        std::memcpy(&record, data, kOldInstallRecordSize);
        record.confirmed = INSTALL_CONFIRMED;
        InstallReport(Format("Updating game # %lu", static_cast<unsigned long>(info->id)).c_str());
        SplitProgramPath(&record);
        // Done before the record is stored in its new size, so an interruption in between leaves
        // it old and due for another try.
        UpgradeComponents(info->id);
        IDB_Put(Exapi().applicationList, info->id, &record, sizeof record, 0, 0);
    } else if (info->length == sizeof(InstallRecord)) {
        // A record already in the current size may still have old components, for instance after
        // an interrupted run.
        UpgradeComponents(info->id);
    }
    return 1;
}

int ComponentUpgradeProc(const IDB_RecordInfo* info, const void* data, void* context) {
    const auto database = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(context));
    if (info == nullptr || data == nullptr || database == 0 ||
        info->length < sizeof(OldComponentHead))
        return 1;
    OldComponentHead old;
    std::memcpy(&old, data, sizeof old);
    // Computed in 64 bits because a damaged fileCount could wrap a 32-bit product and pass the
    // length test. Two files need 1489 + 2 × 307 = 2103 bytes.
    const uint64_t needed =
        sizeof old + static_cast<uint64_t>(old.fileCount) * sizeof(VersionFileEntry);
    // A converted record holds 1 in its first word and is skipped here, so walking a database
    // twice changes nothing more.
    if (old.zero != 0 || old.fileCount > kMaxVersionFiles || info->length < needed)
        return 1;
    InstallReport(
        Format("Updating component # %lu", static_cast<unsigned long>(old.transfer.fileId))
            .c_str());
    // Two files now take 1497 + 614 = 2111 bytes.
    std::vector<uint8_t> bytes(sizeof(VersionRecordHead) +
                               old.fileCount * sizeof(VersionFileEntry));
    VersionRecordHead head = {};
    head.stored = 1;
    head.recordId = info->id;
    head.flags = old.flags;
    head.fileCount = old.fileCount;
    head.form = 4;
    head.transfer = old.transfer;
    // The archive name keeps only its part after its first backslash.
    char name[kRecordText];
    CopyCut(name, sizeof name, old.transfer.fileName);
    const char* slash = std::strchr(name, '\\');
    // Copying the transfer brought the old, longer name along; clearing the field keeps its tail
    // from surviving behind the shorter one. "pack\data.zip" becomes "data.zip".
    std::memset(head.transfer.fileName, 0, sizeof head.transfer.fileName);
    CopyCut(head.transfer.fileName, sizeof head.transfer.fileName,
            slash != nullptr ? slash + 1 : name);
    std::memcpy(head.subdirectory, old.subdirectory, kRecordText);
    std::memcpy(head.setupProgram, old.setupProgram, kRecordText);
    std::memcpy(bytes.data(), &head, sizeof head);
    std::memcpy(bytes.data() + sizeof head, static_cast<const uint8_t*>(data) + sizeof old,
                old.fileCount * sizeof(VersionFileEntry));
    // By now everything needed from data has been copied into bytes, so the old record can go.
    IDB_DeleteRecord(database, info->id);
    IDB_Put(database, info->id, bytes.data(), static_cast<uint16_t>(bytes.size()), 0, 0);
    return 1;
}

// True also when the list has no usable level record. False means that the list is not open or
// that the final store failed.
bool UpgradeApplicationList() {
    const uint16_t list = Exapi().applicationList;
    uint8_t level[kLevelRecordSize] = {};
    uint16_t length = sizeof level;
    if (list == 0 || IDB_Get(list, 0, level, &length, nullptr) == nullptr || length < 2)
        return list != 0;
    if ((level[0] | level[1] << 8) != 0)
        return true;
    IDB_EnumRecords(list, InstallUpgradeProc, nullptr);
    level[0] = 1;
    level[1] = 0;
    // Only the two level bytes change; the rest goes back as read and with the same length.
    return IDB_Put(list, 0, level, length, 0, 0) != 0;
}
