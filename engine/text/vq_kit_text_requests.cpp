// Property requests of a text item: which requests reach a text, how it answers them for its
// selection, and how its answers merge with those of other items.
//
// The merge rule of a get: the first item that fills a field stores its value, sets the filled
// bit and sets the same bit as its own getter reports it; a later item clears the same bit when
// its value differs or it is not the same over its own selection. A set applies the block's
// values to the text.
#include "vq_kit_text.h"

#include "fo_container.h"
#include "fo_document.h"
#include "hyperlink_info.h"
#include "pg_rtf_writer.h"
#include "text_defaults_record.h"
#include "vq_command_list.h"
#include "vq_memory_stream.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_request_commands.h"
#include "vq_selection.h"
#include "vq_text_commands.h"
#include "vq_text_hyper_link.h"

#include <windows.h>
#undef GetClassInfo
#undef GetTextFace
#undef DrawText

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// Class 3: the word of the export formats a text offers (plain text and RTF), and the bits of
// that word that other items answer.
constexpr int32_t kExportFormatsWord = 0x100000 | 0x200000;
constexpr int32_t kExportFormatsOthers = static_cast<int32_t>(0xFF0FFFFF);
// The sub-flags of the range's two values.
constexpr int32_t kRangeStartBit = 1;
constexpr int32_t kRangeEndBit = 2;
constexpr uint16_t kPlainFormat = 8;
constexpr uint16_t kRtfFormat = 28;
constexpr size_t kFaceSize = TextDefaultsRecord::kFaceSize;

// One field of a get: stores or compares the value as the merge rule says.
template <class Mask, class T, class V>
void Merge(Mask& same, Mask& filled, Mask bit, T& field, V value, bool ownSame = true) {
    const T v = static_cast<T>(value);
    if (!(filled & bit)) {
        field = v;
        filled |= bit;
        if (ownSame)
            same |= bit;
        else
            same &= ~bit;
    } else if (field != v || !ownSame) {
        same &= ~bit;
    }
}

