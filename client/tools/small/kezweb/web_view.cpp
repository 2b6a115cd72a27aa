// The browser engine and the view windows: loading the engine, the message filter, creating a
// view, navigating, and the engine's notifications with the broadcasts they give.
#include "web_tool.h"
#include "web_text.h"

#include "object_property.h"
#include "preference_value.h"
#include "tool_boxes.h"
#include "tool_calls.h"

#include <cstdio>
#include <cstring>

namespace kezweb {
namespace {

constexpr char kEngineFile[] = "qbengx32.dll";
// Loading stands apart from this address: it goes to the engine's home query as an argument, and
// CreateWebView does not navigate when the start property holds it.
constexpr char kHomeNull[] = "x-$home$://null";
constexpr uint32_t kStatusLineRecord = 0x14000052;
constexpr uint32_t kProxyTextsRecord = 0x14000058;
constexpr uint32_t kProxyNumberRecord = 0x14000062;
constexpr uint32_t kViewProperty = 304;
constexpr uint32_t kAddressProperty = 305;

// The engine module is loaded by its full path only: the bare name would be searched in the
// current directory, which is the download directory.
BrowserEngine* LoadEngineModule(HelperCallback helper) {
    // Without a client directory the load is given up, since a path built from an empty one would
    // no longer name the client's own module.
    const char* directory = KezGetClientDirectory();
    if (directory == nullptr || directory[0] == 0)
        return nullptr;
    char path[MAX_PATH];
    // snprintf answers the length the whole text would have had, so a result of MAX_PATH or more
    // means the path was cut, and a cut path must not reach LoadLibraryA.
    const int length = std::snprintf(path, sizeof path, "%s\\%s", directory, kEngineFile);
    if (length < 0 || length >= MAX_PATH)
        return nullptr;
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr)
        return nullptr;
    auto init = reinterpret_cast<QbEngInitProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "QbEngInit")));
    BrowserEngine* engine = init != nullptr ? init(QBENG_VERSION, helper) : nullptr;
    // A missing entry point and a refused version end alike: the module is released here, and
    // engineModule is set only for an engine that started.
    if (engine == nullptr) {
        FreeLibrary(module);
        return nullptr;
    }
    Web().engineModule = module;
    return engine;
}

EngineLoader g_loader = LoadEngineModule;

void ShowString(UINT id) {
    ToolInfoBox("%s", LoadToolString(id).c_str());
}

// Texts of the record and its nodes.
char* CopyText(const char* text, const char* tag) {
    return CopyTagText(text != nullptr ? text : "", tag, 1);
}

// Frees the address before the node, because the pointer to it lies in the node. Links are not
// mended, so the caller must be dropping the whole list or a node outside it.
void FreeNode(HistoryNode* node) {
    if (node == nullptr)
        return;
    TagFree("weburt", node->address);
    TagFree("weburl", node);
}

// Answers a node complete with its own copy of the address, or null. When the copy fails the node
// is given back, so no caller meets a node without an address.
HistoryNode* NewNode(const char* address) {
    auto* node = static_cast<HistoryNode*>(TagAlloc("weburl", sizeof(HistoryNode), 1));
    if (node == nullptr)
        return nullptr;
    node->address = CopyText(address, "weburt");
    if (node->address == nullptr) {
        TagFree("weburl", node);
        return nullptr;
    }
    return node;
}

// A new pending node replaces (and frees) the one before. The text is copied first: it may be
// the old pending node's own.
void SetPending(WebViewRecord* record, const char* address) {
    HistoryNode* node = NewNode(address);
    FreeNode(record->pending);
    record->pending = node;
}

// Inserts the address after the current node (the forward nodes stay) and makes it current.
void Visit(WebViewRecord* record, const char* address) {
    HistoryNode* node = NewNode(address);
    if (node == nullptr)
        return;
    HistoryNode* current = record->current;
    if (current == nullptr) {
        // Without a current node the new one leads the list.
        node->next = record->first;
        if (record->first != nullptr)
            record->first->previous = node;
        record->first = node;
    } else {
        node->previous = current;
        node->next = current->next;
        if (current->next != nullptr)
            current->next->previous = node;
        current->next = node;
    }
    record->current = node;
}

// Frees the record with everything it owns. The current node needs no call of its own because it
// lies in the list, while pending does because it never does. Unlink must have run before, or the
// tool's list would keep a pointer to the freed block.
void FreeRecord(WebViewRecord* record) {
    for (HistoryNode* node = record->first; node != nullptr;) {
        HistoryNode* next = node->next;
        FreeNode(node);
        node = next;
    }
    FreeNode(record->pending);
    TagFree("wwwhot", record->statusLine);
    TagFree("wwwtit", record->title);
    TagFree("wwwstm", record->statusMessage);
    TagFree("wwwcon", record);
}

