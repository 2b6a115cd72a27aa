// The text-editing benchmark: what editing a main text costs per step at 100 KB and at 1 MB.
// Each part of the program measures its own figures in its own source file and is called from
// main; all of them share the world (the text kit, the engine services and the command makers,
// made once) and the scene (a document window whose main text holds a sample text).
#pragma once

#include "fake_engine_services.h"
#include "sample_text.h"
#include "fake_item_commands.h"
#include "fake_text_commands.h"
#include "fo_document.h"
#include "kit_text_page.h"
#include "vq_kit_text.h"

#include <windows.h>
#undef DrawText
#undef GetClassInfo

#include <cstddef>
#include <memory>
#include <string>

namespace textedit {

constexpr int kViewWidth = 600;
constexpr int kViewHeight = 800;
constexpr size_t kSmall = 100 * 1024;
constexpr size_t kLarge = 1024 * 1024;

using bench::SampleText;

// The process-wide doubles the engine's text layer calls. One per program, made first.
struct World {
    KitTextPage kit;
    FakeEngineServices services;
    FakeItemCommands itemCommands;
    FakeTextCommands textCommands;
};

// An engine document on a fixed page shown in a hidden 600 x 800 window, whose own main text
// covers the view and holds the content, caret at its end. Several scenes may live at once:
// MakeCurrent makes the engine services find this one's document for every window.
class Scene {
public:
    Scene(World& world, const std::string& content);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    void MakeCurrent();
    VqKitText& Text() { return *text_; }
    foDocument& Document() { return *document_; }
    HWND Host() const { return window_; }

private:
    World& world_;
    HWND window_ = nullptr; // the kit's
    std::unique_ptr<foDocument> document_;
    VqKitText* text_ = nullptr; // the document's main text
};

// µs per typed key (a character event through the text's typing command, with its auto-grow
// and scrolling) at the end and in the middle of the main text, 100 KB against 1 MB.
void TypingFigures(World& world);
// ms per MB of importing a plain text file (line feeds for line ends) into an empty main text,
// 100 KB against 1 MB.
void ImportFigures(World& world);

// µs per settings request (class 101, every field) over a 1,000-character selection in the
// middle of a main text, dispatched through the document, 100 KB against 1 MB.
void RequestFigures(World& world);

} // namespace textedit
