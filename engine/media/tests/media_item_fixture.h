// The fixture of the media item tests: engine services, the scripted player library and an
// engine document (600 x 800 at 96 pixels per inch) shown in a hidden window, with helpers that
// put media items with streams into frames.
#pragma once

#include "fake_engine_services.h"
#include "fake_player_library.h"
#include "fo_document.h"
#include "fo_xrt_item.h"
#include "placed_item.h"
#include "vq_document_defaults.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_item_attributes.h"
#include "vq_memory_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <windows.h>
#undef GetClassInfo

namespace media_item_test {
using ::Place;

inline VqMemoryStream* StreamOf(const std::string& bytes) {
    auto* stream = new VqMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0);
    return stream;
}

// A copy of everything the stream holds; the stream is left at its start.
inline std::string StreamBytes(VqStream& stream) {
    std::string bytes(stream.Length(), '\0');
    stream.Seek(0);
    if (!bytes.empty())
        stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0);
    return bytes;
}

// The engine document on a fixed page shown in a hidden window, over services that the test
// keeps (they must outlive the fixture) and that record its host events and cursors.
class DocumentFixture {
public:
    explicit DocumentFixture(FakeEngineServices& services) : docServices(services) {
        window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 800, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        VqWindow view(window);
        view.SetBounds({0, 0, 600, 800});
        document = std::make_unique<foDocument>(view, 96, 96);
        document->SetAutoGrow(0, 0);
        document->SetSizeField({600, 800});
        docServices.windowDocument = document.get();
        handle.document = document.get();
        docServices.windowHandle = &handle;
        document->SetDocumentDefaults(&handle);
    }
    ~DocumentFixture() {
        document.reset();
        docServices.windowHandle = nullptr;
        handle.document = nullptr;
        if (window)
            DestroyWindow(window);
    }
    DocumentFixture(const DocumentFixture&) = delete;
    DocumentFixture& operator=(const DocumentFixture&) = delete;

    VqFrameContainer* AddFrame(const VqRect& bounds) {
        return Place(*document, new VqFrameContainer(), bounds);
    }
    // A media item with a stream of bytes in a new frame at bounds (the item at the frame's
    // top left, its own size as the stream sets it).
    FoXrtItem* AddMedia(const std::string& bytes, const VqRect& bounds) {
        VqFrameContainer* frame = AddFrame(bounds);
        auto* item = new FoXrtItem();
        item->SetStream(StreamOf(bytes), 0);
        frame->AddChild(item);
        return item;
    }
    VqWindow& Window() { return *document->GetWindow(1); }
    // Puts the read-only attribute (15) on the document, or takes it off.
    void SetReadOnly(int readOnly) {
        if (readOnly)
            document->SetAttribute(new VqReadOnlyAttribute());
        else
            document->DeleteAttribute(VqReadOnlyAttribute::kId);
    }

    FakeEngineServices& docServices;
    HWND window = nullptr;
    foDocumentDefaults handle;
    std::unique_ptr<foDocument> document;
};

// Services of the test's own, made before the document.
struct OwnServices {
    FakeEngineServices ownServices;
};

} // namespace media_item_test
