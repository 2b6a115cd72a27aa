// The plain GDI text item: construction, font, size, drawing on a DIB section, alignment and
// the clipboard formats it renders, through a real clipboard with a hidden owner window.
#include "clipboard_owner.h"
#include "dib_canvas.h"
#include "fake_document.h"
#include "fake_engine_services.h"
#include "vq_color_attributes.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"
#include "vq_rtf_clipboard_format.h"
#include "vq_text.h"
#include "vq_text_attributes.h"

#include "vq_stream_notice.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

namespace {

// The fake services are a fixture member, so they exist before a test body makes its first item
// and outlive every item on its stack.
class TextItem : public ::testing::Test {
protected:
    FakeEngineServices services;
};

std::string StreamText(VqItem& item, int index) {
    VqStream* s = item.GetStream(index, 0);
    if (!s)
        return "<none>";
    std::string out(s->Length(), 0);
    s->Seek(0);
    if (!out.empty())
        s->Read(out.data(), static_cast<uint32_t>(out.size()));
    return out;
}

LONG FontHeight(HFONT font) {
    LOGFONTA lf{};
    GetObjectA(font, sizeof lf, &lf);
    return lf.lfHeight;
}

TEST_F(TextItem, Construction) {
    VqText empty;
    EXPECT_EQ(empty.GetContentKind(), VqText::kNone);
    auto* font = dynamic_cast<VqFontAttribute*>(empty.FindAttribute(VqFontAttribute::kId));
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->face.Text(), "Arial");
    EXPECT_EQ(font->size, 14u);
    // An item made without text has no stream at all, while VqText(nullptr) below has an empty
    // one.
    EXPECT_EQ(empty.GetStream(0, 0), nullptr);
    VqPoint size;
    empty.GetSize(size);
    EXPECT_EQ(size, VqPoint(100, 100));
    empty.SetSizeField({30, 0});
    empty.GetSize(size);
    EXPECT_EQ(size, VqPoint(30, 0));

    VqText text("abc");
    EXPECT_EQ(text.GetContentKind(), VqText::kPlain);
    EXPECT_EQ(StreamText(text, 0), "abc");
    text.SetText("de");
    EXPECT_EQ(StreamText(text, 0), "de");
    VqText none(nullptr);
    EXPECT_EQ(StreamText(none, 0), "");

    std::unique_ptr<VqText> copy(static_cast<VqText*>(text.Clone()));
    // The clone must share neither the kind nor the font handle: a change to the copy leaves the
    // source at kPlain, and the two handles differ.
    copy->SetContentKind(3);
    EXPECT_EQ(text.GetContentKind(), VqText::kPlain);
    EXPECT_NE(copy->GetFont(), nullptr);
    EXPECT_NE(copy->GetFont(), text.GetFont());
}

TEST_F(TextItem, FontHeights) {
    VqText text;
    EXPECT_EQ(FontHeight(text.GetFont()), 23); // trunc(14 x 5/3)
    text.SetAttribute(new VqFontAttribute("Arial", 0));
    // Size 0 gives height 1 and not 0, because GDI takes a height of 0 as a request for its
    // default height.
    EXPECT_EQ(FontHeight(text.GetFont()), 1);
    text.SetAttribute(new VqFontAttribute("Arial", 30));
    EXPECT_EQ(FontHeight(text.GetFont()), 50);
    // Making a font from no attribute returns null and also leaves the item without the font it
    // had.
    EXPECT_EQ(text.MakeFont(nullptr), nullptr);
    EXPECT_EQ(text.GetFont(), nullptr);
}

// What Paint finds in the pixels. The ink bounds are relative to the item, with right and bottom
// exclusive. They start inverted, so the first dark pixel sets all four, and a negative right
// means no ink was found.
struct Painted {
    int darkInside = 0;
    bool whiteInside = true;
    bool blackFrame = true;
    RECT ink{1000, 1000, -1, -1}; // bounds of the dark pixels inside
};

