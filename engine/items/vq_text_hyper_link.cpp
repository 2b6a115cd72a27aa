// VqTextHyperLink: the range kept in the text kit's style runs, the look applied over it, hit
// testing and the link's requests.
#include "vq_text_hyper_link.h"

#include "vq_class_info.h"
#include "vq_command.h"
#include "vq_command_list.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_item_commands.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_window.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
VqObject* CreateTextHyperLink(uint16_t* version) {
    *version = 0;
    // Raises: a text link is never made by class identifier.
    return new VqTextHyperLink();
}
const ClassInfo gTextHyperLinkClass(ClassKey(VqTextHyperLink::kClassId), CreateTextHyperLink);

// Ends a kit style walk when it goes out of scope.
class StyleWalk {
public:
    StyleWalk(KitRef object, int32_t start) : object_(object) {
        pgPrepareStyleWalk(object_, start, &walk, 0);
    }
    StyleWalk(const StyleWalk&) = delete;
    StyleWalk& operator=(const StyleWalk&) = delete;
    ~StyleWalk() { pgPrepareStyleWalk(object_, 0, nullptr, 0); }
    KitStyleWalk walk{};

private:
    KitRef object_;
};

KitRef RequireKitObject(const VqKitText::RtfUser& user) {
    const KitRef object = user.KitObject();
    if (!object)
        throw VqNullObject();
    return object;
}

// A kit call that answered 0 failed: out of memory, or refused.
void CheckKit(KitRef object, int32_t answer) {
    if (answer)
        return;
    VqKitText::PgRecUser head(object, 0);
    const KitGlobals* globals = head.Get() ? head->globals : nullptr;
    if (globals && (globals->lastError == KIT_ERR_MEMORY ||
                    (globals->mem && globals->mem->lastError == KIT_ERR_MEMORY)))
        throw VqAllocationException();
    throw VqException();
}

HWND__* WindowOf(VqKitText& text) {
    VqWindow* window = text.GetWindow(0);
    return window ? window->GetHandle() : nullptr;
}
} // namespace

VqTextHyperLink::VqTextHyperLink(VqKitText* text) : text_(text) {}

VqTextHyperLink::VqTextHyperLink() {
    throw VqException();
}

VqTextHyperLink::VqTextHyperLink(const VqTextHyperLink& other)
    : VqHyperLink(other), text_(other.text_.Get()), start_(other.start_), end_(other.end_) {}

VqTextHyperLink::~VqTextHyperLink() = default;

VqObject* VqTextHyperLink::Clone() const {
    return new VqTextHyperLink(*this);
}

const ClassInfo& VqTextHyperLink::GetClassInfo() const {
    return gTextHyperLinkClass;
}

VqKitText& VqTextHyperLink::RequireText() const {
    VqKitText* text = text_.Get();
    if (!text)
        throw VqNullObject();
    return *text;
}

void VqTextHyperLink::PaintBlank(VqWindow&) {}

void VqTextHyperLink::Invalidate(int, const VqRect*) {}

void VqTextHyperLink::DrawFirstPass(VqWindow&, VqItemUpdateInfo*) {}

VqDocument* VqTextHyperLink::GetDocument(int required) const {
    VqKitText* text = text_.Get();
    if (!text) {
        if (required)
            throw VqNullObject();
        return nullptr;
    }
    return text->GetDocument(required);
}

int32_t VqTextHyperLink::GetRequestMask(int32_t) {
    return kKindTextHyperlink;
}

void VqTextHyperLink::SetFlags(uint16_t flags) {
    VqHyperLink::SetFlags(flags);
    ApplyStyle(1);
}

void VqTextHyperLink::UpdateAppearance() {
    if (attached_)
        ApplyStyle(1);
}

void VqTextHyperLink::SetRange(int32_t start, int32_t end) {
    if (attached_)
        return;
    start_ = start;
    end_ = end;
}

void VqTextHyperLink::GetRange(int32_t& start, int32_t& end) {
    RecomputeRange(1);
    start = start_;
    end = end_;
}

