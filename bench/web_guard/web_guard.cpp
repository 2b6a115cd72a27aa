// Cost of the window guard's periodic check per guarded control, over 10 and 100 visible
// controls of one form, and of one local page load in a web view whose visited list holds 100
// and 10,000 addresses.
// - The check's anchor is the Windows calls it cannot avoid for each control (visibility, the
//   rectangle, the window at the control's first point, the child walk) made directly on the
//   same windows; the check's growth 10 -> 100, divided by the anchor's, is at most 1.30.
// - A load is the tool's side of it: the navigation and the engine's notifications (allowed,
//   started, one block, title, status line, end) with their broadcasts, from a scripted engine.
//   Its anchor is the same visits in a std::list<std::string> of the same length (an insertion
//   after the current entry and the copies of address and title, the node then taken out
//   again); growth 100 -> 10,000 over the anchor's at most 1.30. Each timed run of the tool adds
//   its loads to the visited list.
#include "bench_main.h"
#include "bench_report.h"
#include "kezcore.h"
#include "web_tool.h"
#include "window_guard.h"

#include <windows.h>

#include <cstdio>
#include <iterator>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- The fake frame: controls 1..n belong to form 1000 ----

constexpr intptr_t kForm = 1000;
// Filled anew by each MeasureGuard call and read by FrameObjects. Keys are the control numbers 1
// to n plus kForm itself, and the map is global because the handler gets no context pointer.
std::map<intptr_t, HWND> g_windows;

// Answers the two lookups the bench needs from g_windows and reports through status whether the
// message was handled: 1 for 46 and 261, 0 for everything else. Only the low 16 bits select the
// case, so flags in the upper half do not matter.
intptr_t FrameObjects(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    switch (message & 0xFFFF) {
    case 46:
        *status = 1;
        // With 10 controls, key 7 gives 1000 and key 11 gives 0. The form's own key is in the map
        // too, so it also gives 1000.
        return g_windows.count(args[0]) != 0 ? kForm : 0;
    case 261: {
        *status = 1;
        // The key is the second argument here, not the first as in case 46. An unknown key gives a
        // null window handle, still with status 1.
        auto found = g_windows.find(args[1]);
        return found != g_windows.end() ? reinterpret_cast<intptr_t>(found->second) : 0;
    }
    default:
        *status = 0;
        return 0;
    }
}

// RegisterClasses sets this before any window of the guarded class exists, since GuardEditProc
// forwards every message through it.
WNDPROC g_editProc;
// Adds no behaviour. It gives the guarded class a procedure of its own, which MeasureGuard then
// names as guard.controlProc.
LRESULT CALLBACK GuardEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(g_editProc, window, message, wParam, lParam);
}

// Must run before either measurement, because both create windows of the classes registered here.
void RegisterClasses() {
    WNDCLASSA edit = {};
    // Starting from the complete description of EDIT keeps its style and its extra window bytes,
    // which the edit procedure needs. Only the procedure, instance and name are then replaced.
    GetClassInfoA(nullptr, "EDIT", &edit);
    g_editProc = edit.lpfnWndProc;
    edit.lpfnWndProc = GuardEditProc;
    edit.hInstance = GetModuleHandleA(nullptr);
    edit.lpszClassName = kezmgr::kGuardedClass;
    RegisterClassA(&edit);
    WNDCLASSA form = {};
    form.lpfnWndProc = DefWindowProcA;
    form.hInstance = GetModuleHandleA(nullptr);
    form.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    form.lpszClassName = "WebGuardBenchForm";
    RegisterClassA(&form);
}

// Volatile, so the compiler must carry out each read and write and cannot drop the anchors'
// results as unused.
volatile uintptr_t g_sink;

// Both figures are per control and per tick, so forms of different sizes can be compared directly.
struct GuardFigures {
    bench::Sample ours;
    bench::Sample anchor;
};

