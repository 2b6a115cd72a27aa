/*
 * Keeps text as raw bytes in an item's stream, paints it with GDI and hands it to the Windows
 * clipboard. SetText wraps the bytes in a memory stream; Draw maps that first stream, while the
 * clipboard methods read it, or the second one for RTF, into a string. The cached font follows the
 * font attribute and is made again whenever that attribute is set, copied or loaded. Draw does not
 * use it but makes a temporary font at the scale of the item and its parents. A length read from
 * or written to an archive switches on redrawing as the stream grows.
 */
#include "vq_text.h"

#include "clipboard_text.h"

#include "vq_archive.h"
#include "vq_class_info.h"
#include "vq_clipboard_block.h"
#include "vq_color_attributes.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"
#include "vq_rtf_clipboard_format.h"
#include "vq_stream.h"
#include "vq_stream_notice.h"
#include "vq_text_attributes.h"

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name

#include <climits>
#include <cstring>
#include <new>

namespace {

VqObject* CreateText(uint16_t* version) {
    *version = 0;
    // Failed allocation of the object gives null here instead of an exception; the constructor
    // itself can still throw.
    return new (std::nothrow) VqText();
}
const ClassInfo gTextClass(ClassKey(VqText::kClassId), CreateText);

HBRUSH WhiteBrush() {
    // Stock objects belong to Windows, so the handle can be kept for the life of the process and
    // needs no DeleteObject.
    static const HBRUSH brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    return brush;
}

HBRUSH BlackBrush() {
    static const HBRUSH brush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    return brush;
}

VqMemoryStream* StreamOf(const char* text) {
    auto* stream = new VqMemoryStream();
    // Null and "" both give an empty stream, not a null one. After a write the position goes back
    // to 0, so that a reader starts at the first byte.
    const size_t n = text ? std::strlen(text) : 0;
    if (n > 0) {
        stream->Write(text, static_cast<uint32_t>(n));
        stream->Seek(0);
    }
    return stream;
}

// The whole stream as a string, read from position 0; the position is restored.
std::string ReadAll(VqStream* stream) {
    std::string out;
    if (!stream)
        return out;
    // The positioner is set up before the seek, so the caller's position comes back on each way
    // out, also when the read throws.
    VqStream::Positioner keep(stream);
    const uint32_t n = stream->Length();
    if (n == 0)
        return out;
    out.resize(n);
    stream->Seek(0);
    stream->Read(out.data(), n);
    return out;
}

} // namespace

HFONT VqTextCreateFont(const char* face, uint32_t points, double scale) {
    // The factor is 5/3: 14 points at scale 1 give 23.33, cut to 23. The negated test below
    // catches NaN as well as small values, and the upper cap keeps the cast to int in range.
    double height = static_cast<double>(points) * scale * 1.6666666666666667;
    if (!(height >= 1))
        height = 1;
    if (height > 0x7FFFFF)
        height = 0x7FFFFF;
    return CreateFontA(static_cast<int>(height), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, face);
}

VqText::VqText() {
    // Inside a constructor the call reaches this class's own SetAttribute, so the cached font
    // exists as soon as the attribute is in.
    SetAttribute(new VqFontAttribute("Arial", 14));
}

VqText::VqText(const char* text) : VqText() {
    SetText(text);
}

VqText::VqText(const VqText& other) : VqItem(other), kind_(other.kind_) {
    // The handle is not copied: two items owning one font would both delete it. The new font comes
    // from the attribute that the base copy brought along.
    MakeFont(dynamic_cast<const VqFontAttribute*>(FindAttribute(VqFontAttribute::kId)));
}

VqText::~VqText() {
    try {
        // DeleteFont can throw, and an exception leaving a destructor would end the program, so it
        // stops here.
        DeleteFont();
    } catch (...) {
        OutputDebugStringA("VqText: the font could not be deleted\n");
    }
}

VqObject* VqText::Clone() const {
    return new VqText(*this);
}

const ClassInfo& VqText::GetClassInfo() const {
    return gTextClass;
}

void VqText::SetText(const char* text) {
    // The kind is set after the stream, so it stays unchanged if building or setting the stream
    // throws.
    SetStream(StreamOf(text), 0);
    kind_ = kPlain;
}