void VqTextHyperLink::Attach() {
    attached_ = 1;
    ApplyStyle(0);
}

void VqTextHyperLink::Detach() {
    attached_ = 0;
    ApplyStyle(0);
}

void VqTextHyperLink::RecomputeRange(int reset) {
    VqKitText& text = RequireText();
    VqKitText::RtfUser user(text);
    const KitRef object = RequireKitObject(user);
    const int32_t length = pgTextSize(object);
    if (reset) {
        start_ = -1;
        end_ = -1;
    }
    const auto self = reinterpret_cast<intptr_t>(this);
    StyleWalk walk(object, 0);
    bool seen = false;
    int32_t next = 0;
    // Each run must move the walk on, so a damaged run table cannot hold it in place.
    while (pgWalkNextStyle(&walk.walk) >= 0 && walk.walk.offset < length &&
           walk.walk.runEnd > walk.walk.offset && walk.walk.offset >= next) {
        next = walk.walk.runEnd;
        const KitStyle& style = walk.walk.style;
        if (style.linkTag == kLinkTag && style.linkValue == self) {
            if (!seen)
                start_ = walk.walk.offset;
            seen = true;
            end_ = walk.walk.runEnd < length ? walk.walk.runEnd : length;
        } else if (seen) {
            break;
        }
    }
}

namespace {
// The style and mask that give range of object the look of link (with its mark), or with no
// link take the look and the mark off; the other style bits set throughout the range stay.
// text gives the window whose settings name the link style bits.
void LookOf(VqKitText& text, KitRef object, const select_pair& range, VqTextHyperLink* link,
            KitStyle& style, KitStyle& mask) {
    VqEngineServices& services = GetEngineServices();
    HWND__* window = WindowOf(text);
    const uint32_t linkBits = services.HandleFromWindow(window, 0)
                                  ? services.GetBrowserInfo().linkStyle
                                  : VqTextHyperLink::kDefaultLinkStyle;
    KitStyle current{};
    KitStyle same{};
    CheckKit(object, pgGetStyleInfo(object, &range, &current, &same, 0));
    const uint32_t bits = KitToQDStyle(&current) & KitToQDStyle(&same);

    style = KitStyle{};
    QDStyleToKit(link ? bits | linkBits : bits & ~linkBits, &style);
    mask = KitStyle{};
    for (uint16_t& entry : mask.styles)
        entry = 1;
    mask.foreColor = color_value{1, 1, 1, 0};
    mask.linkTag = 1;
    mask.linkValue = 1;
    if (link) {
        const uint32_t color = link->GetFlags() != 0 && services.IsEditingDisabled(window)
                                   ? link->GetVisitedColor()
                                   : link->GetColor();
        pgOSToPgColor(color, &style.foreColor);
        style.linkTag = VqTextHyperLink::kLinkTag;
        style.linkValue = reinterpret_cast<intptr_t>(link);
    } else {
        pgOSToPgColor(0, &style.foreColor);
    }
}

} // namespace

void VqTextHyperLink::DropForeignLinks(VqKitText& text, KitRef scrap) {
    // The links that may come in: the text's own whose characters are all out of the text (an
    // RTF read cut them out to paste them back). Any other mark names a link of another text,
    // a copy of characters of a link still in the text (which would split it) or no link.
    std::vector<intptr_t> welcome;
    if (text.hyperlinks) {
        VqTList<VqTextHyperLink> present;
        text.FindHyperlinksInRange(present, 0, text.GetTextSize());
        VqTListIterator<VqTextHyperLink> it(text.hyperlinks);
        for (VqTextHyperLink* link = it.First(); link; link = it.Next())
            if (!present.FindNode(link))
                welcome.push_back(reinterpret_cast<intptr_t>(link));
        present.RemoveAll();
    }
    std::vector<select_pair> foreign;
    {
        const int32_t length = pgTextSize(scrap);
        StyleWalk walk(scrap, 0);
        int32_t next = 0;
        while (pgWalkNextStyle(&walk.walk) >= 0 && walk.walk.offset < length &&
               walk.walk.runEnd > walk.walk.offset && walk.walk.offset >= next) {
            next = walk.walk.runEnd;
            const KitStyle& style = walk.walk.style;
            if (style.linkTag == kLinkTag &&
                std::find(welcome.begin(), welcome.end(), style.linkValue) == welcome.end())
                foreign.push_back({walk.walk.offset, std::min(walk.walk.runEnd, length)});
        }
    }
    for (const select_pair& range : foreign) {
        KitStyle style{};
        KitStyle mask{};
        LookOf(text, scrap, range, nullptr, style, mask);
        CheckKit(scrap, pgSetStyleInfo(scrap, &range, &style, &mask, 0));
    }
}