// Builds one form with its guarded controls, times GuardTick and then the bare Windows calls on
// the same windows, and lastly checks that the guard left the controls in place. The callers keep
// controls times ticks constant: 10 x 400 and 100 x 40 are both 4,000 control checks per run.
GuardFigures MeasureGuard(int controls, int ticks) {
    static SharedInfoBlock block = {};
    static ToolRecord record = {};
    block.instance = GetModuleHandleA(nullptr);
    kezmgr::Init(&block, &record);
    kezmgr::GuardState& guard = kezmgr::Guard();
    guard.controlProc = GuardEditProc;
    guard.parking = CreateWindowExA(0, "WebGuardBenchForm", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
    guard.flags = kezmgr::GUARD_PARK_CHILDREN | kezmgr::GUARD_PARK_COVERING;
    guard.margin = 4;
    guard.period = 0; // the bench calls the check itself

    HWND form = CreateWindowExA(0, "WebGuardBenchForm", "form", WS_POPUP | WS_VISIBLE, 0, 0, 760,
                                520, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // Drops the window handles of the previous call, whose form has been destroyed.
    g_windows.clear();
    g_windows[kForm] = form;
    std::vector<HWND> windows;
    for (int i = 0; i < controls; ++i) {
        // Ten columns 72 apart and rows 36 apart keep the 60 x 20 controls from overlapping.
        // Control 37 lands at 524, 128, and the last of 100 ends at 728, 364, inside the 760 x 520
        // form, so no control hides another from WindowFromPoint.
        HWND control = CreateWindowExA(0, kezmgr::kGuardedClass, "text", WS_CHILD | WS_VISIBLE,
                                       20 + (i % 10) * 72, 20 + (i / 10) * 36, 60, 20, form,
                                       nullptr, GetModuleHandleA(nullptr), nullptr);
        windows.push_back(control);
        // Numbers start at 1. The map entry comes before GuardControl, so a lookup through
        // FrameObjects finds the window from then on.
        g_windows[i + 1] = control;
        kezmgr::GuardControl(static_cast<uint32_t>(i + 1));
    }
    kezmgr::SubclassGuardedControls(kezmgr::FormNode(kForm));

    GuardFigures figures;
    figures.ours = bench::PerUnit(bench::Measure([&] {
                                      for (int t = 0; t < ticks; ++t)
                                          kezmgr::GuardTick(0, 0);
                                  }),
                                  static_cast<double>(ticks) * controls);
    figures.anchor =
        bench::PerUnit(bench::Measure([&] {
                           for (int t = 0; t < ticks; ++t) {
                               // This walk runs once per tick, not once per control, so its cost
                               // per control stays at one step however many children the form has.
                               for (HWND child = GetWindow(form, GW_CHILD); child != nullptr;
                                    child = GetWindow(child, GW_HWNDNEXT)) {
                                   DWORD process = 0;
                                   GetWindowThreadProcessId(child, &process);
                                   g_sink = g_sink + process;
                               }
                               for (HWND control : windows) {
                                   RECT r;
                                   if (!IsWindowVisible(control) || !GetWindowRect(control, &r))
                                       continue;
                                   const LONG w = r.right - r.left;
                                   const LONG h = r.bottom - r.top;
                                   // GetWindowRect and WindowFromPoint both use screen
                                   // coordinates, so no conversion is needed. For a 60 x 20
                                   // control the point is 15 to the right of its left edge and 10
                                   // below its top.
                                   g_sink = g_sink + reinterpret_cast<uintptr_t>(WindowFromPoint(
                                                         POINT{r.left + w / 4, r.top + h / 2}));
                               }
                           }
                       }),
                       static_cast<double>(ticks) * controls);

    // A parked control would have another parent, so the figures count only if each one is still a
    // visible child of the form and still runs GuardWndProc.
    bool intact = true;
    for (HWND control : windows)
        intact = intact && GetParent(control) == form && IsWindowVisible(control) &&
                 reinterpret_cast<WNDPROC>(GetWindowLongPtrA(control, GWLP_WNDPROC)) ==
                     kezmgr::GuardWndProc;
    bench::Check(controls == 10 ? "guard: 10 controls guarded, none parked"
                                : "guard: 100 controls guarded, none parked",
                 intact);
    kezmgr::End(0);
    // Destroying the form destroys its child controls with it.
    DestroyWindow(form);
    return figures;
}

// ---- The scripted engine of the web views ----

BrowserEngine g_table;
// The procedure the view's window had before CreateView replaced it. Note calls it directly, so it
// has to be set before the first LoadPage.
WNDPROC g_hostProc;

intptr_t Zero(BrowserEngine*) {
    return 0;
}
// Swallows the whole command range, both ends included, so a load command starts nothing by
// itself. What follows a navigation comes solely from the notes LoadPage sends.
LRESULT CALLBACK EngineViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= QB_VIEW_LOAD && message <= QB_VIEW_MAY_CLOSE)
        return 0; // the engine's commands
    return CallWindowProcA(g_hostProc, window, message, wParam, lParam);
}
intptr_t CreateView(BrowserEngine*, HWND window) {
    g_hostProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EngineViewProc)));
    return 1;
}
intptr_t Version(BrowserEngine*) {
    return 4;
}
// Reports success without writing to the record, so the caller keeps whatever it had put there.
intptr_t Settings(BrowserEngine*, BrowserSettings*) {
    return 1;
}
intptr_t SetSettings(BrowserEngine*, const BrowserSettings*) {
    return 1;
}
intptr_t Agent(BrowserEngine*, const char*) {
    return 1;
}
// Nothing to free: the table is a global that LoadScripted hands out again on the next load.
void Release(BrowserEngine*) {}
// Ignores the callback, since this engine reports through Note instead. Each call fills and
// returns the same table.
BrowserEngine* LoadScripted(HelperCallback) {
    g_table.release = Release;
    g_table.entry1 = g_table.entry6 = g_table.entry7 = g_table.entry8 = g_table.entry9 = Zero;
    g_table.entry11 = g_table.entry12 = g_table.entry13 = g_table.entry14 = Zero;
    g_table.createView = CreateView;
    g_table.getSettings = Settings;
    g_table.setSettings = SetSettings;
    g_table.setUserAgent = Agent;
    g_table.version = Version;
    return &g_table;
}

