#include "vq_kit_text.h"

namespace {
VqKitText::CaptionTextCreator gCaptionCreator = nullptr;
}

VqKitText::VqKitText() = default;

VqKitText::VqKitText(const VqKitText& other)
    : VqItem(other), growDirection(other.growDirection), isContainerText(other.isContainerText) {}

VqKitText::~VqKitText() = default;

VqKitText::CaptionTextCreator VqKitText::SetCaptionTextCreator(CaptionTextCreator creator) {
    CaptionTextCreator old = gCaptionCreator;
    gCaptionCreator = creator;
    return old;
}

VqKitText* VqKitText::NewCaptionText() {
    if (!gCaptionCreator)
        throw VqNullObject();
    VqKitText* text = gCaptionCreator();
    if (!text)
        throw VqNullObject();
    return text;
}
