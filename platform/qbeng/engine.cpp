/*
 * Shows local pages inside windows owned by a host program. CreateView replaces a window's
 * procedure with ViewProc, which carries out the host's commands and passes other messages and its
 * own notes to the host's former procedure. A load runs as a chain of posted messages: Step asks
 * the host, fetches the bytes, reports progress, then shows the page and ends. Because the host
 * can stop a load, start another or close the window during any note, steps carry a token that
 * goes stale when their load ends. The host reaches all this through a table of functions from
 * QbEngInit.
 */
#include "engine.h"

#include "page_text.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qbeng {
namespace {

constexpr char kHomeScheme[] = "x-$home$";
constexpr size_t kBlock = 4096;
// 16,777,216 bytes. The limit also keeps page sizes well within the int32_t and DWORD values they
// are later cast to.
constexpr size_t kMaxPage = 16u << 20;
constexpr int kLineHeight = 18;
constexpr int kMargin = 6;

// Private steps of a load, posted to the view: wParam is the load's token.
constexpr UINT QB_STEP = WM_APP + 0x151;
constexpr UINT QB_FIRST = WM_APP + 0x152;

// A clickable area in client coordinates. The link number indexes page.links, and a link made of
// several runs gets several boxes.
struct LinkBox {
    RECT box;
    int link;
};

// What a load must remember between two posted steps. StartLoad replaces it as a whole, so nothing
// of an earlier load carries over.
struct Load {
    uint32_t token = 0;
    std::string address;
    bool newEntry = false; // a new address (not back, forward or reload)
    int step = 0;
    std::string bytes;
    size_t sent = 0;
    bool shown = false; // a page the engine draws
    std::string contentType;
    std::string path;
};

// State of one window. The engine's map owns it through a shared_ptr, and ViewProc holds a second
// reference while a message runs, so closing the window inside a note does not free the View under
// its callers.
struct View {
    HWND window = nullptr;
    bool closed = false; // the window is gone; steps still on the stack end
    WNDPROC host = nullptr;
    bool loadAsked = false;
    bool loading = false;
    // Raised when a load starts and again when it ends. A posted step counts only if its token
    // still equals this one.
    uint32_t token = 0;
    Load load;
    std::vector<std::string> history; // the engine's back and forward list
    // -1 while the history is empty; otherwise the entry that was last added or moved to.
    int index = -1;
    bool pageShown = false;
    std::string pageAddress;
    std::string pageBytes;
    Page page;
    std::vector<LinkBox> links;
};

struct Engine {
    // Must stay the first member: the host passes back a pointer to this table, and Self casts it
    // straight to the Engine.
    BrowserEngine table = {};
    HelperCallback helper = nullptr;
    BrowserSettings settings = {};
    std::string userAgent;
    std::map<HWND, std::shared_ptr<View>> views;
};

// The window procedure receives no engine pointer, so it finds its view through this one.
Engine* g_engine;

Engine* Self(BrowserEngine* table) {
    return reinterpret_cast<Engine*>(table);
}

std::shared_ptr<View> SharedView(HWND window) {
    if (g_engine == nullptr)
        return nullptr;
    auto found = g_engine->views.find(window);
    return found != g_engine->views.end() ? found->second : nullptr;
}

// The returned pointer is not counted as an owner; it lasts only as long as the map entry or
// another shared_ptr does.
View* ViewOf(HWND window) {
    return SharedView(window).get();
}

// The view that holds a window, itself or one of its ancestors.
View* ViewHolding(HWND window) {
    for (HWND at = window; at != nullptr; at = GetParent(at)) {
        if (View* view = ViewOf(at))
            return view;
    }
    return nullptr;
}

// Calls the host's former procedure directly and waits for it. The host may send commands back
// before this returns, so callers must check their state again afterwards.
LRESULT Notify(View* view, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(view->host, view->window, message, wParam, lParam);
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string HomePage() {
    // Read each time the page is built, so a changed user agent appears on the next load of the
    // home page.
    const std::string agent = g_engine != nullptr ? g_engine->userAgent : std::string();
    return "<html><head><title>Kez Home</title></head><body><h1>Kezworks Web</h1>"
           "<p>This browser shows pages stored on this computer.</p><p>User agent: " +
           Escaped(agent) + "</p></body></html>";
}

bool EndsWithNoCase(const std::string& text, const char* ending) {
    const size_t length = std::strlen(ending);
    // The length is compared first, since a shorter text would put the start pointer before its
    // beginning.
    return text.size() >= length && _stricmp(text.c_str() + text.size() - length, ending) == 0;
}

// The name's ending alone decides whether a file is drawn here or offered to the helper; the
// contents are not examined.
bool Shown(const std::string& path) {
    return EndsWithNoCase(path, ".htm") || EndsWithNoCase(path, ".html") ||
           EndsWithNoCase(path, ".txt");
}

void Post(View* view, UINT message) {
    PostMessageA(view->window, message, view->token, 0);
}

// Clears loading and raises the token before the host hears of the end, so a load started from
// inside the note finds nothing left to stop.
void Finish(View* view, int32_t code) {
    view->loading = false;
    ++view->token; // later steps of this load find nothing to do
    // The host may start another load while it hears of this one's end.
    const std::string address = view->load.address;
    QbLoadEnd end = {address.c_str()};
    Notify(view, QB_NOTE_LOAD_ENDED, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(&end));
}

// Ends a running load first, then queues step 0. If token 4 is running, Finish makes it 5 and the
// new load gets 6, so a step still queued with 4 is ignored. The address must not refer to
// view->load.address, which is cleared before it is read.
void StartLoad(View* view, const std::string& address, bool newEntry) {
    if (view->loading)
        Finish(view, QB_LOAD_STOPPED);
    // Keeps the queued QB_FIRST from replacing this load with the home address.
    view->loadAsked = true;
    view->loading = true;
    view->load = Load{};
    view->load.token = ++view->token;
    view->load.address = address;
    view->load.newEntry = newEntry;
    // Posting instead of calling lets the host's message loop run between steps, so a stop command
    // can get in.
    Post(view, QB_STEP);
}

// Undoes Copy's new[] for both strings and then frees the request. The request carries this
// function's address, so whoever holds it can free it with the matching delete.
void ReleaseRequest(HelperRequest* request) {
    delete[] const_cast<char*>(request->contentType);
    delete[] const_cast<char*>(request->path);
    delete request;
}

char* Copy(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The file behind an address: 0 and the bytes, or the result code of the failure.
int32_t Fetch(const std::string& address, std::string* bytes, std::string* path) {
    if (SchemeOf(address) == kHomeScheme) {
        *bytes = HomePage();
        *path = "home.htm";
        return QB_LOAD_SHOWN;
    }
    *path = LocalPathOf(address);
    if (path->empty())
        return QB_LOAD_UNREACHABLE;
    // A directory has valid attributes, so it is tested separately and reported as not found.
    const DWORD attributes = GetFileAttributesA(path->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return QB_LOAD_NOT_FOUND;
    std::ifstream in(*path, std::ios::binary);
    if (!in)
        return QB_LOAD_READ_ERROR;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg answers -1 when the seek or the stream has failed.
    if (size < 0)
        return QB_LOAD_READ_ERROR;
    if (static_cast<unsigned long long>(size) > kMaxPage)
        return QB_LOAD_NO_MEMORY;
    in.seekg(0);
    // Turned into a result code here because an exception would end in ViewProc's catch, with the
    // load still marked as running and no further step posted.
    try {
        bytes->resize(static_cast<size_t>(size));
    } catch (...) {
        return QB_LOAD_NO_MEMORY;
    }
    // An empty file skips the read and counts as a success.
    if (!bytes->empty() && !in.read(bytes->data(), static_cast<std::streamsize>(bytes->size())))
        return QB_LOAD_READ_ERROR;
    return QB_LOAD_SHOWN;
}

void Layout(View* view, HDC dc, bool draw);

// Copies address and bytes out of the load, so the page on screen can still be reloaded, saved and
// copied after another load has replaced view->load.
void ShowPage(View* view) {
    Load& load = view->load;
    view->pageShown = true;
    view->pageAddress = load.address;
    view->pageBytes = load.bytes;
    view->page =
        EndsWithNoCase(load.path, ".txt") ? ParsePlainText(load.bytes) : ParseHtml(load.bytes);
    if (load.newEntry) {
        // Cuts off the forward entries. With A, B, C and index 0, resizing to 1 leaves A; adding D
        // gives A, D and index 1. An index of -1 resizes to 0.
        view->history.resize(static_cast<size_t>(view->index + 1));
        view->history.push_back(load.address);
        view->index = static_cast<int>(view->history.size()) - 1;
    }
    // Links can be clicked before the first paint.
    if (HDC dc = GetDC(view->window)) {
        Layout(view, dc, false);
        ReleaseDC(view->window, dc);
    }
    InvalidateRect(view->window, nullptr, TRUE);
}

// Does one step per message: 0 asks for permission and checks the scheme, 1 fetches, and later
// ones report a block or show the page. Unless the load ends, a step finishes by posting the next.
void Step(View* view) {
    Load& load = view->load;
    // Copied because load refers to view->load, which a new StartLoad overwrites in place.
    // Comparing load.token afterwards would match the new load and let the old step carry on.
    const uint32_t token = load.token;
    // The host may stop the load, start another or close the view while it hears of a step.
    auto alive = [view, token] { return !view->closed && view->loading && view->token == token; };
    switch (load.step++) {
    case 0: {
        // Back, forward and reload go ahead without asking the host.
        if (load.newEntry) {
            QbLoadQuery query = {load.address.c_str(), 1};
            Notify(view, QB_NOTE_BEFORE_LOAD, 0, reinterpret_cast<LPARAM>(&query));
            if (!alive())
                return;
            // A refused load ends quietly: the state is cleared as in Finish, but no end note is
            // sent.
            if (query.allowed == 0) {
                view->loading = false;
                ++view->token;
                return;
            }
        }
        const std::string scheme = SchemeOf(load.address);
        // An address without a scheme passes and is left to LocalPathOf in the next step.
        if (!scheme.empty() && scheme != "file" && scheme != kHomeScheme) {
            Finish(view, QB_LOAD_UNREACHABLE);
            return;
        }
        Post(view, QB_STEP);
        return;
    }
    case 1: {
        Notify(view, QB_NOTE_LOAD_STARTED, 0, 0);
        if (!alive())
            return;
        // Reads the whole file at once; the progress steps that follow only count through bytes
        // already in memory.
        const int32_t code = Fetch(load.address, &load.bytes, &load.path);
        if (code != QB_LOAD_SHOWN) {
            Finish(view, code);
            return;
        }
        load.shown = Shown(load.path);
        if (!load.shown) {
            load.contentType =
                EndsWithNoCase(load.path, ".au") ? "audio/basic" : "application/unknown";
            auto* request =
                new HelperRequest{0, ReleaseRequest, Copy(load.contentType), Copy(load.path)};
            // A nonzero answer means the helper has taken over the request and its release. With
            // no helper, or an answer of 0, it is freed here.
            if (g_engine->helper == nullptr || g_engine->helper(request) == 0)
                ReleaseRequest(request);
            if (alive())
                Finish(view, QB_LOAD_HANDED_ON);
            return;
        }
        Post(view, QB_STEP);
        return;
    }
    default:
        break;
    }
    // One progress report per block, then the title, the status line and the end.
    if (load.sent < load.bytes.size()) {
        // A page of 10,000 bytes is reported at 4096, 8192 and 10,000, which gives 40, 81 and 100
        // percent. An empty page never enters this branch, so total is not zero in the division.
        load.sent = std::min(load.bytes.size(), load.sent + kBlock);
        const auto total = static_cast<int32_t>(load.bytes.size());
        const auto received = static_cast<int32_t>(load.sent);
        QbLoadProgress progress = {load.address.c_str(), total, received,
                                   static_cast<int32_t>(100LL * received / total)};
        Notify(view, QB_NOTE_PROGRESS, 0, reinterpret_cast<LPARAM>(&progress));
        if (alive())
            Post(view, QB_STEP);
        return;
    }
    ShowPage(view);
    // Pages without a title are announced by the file name in their address.
    const std::string title =
        view->page.title.empty() ? FileNameOf(load.address) : view->page.title;
    Notify(view, QB_NOTE_TITLE, 0, reinterpret_cast<LPARAM>(title.c_str()));
    if (!alive())
        return;
    Notify(view, QB_NOTE_STATUS_LINE, 0, reinterpret_cast<LPARAM>("Done"));
    if (alive())
        Finish(view, QB_LOAD_SHOWN);
}

// Moves the index before the load begins, so the position stays changed even if the load then
// fails or is stopped. Steps beyond either end are ignored.
void MoveInHistory(View* view, int by) {
    const int target = view->index + by;
    if (target < 0 || target >= static_cast<int>(view->history.size()))
        return;
    view->index = target;
    StartLoad(view, view->history[static_cast<size_t>(target)], false);
}

void Reload(View* view) {
    if (view->pageShown)
        StartLoad(view, view->pageAddress, false);
}

void Stop(View* view) {
    if (view->loading)
        Finish(view, QB_LOAD_STOPPED);
}

void CopyText(View* view) {
    if (!view->pageShown || !OpenClipboard(view->window))
        return;
    const std::string text = view->page.PlainText();
    // Must follow OpenClipboard and come before SetClipboardData, as it makes this window the
    // clipboard's owner.
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (void* bytes = GlobalLock(memory)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            // On success the system owns the memory and it must not be freed here; only a failed
            // call leaves it with us.
            if (SetClipboardData(CF_TEXT, memory) == nullptr)
                GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// Writes the page under its file name into the current directory.
LRESULT SavePage(View* view) {
    if (!view->pageShown)
        return 0;
    std::string name = FileNameOf(view->pageAddress);
    // A name such as "a?b.htm" cannot be a Windows file name, and a separator or colon would lead
    // out of the current directory, so the fixed name takes its place.
    if (name.empty() || name.find_first_of("\\/:*?\"<>|") != std::string::npos)
        name = "page.htm";
    // CREATE_ALWAYS replaces an existing file of the same name without asking.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, view->pageBytes.data(),
                              static_cast<DWORD>(view->pageBytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as failure, though the partial file stays on disk.
    return ok && written == view->pageBytes.size();
}

// Draws the page into dc (or only measures it when draw is false) and notes where its links lie.
void Layout(View* view, HDC dc, bool draw) {
    HFONT plain = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA description = {};
    GetObjectA(plain, sizeof description, &description);
    description.lfUnderline = TRUE;
    // The stock font belongs to the system, but this copy is ours and has to be deleted at the
    // end.
    HFONT underlined = CreateFontIndirectA(&description);
    HGDIOBJ previous = SelectObject(dc, plain);
    SetBkMode(dc, TRANSPARENT);
    // Rebuilt on each pass, as otherwise every paint would add the same boxes again.
    view->links.clear();
    int y = kMargin;
    for (const auto& line : view->page.lines) {
        int x = kMargin;
        for (const PageRun& run : line) {
            const bool link = run.link >= 0;
            SelectObject(dc, link ? underlined : plain);
            SetTextColor(dc, link ? RGB(0, 0, 255) : RGB(0, 0, 0));
            SIZE size = {};
            GetTextExtentPoint32A(dc, run.text.c_str(), static_cast<int>(run.text.size()), &size);
            if (draw)
                TextOutA(dc, x, y, run.text.c_str(), static_cast<int>(run.text.size()));
            // The first run of a page, if it is a link 40 pixels wide, gets the box (6, 6, 46,
            // 24). PtInRect leaves out the right and bottom edges, so neighbouring boxes do not
            // share a pixel.
            if (link)
                view->links.push_back({{x, y, x + size.cx, y + kLineHeight}, run.link});
            x += size.cx;
        }
        y += kLineHeight;
    }
    // The underlined font may still be selected, and GDI objects must be taken out of the device
    // context before they are deleted.
    SelectObject(dc, previous);
    if (underlined != nullptr)
        DeleteObject(underlined);
}

void Paint(View* view) {
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(view->window, &paint);
    Layout(view, dc, true);
    EndPaint(view->window, &paint);
}

// Uses the boxes noted by the last Layout. It returns right after StartLoad, because the host may
// run inside that call and cause the links to be rebuilt while this loop is walking them.
void Click(View* view, POINT point) {
    for (const LinkBox& box : view->links) {
        if (PtInRect(&box.box, point) && box.link < static_cast<int>(view->page.links.size())) {
            const std::string target =
                ResolveLink(view->pageAddress, view->page.links[static_cast<size_t>(box.link)]);
            StartLoad(view, target, true);
            return;
        }
    }
}

// Commands of the host; answers whether the message was one.
bool Command(View* view, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
    case QB_VIEW_LOAD: {
        // An address from another thread or process would be a pointer into someone else's
        // memory.
        const auto* address = reinterpret_cast<const char*>(lParam);
        if (InSendMessage() || address == nullptr)
            return true;
        StartLoad(view, address, true);
        *result = 1;
        return true;
    }
    case QB_VIEW_RELOAD:
        (void)wParam;
        Reload(view);
        return true;
    case QB_VIEW_IS_LOADING:
        *result = view->loading ? 1 : 0;
        return true;
    case QB_VIEW_BACK:
        MoveInHistory(view, -1);
        return true;
    case QB_VIEW_PAGE_SIZE:
        *result = view->pageShown ? static_cast<LRESULT>(view->pageBytes.size()) : 0;
        return true;
    case QB_VIEW_FORWARD:
        MoveInHistory(view, 1);
        return true;
    case QB_VIEW_STOP:
        Stop(view);
        return true;
    case QB_VIEW_MAY_COPY:
    case QB_VIEW_MAY_SAVE:
        *result = view->pageShown ? 1 : 0;
        return true;
    case QB_VIEW_COPY:
        CopyText(view);
        return true;
    case QB_VIEW_SAVE:
        *result = SavePage(view);
        return true;
    // Printing is answered with 0 for both the question and the command.
    case QB_VIEW_MAY_PRINT:
    case QB_VIEW_PRINT:
        return true;
    case QB_VIEW_MAY_CLOSE:
        *result = 1;
        return true;
    default:
        // Numbers between the known commands are answered with 0 here and do not reach the host's
        // procedure.
        return message > QB_VIEW_LOAD && message < QB_VIEW_MAY_CLOSE; // unused commands
    }
}

// Tries host commands first, then the engine's own steps and the few window messages it needs; the
// rest goes to the host. Windows without a view get the default handling.
LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::shared_ptr<View> held = SharedView(window); // lives while this message runs
    View* view = held.get();
    if (view == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    try {
        LRESULT result = 0;
        if (Command(view, message, wParam, lParam, &result))
            return result;
        switch (message) {
        case QB_STEP:
            // Drops steps left in the queue by a load that has since ended or been replaced.
            if (view->loading && wParam == view->token)
                Step(view);
            return 0;
        // Posted by CreateView, so it arrives after the host has had the chance to ask for a load
        // itself. Only if it has not is the host asked to fill in a home address; 0 means none.
        case QB_FIRST:
            if (!view->loadAsked) {
                intptr_t word = 0;
                Notify(view, QB_NOTE_HOME_ADDRESS, 0, reinterpret_cast<LPARAM>(&word));
                if (word != 0)
                    StartLoad(view, reinterpret_cast<const char*>(word), true);
            }
            return 0;
        case WM_PAINT:
            Paint(view);
            return 0;
        case WM_LBUTTONDOWN:
            // LOWORD and HIWORD are unsigned, so the casts to short keep negative coordinates:
            // 0xFFFF becomes -1. The click then goes on to the host as well.
            Click(view,
                  POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            break;
        // The last message a window receives. Setting closed ends steps further up the stack, and
        // the host's procedure is put back before the entry goes. The shared_ptr held above keeps
        // the View valid until this returns.
        case WM_NCDESTROY: {
            WNDPROC host = view->host;
            view->closed = true;
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(host));
            g_engine->views.erase(window);
            return CallWindowProcA(host, window, message, wParam, lParam);
        }
        default:
            break;
        }
        return Notify(view, message, wParam, lParam);
    } catch (...) {
        // C++ exceptions must not pass through a window procedure into the system code that called
        // it.
        return 0;
    }
}

// ---- Entries ----

void Release(BrowserEngine* table) {
    Engine* engine = Self(table);
    for (auto& [window, view] : engine->views) {
        // Puts the host's procedure back only where ViewProc is still the current one; if
        // something else has replaced it since, overwriting that would cut it out of the chain.
        if (IsWindow(window) &&
            reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) == ViewProc)
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(view->host));
    }
    // Cleared before the delete, so later messages find no view and a new engine can be created.
    if (g_engine == engine)
        g_engine = nullptr;
    delete engine;
}

// Fills table entries that do nothing here, so that a host calling one gets 0 instead of jumping
// through a null pointer.
intptr_t Unused(BrowserEngine*) {
    return 0;
}

// Answers 1 when the key belonged to a view, even if there was nothing to reload or stop. The
// window and its ancestors are searched because the focus may be in a child of the view.
intptr_t Filter(BrowserEngine*, MSG* message) {
    if (message == nullptr || message->message != WM_KEYDOWN ||
        (message->wParam != VK_F5 && message->wParam != VK_ESCAPE))
        return 0;
    View* view = ViewHolding(message->hwnd);
    if (view == nullptr)
        return 0;
    if (message->wParam == VK_F5)
        Reload(view);
    else
        Stop(view);
    return 1;
}

intptr_t CreateView(BrowserEngine* table, HWND window) {
    Engine* engine = Self(table);
    // A second view on the same window is refused: the procedure it would save as the host's would
    // be ViewProc itself, and Notify would then call it endlessly.
    if (window == nullptr || !IsWindow(window) || engine->views.count(window) != 0)
        return 0;
    auto view = std::make_shared<View>();
    view->window = window;
    View* raw = view.get();
    // Entered in the map before the procedure is replaced, so ViewProc can find the view from its
    // first message. The raw pointer stays valid because the map now owns the object.
    engine->views[window] = std::move(view);
    raw->host = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ViewProc)));
    PostMessageA(window, QB_FIRST, 0, 0);
    return 1;
}

intptr_t GetSettings(BrowserEngine* table, BrowserSettings* out) {
    if (out == nullptr)
        return 0;
    *out = Self(table)->settings;
    return 1;
}

intptr_t SetSettings(BrowserEngine* table, const BrowserSettings* in) {
    if (in == nullptr)
        return 0;
    Self(table)->settings = *in;
    return 1;
}

intptr_t SetUserAgent(BrowserEngine* table, const char* text) {
    // The text is copied, so the caller may free its own; null clears the agent.
    Self(table)->userAgent = text != nullptr ? text : "";
    return 1;
}

// The connect dialog: a template made in memory (title, the address, Connect and Cancel).
class DialogTemplate {
public:
    // Dialog items must start on a four-byte boundary, so a template of 86 bytes is padded to 88
    // before the next item.
    void Align() {
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
    }
    // Low byte first, the order in which Windows reads a WORD.
    void Word(WORD value) {
        bytes_.push_back(static_cast<uint8_t>(value));
        bytes_.push_back(static_cast<uint8_t>(value >> 8));
    }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(const std::string& text) {
        // Widens each byte to one UTF-16 unit. The cast to uint8_t prevents sign extension: 0xE9
        // becomes 0x00E9, not 0xFFE9.
        for (char c : text)
            Word(static_cast<uint8_t>(c));
        Word(0);
    }
    // Writes the fields in the fixed order of a dialog item: styles, position, id, class, text,
    // and a zero for no creation data.
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
              const std::string& text) {
        Align();
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(id);
        // 0xFFFF says that a predefined class number follows instead of a class name: 0x0080 is a
        // button, 0x0082 a static text.
        Word(0xFFFF);
        Word(atom);
        Text(text);
        Word(0);
    }
    // Points into the vector, so it is valid only until something more is added or the object goes
    // away.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

private:
    std::vector<uint8_t> bytes_;
};

