#include "vq_document_defaults.h"

#include <windows.h>

#include <cstring>

namespace {
template <class T> void Put(void* block, size_t offset, T value) {
    std::memcpy(static_cast<uint8_t*>(block) + offset, &value, sizeof value);
}

void FillDocumentText(TextDefaultsRecord& text) {
    Put<uint32_t>(&text, 12, 0x80038000u);
    std::memcpy(text.bytes + 26, "Times New Roman", 15);
    Put<uint16_t>(&text, 58, 12);
    Put<uint32_t>(&text, 60, 0);
    Put<uint32_t>(&text, 64, NO_COLOR);
    Put<uint16_t>(&text, 68, 1);
    Put<uint16_t>(&text, 76, 16);
    Put<uint32_t>(&text, 88, 1); // columns
    Put<uint32_t>(&text, 92, 4); // column gap
    // The column-style record at 96.
    Put<uint16_t>(&text, 96 + 14, 1);
    Put<uint32_t>(&text, 96 + 16, 1);
    Put<uint32_t>(&text, 96 + 36, GetSysColor(COLOR_BTNFACE));
}

void FillTextFrame(ContainerStyle& s) {
    s.requestMask = 0xFFFFFFFFu;
    s.borderSides = 0x1111;
    s.borderKind = 1;
    s.backColor = NO_COLOR;
    s.contentStretches = 1;
    s.captionPosition = 3;
    s.keepAspectRatio = 0;
    s.innerMargins[0] = 8;
    s.innerMargins[1] = 4;
    s.innerMargins[2] = 8;
    s.innerMargins[3] = 4;
    s.textWrap = 1;
    for (int32_t& v : s.textStandoff)
        v = 8;
    s.exclusionRule = 3;
    s.alignH = 2;
    s.alignV = 2;
    s.lineCount = 1;
    s.borderVariant = 1;
    s.thickness = 1;
    s.foreColor = 0;
    s.shadowColor = GetSysColor(COLOR_BTNSHADOW);
    s.highlightColor = GetSysColor(COLOR_BTNHIGHLIGHT);
    s.faceColor = GetSysColor(COLOR_BTNFACE);
}

CreationInfo BuildCanned() {
    CreationInfo info{};
    FillDocumentText(info.documentText);
    info.containerText = info.documentText;
    Put<uint32_t>(&info.containerText, 12, 1);
    Put<uint16_t>(&info.containerText, 58, 10);
    Put<uint16_t>(&info.containerText, 68, 2);
    Put<uint16_t>(&info.containerText, 76, 12);

    ContainerStyle& sep = info.separator;
    sep.requestMask = 0xFFFFFFFFu;
    sep.alignH = 2;
    sep.alignV = 2;
    sep.lineKind = 2;
    sep.lineValueA = 1;
    sep.lineValueB = 1;
    sep.lineCount = 1;
    sep.borderVariant = 1;
    sep.thickness = 2;
    sep.foreColor = 0;
    sep.shadowColor = GetSysColor(COLOR_BTNSHADOW);
    sep.highlightColor = GetSysColor(COLOR_BTNHIGHLIGHT);
    sep.faceColor = GetSysColor(COLOR_BTNFACE);

    FillTextFrame(info.textFrame);
    info.frame = info.textFrame;
    info.frame.borderSides = 0x1111;
    info.frame.borderKind = 1;
    for (int32_t& v : info.frame.innerMargins)
        v = 0;

    info.applyBackground = 1;
    info.backgroundColor = NO_COLOR;
    return info;
}
} // namespace

foDocumentDefaults::~foDocumentDefaults() = default;

const CreationInfo& GetCannedCreationInfo() {
    static const CreationInfo canned = BuildCanned();
    return canned;
}

const CreationInfo& CreationInfoOf(const foDocumentDefaults* handle) {
    if (handle && handle->creationInfo)
        return *handle->creationInfo;
    return GetCannedCreationInfo();
}

void GetDocumentTextDefaults(const foDocumentDefaults* handle, TextDefaultsRecord& out) {
    out = CreationInfoOf(handle).documentText;
}

void GetContainerTextDefaults(const foDocumentDefaults* handle, TextDefaultsRecord& out) {
    out = CreationInfoOf(handle).containerText;
}

void GetFrameCreationDefaults(const foDocumentDefaults* handle, ContainerStyle& out) {
    out = CreationInfoOf(handle).frame;
}

void GetTextFrameCreationDefaults(const foDocumentDefaults* handle, ContainerStyle& out) {
    out = CreationInfoOf(handle).textFrame;
}

void GetSeparatorCreationDefaults(const foDocumentDefaults* handle, ContainerStyle& out) {
    out = CreationInfoOf(handle).separator;
}