HFONT VqText::MakeFont(const VqFontAttribute* attribute) {
    DeleteFont();
    if (attribute)
        font_ = VqTextCreateFont(attribute->face.Text(), attribute->size, 1.0);
    return font_;
}

void VqText::DeleteFont() {
    if (!font_)
        return;
    HFONT font = font_;
    // The member is cleared before the handle is deleted. If DeleteObject refuses and this throws,
    // the item no longer holds the handle and a later call does not try it again.
    font_ = nullptr;
    if (!DeleteObject(font))
        throw VqException(reinterpret_cast<uintptr_t>(font));
}

void VqText::SetAttribute(VqAttribute* attribute) {
    // The id is read before the base class takes the attribute, so the passed pointer is not used
    // afterwards; the font is then made from a fresh lookup.
    const bool font = attribute && attribute->GetId() == VqFontAttribute::kId;
    VqItem::SetAttribute(attribute);
    if (font)
        MakeFont(dynamic_cast<const VqFontAttribute*>(FindAttribute(VqFontAttribute::kId)));
}

void VqText::GetSize(VqPoint& out) const {
    VqItem::GetSize(out);
    // Both sides must be 0 for the default: a size of 0 by 50 is passed on as it is.
    if (out.x == 0 && out.y == 0)
        out = {100, 100};
}

void VqText::SerializeBody(VqArchive& archive, uint32_t version) {
    if (!archive.IsLoading()) {
        VqItem::SerializeBody(archive, version);
        archive.WriteVarInt(kind_, 0);
        // The reading branch tests the same archive kind. The two must match in order and
        // condition, or the values that follow would be read from the wrong place.
        if (archive.GetKind() == 1) {
            VqStream* stream = GetStream(0, 0);
            storedLength_ = stream ? stream->Length() : 0;
            archive.WriteVarInt(static_cast<int32_t>(storedLength_), 0);
        }
        return;
    }
    if (version == 0) {
        VqItem::SerializeBody(archive, version);
        // The stored font comes after the one every new text starts with: the stored one holds.
        while (FindAttribute(VqFontAttribute::kId, 2))
            delete DetachAttribute(VqFontAttribute::kId);
        kind_ = archive.ReadVarInt(0);
        storedLength_ = archive.GetKind() == 1 ? static_cast<uint32_t>(archive.ReadVarInt(0)) : 0;
    }
    // Made after the attributes are in, so the font is the stored one.
    MakeFont(dynamic_cast<const VqFontAttribute*>(FindAttribute(VqFontAttribute::kId)));
}

void VqText::OnStreamChanged(void* change) {
    VqItem::OnStreamChanged(change);
    const VqStreamNotice* notice = VqStreamNotice::From(change);
    VqStream* stream = notice ? notice->stream : nullptr;
    // A stored length of 0 turns this redraw off, as for a text that never went through a kind-1
    // archive. Comparing with the last length avoids repainting when a notice brings no new bytes.
    if (storedLength_ == 0 || !stream)
        return;
    const uint32_t length = stream->Length();
    if (length != lastLength_) {
        lastLength_ = length;
        RedrawInWindow();
    }
}

