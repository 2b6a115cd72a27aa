/*
 * Opens MDI forms from built-in or file templates and keeps the forms, their objects and the
 * properties of both in one state block, keyed by handle. OpenFormWith reads the template, makes
 * the window and its controls, offers each object to the tools through the router and then runs
 * the atoms. FormProc passes size changes on to the objects and turns the destruction of the
 * window into CloseForm, which tells the tools before it erases the entries. The message services
 * give tools the same operations by number. A handler run by a send may close the form, so code
 * holds handles across sends and looks them up again.
 */
#include "client_objects.h"

#include "builtins.h"
#include "core_log.h"
#include "kezcore.h"
#include "script_text.h"
#include "tool_router.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace kezcore {
namespace {

constexpr size_t kMaxTemplateSize = 1 << 20;
constexpr char kFormProperty[] = "KezCoreForm";

// One control or tool object of a form. Tools are handed the address of the record, and the record
// may point at the window field, so the entry must not move: the map holds it by unique_ptr, and
// the addresses stay good until CloseForm erases it.
struct ObjectEntry {
    uint32_t handle = 0;
    uint32_t form = 0;
    std::string name;
    bool fillWidth = false;
    bool fillHeight = false;
    bool control = false;  // a control of the template: its window is the library's
    HWND window = nullptr; // the tool's window variable points here
    ToolObjectRecord record = {};
};

// A form has two numbers: handle comes from NewObjectHandle and is the key of the map, while value
// is given by the opener or by IDB_GetGID and is unique among the forms that are not closing.
// Objects holds handles, the controls first and then the tool objects, each in template order.
struct Form {
    uint32_t handle = 0;
    uint32_t value = 0;
    uint32_t templateId = 0;
    HWND window = nullptr;
    // The window procedure that was in place before FormProc; messages are passed on to it.
    WNDPROC childProc = nullptr;
    // Set at the start of CloseForm. It stops a second run from inside a handler and hides the
    // form from FormOfValue.
    bool closing = false;
    std::vector<uint32_t> objects;
};

// The bytes as the caller gave them, 1 to 8 of them; size tells how many count.
struct PropertyValue {
    uint8_t size = 0;
    uint8_t bytes[8] = {};
};

// Forms, objects and the root take their handles from the same counter, so a handle alone says
// whose property it is and the two property maps need no further mark. Handle 0 stands for none
// throughout.
struct ObjectState {
    uint32_t nextHandle = 1;
    std::map<uint32_t, std::unique_ptr<Form>> forms;
    std::map<uint32_t, std::unique_ptr<ObjectEntry>> objects;
    std::map<std::pair<uint32_t, uint32_t>, PropertyValue> properties;
    std::map<std::pair<uint32_t, uint32_t>, std::string> texts;
    uint32_t root = 0; // the client's root object, made on first use
    // Ids of the atom sends now running, innermost last; AtomSendScope pushes and pops them.
    std::vector<int> atomSends;
    std::string nextTitle;
};

ObjectState& State() {
    static ObjectState* state = new ObjectState; // lives until the process ends
    return *state;
}

Form* FindForm(uint32_t handle) {
    auto found = State().forms.find(handle);
    return found != State().forms.end() ? found->second.get() : nullptr;
}

ObjectEntry* FindObject(uint32_t handle) {
    auto found = State().objects.find(handle);
    return found != State().objects.end() ? found->second.get() : nullptr;
}

// The root has no entry in either map, so it is compared by itself. The test for 0 matters because
// root is 0 until it is first asked for.
bool IsLive(uint32_t handle) {
    return FindForm(handle) != nullptr || FindObject(handle) != nullptr ||
           (handle != 0 && handle == State().root);
}

// Pairs sort by handle and then by key, so all the keys of one handle lie side by side. For handle
// 7 this removes {7, 0} to {7, UINT32_MAX} and leaves {8, 0} alone.
void DropProperties(uint32_t handle) {
    auto& properties = State().properties;
    properties.erase(properties.lower_bound({handle, 0}),
                     properties.upper_bound({handle, UINT32_MAX}));
    auto& texts = State().texts;
    texts.erase(texts.lower_bound({handle, 0}), texts.upper_bound({handle, UINT32_MAX}));
}

// A value that is negative or too wide becomes 0 instead of being cut to 32 bits: 0x100000001 must
// not pass for handle 1.
uint32_t AsHandle(intptr_t value) {
    return value > 0 && value <= static_cast<intptr_t>(UINT32_MAX) ? static_cast<uint32_t>(value)
                                                                   : 0;
}

// ---- Templates ----

struct TemplateObject {
    std::string name;
    int16_t kind;
    uint32_t toolId;
    int32_t x, y, width, height;
};
struct TemplateAtom {
    int set;
    int number;
    std::string object; // "-" for none
    std::vector<uint8_t> data;
};
struct TemplateControl {
    std::string name;
    std::string className;
    int32_t x, y, width, height;
    std::string text;
};
struct TemplateProperty {
    std::string object; // "-" for the form
    uint32_t key;
    std::string text;
};
struct Template {
    int32_t width = 0;
    int32_t height = 0;
    std::string title;
    std::vector<TemplateObject> objects;
    std::vector<TemplateControl> controls;
    std::vector<TemplateProperty> properties;
    std::vector<TemplateAtom> atoms;
};

// The web form: one object of the web tool filling the form.
constexpr uint32_t kWebTemplate = 0x201261;

// The download manager of the file transfers: a form of its own, filled by the service.
constexpr uint32_t kDownloadManagerTemplate = 2101777;

// The document form: one object of the document tool filling the form.
constexpr uint32_t kDocumentTemplate = 0x28CB8A;

// Built-in ids are tried before the file, so a .frm file with one of these ids is not read.
bool BuiltInTemplate(uint32_t id, Template* form) {
    if (id == kDownloadManagerTemplate) {
        form->width = 360;
        form->height = 240;
        form->title = "Download Manager";
        return true;
    }
    if (id == kDocumentTemplate) {
        form->width = 600;
        form->height = 400;
        form->title = "Document";
        // After the name come kind 8, tool 80, the position and the size. A size of 0 by 0 makes
        // the object fill the form, as OpenFormWith turns each zero into a fill flag.
        form->objects.push_back({"document", 8, 80, 0, 0, 0, 0});
        return true;
    }
    if (id != kWebTemplate)
        return false;
    form->width = 480;
    form->height = 320;
    form->title = "Kez Internet";
    form->objects.push_back({"web", 10, 69, 0, 0, 0, 0});
    return true;
}

// Strips just the outer pair of quotes: "a"b" gives a"b, and "" gives an empty text. A lone quote
// is both first and last character, which is why the length is tested.
bool QuotedText(const std::string& text, std::string* out) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    *out = text.substr(1, text.size() - 2);
    return true;
}

