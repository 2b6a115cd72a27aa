// Damaged clipboard and drag archives. Another process can put any bytes on the clipboard in the
// engine's private format, so every flipped byte and every cut of a real archive must read as
// items or as nothing, never crash, hang, leak or free an object twice, and never ask for more
// memory than the bytes can justify.
#include "fake_engine_services.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "recording_item.h"
#include "refused_heap.h"
#include "vq_alloc.h"
#include "vq_exception.h"
#include "vq_clipboard_routines.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_item_edit_commands.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"
#include "vq_memory_stream.h"
#include "vq_selection.h"

#include <windows.h>
#undef GetClassInfo

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

template <class T> T* Place(T* item, const VqRect& bounds) {
    item->SetTranslation(bounds.TopLeft());
    item->SetSizeField({bounds.Width(), bounds.Height()});
    item->AdoptGeometry(new VqGeometry(bounds));
    return item;
}

Bytes Contents(VqStream& stream) {
    Bytes bytes(stream.Length());
    stream.Seek(0);
    if (!bytes.empty())
        stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

class ClipboardMutation : public ::testing::Test {
protected:
    // A frame and a plain item, as SerializeSelectedItems writes them for a drag.
    Bytes FrameAndItemArchive() {
        auto frame =
            std::unique_ptr<VqFrameContainer>(Place(new VqFrameContainer(), {30, 40, 130, 90}));
        frame->SetText(new VqKitText());
        auto item = std::unique_ptr<RecordingItem>(Place(new RecordingItem(), {5, 6, 12, 14}));
        item->tag = 7;
        VqItemList list;
        list.AddTail(frame.get());
        list.AddTail(item.get());
        std::unique_ptr<VqMemoryStream> stream(SerializeSelectedItems(list));
        list.RemoveAll();
        return Contents(*stream);
    }

    // What an engine document copies: the clipboard header, a frame holding a text with its
    // characters, and a plain item.
    Bytes DocumentCopyArchive() {
        HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 800, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        Bytes bytes;
        VqItemCommands* previous = SetItemCommands(&VqEngineItemCommands::Instance());
        {
            foDocumentDefaults handle;
            VqWindow view(window);
            view.SetBounds({0, 0, 600, 800});
            foDocument document(view, 96, 96);
            handle.document = &document;
            document.SetDocumentDefaults(&handle);
            services.windowDocument = &document;
            services.windowHandle = &handle;
            auto* frame = Place(new VqFrameContainer(), {10, 20, 210, 120});
            document.AddChild(frame);
            frame->SetText(new VqKitText());
            if (VqKitText* caption = frame->GetText(); caption && caption->GetKitObject())
                caption->SetText("Caption", 7);
            auto* text = Place(new VqKitText(), {0, 0, 200, 100});
            frame->AddChild(text);
            if (text->GetKitObject())
                text->SetText("Damaged bytes", 13);
            auto* item = Place(new RecordingItem(), {300, 30, 340, 90});
            document.AddChild(item);
            VqSelection& selection = document.GetSelection();
            selection.Select(frame, 0);
            selection.Select(item, 1);
            std::unique_ptr<VqStream> stream(document.GetDataStream(2));
            EXPECT_NE(stream, nullptr);
            if (stream)
                bytes = Contents(*stream);
            services.windowDocument = nullptr;
            services.windowHandle = nullptr;
        }
        SetItemCommands(previous);
        DestroyWindow(window);
        return bytes;
    }

    // Reads one input through DeserializeItemList: it answers items or nothing, leaves no
    // item of its own alive, and asks for no block larger than the input can justify.
    void ReadOne(const Bytes& bytes, const std::string& what) {
        VqMemoryStream stream;
        if (!bytes.empty())
            stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        const int recordings = RecordingItem::liveCount;
        VqAllocHook hook;
        VqAllocHook::Install(&hook);
        std::unique_ptr<VqItemList> read(DeserializeItemList(stream));
        VqAllocHook::Remove();
        if (read) {
            ++itemReads;
            VqItemListIterator it(read.get());
            for (VqItem* item = it.First(); item; item = it.Next())
                EXPECT_EQ(item->GetParent(0), nullptr) << what;
            read->DeleteAllItems();
        }
        EXPECT_EQ(RecordingItem::liveCount, recordings) << what << ": items leaked or freed twice";
        EXPECT_LE(hook.largest, 8 * bytes.size() + (1u << 20)) << what;
        ++reads;
    }

    void EveryCutAndFlip(const Bytes& bytes) {
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            ReadOne(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)),
                    "cut at " + std::to_string(cut));
        for (size_t i = 0; i < bytes.size(); ++i) {
            for (uint8_t mask : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0xFF}) {
                Bytes mutant = bytes;
                mutant[i] ^= mask;
                ReadOne(mutant, "byte " + std::to_string(i) + " ^ " + std::to_string(mask));
                if (HasFailure())
                    return;
            }
            // Small ids and lengths planted anywhere: a reference or a parent that names
            // another object of the archive, the serializer itself included.
            for (int value = 0x0E; value <= 0x24; ++value) {
                Bytes mutant = bytes;
                mutant[i] = static_cast<uint8_t>(value);
                ReadOne(mutant, "byte " + std::to_string(i) + " = " + std::to_string(value));
                if (HasFailure())
                    return;
            }
        }
    }

    FakeEngineServices services;
    KitTestEnvironment kit;
    VqDocInstance instance;
    size_t reads = 0;
    size_t itemReads = 0;
};