// Draws the item at (10, 10) on a grey canvas 20 pixels larger each way, then sorts its pixels
// into frame and inside. The grey margin of 10 pixels shows whether the item painted beyond its
// bounds.
Painted Paint(VqText& text, int width = 120, int height = 60) {
    testsupport::DibCanvas canvas(width + 20, height + 20);
    canvas.Fill(0x808080);
    FakeDocument document;
    document.SetSizeField({width + 20, height + 20});
    text.SetTranslation({10, 10});
    text.SetSizeField({width, height});
    document.AddChild(&text);
    VqWindow window(canvas.dc(), 0);
    text.Draw(window);
    // The item belongs to the caller and the document ends with this function, so the item is
    // taken out first.
    document.RemoveChild(&text);
    Painted p;
    for (int y = 10; y < 10 + height; ++y)
        for (int x = 10; x < 10 + width; ++x) {
            const uint32_t c = canvas.Rgb(x, y);
            // The frame is one pixel wide: at the default 120 x 60 it is columns 10 and 129 and
            // rows 10 and 69.
            const bool edge = x == 10 || y == 10 || x == 9 + width || y == 9 + height;
            if (edge) {
                p.blackFrame &= c == 0;
            } else if (c != 0xFFFFFF) {
                p.whiteInside = false;
                // Any pixel that is not white clears whiteInside, but only dark ones count as ink,
                // so the pale edges of smoothed glyphs do not widen the bounds.
                if ((c & 0xFF) < 0x80) {
                    ++p.darkInside;
                    p.ink.left = std::min<LONG>(p.ink.left, x - 10);
                    p.ink.top = std::min<LONG>(p.ink.top, y - 10);
                    p.ink.right = std::max<LONG>(p.ink.right, x - 10 + 1);
                    p.ink.bottom = std::max<LONG>(p.ink.bottom, y - 10 + 1);
                }
            }
        }
    EXPECT_EQ(canvas.Rgb(9, 9), 0x808080u); // nothing outside the item
    return p;
}

TEST_F(TextItem, DrawsAWhiteBoxWithABlackFrame) {
    VqText empty;
    const Painted e = Paint(empty);
    EXPECT_TRUE(e.whiteInside);
    EXPECT_TRUE(e.blackFrame);
    VqText text("Hello");
    const Painted t = Paint(text);
    EXPECT_TRUE(t.blackFrame);
    EXPECT_GT(t.darkInside, 10);
    // The text is drawn in the font of its attribute: a taller font, taller ink.
    VqText big("Hello");
    big.SetAttribute(new VqFontAttribute("Arial", 28));
    const Painted b = Paint(big);
    // Size 28 gives a font height of 46 against 23 for the default 14. Asking for one and a half
    // times the ink instead of twice leaves room for rounding and hinting.
    EXPECT_GT(b.ink.bottom - b.ink.top, (t.ink.bottom - t.ink.top) * 3 / 2);
}

TEST_F(TextItem, Alignment) {
    VqText left("Hi");
    const Painted l = Paint(left);
    EXPECT_LT(l.ink.left, 8);
    VqText centred("Hi");
    centred.SetAttribute(new VqTextAlignAttribute(1, 7));
    const Painted c = Paint(centred);
    // Inside the frame the columns run from 1 up to 119, so the two terms are the gaps left and
    // right of the ink. Ink from 50 to 68 leaves 49 and 51, a difference of 2, which passes.
    EXPECT_LE(std::abs((c.ink.left - 1) - (119 - c.ink.right)), 3);
    EXPECT_LT(c.ink.top, 20); // vertical 7: no vertical flag, top
    VqText middle("Hi");
    middle.SetAttribute(new VqTextAlignAttribute(0, 1));
    const Painted m = Paint(middle);
    // The tolerance is wider than for the horizontal case: "Hi" has no descenders, so its ink does
    // not sit in the middle of the line's height.
    EXPECT_LE(std::abs((m.ink.top - 1) - (59 - m.ink.bottom)), 8);
    VqText right("Hi");
    right.SetAttribute(new VqTextAlignAttribute(2, 2));
    const Painted r = Paint(right);
    EXPECT_GT(r.ink.left, 60);
    EXPECT_GT(r.ink.top, 25);
}

TEST_F(TextItem, ClipboardFormatsInOrder) {
    VqText text("x");
    VqDWordArray formats;
    text.GetClipboardFormats(formats);
    // Positions are checked and not just membership, since programs that paste commonly take the
    // first listed format they know.
    ASSERT_EQ(formats.GetSize(), 4u);
    EXPECT_EQ(formats.GetAt(0), services.privateFormat);
    EXPECT_EQ(formats.GetAt(1), static_cast<uint32_t>(CF_OEMTEXT));
    EXPECT_EQ(formats.GetAt(2), static_cast<uint32_t>(CF_TEXT));
    EXPECT_EQ(formats.GetAt(3), GetRtfClipboardFormat());
    EXPECT_NE(GetRtfClipboardFormat(), 0u);
    EXPECT_EQ(GetRtfClipboardFormat(), RegisterClipboardFormatA("Rich Text Format"));
}

