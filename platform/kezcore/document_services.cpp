/*
 * Answers a group of kind 1 messages for settings, transfers, the printer and forms. Each handler
 * picks its messages by the low 16 bits and sets status to 1 for those it takes; for the others it
 * leaves status alone and answers 0, so another handler of the same id can take them. Settings are
 * read on each call and nothing is kept between calls. Several messages are merely logged through
 * LogService and answered with 0.
 */
#include "document_services.h"

#include "core_log.h"
#include "kezcore.h"
#include "kezcore_contract.h"
#include "tool_router.h"

#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <string>

namespace kezcore {
namespace {

constexpr int kPrinterDcRequest = 28;

// "SERVICE 1 1 234 a b …": zero slots past the sender's count are left out.
void LogService(int id, uint32_t message, const intptr_t* args) {
    // Only trailing zeros go: slots 5, 0, 9 followed by zeros are logged as "5 0 9".
    int count = kMaxToolArgs;
    while (count > 0 && args[count - 1] == 0)
        --count;
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " " + std::to_string(static_cast<long long>(args[i]));
    LogLine("SERVICE", "1 %d %u%s", id, message & 0xFFFF, text.c_str());
}

intptr_t ScreenNameService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if ((message & 0xFFFF) != 15)
        return 0;
    *status = 1;
    // The caller's buffer needs room for kScreenNameSize bytes, since no size comes with the
    // message. With no name set it is left untouched and the answer is 0, though the message still
    // counts as taken.
    auto* buffer = reinterpret_cast<char*>(args[0]);
    char name[kScreenNameSize] = {};
    KezGetPrivateProfileString("wkez", "ScreenName", "", name, sizeof name, nullptr);
    if (buffer == nullptr || name[0] == 0)
        return 0;
    std::memcpy(buffer, name, std::strlen(name) + 1);
    return 1;
}

intptr_t EditModeService(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    // Taken only when the setting is exactly 1; otherwise status stays as it was, as for an
    // unknown message.
    if ((message & 0xFFFF) != 62 ||
        KezGetPrivateProfileInt("wkez", "OfferEditMode", 0, nullptr) != 1)
        return 0;
    *status = 1;
    return 1;
}

intptr_t TransferService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    switch (message & 0xFFFF) {
    case 16:
        *status = 1;
        return 0;
    case 0: {
        *status = 1;
        // The forwarded message gets its own copy of the arguments and its own status, so whoever
        // handles it cannot change the caller's.
        intptr_t forwarded[kMaxToolArgs];
        std::memcpy(forwarded, args, sizeof forwarded);
        int32_t taken = 0;
        // This goes to id 7 again and so reaches TransferService too, which has no case for 21 and
        // leaves taken at 0. Only another handler can make the log line say "quiet".
        Router().Send(TOOL_KIND_MESSAGE, 7, 21, &taken, forwarded);
        if (taken != 0)
            LogLine("CANCEL", "quiet");
        else
            LogLine("CANCEL", "");
        return 0;
    }
    case 7:
        *status = 1;
        LogService(7, message, args);
        return 0;
    default:
        return 0;
    }
}

// Null when there is no default printer or its name does not fit. The caller owns the device
// context and must release it with DeleteDC.
HDC DefaultPrinterDc() {
    char name[MAX_PATH] = {};
    DWORD size = sizeof name;
    if (!GetDefaultPrinterA(name, &size) || name[0] == 0)
        return nullptr;
    return CreateDCA(nullptr, name, nullptr, nullptr);
}

intptr_t PrinterService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    switch (message & 0xFFFF) {
    case 4:
        // Other requests of (1, 8, 4) are the file-type table's.
        if (args[1] != kPrinterDcRequest)
            return 0;
        *status = 1;
        // Ownership passes on to the sender of the message. The message counts as taken even when
        // the answer is null.
        return reinterpret_cast<intptr_t>(DefaultPrinterDc());
    case 3:
    case 7:
        *status = 1;
        LogService(8, message, args);
        return 0;
    default:
        return 0;
    }
}

// Shares id 1 with other services, so it must leave every number but these four untaken.
intptr_t LoggedFormService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    switch (message & 0xFFFF) {
    case 234:
    case 244:
    case 284:
    case 291:
        *status = 1;
        LogService(1, message, args);
        return 0;
    default:
        return 0;
    }
}

} // namespace

void RegisterDocumentServices() {
    Router().Register(TOOL_KIND_MESSAGE, 13, ScreenNameService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 47, EditModeService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 7, TransferService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 8, PrinterService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 1, LoggedFormService, nullptr, 0, false);
}

// Names the same id and function pairs as the registration, because ids such as 1 and 8 have other
// handlers that must stay.
void UnregisterDocumentServices() {
    Router().Unregister(TOOL_KIND_MESSAGE, 13, ScreenNameService);
    Router().Unregister(TOOL_KIND_MESSAGE, 47, EditModeService);
    Router().Unregister(TOOL_KIND_MESSAGE, 7, TransferService);
    Router().Unregister(TOOL_KIND_MESSAGE, 8, PrinterService);
    Router().Unregister(TOOL_KIND_MESSAGE, 1, LoggedFormService);
}

} // namespace kezcore
