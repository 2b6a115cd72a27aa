/*
 * Starts kit memory before the globals that use it, and publishes both to the fake services;
 * teardown withdraws those pointers first, then shuts down in reverse order.
 */
#include "kit_test_environment.h"

#include "fake_engine_services.h"
#include "vq_kit_hooks.h"

KitTestEnvironment::KitTestEnvironment(size_t limit) {
    pgMemStartup(&mem, limit);
    pgInit(&globals, &mem);
    InstallKitHooks(&globals);
    FakeEngineServices::defaultKitGlobals = &globals;
    FakeEngineServices::defaultKitMem = &mem;
}

KitTestEnvironment::~KitTestEnvironment() {
    FakeEngineServices::defaultKitGlobals = nullptr;
    FakeEngineServices::defaultKitMem = nullptr;
    pgShutdown(&globals);
    pgMemShutdown(&mem);
}