TEST(TextClipboardText, LoneCarriageReturnsGetALineFeed) {
    EXPECT_EQ(VqText::ClipboardText("a\rb", false), "a\r\nb");
    // A carriage return that already has its line feed is not given a second one, and one at the
    // very end of the text still gets its own.
    EXPECT_EQ(VqText::ClipboardText("a\r\nb\r", false), "a\r\nb\r\n");
    EXPECT_EQ(VqText::ClipboardText("", false), "");
    char oem[2] = {'\xE9', 0};
    // The expected byte is computed here because the OEM code page differs between machines. A
    // length of 1 converts the character in place and leaves the terminator alone.
    CharToOemBuffA(oem, oem, 1);
    EXPECT_EQ(VqText::ClipboardText("\xE9", true), std::string(1, oem[0]));
}

// The real clipboard, owned by a hidden window of this thread.
class RealClipboard : public TextItem {
protected:
    int Render(VqText& text, UINT format) { return clipboard.Render(text, format); }
    // The block's characters through their terminator.
    std::string Read(UINT format) {
        const std::string block = clipboard.ReadBlock(format);
        const size_t end = block.find('\0');
        // A global memory block may be larger than was asked for, so what follows the first zero
        // is dropped. The zero itself stays in the result, which lets the tests check that it was
        // written.
        return end == std::string::npos ? block : block.substr(0, end + 1);
    }

    ClipboardOwner clipboard;
};

TEST_F(RealClipboard, TextFormats) {
    VqText text("a\rb");
    EXPECT_EQ(Render(text, CF_TEXT), 1);
    // The explicit length keeps the zero inside the expected string; without it the string would
    // end after "b".
    EXPECT_EQ(Read(CF_TEXT), std::string("a\r\nb\0", 5));
    VqText accent("\xE9");
    EXPECT_EQ(Render(accent, CF_OEMTEXT), 1);
    char oem[2] = {'\xE9', 0};
    CharToOemBuffA(oem, oem, 1);
    EXPECT_EQ(Read(CF_OEMTEXT), std::string(oem, 2));
    // An item without a stream still renders, as a lone terminator, whereas a format the item does
    // not offer returns 0.
    VqText empty;
    EXPECT_EQ(Render(empty, CF_TEXT), 1);
    EXPECT_EQ(Read(CF_TEXT), std::string("\0", 1));
    EXPECT_EQ(Render(text, CF_BITMAP), 0);
}

TEST_F(RealClipboard, RichTextFormat) {
    VqText plain("x");
    // GetClipboardFormats lists RTF even for a plain text, so a request for it can arrive when
    // there is no RTF stream; rendering then raises instead of returning 0.
    EXPECT_THROW(Render(plain, GetRtfClipboardFormat()), VqStreamComplexException);
    VqText both("x");
    auto* rtf = new VqMemoryStream();
    const std::string body = "{\\rtf1 x}";
    rtf->Write(body.data(), static_cast<uint32_t>(body.size()));
    // Stream 1 holds the RTF beside the plain text in stream 0. Its bytes are expected on the
    // clipboard unchanged, with a terminator added.
    both.SetStream(rtf, 1);
    both.SetContentKind(VqText::kPlainAndRtf);
    EXPECT_EQ(Render(both, GetRtfClipboardFormat()), 1);
    EXPECT_EQ(Read(GetRtfClipboardFormat()), body + std::string("\0", 1));
}

} // namespace

#include "archive_bytes.h"