// Goes straight to the host procedure, past EngineViewProc, and returns only once the note has
// been handled. That lets LoadPage pass pointers to its local records.
void Note(HWND view, UINT message, WPARAM wParam, const void* data) {
    CallWindowProcA(g_hostProc, view, message, wParam, reinterpret_cast<LPARAM>(data));
}

// Plays one complete load in the order of a real one. Each call is expected to add exactly one
// entry to the visited list, which the checks in MeasureNavigation count on.
void LoadPage(kezweb::WebViewRecord* view, const std::string& address) {
    kezweb::NavigateView(view, address.c_str());
    QbLoadQuery query = {address.c_str(), 0};
    Note(view->window, QB_NOTE_BEFORE_LOAD, 0, &query);
    Note(view->window, QB_NOTE_LOAD_STARTED, 0, nullptr);
    QbLoadProgress progress = {address.c_str(), 4096, 4096, 100};
    Note(view->window, QB_NOTE_PROGRESS, 0, &progress);
    Note(view->window, QB_NOTE_TITLE, 0, "A page title");
    Note(view->window, QB_NOTE_STATUS_LINE, 0, "Done");
    QbLoadEnd end = {address.c_str()};
    Note(view->window, QB_NOTE_LOAD_ENDED, 0, &end);
}

// Different numbers give different addresses, so a rising counter never visits the same page
// twice.
std::string Address(int i) {
    return "file:///C:/pages/page" + std::to_string(i) + ".htm";
}

struct WebFigures {
    bench::Sample ours;
    bench::Sample anchor;
};

