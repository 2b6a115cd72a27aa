// The scripted host run of exports_tests: folioeng.dll loaded with LoadLibraryA and driven
// through GetProcAddress alone, step by step, from start-up to shutdown. Each step names the
// exports it checks; the run then holds every exported name against the steps, so an export
// that no step checks fails the test.
#pragma once

#include "folioeng.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// The state the steps share, and the one way they reach the engine.
class ExportsScript {
public:
    explicit ExportsScript(HMODULE module);
    ExportsScript(const ExportsScript&) = delete;
    ExportsScript& operator=(const ExportsScript&) = delete;
    ~ExportsScript();

    // The export as a function of type F, recorded as called. An absent export ends the step
    // (std::runtime_error), which fails the test.
    template <class F> F Fn(const char* name) {
        void* address = reinterpret_cast<void*>(GetProcAddress(module_, name));
        if (!address)
            throw std::runtime_error(std::string(name) + " is not exported");
        called_.insert(name);
        return reinterpret_cast<F>(address);
    }
    bool Has(const char* name) const { return GetProcAddress(module_, name) != nullptr; }
    const std::set<std::string>& Called() const { return called_; }

    // A file of these bytes in the run's own temporary folder; its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    static std::string Read(const std::string& path);
    static bool Exists(const std::string& path);

    // The main text as the document's active text, characters [start, end) selected.
    void MainTextSelected(int32_t start, int32_t end);
    // The item at a client point of the host's window selected as a click there would.
    void SelectAt(int32_t x, int32_t y);
    // The media item with the component bit (1 picture, 2 sound) selected by a click on it,
    // wherever the layout put it: the window is searched in steps of 4 pixels.
    void SelectMedia(int32_t component);
    // The document's items of those kind bits.
    int32_t Count(int32_t kinds);

    std::unique_ptr<TestHost> frame;      // the host's frame window, given to foStartUp
    std::unique_ptr<TestHost> host;       // the document's window and the callback
    foDocumentDefaults* handle = nullptr; // the document on the host window
    std::string folder;                   // ends with a backslash; removed with its files

private:
    HMODULE module_;
    std::set<std::string> called_;
};

// The export of folioeng.h's declared type.
#define FO(script, name) (script).Fn<decltype(&::name)>(#name)

// One step of the run: the exports it checks and what it does.
struct ExportStep {
    const char* title;
    std::vector<const char*> names;
    void (*run)(ExportsScript& script);
};

// The steps in their order: the engine and a first document; the loaded document with frames,
// a separator, texts, links and media; the property families over it; selection, playback and
// the clipboard; undo, printing, disposal and shutdown.
std::vector<ExportStep> EngineSteps();
std::vector<ExportStep> ContentSteps();
std::vector<ExportStep> PropertySteps();
std::vector<ExportStep> TextSteps();
std::vector<ExportStep> SelectionSteps();
std::vector<ExportStep> ClosingSteps();

// A 24-bit BMP of width x height, and a WAV of a tone, as file bytes.
std::string BmpBytes(int width, int height);
std::string WavBytes(uint32_t samples);
