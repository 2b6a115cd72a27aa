#include "text_item_fixture.h"

#include "pg_rtf_writer.h"
#include "vq_container_attributes.h"
#include "vq_memory_stream.h"

namespace {
// Deletes the text's selection through the kit's undo.
class KitTextDeletion : public VqCommand {
public:
    KitTextDeletion(VqKitText* text, int16_t id) : VqCommand(id), text_(text) {}
    ~KitTextDeletion() override {
        if (undo_)
            pgDisposeUndo(undo_);
    }
    void Do() override {
        VqKitText* text = text_.Get();
        if (!text || !text->GetKitObject())
            throw VqNullObject();
        const KitRef object = text->GetKitObject();
        undo_ = pgPrepareUndo(object, KIT_UNDO_CUT, nullptr);
        pgDelete(object, nullptr, 0);
    }
    void Undo() override {
        VqKitText* text = text_.Get();
        if (!text || !undo_)
            throw VqNullObject();
        undo_ = pgUndo(text->GetKitObject(), undo_, 1, 0);
    }

private:
    VqKitTextRef text_;
    KitRef undo_ = 0;
};
} // namespace

void TextItemTest::SetUp() {
    window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 800, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    document = std::make_unique<FakeFoDocument>(VqWindow(window));
    document->SetSizeField({600, 800});
    services.windowDocument = document.get();
    handle.document = document.get();
    services.windowHandle = &handle;
    document->SetDocumentDefaults(&handle);
    FakeItemCommands::textDeletionMaker = [](VqKitText* text, int16_t id) -> VqCommand* {
        return new KitTextDeletion(text, id);
    };
}

void TextItemTest::TearDown() {
    document.reset();
    services.windowHandle = nullptr;
    handle.document = nullptr;
    FakeItemCommands::textDeletionMaker = nullptr;
    if (window)
        DestroyWindow(window);
}

VqKitText* TextItemTest::AddText(VqItem& parent, const VqRect& bounds, const std::string& text) {
    auto* item = Place(new VqKitText(), bounds);
    parent.AddChild(item);
    if (item->GetKitObject())
        item->SetText(text.data(), static_cast<int32_t>(text.size()));
    return item;
}

VqKitText* TextItemTest::AddMainText(const std::string& text) {
    VqKitText* main = AddText(*document, {0, 0, 600, 800}, text);
    document->SetMainText(main);
    return main;
}

VqFrameContainer* TextItemTest::AddFrame(const VqRect& bounds, VqItem* parent) {
    auto* frame = Place(new VqFrameContainer(), bounds);
    // As the item factory makes frames: no caption.
    frame->SetAttribute(new VqCaptionPositionAttribute(3));
    (parent ? parent : document.get())->AddChild(frame);
    return frame;
}

std::string TextItemTest::Stream0(VqItem& item) {
    VqStream* stream = item.VqItem::GetStream(0, 0);
    if (!stream)
        return {};
    std::string bytes(stream->Length(), '\0');
    stream->Seek(0);
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

std::string TextItemTest::RtfOf(VqKitText& text) {
    VqMemoryStream stream;
    PgRtfWriter writer(new PgRtfKitText(text.GetKitObject(), nullptr));
    writer.Write(stream);
    std::string bytes(stream.Length(), '\0');
    stream.Seek(0);
    if (!bytes.empty())
        stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}
