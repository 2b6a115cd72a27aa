// The real clipboard in the text tests, owned by a hidden message-only window of this thread.
// The test programs hold the CTest resource lock "clipboard"; another program may still hold
// the clipboard for a moment, so opening it waits.
#pragma once

#include <string>

class VqItem;

class ClipboardOwner {
public:
    ClipboardOwner();
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Opens the clipboard for the owner, waiting up to 20 s for another holder to let go.
    bool Open();
    // Renders format from item into the emptied clipboard; an exception is rethrown after
    // closing.
    int Render(VqItem& item, unsigned format);
    // The whole block the clipboard holds for format; "<none>" without one.
    std::string ReadBlock(unsigned format);

private:
    void* window_ = nullptr; // HWND
};
