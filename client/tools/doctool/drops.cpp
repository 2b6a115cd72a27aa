/*
 * Turns a dropped item into a hyperlink at the selection of an editable document. HyperlinkDrop
 * asks the frame for the target and description of a drop object, while ManualWindowDrop reads
 * them from a memory block after checking how much of it is readable. Both turn away kind 12 and
 * pass their texts to LinkSelection, which inserts text where nothing is selected, creates the
 * link and broadcasts the change. Frame and engine calls can run code that closes the form, so a
 * record is looked up again by its id.
 */
#include "drops.h"

#include "document_record.h"
#include "kezcore.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "tool_state.h"

#include <cstring>
#include <string>

namespace foliotool {
namespace {

constexpr int16_t kUndroppableKind = 12;
constexpr char kDropTextTag[] = "url";

bool Editable(const DocumentRecord* record) {
    return record != nullptr && record->handle != nullptr &&
           Engine().getEditState(record->handle) != 0;
}

// Only the low 16 bits of the frame's answer count: 0x1000C is read as kind 12.
int16_t DropKind(intptr_t object) {
    return static_cast<int16_t>(tool::SendShared(1, 24, 6, object));
}

void Refuse() {
    ToolMessageBox("You cannot drop that here", "Kezworks", MB_ICONEXCLAMATION);
}

// How many bytes from block, at most size, are committed readable memory of this process.
// The message carrying the block is a registered one that any process may send or post with any
// number in place of the pointer; a number that names no block of ours must not crash the client.
size_t ReadableLength(const uint8_t* block, size_t size) {
    constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    const uint8_t* at = block;
    const uint8_t* end = block + size;
    // Steps region by region, since a block may span several with different protection. A block
    // starting 100 bytes before the end of the last readable region gives 100 for a size of 512.
    while (at < end) {
        MEMORY_BASIC_INFORMATION region = {};
        if (VirtualQuery(at, &region, sizeof region) == 0 || region.State != MEM_COMMIT ||
            (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0 ||
            (region.Protect & kReadable) == 0)
            break;
        at = static_cast<const uint8_t*>(region.BaseAddress) + region.RegionSize;
    }
    return at >= end ? size : static_cast<size_t>(at - block);
}

// The text ends at the first zero or at limit, whichever comes first, so the source needs no
// terminator within limit. Null gives an empty string.
std::string Bounded(const char* text, size_t limit) {
    return text != nullptr ? std::string(text, strnlen(text, limit)) : std::string();
}

} // namespace

void LinkSelection(DocumentRecord* record, const char* target, const char* description) {
    const EngineApi& engine = Engine();
    Handle handle = record->handle;
    const uint32_t id = record->id;
    const intptr_t formObject = record->formObject;
    // These copies must outlive createHyperlink, because info holds bare pointers into them.
    const std::string link = Bounded(target, kMaxTarget);
    const std::string shown = Bounded(description, kMaxTarget);
    int32_t start = 0;
    int32_t end = 0;
    int16_t a = 0;
    int16_t b = 0;
    const uint16_t range = engine.getSelectionRange(handle, &start, &end, &a, &b);
    if (range == kEngineNotApplicable || start == end) {
        engine.insertText(handle, shown.c_str(), static_cast<int32_t>(shown.size()));
        engine.character(handle, ' ');
        // The selection leaves out the blank: with the caret at 10 and "Home" inserted, 10 to 14
        // is selected and the blank at 14 stays outside the link.
        engine.setSelectionRange(handle, start, start + static_cast<int32_t>(shown.size()));
        // The engine's callbacks while the text went in may have closed the form.
        if (RecordById(id) != record)
            return;
    }
    HyperlinkInfo info = {};
    info.kind = 3;
    info.length1 = static_cast<uint32_t>(link.size());
    info.length2 = static_cast<uint32_t>(shown.size());
    info.data1 = reinterpret_cast<uint8_t*>(const_cast<char*>(link.c_str()));
    info.data2 = reinterpret_cast<uint8_t*>(const_cast<char*>(shown.c_str()));
    engine.createHyperlink(handle, &info);
    tool::SendShared(10, TOOL_ID_BROADCAST, 21, 0, 0, formObject, 0);
}

LRESULT HyperlinkDrop(DocumentRecord* record, WPARAM phase, LPARAM dropObject) {
    if (!Editable(record))
        return 0;
    // Phase 0 only asks whether a drop is possible, so an editable document says yes without
    // looking at the object's kind.
    if (phase == 0)
        return 1;
    const intptr_t object = dropObject;
    if (DropKind(object) == kUndroppableKind) {
        Refuse();
        return 0;
    }
    auto* target = reinterpret_cast<char*>(tool::SendShared(1, 24, 2, object, 0, 0));
    auto* description = reinterpret_cast<char*>(tool::SendShared(1, 24, 29, object, 0));
    const uint32_t id = record->id;
    LRESULT result = 0;
    if (target == nullptr || description == nullptr) {
        Refuse();
    } else if (RecordById(id) == record) { // the drop's services ran frame code
        LinkSelection(record, target, description);
        result = 1;
    }
    // Both texts are released here on success and refusal alike, even when only one arrived.
    // LinkSelection works on its own copies, so nothing refers to them afterwards.
    if (target != nullptr)
        TagFree(kDropTextTag, target);
    if (description != nullptr)
        TagFree(kDropTextTag, description);
    return result;
}

LRESULT ManualWindowDrop(DocumentRecord* record, WPARAM phase, LPARAM block) {
    if (!Editable(record))
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(block);
    // The object number and the whole description field must be readable before either is touched;
    // the target is measured separately because it may be shorter than its limit.
    if (bytes == nullptr || ReadableLength(bytes, kManualTargetOffset) < kManualTargetOffset)
        return 0;
    uint32_t object = 0;
    std::memcpy(&object, bytes, sizeof object);
    // Only the low 16 bits of phase select the stage: 0 queries, 2 performs the drop, and other
    // values answer 1 without changing the document.
    const auto stage = static_cast<uint16_t>(phase);
    if (stage == 0)
        return DropKind(object) != kUndroppableKind ? 1 : 0;
    if (stage != 2)
        return 1;
    if (DropKind(object) == kUndroppableKind) {
        Refuse();
        return 0;
    }
    const std::string description =
        Bounded(reinterpret_cast<const char*>(bytes + 4), kManualDescriptionSize);
    const std::string target = Bounded(reinterpret_cast<const char*>(bytes + kManualTargetOffset),
                                       ReadableLength(bytes + kManualTargetOffset, kMaxTarget));
    LinkSelection(record, target.c_str(), description.c_str());
    return 0;
}

} // namespace foliotool
