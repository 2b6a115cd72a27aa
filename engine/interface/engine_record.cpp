/*
 * Builds the engine's record on the first request and takes it down at shutdown. Building queries
 * the sound devices, starts the text kit, stores the record in its application data slot and then
 * installs its services and the edit commands. Shutdown withdraws the services and commands, frees
 * what hangs on the record, stops the kit and empties the slot, after which a new request builds a
 * fresh record.
 */
#include "engine_record.h"

#include "fo_text_commands.h"
#include "offscreen_buffer.h"
#include "vq_app_data_map.h"
#include "vq_clipboard.h"
#include "vq_command_stack.h"
#include "vq_debug_report.h"
#include "vq_document_defaults.h"
#include "vq_fo_instance.h"
#include "vq_item_edit_commands.h"
#include "vq_kit_hooks.h"
#include "vq_palette.h"
#include "vq_player_library.h"
#include "vq_stream_player.h"

#include <windows.h>

#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kNoColor = 0x010101;

// The text kit's default font: the canned document font, as a length-prefixed name.
void SetKitDefaultFont(KitGlobals& globals) {
    const CreationInfo& canned = GetCannedCreationInfo();
    uint8_t* font = globals.defaultFont;
    std::memcpy(font, reinterpret_cast<const uint8_t*>(&canned.documentText) + 26,
                sizeof globals.defaultFont);
    size_t length = 0;
    // Stops one byte short of the field so that the name still fits after moving up to make room
    // for its length: "Arial" becomes 5 followed by the five letters.
    while (length < sizeof globals.defaultFont - 1 && font[length])
        ++length;
    std::memmove(font + 1, font, length);
    font[0] = static_cast<uint8_t>(length);
}

// Starts the text kit on the record and shuts it down again unless released.
class KitStart {
public:
    explicit KitStart(EngineRecord& record) : record_(&record) {
        // The memory globals come first because pgInit works on them; the destructor stops the two
        // in reverse order.
        pgMemStartup(&record.kitMemGlobals, 0);
        pgInit(&record.kitGlobals, &record.kitMemGlobals);
    }
    KitStart(const KitStart&) = delete;
    KitStart& operator=(const KitStart&) = delete;
    ~KitStart() {
        if (record_) {
            pgShutdown(&record_->kitGlobals);
            pgMemShutdown(&record_->kitMemGlobals);
        }
    }
    void Release() { record_ = nullptr; }

private:
    EngineRecord* record_;
};

} // namespace

EngineRecord::EngineRecord() {
    browserInfo = CannedBrowserInfo();
}

EngineRecord::~EngineRecord() {
    // Frees the instance only. The clipboard and the kit are left to ShutDownEngine, which deals
    // with them before deleting the record.
    delete instance;
}

VqCommandStackPool& EngineRecord::GetCommandStackPool() {
    // The leading :: picks the free function; without it the method would call itself.
    return ::GetCommandStackPool();
}

void EngineRecord::QueryCapabilities() {
    VqpCapabilities capabilities{};
    capabilities.size = sizeof capabilities;
    GetPlayerLibrary().Capabilities(&capabilities);
    wavePresent = capabilities.hasWave ? 1 : 0;
    midiPresent = capabilities.hasMidi ? 1 : 0;
    capabilityQueried = 1;
}

int EngineRecord::SetLastTextStyle(const TextDefaultsRecord& record) {
    return services.SetLastTextStyle(record);
}

int EngineRecord::SetLastSeparatorStyle(const ContainerStyle& record) {
    return services.SetLastSeparatorStyle(record);
}

int EngineRecord::SetLastFrameStyle(const ContainerStyle& record) {
    return services.SetLastFrameStyle(record);
}

BrowserInfo CannedBrowserInfo() {
    BrowserInfo info;
    info.linkStyle = 4;
    info.linkColor = 0xFF0000;
    info.visitedColor = 0x800080;
    // Read from the system at each call, whereas the record keeps the colour it found when it was
    // built.
    info.backgroundColor = GetSysColor(COLOR_WINDOW);
    return info;
}

EngineRecord* FindEngineRecord() {
    return static_cast<EngineRecord*>(VqAppDataMap::GetSlot(kEngineRecordSlot));
}

EngineRecord& GetEngineRecord() {
    if (EngineRecord* record = FindEngineRecord())
        return *record;
    auto record = std::make_unique<EngineRecord>();
    record->QueryCapabilities();
    record->waveEnabled = record->wavePresent;
    record->midiEnabled = record->midiPresent;
    // Declared after the record, so if a later step throws, this is destroyed first and stops the
    // kit while the globals it works on still exist.
    KitStart kit(*record);
    KitGlobals& globals = record->kitGlobals;
    pgOSToPgColor(kNoColor, &globals.pageColor);
    pgOSToPgColor(kNoColor, &globals.backColor);
    pgOSToPgColor(kNoColor, &globals.hiliteColor);
    SetKitDefaultFont(globals);
    InstallKitHooks(&globals);
    record->instance = new VqFOInstance(); // made current
    // Until this line FindEngineRecord answers null, so a step above that called GetEngineRecord
    // would start building a second record.
    VqAppDataMap::SetSlot(kEngineRecordSlot, record.get());
    // Stopping the kit is now ShutDownEngine's task.
    kit.Release();
    SetEngineServices(&record->services);
    // The items make their edits through the engine's real commands, unless the program put
    // in its own.
    if (VqItemCommands* own = SetItemCommands(&VqEngineItemCommands::Instance()))
        SetItemCommands(own);
    if (VqTextCommands* own = SetTextCommands(&foTextCommands::Instance()))
        SetTextCommands(own);
    return *record.release();
}

void ShutDownEngine() noexcept {
    // The offscreen data and the palette do not belong to the record, so they are freed even when
    // no record was built.
    DeleteOffscreenData();
    try {
        SetEnginePalette(nullptr);
    } catch (...) {
        VqDebugReport("engine shutdown: the engine palette could not be freed");
    }
    EngineRecord* record = FindEngineRecord();
    if (!record)
        return;
    // Services installed by someone else stay in force.
    if (FindEngineServices() == &record->services)
        SetEngineServices(nullptr);
    // Taking the commands out shows whose they were: the engine's own stay out, others are put
    // back.
    if (VqItemCommands* own = SetItemCommands(nullptr); own != &VqEngineItemCommands::Instance())
        SetItemCommands(own);
    if (VqTextCommands* own = SetTextCommands(nullptr); own != &foTextCommands::Instance())
        SetTextCommands(own);
    DeleteStreamPlayer();
    delete record->clipboard;
    record->clipboard = nullptr;
    DeleteCommandStackPool();
    // The private clipboard text is a scrap of the kit's memory: it goes before the kit.
    record->services.SetPrivateClipboardText(0);
    pgShutdown(&record->kitGlobals);
    pgMemShutdown(&record->kitMemGlobals);
    // Emptied before the delete so that FindEngineRecord cannot hand out a dangling pointer.
    VqAppDataMap::SetSlot(kEngineRecordSlot, nullptr);
    delete record;
}
