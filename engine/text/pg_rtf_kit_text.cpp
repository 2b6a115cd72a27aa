#include "pg_rtf_kit_text.h"

#include "vq_exception.h"
#include "vq_kit_text.h"

void PgRtfRaiseKitFailure(KitRef object) {
    auto* head = static_cast<KitObjectHead*>(UseMemory(object));
    if (!head || !head->globals)
        throw VqNullObject();
    const int32_t code = head->globals->lastError;
    UnuseMemory(object);
    if (code == KIT_ERR_MEMORY)
        throw VqAllocationException();
    throw VqErrorException(code);
}

PgRtfKitText::PgRtfKitText(const VqKitText& text) : object_(0), bridge_(nullptr) {
    VqKitText::RtfUser user(text);
    object_ = user->kitObject;
    if (!object_)
        throw VqNullObject();
}
