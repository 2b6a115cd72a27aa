// The atoms of set 48: the service's form scripts drive a form's view through them. Atoms that
// answer a text answer a copy that stays valid until the next atom.
#include "web_tool.h"
#include "web_text.h"

#include "session_context.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "tool_module.h"

namespace kezweb {
namespace {

// Maps the numbers of atom set 48 to handlers that work on the view of the calling context's form.
// A handler may send the view's window a command, change the view's record or leave an answer in
// the context's result. Text answers share one string in the tool's state, so each replaces the
// one before. Handlers that need a view check for it first, because a form can be without one.
constexpr uint32_t kAddressProperty = 305;
constexpr uint32_t kHomeProperty = 310;
constexpr uint32_t kWebTemplate = 0x201261;

WebViewRecord* ViewOf(SessionContext* context) {
    return ViewOfForm(context->formObject);
}

void AnswerText(SessionContext* context, const std::string& text) {
    // The text may be a temporary of the caller, so the result has to point into the stored copy.
    Web().atomText = text;
    context->result = reinterpret_cast<intptr_t>(Web().atomText.c_str());
}

// A text that names an address is shown as one; any other text as it is; none as a blank.
void AnswerShownText(SessionContext* context, const char* text) {
    // Null must be caught first, since a std::string cannot be built from it.
    if (text == nullptr)
        AnswerText(context, " ");
    else if (StartsWithNoCase(text, "http:") || StartsWithNoCase(text, "https:"))
        AnswerText(context, FixAddressText(text));
    else
        AnswerText(context, text);
}

void FocusView(WebViewRecord* view) {
    SetFocus(view->window);
    tool::Post(TOOL_KIND_MESSAGE, 1, 316, 16, view->form);
}

void Navigate(SessionContext* context, const char* address) {
    if (address == nullptr)
        return;
    // Without a view the address is stored in the form's address property, the one a form file can
    // also set.
    if (WebViewRecord* view = ViewOf(context))
        NavigateView(view, address);
    else if (context->formObject != 0)
        SetTextProperty(context->formObject, kAddressProperty, address);
}

void Move(WebViewRecord* view, UINT command) {
    if (view == nullptr || view->current == nullptr)
        return;
    view->errorShown = 0;
    MakeCurrentPending(view);
    // The pending entry and the revisit mark are set before the command, because SendMessageA
    // returns only after the view has handled it and a load started there must already find them.
    view->revisit = 1;
    SendMessageA(view->window, command, 0, 0);
    SetStatusMessage(view, IdleText());
    Broadcast(view, WEB_ADDRESS_CHANGED);
    FocusView(view);
}

void Back(SessionContext* context) {
    Move(ViewOf(context), QB_VIEW_BACK);
}

void Forward(SessionContext* context) {
    Move(ViewOf(context), QB_VIEW_FORWARD);
}

void Reload(SessionContext* context) {
    WebViewRecord* view = ViewOf(context);
    // A shown error is enough to reload even without a current page, so a failed address can be
    // tried again.
    if (view == nullptr || (view->current == nullptr && !view->errorShown))
        return;
    view->revisit = 1;
    // A held key makes the state negative: with Ctrl down the command gets 3, otherwise 2.
    const WPARAM bypass = GetKeyState(VK_CONTROL) < 0 ? 1 : 0;
    SendMessageA(view->window, QB_VIEW_RELOAD, 2 + bypass, 0);
    SetStatusMessage(view, IdleText());
    FocusView(view);
}

void Stop(SessionContext* context) {
    if (WebViewRecord* view = ViewOf(context))
        SendMessageA(view->window, QB_VIEW_STOP, 0, 0);
}

void Address(SessionContext* context) {
    WebViewRecord* view = ViewOf(context);
    if (view == nullptr)
        return;
    const char* current = CurrentAddress(view);
    // While a second page is loading, its pending address is answered; once that load is ending,
    // the current address is. With neither, the result stays untouched.
    const bool useCurrent =
        current != nullptr && current[0] != 0 && (view->pending == nullptr || view->endingLoad);
    if (useCurrent)
        AnswerText(context, current);
    else if (view->pending != nullptr)
        AnswerText(context, FixAddressText(view->pending->address));
}

void StatusLine(SessionContext* context) {
    if (WebViewRecord* view = ViewOf(context))
        AnswerShownText(context, view->statusLine);
}

void Progress(SessionContext* context) {
    if (WebViewRecord* view = ViewOf(context))
        context->result = view->progress;
}

void Ask(SessionContext* context, UINT command) {
    // Without a view the result keeps the value it had.
    if (WebViewRecord* view = ViewOf(context))
        context->result = SendMessageA(view->window, command, 0, 0);
}

void IsLoading(SessionContext* context) {
    Ask(context, QB_VIEW_IS_LOADING);
}

void PageSize(SessionContext* context) {
    Ask(context, QB_VIEW_PAGE_SIZE);
}

void Title(SessionContext* context) {
    if (WebViewRecord* view = ViewOf(context))
        AnswerShownText(context,
                        view->title != nullptr && view->title[0] != 0 ? view->title : nullptr);
}

void HomePage(SessionContext* context, const char* text) {
    // Empty or null text leaves the property alone, but the atom still answers the message below.
    if (text != nullptr && text[0] != 0) {
        const intptr_t root = tool::SendShared(TOOL_KIND_MESSAGE, 1, 253, 32);
        if (root != 0)
            SetTextProperty(root, kHomeProperty, text);
    }
    context->result = tool::SendShared(TOOL_KIND_MESSAGE, 2, 0, kWebTemplate, 0, 0);
}

void Activate(SessionContext* context) {
    if (!LoadBrowserEngine())
        return;
    if (context->formObject != 0)
        tool::SendShared(TOOL_KIND_MESSAGE, 1, 312, 16, context->formObject, 0, 0, kToolId);
}

void Nothing(SessionContext*) {}

void EngineReady(SessionContext*) {
    if (!LoadBrowserEngine())
        return;
    tool::SendShared(TOOL_KIND_MESSAGE, 0, 0);
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    ToolInfoBox("%s", LoadToolString(IDS_WEB_ENGINE_READY).c_str());
    tool::SendShared(TOOL_KIND_MESSAGE, 0, 1);
}

void StatusMessage(SessionContext* context) {
    WebViewRecord* view = ViewOf(context);
    // Unlike the status line, this answers a blank even when the form has no view.
    AnswerText(context,
               view != nullptr && view->statusMessage != nullptr ? view->statusMessage : " ");
}

void ErrorTarget(SessionContext* context, uint32_t flag) {
    if (WebViewRecord* view = ViewOf(context))
        view->errorTarget = static_cast<int32_t>(flag);
}

void Connect(SessionContext* context, uint32_t) {
    if (!LoadBrowserEngine())
        return;
    BrowserEngine* engine = Engine();
    WebViewRecord* view = ViewOf(context);
    const char* address = nullptr;
    // The current address comes first, then the pending one, and the dialog gets an empty text
    // when there is neither.
    if (view != nullptr)
        address = CurrentAddress(view) != nullptr
                      ? CurrentAddress(view)
                      : (view->pending != nullptr ? view->pending->address : nullptr);
    // An engine without this dialog counts as a failed connection and leads to the same box.
    const intptr_t done = engine->connectDialog != nullptr
                              ? engine->connectDialog(engine, ToolFrameWindow(), "Kez Internet",
                                                      address != nullptr ? address : "")
                              : 0;
    if (done == 0)
        ToolInfoBox("%s", LoadToolString(IDS_WEB_CONNECT_FAILED).c_str());
}

} // namespace

bool RegisterWebAtoms() {
    // The numbers are what scripts pass after the set number, so changing one breaks existing
    // scripts. The table is static and therefore outlives this call, and the end mark must stay
    // last.
    static const AtomEntry kAtoms[] = {
        OnText(0, Navigate),
        OnContext(1, Back),
        OnContext(2, Forward),
        OnContext(3, Reload),
        OnContext(4, Stop),
        OnContext(5, Address),
        OnContext(6, StatusLine),
        OnContext(7, Progress),
        OnContext(8, IsLoading),
        OnContext(9, PageSize),
        OnContext(14, Title),
        OnText(15, HomePage),
        OnContext(16, Activate),
        OnContext(20, Nothing),
        OnContext(21, EngineReady),
        OnContext(22, StatusMessage),
        OnFlag(23, ErrorTarget),
        OnFlag(24, Connect),
        kAtomListEnd,
    };
    SetContextSize(sizeof(SessionContext), nullptr, nullptr);
    return RegisterAtomTable(WEB_ATOM_SET, kAtoms, nullptr) != 0;
}

} // namespace kezweb
