/*
 * Fills a new document's main text and points the world's shared services at that document.
 */
#include "textedit_bench.h"

namespace textedit {

Scene::Scene(World& world, const std::string& content) : world_(world) {
    document_ = world.kit.NewDocument(world.services, kViewWidth, kViewHeight);
    window_ = world.kit.windows.back();
    MakeCurrent();
    text_ = FillMainText(*document_, content);
    text_->SetAutoGrow(1);
    const auto size = static_cast<int32_t>(content.size());
    text_->SetSelection(size, size, 0);
}

Scene::~Scene() {
    // Another scene may be current when this document is destroyed.
    MakeCurrent();
    document_.reset();
    // A scene still alive must call MakeCurrent again before further use.
    world_.services.windowDocument = nullptr;
}

void Scene::MakeCurrent() {
    world_.services.windowDocument = document_.get();
    world_.services.windowHandle = document_->GetDocumentDefaults(0);
}

} // namespace textedit
