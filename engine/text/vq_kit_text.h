// VqKitText: the text item (class identifier 0xBC5), whose characters, styles and layout live in
// a text-kit object. This header declares what containers, documents and the exclusion code
// call on a text; the text item itself makes every operation concrete.
//
// A text is one of three kinds: the document's main text, a container's embedded text (a frame
// caption: isContainerText set, ownerContainer the frame that owns it) or a free text box.
// Positions handed to the kit and taken from it are window pixels; character offsets count
// bytes of text from 0.
// Threads: the user-interface thread.
#pragma once

#include "pgkit.h"
#include "vq_exception.h"
#include "vq_item.h"

#include <cstdint>

class foContainer;
struct TextDefaultsRecord;

// The text's record in kit memory: one record allocated with pgAllocateNewRef and locked
// through VqKitText::RtfUser. The kit object, the host value and the window are pointer-sized.
struct VqKitTextRecord {
    KitRef kitObject;
    intptr_t hostData;
    intptr_t window;
    int16_t dragModifiers;
    int16_t tracking;
    int16_t editDrawMode;
    int16_t displayDrawMode;
    uint8_t clickFlags;
    int16_t columnCount;
    int16_t columnGap;
    KitRect pageRect;
    KitRect visibleRect;
    int32_t creationA;
    int32_t creationB;
    int32_t kitExtra;
    int16_t scrollUnitX;
    int16_t scrollUnitY;
};

class VqKitText : public VqItem {
public:
    static constexpr int32_t kClassId = 0xBC5;

    VqKitText();
    // The item copy with the text's settings; no kit record and no owner.
    VqKitText(const VqKitText& other);
    ~VqKitText() override;

    // The maker of new caption texts; the text item's own class installs the real one.
    using CaptionTextCreator = VqKitText* (*)();
    // Installs the creator (null: none); answers the one installed before.
    static CaptionTextCreator SetCaptionTextCreator(CaptionTextCreator creator);
    // A new text with no shared record and no window; VqNullObject without a creator.
    static VqKitText* NewCaptionText();

    // The character under a window point.
    virtual int32_t CharOffsetAtPoint(const VqPoint& windowPoint) = 0;
    // Keeps start and end inside the text, ordered.
    virtual void ClampRange(int32_t& start, int32_t& end) = 0;
    // The kit's column count (at least 1).
    virtual int32_t GetColumns() = 0;
    // Marks [start, end) for layout and redraw; end -1 is the end of the text.
    virtual void InvalidateRange(int32_t start, int32_t end) = 0;
    // Deletes the whole text.
    virtual void ClearText(int32_t redraw) = 0;
    // Whether the text has a kit object.
    virtual int IsAttached() = 0;
    // Whether the text holds no characters.
    virtual int IsEmpty() = 0;
    // Deletes the kit object (the text stays an item).
    virtual void DisposeTextObject() = 0;
    // Makes the kit object again from the stored content.
    virtual void RebuildTextObject() = 0;
    virtual void SetAutoGrow(int32_t on) = 0;
    // Grows (or shrinks) the edge growDirection names to the laid-out text.
    virtual void AutoGrow() = 0;
    virtual void GetDefaultTextInfo(TextDefaultsRecord& out) = 0;
    // Replaces the content by length bytes of text.
    virtual void SetText(const char* text, int32_t length) = 0;
    // Applies settings to the whole text, and as the defaults of what is typed later.
    virtual void ApplyTextInfo(const TextDefaultsRecord& info) = 0;
    virtual void ApplyTextInfoToAll(const TextDefaultsRecord& info) = 0;
    // The kit's page area follows the item's bounds.
    virtual void SyncAreaBounds() = 0;
    virtual void SetPageColor(uint32_t color, int32_t redraw) = 0;
    virtual void SetInvisiblesVisibility(int32_t visible) = 0;
    virtual void SetTextKitFlag40(int32_t on) = 0;
    virtual void SetScalingFactor(int32_t numerator, int32_t denominator) = 0;
    virtual void SelectAll(int32_t redraw) = 0;
    // Deletes the selected range.
    virtual void DeleteSelection() = 0;
    // The kit's paragraph boundaries around the range's start (start and end widened).
    virtual void GetParagraphRange(int32_t& start, int32_t& end) = 0;
    // The bounds of the range's character boxes in window pixels.
    virtual VqRect GetTextRect(int32_t start, int32_t end) = 0;

    // A scoped lock of the text's record in kit memory; without a record: VqNullObject.
    class RtfUser : public VqExceptionAware {
    public:
        explicit RtfUser(const VqKitText& text, int throwIfNull = 1, int dispose = 0)
            : ref_(text.textRecord), dispose_(dispose) {
            if (ref_)
                record_ = static_cast<VqKitTextRecord*>(UseMemory(ref_));
            if (!record_ && throwIfNull)
                throw VqNullObject();
        }
        RtfUser(const RtfUser&) = delete;
        RtfUser& operator=(const RtfUser&) = delete;
        ~RtfUser() override {
            if (record_)
                UnuseMemory(ref_);
            if (dispose_ && ref_)
                DisposeMemory(ref_);
        }
        VqKitTextRecord* Get() const { return record_; }
        VqKitTextRecord* operator->() const { return record_; }
        KitRef KitObject() const { return record_ ? record_->kitObject : 0; }

    private:
        KitRef ref_;
        VqKitTextRecord* record_ = nullptr;
        int dispose_;
    };

    KitRef textRecord = 0;       // the record; 0 while the text has no kit object
    KitRef sharedTextRecord = 0; // another text's record whose style references it shares
    int32_t growDirection = 2;   // 2 the bottom edge moves, 1 the top edge, 0 none
    int32_t isContainerText = 0;
    int32_t growBusy = 0;
    foContainer* ownerContainer = nullptr; // not owned; valid with isContainerText
};

// A reference to a text item: answers null when the object is gone or is no text.
class VqKitTextRef : public VqItem::VqItemRef {
public:
    explicit VqKitTextRef(VqKitText* text = nullptr) : VqItemRef(text) {}
    VqKitText* Get() const { return dynamic_cast<VqKitText*>(VqItemRef::Get()); }
};
