/*
 * Holds the process-wide application object in two layers: the base registers the kit's classes
 * and caches format descriptors, and the derived class owns a list of deferred tasks. Tasks enter
 * through addTask and leave, deleted, when a runTasks pass finds them done or through removeTask.
 * A running task may itself change or drop the list, so runTasks looks at fTasks again after each
 * run.
 */
#include "odb_app.h"
#include "odb_select_registry.h"

#include "odb_block_pool.h"
#include "odb_database.h"
#include "odb_error.h"
#include "odb_meta_class.h"
#include "odb_task.h"

#include <cstring>
#include <new>

COdbApp* gOdbApp = nullptr;

namespace {

constexpr int32_t kIdlePassLimit = 64;

// The index into fFormats for a known version (0x301 gives 2), or -1, which getFormat turns into
// null.
int VersionSlot(uint32_t version) {
    switch (version) {
    case 0x200:
        return 0;
    case 0x300:
        return 1;
    case 0x301:
        return 2;
    case 0x400:
        return 3;
    case 0x500:
        return 4;
    case 0x501:
        return 5;
    default:
        return -1;
    }
}

} // namespace

COdbAppBase::COdbAppBase() {
    OdbRegisterKitClasses();
    OdbRegisterIndexClasses();
}

// Runs after ~COdbApp, so the task list is already gone when the registry, the descriptors and the
// blocks are released.
COdbAppBase::~COdbAppBase() {
    COdbMetaClass::releaseAll();
    destroySelectTypes();
    for (auto& format : fFormats)
        format.reset();
    OdbBlockPool::freePool();
}

uint32_t COdbAppBase::getName(char* buffer) {
    std::memcpy(buffer, "OdbApp", 7);
    return 7;
}

COdbFormat* COdbAppBase::getFormat(COdbTypedStream*, bool, uint32_t version, uint32_t creator) {
    int slot = VersionSlot(version);
    if (slot < 0)
        return nullptr;
    // The creator counts just for the call that fills the slot; later calls get the cached
    // descriptor whatever they pass. A failed allocation leaves the slot null, so the next call
    // tries again.
    if (!fFormats[slot])
        fFormats[slot].reset(new (std::nothrow) COdbFormat(version, creator));
    return fFormats[slot].get();
}

bool COdbAppBase::purgeMemory(uint32_t amount) {
    return COdbDatabase::purgeMemory(amount);
}

COdbApp::~COdbApp() {
    fTasks.reset();
    if (gOdbApp == this)
        gOdbApp = nullptr;
}

COdbTask* COdbApp::taskAt(int32_t i) const {
    return fTasks ? static_cast<COdbTask*>(fTasks->get(i)) : nullptr;
}

int32_t COdbApp::addTask(COdbTask* task) {
    if (!fTasks) {
        fTasks.reset(new (std::nothrow) COdbPtrArray());
        FailIfNull(fTasks.get());
    }
    return fTasks->append(task);
}

void COdbApp::runTasks(int32_t kind) {
    if (!fTasks)
        return;
    for (int32_t i = fTasks->count() - 1; i >= 0; --i) {
        if (!fTasks)
            return;
        auto* task = static_cast<COdbTask*>(fTasks->get(i));
        if (task == nullptr || task->fRunning)
            continue;
        if (kind != 0 && kind != task->getKind())
            continue;
        // The guard must end before the delete below, because it puts the old value back into the
        // task. While it is set, a nested runTasks skips this task.
        bool done;
        {
            OdbValueGuard<uint32_t> running(task->fRunning, 1);
            done = task->run();
        }
        if (!done || !fTasks)
            continue;
        // Tasks queued or removed meanwhile may have moved this one.
        int32_t at = fTasks->get(i) == task ? i : -1;
        // If the task at index 1 runs while the one at 0 is removed, get(1) no longer gives it and
        // this search finds it at 0. A task no longer listed leaves at as -1 and is not deleted
        // here.
        for (int32_t j = fTasks->count() - 1; at < 0 && j >= 0; --j)
            if (fTasks->get(j) == task)
                at = j;
        if (at >= 0) {
            fTasks->removeAt(at);
            delete task;
        }
    }
    if (fTasks && fTasks->count() == 0)
        fTasks.reset();
}

void COdbApp::removeTask(COdbTask* task) {
    if (!fTasks)
        return;
    for (int32_t i = fTasks->count() - 1; i >= 0; --i) {
        if (fTasks->get(i) == task) {
            fTasks->removeAt(i);
            delete task;
            break;
        }
    }
    if (fTasks->count() == 0)
        fTasks.reset();
}

int32_t COdbApp::purgeCurrent(uint32_t amount) {
    if (gOdbCurrentDatabase != nullptr)
        gOdbCurrentDatabase->purge(amount);
    return 0;
}

void COdbApp::runAllTasks(bool once) {
    if (once) {
        runTasks(0);
        return;
    }
    // A task that can never finish on this thread would spin for ever: stop after a run of
    // passes in which the list did not shrink.
    int32_t idlePasses = 0;
    // A pass that takes the list from 3 tasks to 2 sets idlePasses back to 0. Tasks queued during
    // a pass can make it count as idle even though others finished.
    while (fTasks && idlePasses < kIdlePassLimit) {
        int32_t before = fTasks->count();
        runTasks(0);
        if (fTasks && fTasks->count() >= before)
            ++idlePasses;
        else
            idlePasses = 0;
    }
}

COdbApp::COdbApp() {
    gOdbApp = this;
}

COdbApp* OdbApplication() {
    // Made on first use and destroyed when the kit unloads.
    static COdbApp application;
    return &application;
}
