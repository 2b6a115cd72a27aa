/*
 * Puts real documents and their texts on hidden windows so that tests can edit them through the
 * kit. NewView makes the window and sets the resolution, then Present gives the document its
 * handle and fixed size and attaches its main text. While a page lives, the item commands get
 * their text deletions from the maker it installs. The free functions work on a text's kit object,
 * which must have been created before characters can go in.
 */
#include "kit_text_page.h"

#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "fo_document.h"
#include "vq_command.h"
#include "vq_exception.h"
#include "vq_item_attributes.h"
#include "vq_kit_text.h"

#include <memory>

#include <windows.h>
#undef GetClassInfo

namespace {

// Deletes the text's selection; Undo puts the characters and the selection back. It keeps the
// characters itself, so an undo also reaches a text whose kit object was made again meanwhile
// (a caption taken away and given back).
class KitTextDeletion : public VqCommand {
public:
    KitTextDeletion(VqKitText* text, int16_t id) : VqCommand(id), text_(text) {}
    void Do() override {
        VqKitText* text = text_.Get();
        if (!text || !text->GetKitObject())
            throw VqNullObject();
        // Range and characters are read before the deletion, which would lose both. In "abcdef"
        // with 2 to 4 selected, "cd" is kept; Undo inserts it at 2 and selects 2 to 4 again, so a
        // redo finds the same range.
        text->GetSelection(start_, end_);
        removed_ =
            TextOf(*text).substr(static_cast<size_t>(start_), static_cast<size_t>(end_ - start_));
        pgDelete(text->GetKitObject(), nullptr, 0);
    }
    void Undo() override {
        VqKitText* text = text_.Get();
        if (!text || !InsertText(*text, start_, removed_))
            throw VqNullObject();
        SelectText(*text, start_, end_);
    }

private:
    VqKitTextRef text_;
    int32_t start_ = 0;
    int32_t end_ = 0;
    std::string removed_;
};

} // namespace

KitTextPage::KitTextPage() {
    FakeItemCommands::textDeletionMaker = [](VqKitText* text, int16_t id) -> VqCommand* {
        return new KitTextDeletion(text, id);
    };
}

KitTextPage::~KitTextPage() {
    // This body runs before the base destructor, so the windows are gone before the kit shuts
    // down.
    FakeItemCommands::textDeletionMaker = nullptr;
    for (HWND window : windows)
        DestroyWindow(window);
}

VqWindow KitTextPage::NewView(FakeEngineServices& services, int32_t width, int32_t height,
                              int32_t resolution) {
    // Without WS_VISIBLE the window stays hidden, and a bare popup has no frame to take space from
    // the client area.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!window)
        throw VqNullObject();
    // Recorded at once, so the page's destructor destroys the window even if a later step throws.
    windows.push_back(window);
    // The resolution is shared by the services, so the latest view's value replaces that of
    // earlier ones.
    services.pixelsPerInchX = resolution;
    services.pixelsPerInchY = resolution;
    VqWindow view(window);
    view.SetBounds({0, 0, width, height});
    return view;
}

void KitTextPage::Present(FakeEngineServices& services, foDocument& document, int32_t width,
                          int32_t height, foDocumentDefaults* handle) {
    if (!handle)
        handle = &handles.emplace_back();
    handle->document = &document;
    document.SetDocumentDefaults(handle);
    // Only the first document is entered here; later ones leave the services' answer unchanged.
    if (!services.windowDocument) {
        services.windowDocument = &document;
        services.windowHandle = handle;
    }
    // A fixed page: the size stays what the test gives it.
    document.SetAutoGrow(0, 0);
    document.SetSizeField({width, height});
    // A white page, its main text over it.
    if (document.GetMainText()) {
        AttachMainText(document);
        document.SetMargins(0, 0, 0, 0);
        document.SetBackgroundColor(0xFFFFFF, 0);
    }
}

namespace {
// The window over its client area.
VqWindow WindowOf(HWND handle) {
    VqWindow window(handle);
    RECT client{};
    GetClientRect(handle, &client);
    window.SetBounds({0, 0, client.right, client.bottom});
    return window;
}
} // namespace

void ShownDocInstance::AttachLoadedDocument(VqObject* document, VqWindowLink) {
    // Anything that is not an item, or already has a window, is left as it is.
    if (auto* item = dynamic_cast<VqItem*>(document); item && !item->GetWindow(0))
        item->AttachToWindow(WindowOf(window_));
}

void AttachMainText(foDocument& document) {
    VqKitText* main = document.GetMainText();
    // Created only when absent, so a second call changes nothing.
    if (main && !main->GetKitObject())
        main->CreateTextObject(reinterpret_cast<intptr_t>(document.GetWindow(1)->GetHandle()), 0, 1,
                               0, 0, 0);
}

VqKitText* FillMainText(foDocument& document, const std::string& characters) {
    VqKitText* main = document.GetMainText();
    if (!main)
        throw VqNullObject();
    // Without a kit object the characters are dropped and the text is still returned.
    if (main->GetKitObject())
        main->SetText(characters.data(), static_cast<int32_t>(characters.size()));
    return main;
}

void DropMainText(foDocument& document) {
    // The pointer owns the text until the function returns, so the document lets go of it before
    // it is deleted.
    std::unique_ptr<VqKitText> main(document.GetMainText());
    document.SetMainText(nullptr);
}

void SetReadOnly(VqItem& item, int readOnly) {
    if (readOnly)
        item.SetAttribute(new VqReadOnlyAttribute());
    else
        item.DeleteAttribute(VqReadOnlyAttribute::kId);
}

int LiveDocuments() {
    VqEngineServices* services = FindEngineServices();
    return services ? static_cast<int>(services->GetOpenDocuments().GetCount()) : 0;
}

std::string TextOf(VqKitText& text) {
    return text.GetAllText();
}

bool InsertText(VqKitText& text, int32_t offset, const std::string& bytes) {
    const KitRef object = text.GetKitObject();
    // A text without a kit object gives false, which KitTextDeletion's Undo turns into a throw.
    return object &&
           pgInsert(object, bytes.data(), static_cast<int32_t>(bytes.size()), offset, 2, 0, 0) != 0;
}

void SelectText(VqKitText& text, int32_t start, int32_t end) {
    if (const KitRef object = text.GetKitObject())
        pgSetSelection(object, start, end, 0, 0);
}
