// A text's data for the clipboard and for drags: its characters as plain text and RTF, the
// Windows text formats it renders, and the copy of its selection onto the engine clipboard.
#include "vq_kit_text.h"

#include "clipboard_text.h"
#include "fo_document.h"
#include "pg_rtf_kit_text.h"
#include "pg_rtf_writer.h"
#include "vq_alloc.h"
#include "vq_class_info.h"
#include "vq_clipboard_block.h"
#include "vq_clipboard.h"
#include "vq_dword_array.h"
#include "vq_engine_services.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_temp_stream_attacher.h"
#include "vq_text.h"

#include <windows.h>
#undef GetClassInfo

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {
constexpr uint16_t kFormatText = 8;
constexpr uint16_t kFormatRtf = 28;

// A new stream owning the text's first count bytes and, with terminator, a zero after them.
VqMemoryStream* NewTextBytesStream(VqKitText& text, int32_t size, bool terminator) {
    const size_t bytes = static_cast<size_t>(size) + (terminator ? 1 : 0);
    struct Block {
        void* p;
        ~Block() { VqFree(p); }
    } block{VqAlloc(bytes ? bytes : 1)};
    if (!block.p)
        throw VqAllocationException(0, bytes);
    auto* data = static_cast<char*>(block.p);
    const int32_t copied = size > 0 ? text.GetText(size, data, 0) : 0;
    if (terminator)
        data[copied] = 0;
    auto* stream = new VqMemoryStream(data, static_cast<uint32_t>(copied + (terminator ? 1 : 0)), 1,
                                      VqStream::kReadWrite);
    block.p = nullptr; // the stream owns it now
    return stream;
}

// All of a stream's bytes, from position 0.
std::string ReadAll(VqStream& stream) {
    std::string out(stream.Length(), '\0');
    stream.Seek(0);
    if (!out.empty())
        stream.Read(out.data(), static_cast<uint32_t>(out.size()));
    return out;
}
// A new plain text item of the clipboard (VqText). It lives in the import filters' library:
// made by its class, a program without that library gets VqNullObject.
VqText* NewClipboardTextItem(const std::string& characters) {
    uint16_t version = 0;
    VqObject* object = ClassInfo::MakeObject(ClassKey(VqText::kClassId), &version);
    if (!object)
        throw VqNullObject();
    std::unique_ptr<VqObject> owner(object);
    if (object->GetClassInfo().Id() != VqText::kClassId)
        throw VqNullObject();
    auto* text = static_cast<VqText*>(object);
    text->SetText(characters.c_str());
    owner.release();
    return text;
}
} // namespace

VqStream* VqKitText::GetStream(int32_t, int required) {
    return GetTextStream(required);
}

VqStream* VqKitText::GetTextStream(int required) {
    try {
        return NewTextBytesStream(*this, GetTextSize(), true);
    } catch (const VqException&) {
        if (required)
            throw;
    } catch (const std::bad_alloc&) {
        if (required)
            throw VqAllocationException();
    }
    return nullptr;
}

VqTList<uint16_t>* VqKitText::GetDataFormats() {
    if (IsEmpty())
        return nullptr;
    auto formats = std::make_unique<VqTList<uint16_t>>();
    struct FreeOnFailure {
        VqTList<uint16_t>* list;
        ~FreeOnFailure() {
            if (list)
                list->FreeAll();
        }
    } guard{formats.get()};
    formats->Append(new uint16_t(kFormatText));
    formats->Append(new uint16_t(kFormatRtf));
    guard.list = nullptr;
    return formats.release();
}

VqStream* VqKitText::GetDataStream(uint16_t format) {
    if (format != kFormatText && format != kFormatRtf)
        return nullptr;
    const KitRef object = GetKitObject();
    if (!object)
        return nullptr;
    if (format == kFormatText)
        return NewTextBytesStream(*this, pgTextSize(object), false);
    auto stream = std::make_unique<VqMemoryStream>();
    PgRtfWriter writer(new PgRtfKitText(*this));
    writer.Write(*stream);
    stream->Seek(0);
    return stream.release();
}

void VqKitText::GetClipboardFormats(VqDWordArray& formats) {
    VqItem::GetClipboardFormats(formats);
    formats.PutAt(formats.GetSize(), CF_TEXT);
    formats.PutAt(formats.GetSize(), CF_OEMTEXT);
}

int VqKitText::RenderClipboardFormat(uint32_t format) {
    if (format != CF_TEXT && format != CF_OEMTEXT)
        return 0;
    VqStream* stream = GetStream(0, 1);
    if (!stream)
        throw VqNullObject();
    const VqTempStreamAttacher hold(stream);
    std::string bytes = ReadAll(*stream);
    // The text stream ends in a zero of its own; the clipboard text gets exactly one.
    if (!bytes.empty() && bytes.back() == 0)
        bytes.pop_back();
    const std::string text = ToClipboardText(bytes, format == CF_OEMTEXT);
    PutBytesOnClipboard(format, text.data(), text.size(), true);
    return 1;
}

int32_t VqKitText::CopySelection(intptr_t, KitRef* scrap) {
    const KitRef object = GetKitObject();
    if (!GetParent(0) || !object || !pgNumSelections(object))
        return 0;
    VqDocument* document = GetDocument(1);
    int32_t start = 0;
    int32_t end = 0;
    pgGetSelection(object, &start, &end);
    std::string characters(static_cast<size_t>(end - start), '\0');
    characters.resize(static_cast<size_t>(GetText(end - start, characters.data(), -1)));

    std::unique_ptr<VqText> text(NewClipboardTextItem(characters));
    auto rtf = std::make_unique<VqMemoryStream>();
    PgRtfWriter writer(new PgRtfKitText(*this), select_pair{start, end});
    writer.Write(*rtf);
    rtf->Seek(0);
    text->SetStream(rtf.get(), 1);
    rtf.release(); // the item holds it now
    text->SetContentKind(VqText::kPlainAndRtf);

    VqEngineServices& services = GetEngineServices();
    auto* engineDocument = dynamic_cast<foDocument*>(document);
    std::unique_ptr<VqItem> header(
        services.NewClipboardHeaderItem(engineDocument ? engineDocument->IsAllSelected() : 0));

    // The kit's copy first: when it is refused the clipboard stays as it was.
    const KitRef copy = pgCopy(object, nullptr);
    if (!copy)
        throw VqAllocationException(0, characters.size());
    try {
        VqItemList list;
        list.AddTail(header.get());
        list.AddTail(text.get());
        struct Empty {
            VqItemList& list;
            ~Empty() { list.RemoveAll(); }
        } empty{list};
        services.GetClipboard().PutItems(list);
    } catch (...) {
        DisposeMemory(copy);
        throw;
    }
    if (scrap)
        *scrap = copy;
    else
        DisposeMemory(copy);
    return 1;
}

int32_t VqKitText::CanPasteText() {
    if (!textRecord)
        return 0;
    VqEngineServices* services = FindEngineServices();
    return services && services->GetPrivateClipboardText() ? 1 : 0;
}