// Creates a web view on the scripted engine, fills its visited list through the same LoadPage that
// is timed later, then times further loads and the list anchor.
WebFigures MeasureNavigation(int visited, int loads) {
    static SharedInfoBlock block = {};
    static ToolRecord record = {};
    record.instance = GetModuleHandleA(nullptr);
    // Set before Init, so the scripted table is in place before the tool can ask for an engine.
    kezweb::SetEngineLoader(LoadScripted);
    kezweb::Init(GetModuleHandleA(nullptr), &block, &record, 1);
    HWND parent = CreateWindowExA(0, "WebGuardBenchForm", "web", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                  300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // The tool object holds a pointer to this local, so the window is destroyed and the tool ended
    // before either return.
    HWND variable = nullptr;
    ToolObjectRecord object = {};
    object.parentWindow = parent;
    object.ownerToolId = kezweb::kToolId;
    object.currentWidth = object.requestedWidth = 300;
    object.currentHeight = object.requestedHeight = 200;
    object.windowVariable = &variable;
    kezweb::CreateWebView(&object);
    kezweb::WebViewRecord* view = kezweb::FirstView();
    if (!bench::Check("web: the view was made", view != nullptr)) {
        DestroyWindow(parent);
        kezweb::End(0);
        return {};
    }
    for (int i = 0; i < visited; ++i)
        LoadPage(view, Address(i));
    bench::Check(visited == 100 ? "web: 100 addresses visited" : "web: 10000 addresses visited",
                 kezweb::VisitedCount(view) == static_cast<size_t>(visited));

    // Never reset between timed runs, so every load gets a new address and the counter doubles as
    // the expected length of the list. From 100 visited, one run of 300 loads leaves it at 400.
    int next = visited;
    WebFigures figures;
    figures.ours = bench::PerUnit(bench::Measure(
                                      [&] {
                                          for (int i = 0; i < loads; ++i)
                                              LoadPage(view, Address(next++));
                                      },
                                      15),
                                  loads);
    // The anchor keeps its list at the same length: each visit's node goes again after it, so
    // it can run long enough to be timed.
    std::list<std::string> list;
    for (int i = 0; i < visited; ++i)
        list.push_back(Address(i));
    // Needs at least one entry. List iterators survive insertions and erasures of other nodes, so
    // this one stays valid through every run.
    const auto current = std::prev(list.end());
    // With 300 loads this makes 30,000 visits per run; the division below uses the same number, so
    // the figure is still per visit.
    const int anchorLoads = loads * 100;
    std::string pending;
    std::string title;
    figures.anchor = bench::PerUnit(bench::Measure(
                                        [&] {
                                            for (int i = 0; i < anchorLoads; ++i) {
                                                // The mask cycles through 1,024 addresses: with 100
                                                // visited they run from 100 to 1,123, then start
                                                // again. Repeats do not matter, as each node is
                                                // erased before the next is added.
                                                pending = Address(visited + (i & 1023));
                                                const auto added =
                                                    list.insert(std::next(current), pending);
                                                title = "A page title";
                                                g_sink = g_sink + added->size() + title.size();
                                                list.erase(added);
                                            }
                                        },
                                        15),
                                    anchorLoads);
    bench::Check("web: every load was visited",
                 kezweb::VisitedCount(view) == static_cast<size_t>(next));
    DestroyWindow(parent);
    kezweb::End(0);
    return figures;
}

// Returns at once, so a wait that goes through the sleep seam adds nothing to the timings.
void NoSleep(DWORD) {}

} // namespace

#include "sleep_seam.h"

static void RunBenchmark() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // GetTempPathA ends its result with a backslash, so the name can follow directly. The process
    // id keeps two benches running at once out of each other's folder.
    const std::string folder =
        std::string(base) + "web_guard_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    DiagConfigure((folder + "\\DIAG.DAT").c_str(), 8, 10000, 4, 5000);
    static SharedInfoBlock block = {};
    KezInit(&block);
    RegisterToolHandler(1, 1, FrameObjects, nullptr, 0);
    // Static because the seam is given its address, which has to stay valid until
    // SetSleepSeam(nullptr) below.
    static const SleepSeam kNoSleep = {NoSleep};
    SetSleepSeam(&kNoSleep);
    RegisterClasses();

    const GuardFigures few = MeasureGuard(10, 400);
    const GuardFigures many = MeasureGuard(100, 40);
    bench::PrintSample("guard tick per control, 10 controls", few.ours, 1e6, "us");
    bench::PrintSample("guard tick per control, 100 controls", many.ours, 1e6, "us");
    bench::PrintSample("anchor per control, 10 controls", few.anchor, 1e6, "us");
    bench::PrintSample("anchor per control, 100 controls", many.anchor, 1e6, "us");
    bench::CheckGrowth("guard tick per control 10 -> 100", few.ours, many.ours, few.anchor,
                       many.anchor);

    const WebFigures shortList = MeasureNavigation(100, 300);
    const WebFigures longList = MeasureNavigation(10000, 300);
    bench::PrintSample("navigation, 100 visited", shortList.ours, 1e6, "us");
    bench::PrintSample("navigation, 10000 visited", longList.ours, 1e6, "us");
    bench::PrintSample("anchor visit, 100 entries", shortList.anchor, 1e6, "us");
    bench::PrintSample("anchor visit, 10000 entries", longList.anchor, 1e6, "us");
    bench::CheckGrowth("navigation 100 -> 10000 visited", shortList.ours, longList.ours,
                       shortList.anchor, longList.anchor);

    // Takes the same numbers and function as the registration, and comes after the last
    // measurement, since the guard finds its controls through this handler.
    UnregisterToolHandler(1, 1, FrameObjects);
    SetSleepSeam(nullptr);
    KezFinalStep();
    // The files go after the final step, and the folder last, because RemoveDirectoryA removes
    // only an empty directory.
    DeleteFileA((folder + "\\DIAG.DAT").c_str());
    DeleteFileA((folder + "\\kezcore.log").c_str());
    RemoveDirectoryA(folder.c_str());
}

int main() {
    return bench::Main(RunBenchmark);
}