// A face name of a record, bounded by its field.
std::string FaceOf(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// The characters of [start, end) of a kit object.
std::string RangeText(KitRef object, int32_t start, int32_t end) {
    std::string out;
    if (end <= start)
        return out;
    select_pair range{start, end};
    KitRef copy = pgCopyText(object, &range, 0);
    if (!copy)
        throw VqAllocationException(0, static_cast<size_t>(end - start));
    pgPtr<char> bytes(copy, 0, 1);
    const char* p = bytes.Use(-1);
    const int32_t length = std::min(GetMemorySize(copy), end - start);
    if (p && length > 0)
        out.assign(p, static_cast<size_t>(length));
    return out;
}

// The kit object of a text that must have one.
KitRef RequireKitObject(const VqKitText& text) {
    const KitRef object = VqKitText::RtfUser(text, 1).KitObject();
    if (!object)
        throw VqNullObject();
    return object;
}

// Whether one field of two LOGFONTs agrees; bit is the field's same bit.
bool SameFontField(const VqLogFontA& a, const VqLogFontA& b, int32_t bit) {
    switch (bit) {
    case 0x1:
        return a.lfHeight == b.lfHeight;
    case 0x2:
        return a.lfWidth == b.lfWidth;
    case 0x4:
        return a.lfEscapement == b.lfEscapement;
    case 0x8:
        return a.lfOrientation == b.lfOrientation;
    case 0x10:
        return a.lfWeight == b.lfWeight;
    case 0x20:
        return a.lfItalic == b.lfItalic;
    case 0x40:
        return a.lfUnderline == b.lfUnderline;
    case 0x80:
        return a.lfStrikeOut == b.lfStrikeOut;
    case 0x100:
        return a.lfCharSet == b.lfCharSet;
    case 0x200:
        return a.lfOutPrecision == b.lfOutPrecision;
    case 0x400:
        return a.lfClipPrecision == b.lfClipPrecision;
    case 0x800:
        return a.lfQuality == b.lfQuality;
    case 0x1000:
        return a.lfPitchAndFamily == b.lfPitchAndFamily;
    default:
        // Whole names: "Arial" and "Arial Black" are two faces.
        return FaceOf(a.lfFaceName, sizeof a.lfFaceName) ==
               FaceOf(b.lfFaceName, sizeof b.lfFaceName);
    }
}

// Clears a mask bit for the rest of a handling and puts it back however the handling ends.
class MaskBitJanitor {
public:
    MaskBitJanitor(int32_t& mask, int32_t bit) : mask_(mask), bit_(bit) { mask_ &= ~bit_; }
    MaskBitJanitor(const MaskBitJanitor&) = delete;
    MaskBitJanitor& operator=(const MaskBitJanitor&) = delete;
    ~MaskBitJanitor() { mask_ |= bit_; }

private:
    int32_t& mask_;
    int32_t bit_;
};

// The text's links that FindHyperlinksInRange reports for [start, end), each held through a
// reference, so that a link that a request handler removes or deletes is skipped.
using HeldLinks = std::vector<std::unique_ptr<VqItem::VqItemRef>>;
HeldLinks LinksInRange(VqKitText& text, int32_t start, int32_t end) {
    VqTList<VqTextHyperLink> found;
    text.FindHyperlinksInRange(found, start, end);
    HeldLinks held;
    VqTListIterator<VqTextHyperLink> it(found);
    for (VqTextHyperLink* link = it.First(); link; link = it.Next())
        held.push_back(std::make_unique<VqItem::VqItemRef>(link));
    found.RemoveAll();
    return held;
}

// ---- Class 3 ----

// A hide of a plain text hides its parent instead (a text inside a group hides the group).
bool HideParent(VqKitText& text, PropertyRequest& request) {
    if (text.IsMainText() || text.IsContainerText())
        return false;
    // Only an addressed text acts, as the base handler's own hiding does.
    if (request.context && !request.context->Contains(&text))
        return false;
    VqItem* parent = text.GetParent(0);
    VqDocument* document = text.GetDocument(0);
    // The document itself is never hidden.
    if (!parent || !document || parent == document)
        return false;
    document->GetSelection().Select(parent, 0);
    document->ExecuteCommand(new hideCommand(parent, 1));
    return true;
}

bool HandleMisc(VqKitText& text, PropertyRequest& request, bool onlySelected) {
    auto& block = *static_cast<VqMiscProp*>(request.data);
    const int32_t asked = block.asked;
    const bool get = request.get != 0;
    // Commands and host reports may take the text away; nothing runs after that.
    VqItem::VqItemRef self(&text);
    bool answered = false;

    if ((asked & VqMiscProp::kExportFormats) && get) {
        if (!(block.seen & VqMiscProp::kExportFormats)) {
            block.seen |= VqMiscProp::kExportFormats;
            block.same |= VqMiscProp::kExportFormats;
        } else if (block.exportFormats & kExportFormatsOthers) {
            block.same &= ~VqMiscProp::kExportFormats;
        }
        block.exportFormats |= kExportFormatsWord;
        answered = true;
    }
    if (asked & VqMiscProp::kCanMakeSeparator) {
        const int32_t can = !text.IsContainerText() && onlySelected ? 1 : 0;
        if (get) {
            Merge(block.same, block.seen, static_cast<int32_t>(VqMiscProp::kCanMakeSeparator),
                  block.canMakeSeparator, can);
        } else if (VqDocument* document = text.GetDocument(0); can && document) {
            document->ExecuteCommand(GetTextCommands().NewInsertSeparatorCommand(
                &text, static_cast<int16_t>(request.undoName)));
        }
        answered = true;
    }
    if (!onlySelected || !self.Get())
        return answered;

    if (asked & VqMiscProp::kHasTextSelection) {
        if (get)
            Merge(block.same, block.seen, static_cast<int32_t>(VqMiscProp::kHasTextSelection),
                  block.hasTextSelection, text.HasSelection());
        answered = true;
    }
    // The range never counts as an answer.
    if (asked & VqMiscProp::kRange) {
        if (get) {
            int32_t start = 0;
            int32_t end = 0;
            text.GetSelection(start, end);
            Merge(block.rangeSame, block.rangeSeen, kRangeStartBit, block.rangeStart, start);
            Merge(block.rangeSame, block.rangeSeen, kRangeEndBit, block.rangeEnd, end);
            block.seen |= VqMiscProp::kRange;
        } else if (text.GetKitObject()) {
            // Offsets from the host stay inside the text; their order is the host's.
            const int32_t size = text.GetTextSize();
            text.SetSelection(std::clamp(block.rangeStart, 0, size),
                              std::clamp(block.rangeEnd, 0, size), 1);
            if (!self.Get())
                return answered;
        }
    }
    if ((asked & VqMiscProp::kColumnBreak) && !get) {
        text.InsertColumnBreak(0, 1);
        answered = true;
        if (!self.Get())
            return answered;
    }
    if (asked & VqMiscProp::kCanFrame) {
        if (get) {
            VqDocument* document = text.GetDocument(0);
            const int32_t can =
                text.IsMainText() && document && document->GetSelection().GetFirst() == &text;
            Merge(block.same, block.seen, static_cast<int32_t>(VqMiscProp::kCanFrame),
                  block.canFrame, can);
            answered = true;
        } else if (foDocument* document = text.GetFoDocument(); document && text.IsMainText()) {
            document->MoveSelectedTextToFrame();
            answered = true;
        }
    }
    return answered;
}

// ---- Class 4 ----

// Writes the selection (the whole text when it is a caret) into the block's stream as plain
// text or RTF; other formats export nothing. The stream changes only when the export succeeds.
void ExportSelection(VqKitText& text, VqImportExportProp& block) {
    if (!block.stream)
        return;
    const KitRef object = RequireKitObject(text);
    int32_t start = 0;
    int32_t end = 0;
    text.GetSelection(start, end);
    if (start == end) {
        start = 0;
        end = pgTextSize(object);
    }
    VqMemoryStream produced;
    if (block.exportFormat == kPlainFormat) {
        const std::string characters = RangeText(object, start, end);
        std::string lines;
        lines.reserve(characters.size() + characters.size() / 16);
        for (char c : characters) {
            lines += c;
            if (c == '\r')
                lines += '\n';
        }
        if (!lines.empty())
            produced.Write(lines.data(), static_cast<uint32_t>(lines.size()));
    } else if (block.exportFormat == kRtfFormat) {
        PgRtfWriter writer(new PgRtfKitText(text), select_pair{start, end});
        writer.Write(produced);
    } else {
        return;
    }
    block.stream->SetLength(0);
    block.stream->CopyFrom(produced);
    block.done = 1;
}

bool HandleImportExport(VqKitText& text, PropertyRequest& request) {
    if (request.get)
        return false;
    auto& block = *static_cast<VqImportExportProp*>(request.data);
    bool answered = false;
    if (block.asked & VqImportExportProp::kImport)
        answered = text.ImportTextStream(block) != 0;
    if (block.asked & VqImportExportProp::kExport) {
        if (!block.done)
            ExportSelection(text, block);
        answered = true;
    }
    return answered;
}

// ---- Class 5 ----

bool HandleFont(VqKitText& text, PropertyRequest& request) {
    static_assert(sizeof(VqLogFontA) == sizeof(LOGFONTA), "the block holds a LOGFONTA");
    auto& block = *static_cast<VqWindowsLogFont*>(request.data);
    if (!request.get) {
        LOGFONTA font;
        std::memcpy(&font, &block.font, sizeof font);
        text.SetLogFont(&font, 1, block.fontOption, 1);
        return true;
    }
    LOGFONTA read{};
    // Mixed faces: this text has no font to report.
    if (!text.GetLogFont(&read))
        return false;
    VqLogFontA mine;
    std::memcpy(&mine, &read, sizeof mine);
    constexpr int32_t all = VqWindowsLogFont::kAllFields;
    if ((block.seen & all) == 0) {
        block.font = mine;
        block.seen = all;
        block.same = all;
        return true;
    }
    for (int32_t bit = 1; bit & all; bit <<= 1)
        if (!SameFontField(block.font, mine, bit))
            block.same &= ~bit;
    return true;
}

// ---- Class 101: the column style ----

// Merges the text's column style field by field into the block's record, whose second and
// third words are the same and filled flags of its fields.
void MergeColumnStyle(VqKitText& text, TextDefaultsRecord& block) {
    using C = ColumnStyleRecord;
    ColumnStyleRecord own;
    text.GetColumnStyle(own);
    ColumnStyleRecord& into = block.columnStyle;
    if (!(block.filledFlags & TextDefaultsRecord::kColumnStyle)) {
        // The first answer, whatever the caller left in the flag words.
        into.same = 0;
        into.filled = 0;
        block.filledFlags |= TextDefaultsRecord::kColumnStyle;
        block.sameFlags |= TextDefaultsRecord::kColumnStyle;
    }
    auto field = [&](int32_t bit, auto& stored, auto value) {
        Merge(into.same, into.filled, bit, stored, value);
    };
    field(C::kRuleKind, into.ruleKind, own.ruleKind);
    field(C::kPenStyle, into.penStyle, own.penStyle);
    field(C::kRuleWidth, into.ruleWidth, own.ruleWidth);
    field(C::kLineCount, into.lineCount, own.lineCount);
    field(C::kColor1, into.color1, own.color1);
    field(C::kColor2, into.color2, own.color2);
    field(C::kColor3, into.color3, own.color3);
    field(C::kColor4, into.color4, own.color4);
    constexpr int32_t fields = C::kRuleKind | C::kPenStyle | C::kRuleWidth | C::kLineCount |
                               C::kColor1 | C::kColor2 | C::kColor3 | C::kColor4;
    if ((into.same & fields) != fields)
        block.sameFlags &= ~TextDefaultsRecord::kColumnStyle;
}

// ---- Class 102 and 104 ----

void OfferToSelectedLinks(VqKitText& text, PropertyRequest& request) {
    const KitRef object = text.GetKitObject();
    if (!object)
        return;
    int32_t start = 0;
    int32_t end = 0;
    text.GetSelection(start, end);
    // A final paragraph break belongs to no link.
    if (end > start) {
        VqKitText::PgRecUser head(object, 0);
        const KitGlobals* globals = head.Get() ? head->globals : nullptr;
        const std::string last = RangeText(object, end - 1, end);
        if (globals && !last.empty() &&
            static_cast<uint8_t>(last[0]) == static_cast<uint8_t>(globals->parChar))
            --end;
    }
    for (auto& ref : LinksInRange(text, start, end))
        if (VqItem* link = ref->Get())
            link->ApplyPropertyRequest(request, 0);
}

bool HandleLinkCreation(VqKitText& text, PropertyRequest& request) {
    auto& block = *static_cast<foCreatorDestroyerProp*>(request.data);
    if (!(block.asked & foCreatorDestroyerProp::kCanCreate))
        return false;
    int32_t start = 0;
    int32_t end = 0;
    const int32_t can = GetTextCommands().GetTextHyperlinkRange(&text, start, end) ? 1 : 0;
    if (request.get) {
        Merge(block.same, block.seen, static_cast<int32_t>(foCreatorDestroyerProp::kCanCreate),
              block.canCreate, can);
        return true;
    }
    if (!can || !block.info || !block.commandList)
        return false;
    std::unique_ptr<VqCommand> command(
        GetTextCommands().NewCreateAndInsertTextHyperlink(&text, *block.info));
    block.commandList->AddCommand(command.release());
    return true;
}
} // namespace