// Takes the record out of the tool's list without freeing it. The head moves only when the record
// is the head, so a record that was never linked leaves the list alone.
void Unlink(WebViewRecord* record) {
    WebToolState& web = Web();
    if (record->previous != nullptr)
        record->previous->next = record->next;
    else if (web.views == record)
        web.views = record->next;
    if (record->next != nullptr)
        record->next->previous = record->previous;
    record->next = record->previous = nullptr;
}

// Null before CreateWebView has stored the record and again from WM_DESTROY on; WebViewWndProc
// then leaves the message to the default procedure.
WebViewRecord* RecordOf(HWND window) {
    return reinterpret_cast<WebViewRecord*>(GetWindowLongPtrA(window, 0));
}

bool Refused(const char* address) {
    return tool::SendShared(TOOL_KIND_MESSAGE, 24, 36, address) != 0;
}

// Both numbers are passed whatever the string uses; printf ignores surplus arguments, so a string
// with one placeholder works too. The string's placeholders must take long values, and the result
// is cut at 511 characters.
std::string Format(UINT id, long first, long second = 0) {
    const std::string format = LoadToolString(id);
    char text[512] = {};
    std::snprintf(text, sizeof text, format.c_str(), first, second);
    return text;
}

// Turns the engine's counts into a percentage and a status text; the first case that fits wins. A
// total of 1000 with 500 received shows the receiving text with 1000, and 1000 of 1000 shows the
// received text with both numbers. With nothing received, a known total comes before a bare
// percentage, which is shown as connecting.
void OnProgress(WebViewRecord* record, const QbLoadProgress* progress) {
    record->errorShown = 0;
    // A total of -1 must be tested first: any received count would be compared with it below and
    // pass for a finished load. The status message stays as it is.
    if (progress->total == -1) {
        record->progress = 0;
    } else if (progress->received != 0) {
        record->progress = static_cast<uint16_t>(progress->percent);
        const std::string text =
            progress->received < progress->total
                ? Format(IDS_WEB_RECEIVING, progress->total)
                : Format(IDS_WEB_RECEIVED, progress->total, progress->received);
        SetStatusMessage(record, text.c_str());
    } else if (progress->total != 0) {
        record->progress = 0;
        SetStatusMessage(record, Format(IDS_WEB_RECEIVING, progress->total).c_str());
    } else if (progress->percent != 0) {
        record->progress = static_cast<uint16_t>(progress->percent);
        SetStatusMessage(record, Format(IDS_WEB_CONNECTING, progress->percent).c_str());
    } else {
        SetStatusMessage(record, IdleText());
    }
    Broadcast(record, WEB_PROGRESS);
}

// Ends a load in a fixed order: progress back to 0, error report, visited list, then the closing
// broadcasts. The list is updated before them, so receivers that ask for the current address get
// the new one.
void OnLoadEnded(WebViewRecord* record, int32_t code, const char* address) {
    record->progress = 0;
    Broadcast(record, WEB_PROGRESS);
    const char* current = CurrentAddress(record);
    // An end for the address that is already current adds no second node and reports no error,
    // which covers reloads. The comparison minds case, unlike the one in NavigateView.
    if (current == nullptr || address == nullptr || std::strcmp(current, address) != 0) {
        if (code != QB_LOAD_SHOWN)
            ReportLoadError(record, code, address);
        // A load handed on did not replace the page shown, so it gets no place in the visited
        // list. Other codes do, even those reported as errors just before.
        if (code != QB_LOAD_HANDED_ON && address != nullptr) {
            Visit(record, address);
            Broadcast(record, WEB_ADDRESS_CHANGED);
        }
    }
    // Sent only when a start was announced, so receivers see starts and ends in pairs even if the
    // engine repeats an end.
    if (record->loadStarted) {
        record->loadStarted = 0;
        Broadcast(record, WEB_LOAD_ENDED);
    }
    // The flag is up only during the next broadcasts, so code that they call can tell it runs
    // inside the end of a load.
    record->endingLoad = 1;
    if (!record->errorShown && !record->revisit) {
        Broadcast(record, WEB_NEW_PAGE);
        // Setting revisit here keeps a second end notification from announcing the same page
        // again; the next accepted load clears it.
        record->revisit = 1;
    }
    Broadcast(record, WEB_ADDRESS_CHANGED);
    record->endingLoad = 0;
    // An error text in the status message has to outlast the load, so the message is reset only
    // when no error was shown.
    if (!record->errorShown)
        SetStatusMessage(record, nullptr);
}

