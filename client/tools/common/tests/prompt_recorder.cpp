/*
 * Replaces the prompt seam with functions that log calls in order and answer boxes from a queue.
 * The seam holds plain function pointers, which cannot carry an object, so the log, the queue and
 * the box action are shared by all recorders. Keep one alive at a time: a second would empty the
 * first one's log, and its destructor would bring the Windows calls back.
 */
#include "prompt_recorder.h"

namespace prompt_test {
namespace {

std::vector<PromptCall> g_calls;
std::deque<int> g_answers;
std::function<void()> g_onBox;

int Box(HWND owner, const char* text, const char* caption, UINT type) {
    g_calls.push_back({"box", text != nullptr ? text : "(null)",
                       caption != nullptr ? caption : "(null)", type, owner});
    // The box is logged before the action runs, so the action can already find it in the log.
    if (g_onBox)
        g_onBox();
    if (g_answers.empty())
        return IDOK;
    const int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

void Beep(UINT type) {
    g_calls.push_back({"beep", "", "", type, nullptr});
}

void Break() {
    g_calls.push_back({"break", "", "", 0, nullptr});
}

// Returns, unlike the Windows version, so the test goes on. The text must not be null, as it
// becomes a std::string.
void End(const char* text) {
    g_calls.push_back({"end", text, "", 0, nullptr});
}

constexpr PromptSeam kRecorder = {Box, Beep, Break, End};

} // namespace

PromptRecorder::PromptRecorder() {
    g_calls.clear();
    g_answers.clear();
    g_onBox = nullptr;
    SetPromptSeam(&kRecorder);
}

PromptRecorder::~PromptRecorder() {
    SetPromptSeam(nullptr);
    g_onBox = nullptr;
}

std::vector<PromptCall>& PromptRecorder::calls() {
    return g_calls;
}

std::deque<int>& PromptRecorder::answers() {
    return g_answers;
}

void PromptRecorder::OnBox(std::function<void()> action) {
    g_onBox = std::move(action);
}

std::vector<PromptCall> PromptRecorder::Boxes() const {
    std::vector<PromptCall> boxes;
    for (const PromptCall& call : g_calls)
        if (call.what == "box")
            boxes.push_back(call);
    return boxes;
}

} // namespace prompt_test