// Reads the form line, which must come first, and then object, control, property and atom lines in
// any mixture. Each kind goes to its own list, so only the order within a kind matters. On failure
// error is set and form may be partly filled, so the caller must drop it.
bool ReadTemplate(uint32_t id, Template* form, std::string* error) {
    if (BuiltInTemplate(id, form))
        return true;
    char path[MAX_PATH];
    // The id is written as eight hex digits: 0x2a is looked for as forms\0000002a.frm.
    std::snprintf(path, sizeof path, "%s\\forms\\%08x.frm", ClientDirectory(), id);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "no template file";
        return false;
    }
    // One byte more than allowed is asked for, so that an oversized file shows itself: 1048576
    // bytes pass, while a longer file yields 1048577 and is refused.
    std::string text(kMaxTemplateSize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxTemplateSize) {
        *error = "template too large";
        return false;
    }
    const std::vector<std::string> lines = ScriptLines(text);
    if (lines.empty()) {
        *error = "empty template";
        return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string rest;
        const auto head = SplitWords(lines[i], 1, &rest);
        char where[32];
        std::snprintf(where, sizeof where, "line %zu", i + 1);
        if (i == 0) {
            // What follows the two numbers is the title, spaces included: "form 480 320 My Page"
            // gives 480, 320 and "My Page".
            const auto words = SplitWords(rest, 2, &form->title);
            if (head[0] != "form" || words.size() != 2 || !ParseSigned(words[0], &form->width) ||
                !ParseSigned(words[1], &form->height) || form->width < 0 || form->height < 0) {
                *error = std::string(where) + ": form <w> <h> <title> expected";
                return false;
            }
            continue;
        }
        if (head[0] == "object") {
            std::string tail;
            const auto words = SplitWords(rest, 7, &tail);
            TemplateObject object = {};
            int32_t kind = 0;
            // The kind is range checked because it is narrowed to 16 bits below; 40000 is refused
            // rather than turning negative. Positions may be negative, sizes may not, and a size
            // of 0 asks for the rest of the form.
            if (words.size() != 7 || !tail.empty() || !ParseSigned(words[1], &kind) ||
                kind < INT16_MIN || kind > INT16_MAX || !ParseNumber(words[2], &object.toolId) ||
                !ParseSigned(words[3], &object.x) || !ParseSigned(words[4], &object.y) ||
                !ParseSigned(words[5], &object.width) || !ParseSigned(words[6], &object.height) ||
                object.width < 0 || object.height < 0) {
                *error = std::string(where) + ": bad object line";
                return false;
            }
            object.name = words[0];
            object.kind = static_cast<int16_t>(kind);
            form->objects.push_back(object);
        } else if (head[0] == "control") {
            std::string tail;
            const auto words = SplitWords(rest, 6, &tail);
            TemplateControl control = {};
            // The text may be left out, but if there is anything after the six words it must be
            // quoted.
            if (words.size() != 6 || !ParseSigned(words[2], &control.x) ||
                !ParseSigned(words[3], &control.y) || !ParseSigned(words[4], &control.width) ||
                !ParseSigned(words[5], &control.height) || control.width < 0 ||
                control.height < 0 || (!tail.empty() && !QuotedText(tail, &control.text))) {
                *error = std::string(where) + ": bad control line";
                return false;
            }
            control.name = words[0];
            control.className = words[1];
            form->controls.push_back(std::move(control));
        } else if (head[0] == "property") {
            std::string tail;
            const auto words = SplitWords(rest, 2, &tail);
            TemplateProperty property;
            if (words.size() != 2 || !ParseNumber(words[1], &property.key) ||
                !QuotedText(tail, &property.text)) {
                *error = std::string(where) + ": bad property line";
                return false;
            }
            property.object = words[0];
            form->properties.push_back(std::move(property));
        } else if (head[0] == "atom") {
            std::string data;
            const auto words = SplitWords(rest, 3, &data);
            TemplateAtom atom;
            uint32_t set = 0;
            uint32_t number = 0;
            if (words.size() != 3 || !ParseNumber(words[0], &set) || set > 0xFFFF ||
                !ParseNumber(words[1], &number) || number > 0xFFFF ||
                !ParseData(data, &atom.data)) {
                *error = std::string(where) + ": bad atom line";
                return false;
            }
            atom.set = static_cast<int>(set);
            atom.number = static_cast<int>(number);
            // The name is not checked here. OpenFormWith resolves it when the atom is due, and an
            // unknown name skips that atom without failing the form.
            atom.object = words[2];
            form->atoms.push_back(std::move(atom));
        } else {
            *error = std::string(where) + ": unknown line";
            return false;
        }
    }
    return true;
}