INT_PTR CALLBACK ConnectProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG)
        return TRUE;
    // Escape and the close box also arrive as IDCANCEL, so every way out of the dialog other than
    // Connect answers 0.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
        return TRUE;
    }
    return FALSE;
}

intptr_t ConnectDialog(BrowserEngine*, HWND owner, const char* title, const char* address) {
    DialogTemplate dialog;
    dialog.Dword(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT);
    dialog.Dword(0);
    // The number of items, which must match the Item calls below.
    dialog.Word(3);
    dialog.Word(0);
    dialog.Word(0);
    dialog.Word(220);
    dialog.Word(64);
    dialog.Word(0);
    dialog.Word(0);
    dialog.Text(title != nullptr ? title : "");
    // Point size and font name are expected here only because DS_SETFONT is in the style; the two
    // have to be changed together.
    dialog.Word(8);
    dialog.Text("MS Shell Dlg");
    dialog.Item(SS_LEFT, 8, 8, 204, 20, 100, 0x0082,
                std::string("Connect to ") + (address != nullptr ? address : "") + "?");
    dialog.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 106, 40, 50, 14, IDOK, 0x0080, "Connect");
    dialog.Item(BS_PUSHBUTTON | WS_TABSTOP, 162, 40, 50, 14, IDCANCEL, 0x0080, "Cancel");
    const INT_PTR answer = DialogBoxIndirectParamA(nullptr, dialog.Get(), owner, ConnectProc, 0);
    // A dialog that could not be created also counts as a refusal.
    return answer == 1 ? 1 : 0;
}

