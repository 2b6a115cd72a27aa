// Locations say where a database lives: COdbLocation (a type code), COdbContainerLocation (a
// database that must carry a given database ID, and how to let go of it) and COdbFileLocation
// (a file named by a path, stored as "file://" followed by the native path).
//
// A location never opens or creates a database file on its own: getDatabase and openDatabase
// answer only a database this process has open already whose location is the same (required
// ID included), and otherwise none. createFile and deleteFile are for explicit callers.
//
// A container location holds one use of its database when it took it through getDatabase or
// copyFrom (fHoldsDatabase) and drops it with its close mode at the end; a database noted through
// setDatabase is not held. One thread.
#pragma once

#include "odb_blob.h"
#include "odb_persist.h"

#include <string>

class COdbBlockStream;

constexpr int32_t kOdbLocationClass = -38;
constexpr int32_t kOdbContainerLocationClass = -39;
constexpr int32_t kOdbFileLocationClass = -40;
constexpr uint32_t kOdbMaxNativePath = 255;

// Refuses a native path longer than kOdbMaxNativePath: raises ERROR_FILENAME_EXCED_RANGE with
// "Path too long!". A cut path would name another file, which create() would then replace.
void OdbCheckNativePath(const char* path);

class COdbLocation : public COdbPersist {
public:
    explicit COdbLocation(uint32_t type) : fTypeCode(type) {}

    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    // Copies the type code only: a clone does not take the ID of the location it was made from.
    void copyFrom(COdbPersist& other) override;

    // 28: asks the user for another place; the kit's locations do not ask and answer 0.
    virtual int32_t promptForLocation(const char* message) = 0;
    // 29: the file name into buffer (room for 256 bytes); answers its length.
    virtual uint32_t getFileName(char* buffer) = 0;
    // 30
    virtual bool isSameLocation(COdbLocation* other) = 0;

    // The location stored in database that is the same as this one (this one when it is stored
    // there itself), with a reference for the caller; null when none or without a database.
    COdbLocation* findStoredLocation(COdbDatabase* database);
    // findStoredLocation, else a clone of this location added to database as a new object (with
    // no database, a clone alone). A reference for the caller. The clone holds no use of any
    // database: it finds its database again when asked.
    COdbLocation* storeLocation(COdbDatabase* database);

    uint32_t fTypeCode = 0;
};

class COdbContainerLocation : public COdbLocation {
public:
    COdbContainerLocation(uint32_t type, uint16_t closeMode)
        : COdbLocation(type), fCloseMode(closeMode) {}
    // Lets go of a held database with the close mode.
    ~COdbContainerLocation() override;

    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    void copyFrom(COdbPersist& other) override;

    // 31: makes an empty file (replacing one that exists); the file code is not used.
    virtual void createFile(uint32_t fileCode) = 0;
    // 32
    virtual bool fileExists() = 0;
    // 34: the native path into buffer (room for 256 bytes); answers its length.
    virtual uint32_t getNativePath(char* buffer) = 0;
    // 35: a new stream over database for this location; the caller owns it.
    virtual COdbBlockStream* newStream(COdbDatabase* database) = 0;
    // 36
    virtual void deleteFile() = 0;

    // The database of this location that the process has open already (one use held), or null.
    // Never makes, creates or opens a database; create is accepted for the interface only.
    COdbDatabase* getDatabase(bool create);
    // getDatabase, then the required-ID check: a database of another ID is let go of and none
    // is answered. Never prompts.
    COdbDatabase* openDatabase();
    // Notes database (not held) and takes its creation time as the database ID (0 for none).
    void setDatabase(COdbDatabase* database);
    // Forgets the database without letting go of it (its stream is going away).
    void forgetDatabase();
    // Notes an open database of the same location (not held), if there is one; a database this
    // location holds is turned into a noted one (its use given back).
    void noteOpenDatabase();
    COdbDatabase* currentDatabase() const { return fDatabase; }

    bool fRequireID = true;
    bool fPrompt = false;
    uint32_t fAccess = 0xC0000000; // GENERIC_READ | GENERIC_WRITE
    uint16_t fCloseMode = 0;
    uint32_t fDatabaseID = 0; // creation time of the database expected here; 0 unknown
    COdbDatabase* fDatabase = nullptr;
    bool fHoldsDatabase = false; // fDatabase carries one use taken by this location

private:
    void letGo();
};

class COdbFileLocation : public COdbContainerLocation {
public:
    COdbFileLocation(uint32_t type, uint16_t closeMode);

    int32_t classID() const override { return kOdbFileLocationClass; }
    // The container's record, the flag byte and the path part (mark and length of the block
    // that holds the stored path with its NUL).
    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    void copyFrom(COdbPersist& other) override;
    bool commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) override;
    void allocateRecord() override;
    void freeRecord() override;
    bool revert() override;
    bool isPurgeable(uint32_t needed) override;
    bool purge(uint32_t& needed) override;

    int32_t promptForLocation(const char*) override { return 0; }
    uint32_t getFileName(char* buffer) override;
    // Same class, the same database ID when this location requires one, and native paths of
    // equal length and bytes (case matters). A broken stored path matches nothing.
    bool isSameLocation(COdbLocation* other) override;
    void createFile(uint32_t fileCode) override;
    // 1 when the native path is not empty and its attributes can be read; clears gOdbLastError.
    bool fileExists() override;
    uint32_t getNativePath(char* buffer) override;
    COdbBlockStream* newStream(COdbDatabase* database) override;
    void deleteFile() override;

    // Sets the native path and the stored form "file://" + path. A path over 255 characters
    // raises (OdbCheckNativePath) and leaves the location as it was.
    void setNativePath(const char* path);
    // Sets the stored form as read from a record. Without the "file://" prefix, or with more than
    // 255 characters after it, the location is broken: it has no native path and matches nothing.
    void setStoredPath(const char* stored, size_t length);
    // The stored form, read from the path part when the record was read.
    const std::string& storedPath();
    // The native path, rebuilt from the stored form when not valid ("" when broken).
    const char* nativePath();
    bool isBroken() const { return fBroken; }

    uint8_t fFlagByte = 0;

private:
    // Takes the stored path from the path part after a record was read.
    void loadStoredPath();
    void applyStoredPath(const char* stored, size_t length);

    COdbBlobPart fPathPart{this}; // the stored path with its NUL, in a block of its own
    std::string fStoredPath;      // "file://" + native path, as the path part holds it
    bool fStoredPathLoaded = true;
    char fNativePath[256] = {};
    bool fPathValid = true;
    bool fBroken = false;
};

// The database of location (a container location) that this process has open with the required
// ID, or null. No use is kept for the caller and none is left held by the location; the answer is
// for immediate use.
COdbDatabase* OdbLocationDatabase(COdbPersist* location);

// Factory of the registry: a file location of type 0 and close mode 0.
COdbPersist* OdbMakeFileLocation();