// ---- Form windows ----

void CloseForm(Form* form);

// The window carries the form's handle, not a pointer, so a window whose form has been erased
// finds nothing instead of freed memory.
Form* FormOfWindow(HWND window) {
    const auto handle =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetPropA(window, kFormProperty)));
    return handle != 0 ? FindForm(handle) : nullptr;
}

// Works out each object's size for a client area of width by height, lets the tools see it, then
// moves the window. A filling object at x 20 in a form 300 wide gets 280; one at x 300 or beyond
// gets 0, not a negative width.
void PlaceObjects(uint32_t formHandle, int width, int height) {
    Form* form = FindForm(formHandle);
    if (form == nullptr)
        return;
    // A copy, because a handler that closes the form destroys the original list during the loop.
    const std::vector<uint32_t> objects = form->objects;
    for (uint32_t handle : objects) {
        ObjectEntry* entry = FindObject(handle);
        if (entry == nullptr)
            continue;
        ToolObjectRecord& record = entry->record;
        if (entry->fillWidth)
            record.requestedWidth = record.currentWidth = width > record.x ? width - record.x : 0;
        else
            record.currentWidth = record.requestedWidth;
        if (entry->fillHeight)
            record.requestedHeight = record.currentHeight =
                height > record.y ? height - record.y : 0;
        else
            record.currentHeight = record.requestedHeight;
        int32_t status = 0;
        intptr_t args[kMaxToolArgs] = {reinterpret_cast<intptr_t>(&record)};
        // The live record is sent, so a size or position that a handler writes into it is the one
        // MoveWindow uses below.
        Router().Send(TOOL_KIND_OBJECT, TOOL_ID_BROADCAST, TOOL_OBJECT_SIZE, &status, args);
        entry = FindObject(handle); // a handler may have closed the form
        if (entry == nullptr)
            return;
        if (entry->record.createdWindow != nullptr && IsWindow(entry->record.createdWindow))
            MoveWindow(entry->record.createdWindow, entry->record.x, entry->record.y,
                       entry->record.currentWidth, entry->record.currentHeight, TRUE);
    }
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Form* form = FormOfWindow(window);
    // Read before CloseForm, which frees the form. Once CloseForm has removed the window property,
    // later messages such as WM_NCDESTROY find no form and go to DefMDIChildProcA.
    WNDPROC child = form != nullptr ? form->childProc : DefMDIChildProcA;
    // An exception must not unwind through the system's message dispatch. It is dropped here and
    // the message still goes on below.
    try {
        if (form != nullptr && message == WM_DESTROY) {
            CloseForm(form);
        } else if (form != nullptr && message == WM_SIZE) {
            const uint32_t handle = form->handle;
            // The MDI child's own sizing runs first and the objects are placed after it. The
            // handle was saved beforehand because the form may be closed during this call.
            const LRESULT result = CallWindowProcA(child, window, message, wParam, lParam);
            PlaceObjects(handle, LOWORD(lParam), HIWORD(lParam));
            return result;
        }
    } catch (...) {
    }
    return CallWindowProcA(child, window, message, wParam, lParam);
}