void VqText::Draw(VqWindow& window) {
    HDC dc = window.GetDC();
    VqRect bounds;
    GetBounds(bounds);
    const VqRect outerRect = RectToWindow(bounds, window);
    const RECT outer{outerRect.left, outerRect.top, outerRect.right, outerRect.bottom};
    // The text area is one pixel smaller on each side, which leaves room for the frame drawn last
    // on the outer rectangle.
    RECT inner = outer;
    InflateRect(&inner, -1, -1);
    FillRect(dc, &inner, WhiteBrush());

    VqStream* stream = GetStream(0, 0);
    VqStream::Buffer mapping(stream, 0xFFFFFFFFu, 0);
    const void* bytes = stream && mapping.GetLength() > 0 ? mapping.GetData(0) : nullptr;
    if (bytes) {
        COLORREF oldText = 0, oldBack = 0;
        auto* fore = dynamic_cast<VqColorAttribute*>(FindAttribute(VqForeColorAttribute::kId));
        auto* back = dynamic_cast<VqColorAttribute*>(FindAttribute(VqBackColorAttribute::kId));
        if (fore)
            oldText = SetTextColor(dc, RGB(fore->Red(), fore->Green(), fore->Blue()));
        if (back)
            oldBack = SetBkColor(dc, RGB(back->Red(), back->Green(), back->Blue()));
        const int oldBkMode = SetBkMode(dc, TRANSPARENT);
        const int oldMapMode = SetMapMode(dc, MM_TEXT);

        HFONT font = nullptr;
        HGDIOBJ oldFont = nullptr;
        if (auto* attribute =
                dynamic_cast<const VqFontAttribute*>(FindAttribute(VqFontAttribute::kId))) {
            double scale = 1.0;
            // The x scales of the item and its ancestors multiply: 0.5 here inside a parent at 2
            // gives 1.0, so the font keeps its plain height.
            for (const VqItem* item = this; item; item = item->GetParent(0)) {
                double sx = 1.0, sy = 1.0;
                item->GetTransform().GetScale(sx, sy);
                scale *= sx;
            }
            font = VqTextCreateFont(attribute->face.Text(), attribute->size, scale);
            if (font)
                oldFont = SelectObject(dc, font);
        }

        // Without an alignment attribute the text wraps at words. Vertical values 0 to 2 add
        // DT_SINGLELINE, which DrawText needs for DT_VCENTER and DT_BOTTOM to work.
        UINT flags = DT_NOPREFIX | DT_LEFT | DT_WORDBREAK;
        if (auto* align = dynamic_cast<const VqTextAlignAttribute*>(
                FindAttribute(VqTextAlignAttribute::kId))) {
            switch (align->horizontal) {
            case 0:
                flags = DT_NOPREFIX | DT_LEFT | DT_WORDBREAK;
                break;
            case 1:
                flags = DT_NOPREFIX | DT_CENTER | DT_SINGLELINE;
                break;
            case 2:
                flags = DT_NOPREFIX | DT_RIGHT | DT_WORDBREAK;
                break;
            default:
                flags = DT_NOPREFIX | DT_LEFT;
                break;
            }
            switch (align->vertical) {
            case 0:
                flags |= DT_SINGLELINE | DT_TOP;
                break;
            case 1:
                flags |= DT_SINGLELINE | DT_VCENTER;
                break;
            case 2:
                flags |= DT_SINGLELINE | DT_BOTTOM;
                break;
            default:
                break;
            }
        }
        // The stream's bytes carry no terminator, so the length is passed explicitly, capped at
        // what an int can hold.
        const uint32_t count = mapping.GetLength();
        DrawTextA(dc, static_cast<const char*>(bytes),
                  count > INT_MAX ? INT_MAX : static_cast<int>(count), &inner, flags);

        if (font) {
            // A font must not be deleted while it is selected into a device context, so the old
            // one goes back first.
            SelectObject(dc, oldFont);
            DeleteObject(font);
        }
        if (fore)
            SetTextColor(dc, oldText);
        if (back)
            SetBkColor(dc, oldBack);
        SetBkMode(dc, oldBkMode);
        SetMapMode(dc, oldMapMode);
    }
    FrameRect(dc, &outer, BlackBrush());
}

std::string VqText::ClipboardText(const std::string& bytes, bool oem) {
    return ToClipboardText(bytes, oem);
}

int VqText::RenderClipboardFormat(uint32_t format) {
    // The test for 0 keeps a missing RTF format number from matching a request for format 0.
    if (format == GetRtfClipboardFormat() && format != 0) {
        const std::string rtf = ReadAll(GetStream(1, 1));
        PutBytesOnClipboard(format, rtf.data(), rtf.size(), true);
        return 1;
    }
    if (format == CF_TEXT || format == CF_OEMTEXT) {
        const std::string text = ClipboardText(ReadAll(GetStream(0, 0)), format == CF_OEMTEXT);
        PutBytesOnClipboard(format, text.data(), text.size(), true);
        return 1;
    }
    return 0;
}

void VqText::GetClipboardFormats(VqDWordArray& formats) {
    VqItem::GetClipboardFormats(formats);
    // Writing at the index equal to the size appends, so the formats of the base class keep their
    // places ahead of these three.
    formats.PutAt(formats.GetSize(), CF_OEMTEXT);
    formats.PutAt(formats.GetSize(), CF_TEXT);
    formats.PutAt(formats.GetSize(), GetRtfClipboardFormat());
}