// ---- The item hooks ----

int32_t VqKitText::GetRequestMask(int32_t flag) {
    int32_t kinds = IsMainText()        ? kKindMainText
                    : IsContainerText() ? kKindContainerText
                                        : kKindOtherText;
    if (flag == 0 && GetKitObject()) {
        int32_t start = 0;
        int32_t end = 0;
        GetSelection(start, end);
        VqTList<VqTextHyperLink> found;
        FindHyperlinksInRange(found, start, end);
        if (!found.IsEmpty())
            kinds |= kKindTextHyperlink;
        found.RemoveAll();
    }
    return kinds;
}

void VqKitText::BeginRequest(PropertyRequest& request) {
    if (!IsContainerText())
        return;
    if (foContainer* owner = GetOwnerContainer(0))
        owner->ApplyPropertyRequest(request, 0);
}

void VqKitText::EndRequest(PropertyRequest& request) {
    if (!GetKitObject())
        return;
    for (auto& ref : LinksInRange(*this, 0, GetTextSize()))
        if (VqItem* link = ref->Get())
            link->BroadcastPropertyRequest(request);
}

bool VqKitText::HandleRequest(PropertyRequest& request) {
    // A handler may run commands that take the text away; nothing touches it after that.
    VqItemRef self(this);
    bool answered = false;
    std::unique_ptr<MaskBitJanitor> keepVisibility;
    // Only a set hides: a get whose block still holds "hide" asks, it does not act.
    if (request.requestClass == kRequestMisc && request.data && !request.get) {
        auto& block = *static_cast<VqMiscProp*>(request.data);
        if ((block.asked & VqMiscProp::kVisibility) && block.hideKind == VqMiscProp::kHide &&
            HideParent(*this, request)) {
            answered = true;
            // The base handler must not hide the text itself as well.
            keepVisibility = std::make_unique<MaskBitJanitor>(block.asked, VqMiscProp::kVisibility);
        }
    }
    if (!self.Get())
        return answered;
    answered = VqItem::HandleRequest(request) || answered;
    if (!request.data || !self.Get())
        return answered;

    VqDocument* document = GetDocument(0);
    const bool onlySelected = document && document->GetSelection().IsOnlySelected(this);
    switch (request.requestClass) {
    case kRequestMisc:
        answered = HandleMisc(*this, request, onlySelected) || answered;
        break;
    case kRequestImportExport:
        answered = HandleImportExport(*this, request) || answered;
        break;
    case kRequestFont:
        if (onlySelected)
            answered = HandleFont(*this, request) || answered;
        break;
    case kRequestTextFormat:
        if (onlySelected)
            answered = HandleTextRequest(request) || answered;
        if (self.Get())
            answered = HandleColumnRequest(request) || answered;
        break;
    case kRequestHyperlink:
        if (onlySelected)
            OfferToSelectedLinks(*this, request);
        break;
    case kRequestHyperlinkCreation:
        if (onlySelected)
            answered = HandleLinkCreation(*this, request) || answered;
        break;
    default:
        break;
    }
    return answered;
}

