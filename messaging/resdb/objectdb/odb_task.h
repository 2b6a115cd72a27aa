// Deferred operations that a busy database queues on the application object and that run
// later on the same thread, newest first.
#pragma once

#include <cstdint>

class COdbDatabase;
class COdbLocation;
class COdbPersist;

class COdbTask {
public:
    virtual ~COdbTask() = default;
    COdbTask(const COdbTask&) = delete;
    COdbTask& operator=(const COdbTask&) = delete;

    virtual int32_t getKind() { return 0; }
    // Answers true when done (the task is then removed and deleted).
    virtual bool run() { return true; }

    uint32_t fRunning = 0; // set while run() runs, so runTasks never enters it twice

protected:
    COdbTask() = default;
};

constexpr int32_t kOdbTaskDeferredAdd = -13;
constexpr int32_t kOdbTaskDeferredRemove = -21;
constexpr int32_t kOdbTaskFreeList = -5;

// An add issued while the database was busy. Holds a reference to the object; counted in the
// database's fPendingAdds from construction until it has run.
class COdbDeferredAdd : public COdbTask {
public:
    COdbDeferredAdd(COdbDatabase* database, COdbPersist* object, intptr_t extra,
                    COdbLocation* location);
    ~COdbDeferredAdd() override;
    int32_t getKind() override { return kOdbTaskDeferredAdd; }
    // Not done while the database is busy; otherwise adds the object.
    bool run() override;

    COdbDatabase* fDatabase;
    COdbPersist* fObject; // counted, null once run
    intptr_t fExtra;
    COdbLocation* fLocation;
};

// A remove issued while the database was busy; counted in fPendingRemoves.
class COdbDeferredRemove : public COdbTask {
public:
    COdbDeferredRemove(COdbDatabase* database, COdbPersist* object, int32_t flag);
    ~COdbDeferredRemove() override;
    int32_t getKind() override { return kOdbTaskDeferredRemove; }
    bool run() override;

    COdbDatabase* fDatabase;
    COdbPersist* fObject; // counted, null once run
    int32_t fFlag;
};