namespace {

TEST_F(TextItem, BodyRecord) {
    VqText text;
    text.SetContentKind(VqText::kPlainAndRtf);
    text.SetAttribute(new VqFontAttribute("Courier New", 20));
    text.SetAttribute(new VqTextAlignAttribute(1, 2));
    for (int32_t kind : {VqArchive::kDocument, VqArchive::kChoreography}) {
        VqMemoryStream stream;
        {
            VqArchive archive(&stream, 0, kind);
            text.SerializeBody(archive, 0);
        }
        stream.Seek(0);
        VqText read;
        {
            VqArchive archive(&stream, 1, kind);
            read.SerializeBody(archive, 0);
        }
        // Ending exactly at the stream's length shows that the reader takes as many bytes as the
        // writer stored, for either archive kind.
        EXPECT_EQ(stream.Tell(), stream.Length()) << kind; // the length only in kind 1
        EXPECT_EQ(read.GetContentKind(), VqText::kPlainAndRtf);
        auto* font = dynamic_cast<VqFontAttribute*>(read.FindAttribute(VqFontAttribute::kId));
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->face.Text(), "Courier New");
        // Size 20 times 5/3 is 33.3, cut to 33; the default size would give 23.
        EXPECT_EQ(FontHeight(read.GetFont()), 33); // made from the stored attribute
        auto* align =
            dynamic_cast<VqTextAlignAttribute*>(read.FindAttribute(VqTextAlignAttribute::kId));
        ASSERT_NE(align, nullptr);
        EXPECT_EQ(align->horizontal, 1);
        EXPECT_EQ(align->vertical, 2);
    }
    // Kind 1 carries one number more than kind 0: the stored text length.
    const Bytes plain = WriteBytes([&](VqArchive& a) { text.SerializeBody(a, 0); });
    VqMemoryStream stream;
    {
        VqArchive archive(&stream, 0, VqArchive::kChoreography);
        text.SerializeBody(archive, 0);
    }
    EXPECT_EQ(Contents(stream).size(), plain.size() + 1);
}

// Counts the item's drawing and the window it draws in.
class WatchedText : public VqText {
public:
    // Counts before calling the base class, so a draw that raises is counted too.
    void Draw(VqWindow& window) override {
        ++draws;
        drawnIn = window.GetHandle();
        VqText::Draw(window);
    }
    int draws = 0;
    HWND drawnIn = nullptr;
};

// A text read from a record that knows its length, whose stream is still arriving: every
// notice with a new length redraws it in its window at once, the same length does not, and a
// text with no stored length or no window never does.
TEST_F(TextItem, AGrowingStreamRedrawsTheText) {
    // The record of a plain text whose stream held 11 bytes when it was stored: the item's
    // body, the kind and the length.
    VqText source;
    VqMemoryStream record;
    {
        VqArchive archive(&record, 0, VqArchive::kChoreography);
        // The qualified call writes only the base item's part. The kind and the length follow by
        // hand, in the order SerializeBody reads them, so the record can claim 11 bytes that no
        // stream holds yet.
        source.VqItem::SerializeBody(archive, 0);
        archive.WriteVarInt(VqText::kPlain, 0);
        archive.WriteVarInt(11, 0);
    }
    auto readRecord = [&](VqText& into) {
        record.Seek(0);
        VqArchive archive(&record, 1, VqArchive::kChoreography);
        into.SerializeBody(archive, 0);
    };
    // The window is never shown; it only supplies a valid handle, and the system's STATIC class
    // needs no registration.
    HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);

    WatchedText text;
    readRecord(text);
    ASSERT_EQ(text.GetStoredLength(), 11u);
    text.SetText("Hello");
    text.SetSizeField({120, 40});
    VqStream* stream = text.GetStream(0, 0);
    ASSERT_NE(stream, nullptr);
    VqStreamNotice notice{stream, 0};
    stream->NotifyChanged(&notice); // no window yet: nothing to draw in
    EXPECT_EQ(text.draws, 0);

    text.AttachToWindow(VqWindow(hwnd));
    const std::string more = " world";
    // Moves to the end so that the write appends: 5 bytes and 6 more make 11, a new length, and
    // the notice draws once.
    stream->Seek(stream->Length());
    stream->Write(more.data(), static_cast<uint32_t>(more.size()));
    stream->NotifyChanged(&notice);
    EXPECT_EQ(text.draws, 1);
    EXPECT_EQ(text.drawnIn, hwnd);
    stream->NotifyChanged(&notice); // the same length
    EXPECT_EQ(text.draws, 1);
    // The stream now grows past the stored 11 bytes and is still redrawn: the stored length
    // enables redrawing but does not limit it.
    stream->Write("!", 1);
    stream->NotifyChanged(&notice);
    EXPECT_EQ(text.draws, 2);

    WatchedText unknown; // a new text: no stored length
    unknown.SetText("Hello");
    // This text has a window, unlike the first one at its first notice, so the missing stored
    // length is what must keep it from drawing.
    unknown.AttachToWindow(VqWindow(hwnd));
    VqStream* other = unknown.GetStream(0, 0);
    other->Write("!", 1);
    VqStreamNotice otherNotice{other, 0};
    other->NotifyChanged(&otherNotice);
    EXPECT_EQ(unknown.draws, 0);
    DestroyWindow(hwnd);
}

} // namespace