// ---- Class 101 ----

bool VqKitText::HandleTextRequest(PropertyRequest& request) {
    using R = TextDefaultsRecord;
    auto& block = *static_cast<R*>(request.data);
    const uint32_t asked = block.fieldMask;
    const bool get = request.get != 0;
    // Each setter ends with the settings report, which may reach a host that takes the text
    // away: no field runs after that.
    VqItemRef self(this);
    auto field = [&](uint32_t bit, auto&& work) {
        if (!(asked & bit) || !self.Get())
            return false;
        work();
        return true;
    };
    auto merge = [&](uint32_t bit, auto& stored, auto value, int32_t ownSame) {
        Merge(block.sameFlags, block.filledFlags, bit, stored, value, ownSame != 0);
    };
    bool answered = false;

    answered |= field(R::kStyles, [&] {
        if (!get) {
            SetTextStyles(block.styleWord, block.styleMask, 1, block.styleToggle, 1);
            return;
        }
        uint32_t sameWord = 0;
        const uint32_t word = GetTextStyles(&sameWord);
        if (!(block.filledFlags & R::kStyles)) {
            block.styleWord = word;
            block.styleSame |= sameWord;
            block.filledFlags |= R::kStyles;
        } else {
            // A style bit stays the same only where every answer has it the same and equal.
            block.styleSame &= sameWord & ~(word ^ block.styleWord);
        }
        // The same word carries the detail.
        block.sameFlags &= ~R::kStyles;
    });
    answered |= field(R::kFace, [&] {
        if (!get) {
            SetTextFace(FaceOf(block.faceName, kFaceSize).c_str(), 1, 1);
            return;
        }
        char face[kFaceSize] = {};
        const int32_t same = GetTextFace(face, sizeof face);
        if (!(block.filledFlags & R::kFace)) {
            std::memcpy(block.faceName, face, kFaceSize);
            block.filledFlags |= R::kFace;
            if (same)
                block.sameFlags |= R::kFace;
            else
                block.sameFlags &= ~R::kFace;
        } else if (!same || FaceOf(block.faceName, kFaceSize) != FaceOf(face, kFaceSize)) {
            block.sameFlags &= ~R::kFace;
        }
    });
    answered |= field(R::kTypeSize, [&] {
        if (!get) {
            SetTypeSize(static_cast<int16_t>(block.typeSize), 1, 1);
            return;
        }
        int16_t points = 0;
        int32_t same = 0;
        GetTypeSize(&points, &same);
        merge(R::kTypeSize, block.typeSize, static_cast<uint16_t>(points), same);
    });
    answered |= field(R::kTextColor, [&] {
        if (!get) {
            SetTextColor(block.textColor, 1, 1);
            return;
        }
        uint32_t rgb = 0;
        int32_t same = 0;
        GetTextColor(&rgb, &same);
        merge(R::kTextColor, block.textColor, rgb, same);
    });
    answered |= field(R::kBackColor, [&] {
        if (!get) {
            SetTextBGColor(block.backColor, 1, 1);
            return;
        }
        uint32_t rgb = 0;
        int32_t same = 0;
        GetTextBGColor(&rgb, &same);
        merge(R::kBackColor, block.backColor, rgb, same);
    });
    answered |= field(R::kJustification, [&] {
        if (!get) {
            SetJustification(block.justification, 1);
            return;
        }
        uint16_t value = 0;
        int32_t same = 0;
        GetJustification(&value, &same);
        merge(R::kJustification, block.justification, value, same);
    });
    answered |= field(R::kLineSpacing, [&] {
        if (!get) {
            SetLineSpacing(block.lineSpacing, 1, 1);
            return;
        }
        int32_t multiple = 0;
        int32_t same = 0;
        GetLineSpacing(&multiple, &same);
        merge(R::kLineSpacing, block.lineSpacing, multiple, same);
    });
    answered |= field(R::kLeading, [&] {
        if (!get) {
            SetLeading(block.leading, 1, 1);
            return;
        }
        uint16_t points = 0;
        int32_t same = 0;
        GetLeading(&points, &same);
        merge(R::kLeading, block.leading, points, same);
    });
    // The indent selector is an input of the indent field.
    answered |= field(R::kIndent, [] {});
    answered |= field(R::kIndent2, [&] {
        if (!get) {
            SetIndent(block.indentSelector, block.indentValue, 1, 1);
            return;
        }
        int32_t same = 0;
        const int32_t value = GetIndent(block.indentSelector, &same);
        merge(R::kIndent2, block.indentValue, value, same);
    });
    // Tabs alone do not count as an answer.
    field(R::kTabs, [&] {
        if (get) {
            merge(R::kTabs, block.tabCount, TabCount(), 1);
            return;
        }
        KitTab tab{};
        tab.kind = static_cast<int32_t>(block.tabKind) - 1;
        tab.position = block.tabValue2;
        tab.leader = block.tabValue1;
        SetTab(&tab, 1, 1);
    });
    return answered;
}