// Ends a form in a fixed order: message 52 announces it, each object gets TOOL_OBJECT_DESTROY, and
// only then do properties and entries go. The window itself is not destroyed here; usually this
// runs from its WM_DESTROY.
void CloseForm(Form* form) {
    if (form->closing)
        return;
    form->closing = true;
    const uint32_t handle = form->handle;
    const uint32_t value = form->value;
    {
        int32_t status = 0;
        intptr_t args[kMaxToolArgs] = {static_cast<intptr_t>(handle)};
        Router().Send(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 52, &status, args);
        form = FindForm(handle);
        if (form == nullptr)
            return;
    }
    const std::vector<uint32_t> objects = form->objects;
    for (uint32_t object : objects) {
        ObjectEntry* entry = FindObject(object);
        if (entry == nullptr)
            continue;
        int32_t status = 0;
        intptr_t args[kMaxToolArgs] = {reinterpret_cast<intptr_t>(&entry->record)};
        Router().Send(TOOL_KIND_OBJECT, TOOL_ID_BROADCAST, TOOL_OBJECT_DESTROY, &status, args);
    }
    // A second pass, so that while one object is being destroyed its handler can still look up the
    // others and their properties.
    for (uint32_t object : objects) {
        DropProperties(object);
        State().objects.erase(object);
    }
    DropProperties(handle);
    if (Form* still = FindForm(handle); still != nullptr && still->window != nullptr)
        RemovePropA(still->window, kFormProperty);
    State().forms.erase(handle);
    LogLine("FORM", "close %u", value);
}

