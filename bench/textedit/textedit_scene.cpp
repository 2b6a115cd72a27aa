#include "textedit_bench.h"

namespace textedit {

std::string SampleText(size_t bytes) {
    std::string text;
    text.reserve(bytes);
    uint32_t random = 7;
    size_t sinceBreak = 0;
    while (text.size() < bytes) {
        random = random * 1103515245u + 12345u;
        if (sinceBreak >= 500) {
            text += '\r';
            sinceBreak = 0;
            continue;
        }
        const size_t word = 2 + (random >> 16) % 8;
        for (size_t i = 0; i < word && text.size() < bytes; ++i, ++sinceBreak)
            text += static_cast<char>('a' + (random >> (i + 3)) % 26);
        if (text.size() < bytes) {
            text += ' ';
            ++sinceBreak;
        }
    }
    return text;
}

Scene::Scene(World& world, const std::string& content) : world_(world) {
    window_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, kViewWidth, kViewHeight, nullptr,
                              nullptr, nullptr, nullptr);
    VqWindow view(window_);
    view.SetBounds(VqRect(0, 0, kViewWidth, kViewHeight));
    document_ = std::make_unique<FakeFoDocument>(view);
    document_->SetSizeField(VqPoint(kViewWidth, kViewHeight));
    MakeCurrent();
    text_ = new VqKitText(0, view);
    document_->AddChild(text_);
    document_->SetMainText(text_);
    text_->SetBounds(VqRect(0, 0, kViewWidth, kViewHeight), 0, 0);
    text_->SetText(content.data(), static_cast<int32_t>(content.size()));
    text_->SetAutoGrow(1);
    const auto size = static_cast<int32_t>(content.size());
    text_->SetSelection(size, size, 0);
}

Scene::~Scene() {
    MakeCurrent();
    document_.reset();
    world_.services.windowDocument = nullptr;
    DestroyWindow(window_);
}

void Scene::MakeCurrent() {
    world_.services.windowDocument = document_.get();
}

} // namespace textedit