intptr_t Version(BrowserEngine*) {
    return 3;
}

} // namespace

BrowserEngine* CreateEngine(HelperCallback helper) {
    // There is one engine at a time. A further call gets the same table, and its helper argument
    // is ignored.
    if (g_engine != nullptr)
        return &g_engine->table;
    auto* engine = new Engine;
    engine->helper = helper;
    BrowserEngine& table = engine->table;
    table.release = Release;
    table.entry1 = table.entry6 = table.entry7 = table.entry8 = table.entry9 = Unused;
    table.entry11 = table.entry12 = table.entry13 = table.entry14 = Unused;
    table.filter = Filter;
    table.createView = CreateView;
    table.getSettings = GetSettings;
    table.setSettings = SetSettings;
    table.setUserAgent = SetUserAgent;
    table.connectDialog = ConnectDialog;
    table.version = Version;
    // Published only once the table is complete.
    g_engine = engine;
    return &table;
}

} // namespace qbeng

extern "C" BrowserEngine* QbEngInit(uint32_t version, HelperCallback helper) {
    // The version must match exactly, as the host calls through the table by position.
    if (version != QBENG_VERSION)
        return nullptr;
    try {
        return qbeng::CreateEngine(helper);
    } catch (...) {
        return nullptr;
    }
}
