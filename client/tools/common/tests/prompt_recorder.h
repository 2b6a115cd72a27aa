// A prompt seam for tests: boxes answer from a queue (IDOK when it is empty) and every call is
// recorded, boxes with their text, caption, type and owner.
#pragma once

#include "prompt_seam.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace prompt_test {

struct PromptCall {
    std::string what; // "box", "beep", "break", "end"
    std::string text;
    std::string caption;
    UINT type = 0;
    HWND owner = nullptr;
};

// Installs the recorder (and empties it) for the life of the object.
class PromptRecorder {
public:
    PromptRecorder();
    ~PromptRecorder();
    PromptRecorder(const PromptRecorder&) = delete;
    PromptRecorder& operator=(const PromptRecorder&) = delete;

    std::vector<PromptCall>& calls();
    std::deque<int>& answers();
    // Runs while a box is shown (before it answers).
    void OnBox(std::function<void()> action);
    std::vector<PromptCall> Boxes() const;
};

} // namespace prompt_test