// Goes on only when the first call answers 2 for the dropped object. The address that the second
// call answers is a block tagged "url" which this method must free, and it does so only after
// NavigateView and the broadcast are done with it.
void OnDrop(WebViewRecord* record, LPARAM object) {
    if (tool::SendShared(TOOL_KIND_MESSAGE, 24, 6, object) != 2)
        return;
    auto* address =
        reinterpret_cast<char*>(tool::SendShared(TOOL_KIND_MESSAGE, 24, 2, object, 0, 0));
    if (address == nullptr)
        return;
    NavigateView(record, address);
    Broadcast(record, WEB_DROP_OPENED);
    TagFree("url", address);
}

// Notifications of the engine (and the window's own messages) for a view with a record.
LRESULT ViewMessage(WebViewRecord* record, HWND window, UINT message, WPARAM wParam,
                    LPARAM lParam) {
    WebToolState& web = Web();
    // The test against 0 matters while no drop message is registered: WM_NULL is 0 too and would
    // be taken for a drop.
    if (message == web.dropMessage && web.dropMessage != 0) {
        // A zero wParam only asks whether the view takes drops; the answer 1 says yes and nothing
        // is opened.
        if (wParam == 0)
            return 1;
        OnDrop(record, lParam);
        return 0;
    }
    switch (message) {
    case QB_NOTE_BEFORE_LOAD: {
        auto* query = reinterpret_cast<QbLoadQuery*>(lParam);
        if (query == nullptr)
            return 0;
        // The engine reads the verdict from the allowed field, not from the return value. A
        // refused load leaves the pending node, the flags and the status message untouched.
        if (query->address == nullptr || Refused(query->address)) {
            query->allowed = 0;
            return 0;
        }
        query->allowed = 1;
        // The address is only pending here; it enters the visited list in OnLoadEnded, once the
        // load has ended.
        SetPending(record, query->address);
        Broadcast(record, WEB_NAVIGATION_ACCEPTED);
        Broadcast(record, WEB_ADDRESS_CHANGED);
        record->revisit = 0;
        SetStatusMessage(record, IdleText());
        return 0;
    }
    case QB_NOTE_LOAD_STARTED:
        // The engine may report several starts for one load; only the first is broadcast, until
        // OnLoadEnded clears the flag.
        if (!record->loadStarted) {
            record->loadStarted = 1;
            Broadcast(record, WEB_LOAD_STARTED);
        }
        return 0;
    case QB_NOTE_LOAD_ENDED: {
        const auto* end = reinterpret_cast<const QbLoadEnd*>(lParam);
        OnLoadEnded(record, static_cast<int32_t>(wParam), end != nullptr ? end->address : nullptr);
        return 0;
    }
    case QB_NOTE_PROGRESS:
        if (lParam != 0)
            OnProgress(record, reinterpret_cast<const QbLoadProgress*>(lParam));
        return 0;
    case QB_NOTE_STATUS_LINE: {
        const auto* text = reinterpret_cast<const char*>(lParam);
        if (text == nullptr)
            text = "";
        // An unchanged text causes no copy and no broadcast, which matters as the engine may
        // repeat it with each mouse move. The new copy is made before the old text is freed, so a
        // failed allocation keeps the old one.
        if (record->statusLine == nullptr || std::strcmp(record->statusLine, text) != 0) {
            char* copy = CopyText(text, "wwwhot");
            if (copy != nullptr) {
                TagFree("wwwhot", record->statusLine);
                record->statusLine = copy;
            }
            if (web.statusLineFlag)
                Broadcast(record, WEB_STATUS_LINE_CHANGED);
        }
        return 0;
    }
    case QB_NOTE_TITLE:
        SetPageTitle(record, reinterpret_cast<const char*>(lParam));
        return 0;
    case QB_NOTE_HOME_ADDRESS: {
        auto* word = reinterpret_cast<intptr_t*>(lParam);
        if (word == nullptr)
            return 0;
        *word = 0;
        tool::SendShared(TOOL_KIND_MESSAGE, 24, 37, kHomeNull, word);
        return 0;
    }
    case QB_NOTE_RELEASE:
        if (lParam != 0)
            reinterpret_cast<intptr_t*>(lParam)[2] = 0;
        return 0;
    // Focus changes are passed on for the form and then still reach DefWindowProcA, as the break
    // leads there and not to a return.
    case WM_SETFOCUS:
        tool::SendShared(TOOL_KIND_MESSAGE, 1, 316, 16, record->form);
        break;
    case WM_KILLFOCUS:
        tool::SendShared(TOOL_KIND_MESSAGE, 1, 317, 16, record->form);
        break;
    case WM_DESTROY:
        // The window forgets the record first, so messages that arrive during the calls below go
        // to the default procedure and cannot reach a record that is being taken apart.
        SetWindowLongPtrA(window, 0, 0);
        tool::SendShared(TOOL_KIND_MESSAGE, 1, 307, 16, record->form);
        // This must come before Unlink, because ViewOfForm finds only linked records. The property
        // is cleared only while it names this record, so a newer view of the same form keeps its
        // entry.
        if (ViewOfForm(record->form) == record)
            SetObjectProperty(record->form, kViewProperty, 0);
        Unlink(record);
        // Last use of the record; after the break only the window and the message's own values are
        // needed.
        FreeRecord(record);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

void SetEngineLoader(EngineLoader loader) {
    g_loader = loader != nullptr ? loader : LoadEngineModule;
}

BrowserEngine* Engine() {
    return Web().engine;
}

// The order matters: the attempt is noted before the loader runs, so a failure is not tried again,
// and the filter is hooked in only once an engine exists to receive messages.
bool LoadBrowserEngine() {
    WebToolState& web = Web();
    if (web.engine != nullptr)
        return true;
    if (web.engineTried) {
        ShowString(IDS_WEB_NO_ENGINE);
        return false;
    }
    web.engineTried = true;
    web.engine = g_loader(RunHelperApp);
    if (web.engine == nullptr) {
        ShowString(IDS_WEB_NO_ENGINE);
        return false;
    }
    SetDownloadDirectory();
    web.statusLineFlag = ReadPreferenceValue(kStatusLineRecord) != 0;
    tool::SendShared(TOOL_KIND_MESSAGE, TOOL_ID_FRAME, 14, EngineFilter);
    web.filterInstalled = true;
    return true;
}

// Answers 0 without an engine or a filter, so messages go on to normal dispatch, and turns any
// non-zero answer of the engine into 1.
int32_t EngineFilter(MSG* message) {
    BrowserEngine* engine = Web().engine;
    if (engine == nullptr || engine->filter == nullptr || message == nullptr)
        return 0;
    return engine->filter(engine, message) != 0 ? 1 : 0;
}

WebViewRecord* ViewOfForm(uint32_t form) {
    if (form == 0)
        return nullptr;
    // The pointer is only compared, never read through, since its block may already be freed. A
    // missing property gives null, which matches no record.
    auto* wanted = reinterpret_cast<WebViewRecord*>(GetObjectProperty(form, kViewProperty));
    // Only a record of the tool's own list is used: the property may be stale.
    for (WebViewRecord* record = Web().views; record != nullptr; record = record->next) {
        if (record == wanted)
            return record;
    }
    return nullptr;
}

WebViewRecord* FirstView() {
    return Web().views;
}

void Broadcast(const WebViewRecord* record, int message) {
    tool::SendShared(TOOL_KIND_SECOND_BROADCAST, TOOL_ID_BROADCAST, message, 0, 0,
                     record != nullptr ? record->form : 0, 0);
}

const char* CurrentAddress(const WebViewRecord* record) {
    return record != nullptr && record->current != nullptr ? record->current->address : nullptr;
}

size_t VisitedCount(const WebViewRecord* record) {
    size_t count = 0;
    for (const HistoryNode* node = record != nullptr ? record->first : nullptr; node != nullptr;
         node = node->next)
        ++count;
    return count;
}

// The text belongs to the current node, which SetPending does not free. Without a current node the
// pending one stays.
void MakeCurrentPending(WebViewRecord* record) {
    if (const char* current = CurrentAddress(record); current != nullptr)
        SetPending(record, current);
}

void SetTextProperty(intptr_t object, uint32_t key, const char* text) {
    tool::SendShared(TOOL_KIND_MESSAGE, 2, 3, key, 0, object, text);
}

// Starts a load in the view: leading spaces are skipped, and an empty or refused address changes
// nothing. The address becomes pending before the engine is asked.
void NavigateView(WebViewRecord* record, const char* address) {
    if (record == nullptr || address == nullptr)
        return;
    while (*address == ' ')
        ++address;
    if (*address == 0 || Refused(address))
        return;
    SetPending(record, address);
    // When the copy could not be allocated there is no pending node, and the load goes ahead with
    // the caller's text.
    const char* pending = record->pending != nullptr ? record->pending->address : address;
    const char* current = CurrentAddress(record);
    record->revisit = 0;
    if (current != nullptr) {
        const size_t length = std::strlen(pending);
        // A current address with one more slash at the end counts as the same page: current
        // "page/" has 5 characters, pending "page" has 4, the fifth is the slash and the first 4
        // match. The reverse, current "page" and pending "page/", does not count.
        record->revisit = EqualNoCase(current, pending) ||
                          (std::strlen(current) == length + 1 && current[length] == '/' &&
                           EqualNoCase(std::string(current, length), pending));
    }
    SendMessageA(record->window, QB_VIEW_LOAD, 0, reinterpret_cast<LPARAM>(pending));
    SetStatusMessage(record, IdleText());
    Broadcast(record, WEB_ADDRESS_CHANGED);
}

// Object message 0 for an object of the tool.
void CreateWebView(ToolObjectRecord* object) {
    WebToolState& web = Web();
    HWND window = CreateWindowExA(0, kViewClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, object->x,
                                  object->y, object->currentWidth, object->currentHeight,
                                  object->parentWindow, nullptr, web.instance, nullptr);
    if (window == nullptr)
        return;
    object->createdWindow = window;
    if (!LoadBrowserEngine())
        return;
    if (object->windowVariable != nullptr)
        *object->windowVariable = window;
    const auto form =
        static_cast<uint32_t>(tool::SendShared(TOOL_KIND_MESSAGE, 1, 46, object->formObject));
    tool::SendShared(TOOL_KIND_MESSAGE, 1, 353, 16, form, 0, 0, kToolId, window);
    BrowserEngine* engine = web.engine;
    // The window has no record yet, so whatever the engine sends it during this call goes to the
    // default procedure.
    if (engine->createView == nullptr || engine->createView(engine, window) == 0) {
        ShowString(IDS_WEB_NO_VIEW);
        return;
    }

    BrowserSettings settings;
    std::memset(&settings, 0, sizeof settings);
    // The engine's present settings are read first and written back below, so a proxy text without
    // a preference keeps the engine's value. Unlike the texts, the number is always overwritten.
    if (engine->getSettings != nullptr)
        engine->getSettings(engine, &settings);
    struct ProxyText {
        const char* name;
        char* field;
        size_t size;
    };
    const ProxyText texts[] = {{"portHTTP", settings.proxyPort, sizeof settings.proxyPort},
                               {"proxHTTP", settings.proxyHost, sizeof settings.proxyHost},
                               {"proxOpt", settings.proxyOptions, sizeof settings.proxyOptions}};
    for (const ProxyText& text : texts) {
        const auto* value = reinterpret_cast<const char*>(
            tool::SendShared(TOOL_KIND_MESSAGE, 9, 20, kProxyTextsRecord, text.name));
        if (value != nullptr && value[0] != 0)
            std::snprintf(text.field, text.size, "%s", value);
    }
    std::snprintf(settings.number, sizeof settings.number, "%lu",
                  static_cast<unsigned long>(ReadPreferenceValue(kProxyNumberRecord)));
    if (engine->setSettings != nullptr)
        engine->setSettings(engine, &settings);
    web.engineVersion = engine->version != nullptr ? static_cast<long>(engine->version(engine)) : 0;
    SetUserAgent();

    auto* record = static_cast<WebViewRecord*>(TagAlloc("wwwcon", sizeof(WebViewRecord), 1));
    if (record == nullptr)
        return;
    // Window and form are filled in before the record is attached, because ViewMessage uses the
    // form as soon as it finds the record.
    record->window = window;
    record->form = form;
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(record));
    SetObjectProperty(form, kViewProperty, reinterpret_cast<intptr_t>(record));
    // The new record goes to the head of the list, so FirstView answers the view created last.
    record->next = web.views;
    if (web.views != nullptr)
        web.views->previous = record;
    web.views = record;

    // An object with a window variable gets its handle there and no start address; only the others
    // load the address kept as property 305.
    if (object->windowVariable == nullptr) {
        char start[1024] = {};
        tool::SendShared(TOOL_KIND_MESSAGE, 2, 2, kAddressProperty, 0, form, start);
        start[sizeof start - 1] = 0;
        if (start[0] != 0 && std::strcmp(start, kHomeNull) != 0)
            NavigateView(record, start);
    }
    // Comes after the record is attached, so that the WM_SETFOCUS it causes reaches ViewMessage
    // and is passed on for the form.
    SetFocus(window);
    tool::Post(TOOL_KIND_MESSAGE, 1, 316, 16, form);
}

// Messages sent while the window is being created find no record and need the default procedure,
// or creation would fail. Exceptions are stopped here and answered with 0, since they must not
// pass through the system's message dispatch.
LRESULT CALLBACK WebViewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        WebViewRecord* record = RecordOf(window);
        if (record != nullptr)
            return ViewMessage(record, window, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace kezweb
