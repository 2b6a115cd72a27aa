// KitTextPage: what real texts need in a test to get their kit objects as they do in the
// engine: the kit of the engine record (KitTestEnvironment), hidden windows that show the
// test's FakeFoDocuments at their page size (the engine services find a document through its
// window), and a text deletion maker for the item commands that deletes through the kit's undo.
// One at a time per process; the documents it made must be gone before it ends.
//
// The helpers read and change a text's characters straight through its kit object, as typing
// would, so that the kit's hooks run.
#pragma once

#include "kit_test_environment.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class FakeEngineServices;
class FakeFoDocument;
class VqKitText;
struct HWND__;

class KitTextPage : public KitTestEnvironment {
public:
    KitTextPage();
    KitTextPage(const KitTextPage&) = delete;
    KitTextPage& operator=(const KitTextPage&) = delete;
    // Takes the deletion maker out and destroys the windows.
    ~KitTextPage();

    // A new document of width x height pixels in a new hidden window of that size. The first
    // one is the document services answer for every window (and its handle theirs).
    std::unique_ptr<FakeFoDocument> NewDocument(FakeEngineServices& services, int32_t width,
                                                int32_t height);

    std::vector<HWND__*> windows;
    std::list<foDocumentDefaults> handles; // one per document; stable addresses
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

// The text's characters (empty without a kit object).
std::string TextOf(VqKitText& text);
// Inserts bytes at offset through the kit (its hooks hear of it); false when the kit refused.
bool InsertText(VqKitText& text, int32_t offset, const std::string& bytes);
// The text's selection through the kit, without redraw.
void SelectText(VqKitText& text, int32_t start, int32_t end);