void VqTextHyperLink::ApplyStyle(int recompute) {
    VqKitText& text = RequireText();
    RecomputeRange(recompute);
    if (start_ < 0)
        return;
    VqKitText::RtfUser user(text);
    const KitRef object = RequireKitObject(user);
    const select_pair range{start_, end_};
    KitStyle style{};
    KitStyle mask{};
    LookOf(text, object, range, attached_ ? this : nullptr, style, mask);
    // The main text is redrawn by the kit in place; any other text through the item tree.
    const bool inPlace = text.IsMainText() && text.IsAttached();
    CheckKit(object,
             pgSetStyleInfo(object, &range, &style, &mask, inPlace ? text.RedrawMode() : 0));
    if (!inPlace)
        text.Invalidate(1, nullptr);

    // A caret takes the style of the character before it: set it again so the typing style
    // follows the new look.
    int32_t selStart = 0;
    int32_t selEnd = 0;
    pgGetSelection(object, &selStart, &selEnd);
    if (selStart == selEnd) {
        pgSetSelection(object, selStart - 1, selStart - 1, 0, 0);
        pgSetSelection(object, selStart, selStart, 0, 0);
    }
}

int VqTextHyperLink::HitTest(const KitPoint& point) {
    RecomputeRange(1);
    if (start_ < 0)
        return 0;
    VqKitText::RtfUser user(RequireText());
    const KitRef object = RequireKitObject(user);
    const int32_t c = pgPtToChar(object, &point, 0);
    if (c < start_ || c > end_)
        return 0;
    KitRect box{};
    if (c < end_) {
        pgCharacterRect(object, c, 0, 0, &box);
        if (pgPtInRect(&point, &box))
            return 1;
    }
    if (c - 1 >= start_) {
        pgCharacterRect(object, c - 1, 0, 0, &box);
        if (pgPtInRect(&point, &box))
            return 1;
    }
    return 0;
}

int VqTextHyperLink::IsInSelection() {
    RecomputeRange(1);
    if (start_ < 0)
        return 0;
    int32_t start = 0;
    int32_t end = 0;
    RequireText().GetSelection(start, end);
    const bool startInside = start >= start_ && start <= end_;
    const bool endInside = end >= start_ && end <= end_;
    const bool spans = start < start_ && end > end_;
    return startInside || endInside || spans ? 1 : 0;
}

bool VqTextHyperLink::HandleRequest(PropertyRequest& request) {
    bool answered = VqHyperLink::HandleRequest(request);
    if (request.requestClass != kRequestHyperlink || !request.data)
        return answered;
    auto& block = *static_cast<foHyperlinkProp*>(request.data);
    if (block.asked & foHyperlinkProp::kRemove) {
        if (request.get) {
            AnswerRemovable(block);
        } else if (block.commandList) {
            std::unique_ptr<VqCommand> removal(
                GetItemCommands().NewRemoveTextHyperlinkCommand(this));
            block.commandList->AddCommand(removal.release());
        }
        answered = true;
    }
    if (!request.get &&
        (block.asked & (foHyperlinkProp::kNormalColor | foHyperlinkProp::kVisitedColor)) &&
        IsInSelection()) {
        ApplyColorSets(block, static_cast<int16_t>(request.undoName));
        answered = true;
    }
    return answered;
}
