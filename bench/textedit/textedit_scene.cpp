#include "textedit_bench.h"

namespace textedit {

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