// Single bytes of the frame-and-item archive that once crashed or leaked, each planted alone.
// The archive: the serializer (id 0) naming ids 1 and 2, then the frame (id 1), its caption
// (id 3) and the item (id 2).
TEST_F(ClipboardMutation, PlantedIdsReadAsNothingOrAsItemsNobodyElseOwns) {
    struct Case {
        const char* what;
        size_t offset;
        uint8_t stored; // the byte as written: the case is still aimed at its field
        uint8_t planted;
        int items; // read back, -1 for nothing
    };
    const Case cases[] = {
        {"the serializer's id becomes the frame's: its list names itself", 18, 0x10, 0x11, -1},
        {"the serializer waits for the frame as its parent", 20, 0x0F, 0x12, -1},
        {"the serializer names the caption the unnamed frame holds", 22, 0x11, 0x13, 2},
        {"the frame takes an id nothing names, its caption pending", 43, 0x11, 0x15, -1},
        {"the item names the frame as a parent that does not list it", 94, 0x0F, 0x12, -1},
    };
    const Bytes written = FrameAndItemArchive();
    for (const Case& c : cases) {
        ASSERT_LT(c.offset, written.size()) << c.what;
        ASSERT_EQ(written[c.offset], c.stored) << c.what;
        Bytes bytes = written;
        bytes[c.offset] = c.planted;
        const int recordings = RecordingItem::liveCount;
        VqMemoryStream stream;
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        std::unique_ptr<VqItemList> read(DeserializeItemList(stream));
        EXPECT_EQ(read ? static_cast<int>(read->GetCount()) : -1, c.items) << c.what;
        if (read) {
            VqItemListIterator it(read.get());
            for (VqItem* item = it.First(); item; item = it.Next()) {
                EXPECT_EQ(item->GetParent(0), nullptr) << c.what;
                EXPECT_EQ(item->GetHolder(), nullptr) << c.what;
            }
            read->DeleteAllItems();
        }
        EXPECT_EQ(RecordingItem::liveCount, recordings) << c.what;
    }
}

TEST_F(ClipboardMutation, TheUndamagedArchivesReadBackWhole) {
    for (const Bytes& bytes : {FrameAndItemArchive(), DocumentCopyArchive()}) {
        VqMemoryStream stream;
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        std::unique_ptr<VqItemList> read(DeserializeItemList(stream));
        ASSERT_NE(read, nullptr);
        EXPECT_GE(read->GetCount(), 2u);
        read->DeleteAllItems();
    }
}

TEST_F(ClipboardMutation, EveryCutAndFlipOfAFrameAndAnItem) {
    EveryCutAndFlip(FrameAndItemArchive());
    EXPECT_GT(itemReads, 0u); // some damage leaves items to read
}

TEST_F(ClipboardMutation, EveryCutAndFlipOfADocumentsCopyWithText) {
    EveryCutAndFlip(DocumentCopyArchive());
    EXPECT_GT(itemReads, 0u);
}

TEST_F(ClipboardMutation, SeededMutantsOfSeveralBytes) {
    const Bytes archives[] = {FrameAndItemArchive(), DocumentCopyArchive()};
    uint64_t state = 0x31C1F0u;
    auto next = [&state](size_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<size_t>((state >> 33) % bound);
    };
    for (int round = 0; round < 3000 && !HasFailure(); ++round) {
        Bytes mutant = archives[round % 2];
        const size_t changes = 2 + next(4);
        for (size_t c = 0; c < changes; ++c)
            mutant[next(mutant.size())] = static_cast<uint8_t>(next(256));
        ReadOne(mutant, "mutant " + std::to_string(round));
    }
}

// Out of memory at every request of a read: the items come back whole or not at all, and
// nothing read is left behind.
TEST_F(ClipboardMutation, EveryRefusedAllocationOfARead) {
    for (const Bytes& bytes : {FrameAndItemArchive(), DocumentCopyArchive()}) {
        size_t whole = 0;
        {
            VqMemoryStream stream;
            stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            std::unique_ptr<VqItemList> read(DeserializeItemList(stream));
            ASSERT_NE(read, nullptr);
            whole = read->GetCount();
            read->DeleteAllItems();
        }
        for (size_t n = 1;; ++n) {
            VqMemoryStream stream;
            stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
            const int recordings = RecordingItem::liveCount;
            std::unique_ptr<VqItemList> read;
            const RefusedRun run = RunRefusing(n, [&] { read.reset(DeserializeItemList(stream)); });
            EXPECT_FALSE(run.outOfMemory) << n; // the read never raises
            if (read) {
                EXPECT_EQ(read->GetCount(), whole) << n;
                read->DeleteAllItems();
            }
            EXPECT_EQ(RecordingItem::liveCount, recordings) << n;
            if (!run.reached || HasFailure())
                break;
        }
    }
}

} // namespace
