// KitTextPage: what real texts need in a test to get their kit objects as they do in the
// engine: the kit of the engine record (KitTestEnvironment), hidden windows that show the
// test's engine documents on fixed pages (the engine services find a document through its
// window), and a text deletion maker for the item commands that deletes through the kit's undo.
// One at a time per process; the documents it made must be gone before it ends.
//
// The helpers read and change a text's characters straight through its kit object, as typing
// would, so that the kit's hooks run.
#pragma once

#include "fo_document.h"
#include "kit_test_environment.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class FakeEngineServices;
class VqItem;
class VqKitText;
struct HWND__;

class KitTextPage : public KitTestEnvironment {
public:
    KitTextPage();
    KitTextPage(const KitTextPage&) = delete;
    KitTextPage& operator=(const KitTextPage&) = delete;
    // Takes the deletion maker out and destroys the windows.
    ~KitTextPage();

    // A new engine document on a fixed white page of width x height pixels (growth off, margins
    // 0, its main text over the page) in a new hidden window of that size, at the resolution (the
    // services answer it as the screen's). Its handle is handle, or a new one kept here. The
    // first document is the one services answer for every window (and its handle theirs).
    // Document: foDocument or a class made from (const VqWindow&, resolution, resolution).
    template <class Document = foDocument>
    std::unique_ptr<Document> NewDocument(FakeEngineServices& services, int32_t width,
                                          int32_t height, foDocumentDefaults* handle = nullptr,
                                          int32_t resolution = 96) {
        const VqWindow view = NewView(services, width, height, resolution);
        auto document = std::make_unique<Document>(view, resolution, resolution);
        Present(services, *document, width, height, handle);
        return document;
    }

    std::vector<HWND__*> windows;
    std::list<foDocumentDefaults> handles; // one per document; stable addresses

private:
    // A new hidden window over width x height, its view; the services answer the resolution.
    VqWindow NewView(FakeEngineServices& services, int32_t width, int32_t height,
                     int32_t resolution);
    // Gives the document its handle and its fixed page.
    void Present(FakeEngineServices& services, foDocument& document, int32_t width, int32_t height,
                 foDocumentDefaults* handle);
};

// Reads documents into a window, as a host shows what it opens: the document read joins the
// window before its pass ends, so its texts get their kit objects and their content.
class ShownDocInstance : public VqDocInstance {
public:
    explicit ShownDocInstance(HWND__* window) : window_(window) {}
    void AttachLoadedDocument(VqObject* document, VqWindowLink link) override;

private:
    HWND__* window_;
};

// As a host's document creation does: the main text's kit object on the document's view.
void AttachMainText(foDocument& document);
// The document's own main text with the characters in it.
VqKitText* FillMainText(foDocument& document, const std::string& characters);
// Deletes the document's own main text: the document goes on without one.
void DropMainText(foDocument& document);
// Puts the read-only attribute (15) on the item, or takes it off.
void SetReadOnly(VqItem& item, int readOnly);
// The engine documents alive (each is on the open-document list from construction to
// destruction); 0 without engine services.
int LiveDocuments();

// The text's characters (empty without a kit object).
std::string TextOf(VqKitText& text);
// Inserts bytes at offset through the kit (its hooks hear of it); false when the kit refused.
bool InsertText(VqKitText& text, int32_t offset, const std::string& bytes);
// The text's selection through the kit, without redraw.
void SelectText(VqKitText& text, int32_t start, int32_t end);
