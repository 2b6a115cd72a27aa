// FakeFoDocument's host: notices recorded with copies of their link targets, scripted answers.
#include "fake_fo_document.h"

#include "hyperlink_info.h"
#include "vq_color_attributes.h"
#include "vq_container_attributes.h"

namespace {
std::string Block(const uint8_t* data, uint32_t length) {
    return data && length ? std::string(reinterpret_cast<const char*>(data), length)
                          : std::string();
}

VqColorAttribute* Colored(VqColorAttribute* attribute, uint32_t color) {
    attribute->SetColorRef(color);
    return attribute;
}
} // namespace

int32_t FakeFoDocument::NotifyHost(int16_t event, void* data) {
    HostNotice notice{event, false, 0, std::string(), std::string(), 0};
    const bool carriesLink = event == 2 || event == 3 || event == 4 || event == 201;
    if (carriesLink && data) {
        const auto& info = *static_cast<const HyperlinkInfo*>(data);
        notice.hasLink = true;
        notice.kind = info.kind;
        notice.data1 = Block(info.data1, info.length1);
        notice.data2 = Block(info.data2, info.length2);
        notice.flags = info.flags;
    }
    hostNotices.push_back(notice);
    if (event == static_cast<int16_t>(ENGINE_EVENT_CONVERT_MEDIA) && data) {
        auto* settings = static_cast<MediaConversionSettings*>(data);
        conversionSettings.push_back(*settings);
        if (editSettings)
            editSettings(*settings);
    }
    const auto found = hostAnswers.find(event);
    const int32_t answer = found == hostAnswers.end() ? 0 : found->second;
    // The hook may delete this document: nothing of it is read afterwards.
    if (onHost) {
        auto hook = onHost;
        hook(event, data);
    }
    return answer;
}

void FakeFoDocument::SetHyperlinkColors(uint32_t link, uint32_t visited) {
    SetAttribute(Colored(new VqHyperlinkColorAttribute(0, 0, 0), link));
    SetAttribute(Colored(new VqHyperLinkVisitedColorAttribute(0, 0, 0), visited));
}

void FakeFoDocument::SetHyperlinkStyle(int32_t style) {
    SetAttribute(new VqHyperLinkStyleAttribute(style));
}