HWND CreateFormWindow(const Template& form) {
    SharedInfoBlock* block = ClientBlock();
    if (block == nullptr || block->clientWindow == nullptr || !IsWindow(block->clientWindow))
        return nullptr;
    // The class name in the block is 16 bytes and may fill them without a terminator; the 17th
    // byte here stays zero and ends it.
    char className[17] = {};
    std::memcpy(className, block->childClass, 16);
    if (className[0] == 0)
        std::snprintf(className, sizeof className, "Kez Child");
    // The template gives the client area, so the frame and caption are added before the window is
    // made.
    RECT bounds = {0, 0, form.width, form.height};
    AdjustWindowRectEx(&bounds, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_MDICHILD);
    // A title asked for beforehand serves this form only.
    const std::string title = State().nextTitle.empty() ? form.title : State().nextTitle;
    // Cleared before the send, so the title is used up even if the window cannot be made. Without
    // a client window the function has returned already and the title waits for the next form.
    State().nextTitle.clear();
    MDICREATESTRUCTA create = {};
    create.szClass = className;
    create.szTitle = title.c_str();
    create.hOwner = block->instance;
    create.x = CW_USEDEFAULT;
    create.y = CW_USEDEFAULT;
    create.cx = bounds.right - bounds.left;
    create.cy = bounds.bottom - bounds.top;
    create.style = WS_OVERLAPPEDWINDOW;
    return reinterpret_cast<HWND>(
        SendMessageA(block->clientWindow, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
}

// ---- Services ----

bool TemplateKnown(uint32_t id) {
    Template form;
    if (BuiltInTemplate(id, &form))
        return true;
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s\\forms\\%08x.frm", ClientDirectory(), id);
    return KezFileExists(path) != 0;
}

// Number 3 stores the text at args[3], or removes the property if that is null; number 2 copies
// the text into the buffer there. The key is args[0] and the object args[2].
intptr_t TextPropertyService(unsigned number, intptr_t* args) {
    const auto key = static_cast<uint32_t>(args[0]);
    const uint32_t object = AsHandle(args[2]);
    if (object == 0 || !IsLive(object))
        return 0;
    if (number == 3) {
        const auto* text = reinterpret_cast<const char*>(args[3]);
        if (text == nullptr)
            State().texts.erase({object, key});
        else
            State().texts[{object, key}] = text;
        return 1;
    }
    auto* buffer = reinterpret_cast<char*>(args[3]);
    if (buffer == nullptr)
        return 0;
    auto found = State().texts.find({object, key});
    if (found == State().texts.end()) {
        // The caller gets an empty string along with the 0, so the buffer never keeps old contents
        // when the text is missing.
        buffer[0] = 0;
        return 0;
    }
    // The caller's buffer must hold 1024 bytes; a longer text is cut to 1023 characters and the
    // terminator.
    std::snprintf(buffer, 1024, "%s", found->second.c_str());
    return 1;
}

intptr_t PropertyService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    const unsigned number = message & 0xFFFF;
    if (number == 0) {
        *status = 1;
        return TemplateKnown(static_cast<uint32_t>(args[0])) ? 1 : 0;
    }
    if (number == 2 || number == 3) {
        *status = 1;
        return TextPropertyService(number, args);
    }
    if (number != 5 && number != 10)
        return 0;
    *status = 1;
    const auto key = static_cast<uint32_t>(args[0]);
    const uint32_t object = AsHandle(args[2]);
    if (object == 0 || !IsLive(object)) {
        LogLine("FORM", "property %u of a stale object %llx", key,
                static_cast<unsigned long long>(args[2]));
        return 0;
    }
    if (number == 10) {
        auto found = State().properties.find({object, key});
        if (found == State().properties.end())
            return 0;
        uint64_t value = 0;
        // Puts the bytes together from the last down, lowest byte first in memory: 34 12 gives
        // 0x1234. Short values are not sign extended, so a single FF gives 255. A result of 0 can
        // mean a stored zero or no property at all.
        for (int i = found->second.size - 1; i >= 0; --i)
            value = (value << 8) | found->second.bytes[i];
        return static_cast<intptr_t>(value);
    }
    const auto size = static_cast<size_t>(args[4] & 0xFFFF);
    const void* source = reinterpret_cast<const void*>(args[3]);
    // The upper limit is the size of PropertyValue::bytes, into which the value is copied. Status
    // 2 tells the caller that the message was taken but failed.
    if (source == nullptr || size == 0 || size > 8) {
        *status = 2;
        return 0;
    }
    PropertyValue value;
    value.size = static_cast<uint8_t>(size);
    std::memcpy(value.bytes, source, size);
    State().properties[{object, key}] = value;
    return 1;
}

intptr_t SessionService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    switch (message & 0xFFFF) {
    case 17:
        *status = 1;
        // The id of the innermost atom send in progress, or 0 outside any.
        return State().atomSends.empty() ? 0 : State().atomSends.back();
    case 26:
        *status = 1;
        return FormOfValue(static_cast<uint32_t>(args[3]));
    default:
        return 0;
    }
}

void ActivateForm(Form* form) {
    SharedInfoBlock* block = ClientBlock();
    if (block != nullptr && block->clientWindow != nullptr && IsWindow(form->window))
        SendMessageA(block->clientWindow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(form->window),
                     0);
}

