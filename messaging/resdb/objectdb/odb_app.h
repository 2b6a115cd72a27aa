// The application object: one per process, made on first use (OdbApplication) and destroyed
// when the process unloads the kit, without file access. It caches one default format
// descriptor per version, keeps the deferred tasks that busy databases queue, and is told when a
// format conversion or an index rebuild begins and ends. No process-wide out-of-memory handler is
// installed: the kit's own allocations purge (odb_memory.h). One thread.
#pragma once

#include "odb_format.h"
#include "odb_ptr_array.h"

#include <cstdint>
#include <memory>

class COdbDatabase;
class COdbTask;
class COdbTypedStream;

class COdbAppBase {
public:
    // Becomes gOdbApp and registers the kit's classes.
    COdbAppBase();
    // Releases the class registry, deletes the descriptors and frees the block pool.
    virtual ~COdbAppBase();
    COdbAppBase(const COdbAppBase&) = delete;
    COdbAppBase& operator=(const COdbAppBase&) = delete;

    // 1: copies "OdbApp" with its NUL into buffer (room for 7); answers 7.
    virtual uint32_t getName(char* buffer);
    // 2: 0x100/0x101 around a format conversion, 0x200/0x201 around an index rebuild.
    virtual void notify(uint32_t) {}
    // 3: the default descriptor of version, made on first use with that creator; null for an
    // unknown version or when memory runs out. The application owns it.
    virtual COdbFormat* getFormat(COdbTypedStream* stream, bool forWrite, uint32_t version,
                                  uint32_t creator);
    // 4
    virtual uint32_t getCreator(COdbDatabase*) { return 0; }
    // 5: the application owns the task from here on; answers the new count.
    virtual int32_t addTask(COdbTask* task) = 0;
    // 6: runs, newest first, the tasks of kind (0: all) that are not running; done tasks are
    // removed and deleted.
    virtual void runTasks(int32_t kind) = 0;
    // 7: removes and deletes the last entry equal to task.
    virtual void removeTask(COdbTask* task) = 0;
    // 8
    virtual bool purgeMemory(uint32_t amount);

private:
    std::unique_ptr<COdbFormat> fFormats[6]; // 0x200, 0x300, 0x301, 0x400, 0x500, 0x501
};

class COdbApp : public COdbAppBase {
public:
    // Becomes gOdbApp.
    COdbApp();
    // Frees the task list (tasks left in it are not run) and clears gOdbApp.
    ~COdbApp() override;

    int32_t addTask(COdbTask* task) override;
    void runTasks(int32_t kind) override;
    void removeTask(COdbTask* task) override;
    // 9: the current database's purge; answers 0.
    virtual int32_t purgeCurrent(uint32_t amount);
    // 10: once: one runTasks(0); otherwise runTasks(0) until the list is gone, or until 64 passes
    // in a row left it no shorter (a task that can never finish would otherwise spin).
    virtual void runAllTasks(bool once);

    int32_t taskCount() const { return fTasks ? fTasks->count() : 0; }
    COdbTask* taskAt(int32_t i) const;

private:
    std::unique_ptr<COdbPtrArray> fTasks; // COdbTask pointers, made on the first addTask
};

extern COdbApp* gOdbApp;

// The application object, made on first use.
COdbApp* OdbApplication();
