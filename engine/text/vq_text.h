// VqText (class 0x5C1): a small item that holds text as bytes in its first stream and draws
// it with DrawTextA, without the text kit. The engine's clipboard carries text in it: a copy
// of a text selection holds the plain text in the first stream and its RTF in the second;
// pasted Windows text or RTF fills the first stream. It renders itself as CF_TEXT, CF_OEMTEXT
// and "Rich Text Format".
//
// Font: the font attribute (30, face and size in points; "Arial" 14 by default); alignment:
// the text alignment attribute (31). Ownership: the cached font handle is the item's.
// Threads: the user-interface thread. No destructor throws.
#pragma once

#include "vq_item.h"

#include <cstdint>
#include <string>

class VqFontAttribute;
struct HFONT__;

class VqText : public VqItem {
public:
    static constexpr int32_t kClassId = 0x5C1;
    enum ContentKind : int32_t { kNone = 0, kPlain = 1, kRtf = 2, kPlainAndRtf = 3 };

    // No text, kind 0, the default font attribute.
    VqText();
    // The text's bytes (no terminator; none for null) as the first stream; kind 1.
    explicit VqText(const char* text);
    // The item copy, no font handle, lengths 0, the kind copied; the font made again.
    VqText(const VqText& other);
    // Deletes the font; a failure is reported on the debugger channel.
    ~VqText() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    // Writing: the item body, the kind, and in archive kind 1 the first stream's length.
    // Reading: the same (pass 0 only), then the font is made from the font attribute.
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    // After the item's own handling: a text whose stored length is known is redrawn at once
    // whenever the changed stream's length differs from the last one seen (a growing text).
    void OnStreamChanged(void* change) override;
    // A white box with a black frame and the text inside.
    void Draw(VqWindow& window) override;
    // The item's size, or 100 by 100 when it is 0 by 0.
    void GetSize(VqPoint& out) const override;
    // The item's setter; a font attribute makes the cached font again.
    void SetAttribute(VqAttribute* attribute) override;
    // "Rich Text Format" from the second stream (VqStreamComplexException without one),
    // CF_TEXT and CF_OEMTEXT from the first; 1 when the format went to the clipboard, 0 for a
    // format it does not render. A refused SetClipboardData raises VqErrorException(-1).
    int RenderClipboardFormat(uint32_t format) override;
    // The item's formats, then CF_OEMTEXT, CF_TEXT and "Rich Text Format".
    void GetClipboardFormats(VqDWordArray& formats) override;

    // A new memory stream of the text's bytes becomes the first stream; kind 1.
    virtual void SetText(const char* text);
    virtual int32_t GetContentKind() const { return kind_; }
    virtual void SetContentKind(int32_t kind) { kind_ = kind; }
    // Deletes the cached font; with an attribute makes (and keeps) a font of its face and
    // height trunc(size x 5/3), at least 1. Answers the cached font (null without attribute).
    virtual HFONT__* MakeFont(const VqFontAttribute* attribute);
    // Deletes the cached font; a refused DeleteObject raises VqException.
    virtual void DeleteFont();

    HFONT__* GetFont() const { return font_; }
    uint32_t GetStoredLength() const { return storedLength_; }

    // The clipboard text of bytes (terminator not included): a lone CR becomes CR LF; OEM
    // text is converted with CharToOemBuffA.
    static std::string ClipboardText(const std::string& bytes, bool oem);

private:
    HFONT__* font_ = nullptr;
    uint32_t storedLength_ = 0; // the length stored in or read from a kind-1 archive
    uint32_t lastLength_ = 0;   // the first stream's length when last seen
    int32_t kind_ = kNone;
};

// A font of face at height trunc(points x scale x 5/3), at least 1; null when refused.
HFONT__* VqTextCreateFont(const char* face, uint32_t points, double scale);
