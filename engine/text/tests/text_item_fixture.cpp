/*
 * Builds and tears down the engine document the text tests work on, puts texts and frames in it
 * and reads back what came out. SetUp makes the document first, because its window is then taken
 * from the end of the kit's window list. TearDown drops the document before it clears the handle
 * and the deletion maker. The add helpers give an item its place and geometry before its parent
 * takes it, since joining a parent can already build the kit object. The readers measure a stream,
 * rewind it and copy it whole into a string.
 */
#include "text_item_fixture.h"

#include "pg_rtf_writer.h"
#include "vq_exception.h"
#include "vq_container_attributes.h"
#include "vq_memory_stream.h"
#include "window_update.h"

namespace {
// Deletes the text's selection through the kit's undo.
class KitTextDeletion : public VqCommand {
public:
    KitTextDeletion(VqKitText* text, int16_t id) : VqCommand(id), text_(text) {}
    ~KitTextDeletion() override {
        // Zero when Do never got as far as preparing the undo.
        if (undo_)
            pgDisposeUndo(undo_);
    }
    void Do() override {
        VqKitText* text = text_.Get();
        if (!text || !text->GetKitObject())
            throw VqNullObject();
        const KitRef object = text->GetKitObject();
        // The undo has to be prepared while the selection and its characters are still there;
        // after pgDelete there would be nothing left to save.
        undo_ = pgPrepareUndo(object, KIT_UNDO_CUT, nullptr);
        pgDelete(object, nullptr, 0);
    }
    void Undo() override {
        VqKitText* text = text_.Get();
        if (!text || !undo_)
            throw VqNullObject();
        // The reference pgUndo returns takes the old one's place, so the destructor disposes of
        // the one held last.
        undo_ = pgUndo(text->GetKitObject(), undo_, 1, 0);
    }

private:
    VqKitTextRef text_;
    KitRef undo_ = 0;
};
} // namespace

void TextItemTest::SetUp() {
    document = kit.NewDocument<NoticedDocument>(services, 600, 800, &handle);
    window = kit.windows.back();
    services.hostAnswers[603] = 1;
    FakeItemCommands::textDeletionMaker = [](VqKitText* text, int16_t id) -> VqCommand* {
        return new KitTextDeletion(text, id);
    };
}

void TextItemTest::TearDown() {
    document.reset();
    services.windowHandle = nullptr;
    handle.document = nullptr;
    FakeItemCommands::textDeletionMaker = nullptr;
}

VqKitText* TextItemTest::AddText(VqItem& parent, const VqRect& bounds, const std::string& text) {
    auto* item = Place(new VqKitText(), bounds);
    parent.AddChild(item);
    // SetText throws VqNullObject on a text without a kit object, so such a text is returned
    // without the characters.
    if (item->GetKitObject())
        item->SetText(text.data(), static_cast<int32_t>(text.size()));
    return item;
}

VqKitText* TextItemTest::AddMainText(const std::string& text) {
    return FillMainText(*document, text);
}

VqFrameContainer* TextItemTest::AddFrame(const VqRect& bounds, VqItem* parent) {
    auto* frame = Place(new VqFrameContainer(), bounds);
    // As the item factory makes frames: no caption.
    frame->SetAttribute(new VqCaptionPositionAttribute(3));
    (parent ? parent : document.get())->AddChild(frame);
    return frame;
}

std::vector<VqPoint> TextItemTest::ScrollRequests() const {
    std::vector<VqPoint> origins;
    for (const FakeEngineServices::HostEvent& event : services.HostEventsOf(603))
        origins.push_back(event.point);
    return origins;
}

void TextItemTest::ClearHostLog() {
    services.hostEvents.clear();
    services.styleReports.clear();
}

void TextItemTest::ShowView() {
    ShowWithNothingToPaint(window);
}

HWND TextItemTest::OtherWindow() {
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    if (!other)
        throw VqNullObject();
    kit.windows.push_back(other);
    return other;
}

VqRect TextItemTest::TakeUpdate() {
    return TakeUpdateBox(window);
}

std::string TextItemTest::Stream0(VqItem& item) {
    // The qualified call goes past any override and gives the stream the item itself holds, which
    // is null once a kit object has taken the content over.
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