// Registered under the same kind and id as ChildService in builtins.cpp. Its numbers 288, 292 and
// 306 reach the default here and leave the status alone, so a new case must not reuse them.
intptr_t FormService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    const unsigned number = message & 0xFFFF;
    switch (number) {
    case 43:
        *status = 1;
        return FormOfValue(static_cast<uint32_t>(args[0]));
    case 46:
        *status = 1;
        return FormOfObject(AsHandle(args[0]));
    case 232: {
        *status = 1;
        uint32_t form = 0;
        // args[0] says what args[1] is: 17 for the handle of a form or of an object on it, 3 for a
        // form value. With anything else form stays 0 and nothing is closed.
        if (args[0] == 17)
            form = FormOfObject(AsHandle(args[1]));
        else if (args[0] == 3)
            form = FormOfValue(static_cast<uint32_t>(args[1]));
        return CloseFormHandle(form) ? 1 : 0;
    }
    case 238: {
        *status = 1;
        Form* form = args[0] == 3 ? FindForm(FormOfValue(static_cast<uint32_t>(args[1]))) : nullptr;
        if (form == nullptr) {
            LogLine("FORM", "show %lld %lld", static_cast<long long>(args[0]),
                    static_cast<long long>(args[1]));
            return 0;
        }
        ShowWindow(form->window, SW_SHOW);
        ActivateForm(form);
        return 1;
    }
    case 247:
        *status = 1;
        // A form value of 0 has to be refused here, since OpenForm would take it as a request for
        // a fresh one from IDB_GetGID.
        if (args[0] != 2 || args[4] == 0) {
            LogLine("FORM", "open %lld %lld refused", static_cast<long long>(args[0]),
                    static_cast<long long>(args[1]));
            return 0;
        }
        return OpenForm(static_cast<uint32_t>(args[1]), static_cast<uint32_t>(args[4]));
    case 253:
        *status = 1;
        if (State().root == 0)
            State().root = NewObjectHandle();
        return State().root;
    case 261:
        *status = 1;
        return reinterpret_cast<intptr_t>(WindowOfObject(AsHandle(args[1])));
    // Logged with their arguments but not answered: the status stays as it was.
    case 281:
    case 307:
    case 316:
    case 317:
        LogLine("FORM", "service %u %lld %lld %llx", number, static_cast<long long>(args[0]),
                static_cast<long long>(args[1]), static_cast<unsigned long long>(args[4]));
        return 0;
    case 312: {
        *status = 1;
        Form* form = FindForm(AsHandle(args[1]));
        if (form == nullptr)
            return 0;
        ActivateForm(form);
        // Focus goes to the first object of the tool in args[4] that has a window. The answer is 1
        // even if there is none, as the form was activated.
        for (uint32_t handle : form->objects) {
            ObjectEntry* entry = FindObject(handle);
            if (entry != nullptr && entry->record.ownerToolId == static_cast<uint32_t>(args[4]) &&
                entry->record.createdWindow != nullptr) {
                SetFocus(entry->record.createdWindow);
                break;
            }
        }
        return 1;
    }
    case 353: {
        *status = 1;
        ObjectEntry* entry = FindObject(AsHandle(args[1]));
        if (entry == nullptr) {
            LogLine("FORM", "window of %lld is not an object's", static_cast<long long>(args[1]));
            return 0;
        }
        // A tool reports the window it made for an object; from then on PlaceObjects moves it and
        // WindowOfObject returns it.
        entry->record.createdWindow = reinterpret_cast<HWND>(args[5]);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

uint32_t FormOfObject(uint32_t handle) {
    if (FindForm(handle) != nullptr)
        return handle;
    ObjectEntry* entry = FindObject(handle);
    return entry != nullptr ? entry->form : 0;
}

HWND WindowOfObject(uint32_t handle) {
    if (Form* form = FindForm(handle))
        return form->window;
    ObjectEntry* entry = FindObject(handle);
    return entry != nullptr ? entry->record.createdWindow : nullptr;
}

// Goes by way of the form value, so a form that is already closing is not found again and the
// answer is false.
bool CloseFormHandle(uint32_t form) {
    Form* found = FindForm(form);
    return found != nullptr && CloseFormOfValue(found->value);
}

uint32_t NewObjectHandle() {
    ObjectState& state = State();
    const uint32_t handle = state.nextHandle++;
    if (state.nextHandle == 0)
        state.nextHandle = 1; // after four thousand million objects; never in practice
    return handle;
}

void RegisterObjectServices() {
    Router().Register(TOOL_KIND_MESSAGE, 2, PropertyService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 32, SessionService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 1, FormService, nullptr, 0, false);
}

void UnregisterObjectServices() {
    Router().Unregister(TOOL_KIND_MESSAGE, 2, PropertyService);
    Router().Unregister(TOOL_KIND_MESSAGE, 32, SessionService);
    Router().Unregister(TOOL_KIND_MESSAGE, 1, FormService);
}

void SetNextFormTitle(const std::string& title) {
    State().nextTitle = title;
}

uint32_t OpenForm(uint32_t templateId, uint32_t formValue) {
    return OpenFormWith(templateId, formValue, {});
}

// Returns the new form's handle, or 0 if the form was refused or a handler closed it before the
// end. Template and form value are checked before a window exists, so those refusals leave nothing
// to undo.
uint32_t OpenFormWith(uint32_t templateId, uint32_t formValue, const FormTexts& formTexts) {
    Template source;
    std::string error;
    if (!ReadTemplate(templateId, &source, &error)) {
        LogLine("FORM", "template %08x refused: %s", templateId, error.c_str());
        return 0;
    }
    if (formValue == 0)
        formValue = IDB_GetGID();
    // Values must be unique among open forms because FormOfValue finds a form by value alone.
    if (formValue == 0 || FormOfValue(formValue) != 0) {
        LogLine("FORM", "template %08x refused: form value %u unusable", templateId, formValue);
        return 0;
    }
    HWND window = CreateFormWindow(source);
    if (window == nullptr) {
        LogLine("FORM", "template %08x refused: no window", templateId);
        return 0;
    }
    auto owned = std::make_unique<Form>();
    Form* form = owned.get();
    form->handle = NewObjectHandle();
    form->value = formValue;
    form->templateId = templateId;
    form->window = window;
    const uint32_t formHandle = form->handle;
    State().forms[formHandle] = std::move(owned);
    // The entry and the property are in place before FormProc takes over, so its first message
    // already finds the form. Messages sent while the window was being created went to the class's
    // own procedure.
    SetPropA(window, kFormProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(formHandle)));
    form->childProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FormProc)));
    LogLine("FORM", "open %u %08x", formValue, templateId);
    // Form texts are stored before any object is made, so a tool can read them while it handles
    // TOOL_OBJECT_CREATE. The template's own "-" properties come second and win where both set a
    // key.
    for (const auto& [key, text] : formTexts)
        State().texts[{formHandle, key}] = text;
    for (const TemplateProperty& property : source.properties) {
        if (property.object == "-")
            State().texts[{formHandle, property.key}] = property.text;
    }

    RECT client = {};
    GetClientRect(window, &client);
    std::map<std::string, uint32_t> byName;
    // The template's controls are the library's own child windows.
    for (const TemplateControl& control : source.controls) {
        auto entry = std::make_unique<ObjectEntry>();
        entry->handle = NewObjectHandle();
        entry->form = formHandle;
        entry->name = control.name;
        entry->control = true;
        HWND child = CreateWindowExA(0, control.className.c_str(), control.text.c_str(),
                                     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, control.x,
                                     control.y, control.width, control.height, window, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        // A control without a window is kept in the form with a null createdWindow; the form still
        // opens.
        if (child == nullptr)
            LogLine("FORM", "control %s of class %s has no window", control.name.c_str(),
                    control.className.c_str());
        ToolObjectRecord& record = entry->record;
        record.parentWindow = window;
        record.createdWindow = child;
        record.x = control.x;
        record.y = control.y;
        record.requestedWidth = record.currentWidth = control.width;
        record.requestedHeight = record.currentHeight = control.height;
        record.formObject = formHandle;
        byName[control.name] = entry->handle;
        FindForm(formHandle)->objects.push_back(entry->handle);
        State().objects[entry->handle] = std::move(entry);
    }
    for (const TemplateObject& object : source.objects) {
        form = FindForm(formHandle);
        if (form == nullptr)
            return 0; // a handler closed it
        auto entry = std::make_unique<ObjectEntry>();
        entry->handle = NewObjectHandle();
        entry->form = formHandle;
        entry->name = object.name;
        entry->fillWidth = object.width == 0;
        entry->fillHeight = object.height == 0;
        ToolObjectRecord& record = entry->record;
        record.kind = object.kind;
        record.parentWindow = window;
        record.ownerToolId = object.toolId;
        record.x = object.x;
        record.y = object.y;
        // A width or height of 0 means up to the edge of the client area: in a form 480 wide an
        // object at x 10 gets 470. The fill flags set above make PlaceObjects repeat this on each
        // resize.
        record.requestedWidth = object.width != 0 ? object.width : client.right - object.x;
        record.requestedHeight = object.height != 0 ? object.height : client.bottom - object.y;
        record.currentWidth = record.requestedWidth;
        record.currentHeight = record.requestedHeight;
        record.formObject = formHandle;
        // The tool makes the object's window with these bits: an object of a form is shown.
        record.styleBits = WS_VISIBLE;
        // Web objects (kind 10) take their start address from the form's property 305; the
        // others have a window variable.
        record.windowVariable = object.kind == 10 ? nullptr : &entry->window;
        const uint32_t handle = entry->handle;
        byName[object.name] = handle;
        form->objects.push_back(handle);
        State().objects[handle] = std::move(entry);
        // The object is listed before the tools hear of it, so a handler can already use its
        // handle, for example with service 353. The pointer is taken from the map because entry
        // has been moved from.
        ToolObjectRecord* live = &State().objects[handle]->record;
        int32_t status = 0;
        intptr_t args[kMaxToolArgs] = {reinterpret_cast<intptr_t>(live)};
        Router().Send(TOOL_KIND_OBJECT, TOOL_ID_BROADCAST, TOOL_OBJECT_CREATE, &status, args);
        ObjectEntry* after = FindObject(handle);
        if (after == nullptr)
            return 0;
        // A tool's failure costs the object its window, not the form: the entry stays, and
        // whatever window was noted in it is forgotten.
        if (status == 2) {
            after->record.createdWindow = nullptr;
            LogLine("FORM", "object %s of %u has no window: its tool failed", object.name.c_str(),
                    formValue);
        }
    }
    // Texts of objects are stored only after all objects exist, so a tool cannot read them during
    // TOOL_OBJECT_CREATE; the atoms that follow can. A name that matches nothing is skipped, and
    // where names repeat the last one made gets the text.
    for (const TemplateProperty& property : source.properties) {
        auto found = byName.find(property.object);
        if (found != byName.end())
            State().texts[{found->second, property.key}] = property.text;
    }
    for (const TemplateAtom& atom : source.atoms) {
        // Any earlier atom or object handler may have closed the form, so this is asked before
        // each atom.
        if (FindForm(formHandle) == nullptr)
            return 0;
        uint32_t object = 0;
        if (atom.object != "-") {
            auto found = byName.find(atom.object);
            if (found == byName.end()) {
                LogLine("FORM", "atom %d/%d names no object %s", atom.set, atom.number,
                        atom.object.c_str());
                continue;
            }
            object = found->second;
        }
        int32_t status = 0;
        RunAtom(atom.set, atom.number, atom.data.data(), atom.data.size(), formValue, object,
                &status);
    }
    // The form is open once its atoms ran: it shows, and tools that act on the form hear it.
    if (Form* shown = FindForm(formHandle); shown != nullptr && !IsWindowVisible(shown->window))
        ShowWindow(shown->window, SW_SHOW);
    if (FindForm(formHandle) != nullptr) {
        int32_t status = 0;
        intptr_t args[kMaxToolArgs] = {0, 0, static_cast<intptr_t>(formHandle), 0};
        Router().Send(TOOL_KIND_SECOND_BROADCAST, TOOL_ID_BROADCAST, 9, &status, args);
    }
    return FindForm(formHandle) != nullptr ? formHandle : 0;
}

