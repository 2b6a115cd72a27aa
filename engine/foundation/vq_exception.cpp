/*
 * Copies the message into the exception itself, cut to 63 characters plus terminator.
 */
#include "vq_exception.h"

#include <cstring>

VqMsgException::VqMsgException(const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    if (length > kMaxText)
        length = kMaxText;
    std::memcpy(text_, text ? text : "", length);
    text_[length] = '\0';
}