bool VqKitText::HandleColumnRequest(PropertyRequest& request) {
    using R = TextDefaultsRecord;
    auto& block = *static_cast<R*>(request.data);
    const uint32_t asked = block.fieldMask;
    bool answered = false;
    VqItemRef self(this);
    if (asked & (R::kColumnCount | R::kColumnGap)) {
        int32_t count = 1;
        int32_t gap = 0;
        GetColumns(count, gap);
        if (request.get) {
            if (asked & R::kColumnCount)
                Merge(block.sameFlags, block.filledFlags, static_cast<uint32_t>(R::kColumnCount),
                      block.columnCount, count);
            if (asked & R::kColumnGap)
                Merge(block.sameFlags, block.filledFlags, static_cast<uint32_t>(R::kColumnGap),
                      block.columnGap, gap);
        } else {
            // Each of the pair changes alone; the other keeps the text's value.
            SetColumns(asked & R::kColumnCount ? block.columnCount : count,
                       asked & R::kColumnGap ? block.columnGap : gap, 1);
        }
        answered = true;
    }
    if ((asked & R::kColumnStyle) && self.Get()) {
        if (request.get)
            MergeColumnStyle(*this, block);
        else
            GetDocument(1)->ExecuteCommand(GetTextCommands().NewColumnStyleChange(
                this, block.columnStyle, static_cast<int16_t>(request.undoName)));
        answered = true;
    }
    return answered;
}