// WM_MDIDESTROY destroys the window, and its WM_DESTROY brings FormProc to CloseForm, so the form
// is normally gone when the send returns. The pointer must not be used after that, hence the
// second lookup.
bool CloseFormOfValue(uint32_t formValue) {
    Form* form = FindForm(FormOfValue(formValue));
    if (form == nullptr)
        return false;
    SharedInfoBlock* block = ClientBlock();
    HWND window = form->window;
    if (block != nullptr && block->clientWindow != nullptr && IsWindow(window))
        SendMessageA(block->clientWindow, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
    if (Form* still = FindForm(FormOfValue(formValue)); still != nullptr)
        CloseForm(still); // its window was gone already
    return true;
}

// Closing forms are passed over, so a value is free for a new form as soon as the old one starts
// to close.
uint32_t FormOfValue(uint32_t formValue) {
    if (formValue == 0)
        return 0;
    for (const auto& [handle, form] : State().forms) {
        if (form->value == formValue && !form->closing)
            return handle;
    }
    return 0;
}

// Names are compared exactly and the first match wins; controls come before tool objects in the
// list.
uint32_t ObjectOfForm(uint32_t form, const std::string& name) {
    Form* found = FindForm(form);
    if (found == nullptr)
        return 0;
    for (uint32_t handle : found->objects) {
        ObjectEntry* entry = FindObject(handle);
        if (entry != nullptr && entry->name == name)
            return handle;
    }
    return 0;
}

// The pointer is good until the object's form closes; callers must not keep it longer.
ToolObjectRecord* ObjectRecord(uint32_t object) {
    ObjectEntry* entry = FindObject(object);
    return entry != nullptr ? &entry->record : nullptr;
}

HWND FormWindow(uint32_t form) {
    Form* found = FindForm(form);
    return found != nullptr ? found->window : nullptr;
}

size_t LiveForms() {
    return State().forms.size();
}

// Counts the values set by number 5; texts are kept in their own map and are not included.
size_t LiveProperties() {
    return State().properties.size();
}

intptr_t RunAtom(int set, int number, const uint8_t* data, size_t length, uint32_t sid,
                 uint32_t object, int32_t* status) {
    AtomArgs args = {};
    // Empty data is passed as null, whatever pointer the caller's empty vector gave.
    args.data = length != 0 ? reinterpret_cast<intptr_t>(data) : 0;
    args.length = static_cast<intptr_t>(length);
    args.formValue = sid;
    args.objectId = object;
    // The struct is handed on as an array of intptr_t, so every field of AtomArgs has to fill
    // exactly one slot; the count passed below is its size in slots.
    const auto* slots = reinterpret_cast<const intptr_t*>(&args);
    return SendToolMessageV(TOOL_KIND_ATOM, set, number, status,
                            static_cast<int>(sizeof args / sizeof(intptr_t)), slots);
}

// Marks an atom send for as long as the scope lives; other kinds leave no trace. Scopes must end
// in reverse order, since the destructor pops the last id: with 12 sent from inside 7,
// SessionService reports 12 and then 7 again.
AtomSendScope::AtomSendScope(int kind, int id) : counted_(kind == TOOL_KIND_ATOM) {
    if (counted_)
        State().atomSends.push_back(id);
}

AtomSendScope::~AtomSendScope() {
    if (counted_)
        State().atomSends.pop_back();
}

} // namespace kezcore
