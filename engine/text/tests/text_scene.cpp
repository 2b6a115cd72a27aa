/*
 * Gives text tests a bitmap to paint on and a document to put texts in. DibCanvas selects a 32-bit
 * bitmap into a memory device context and wraps that context in a window for drawing code, while
 * Fill and At work directly on the bitmap's memory. TextScene has the kit create the document and
 * puts a page on it. Texts then go on the page or straight on the document, in both cases through
 * AddTextTo.
 */
#include "text_scene.h"

DibCanvas::DibCanvas(int width, int height, uint32_t fill) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height stores the top row first, which lets At index with y * width_ + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    old_ = SelectObject(dc_, bitmap_);
    window_ = std::make_unique<VqWindow>(dc_, 0);
    window_->SetBounds(VqRect(0, 0, width, height));
    Fill(fill);
}

DibCanvas::~DibCanvas() {
    // The window wraps dc_, so it goes first. The bitmap must be selected out before DeleteObject
    // can free it.
    window_.reset();
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

void DibCanvas::Fill(uint32_t colorRef) {
    // GDI batches its drawing. Without the flush, earlier calls could still land on top of the
    // fill.
    GdiFlush();
    // DIB pixels are 0x00RRGGBB.
    const uint32_t pixel = (colorRef & 0xFF) << 16 | (colorRef & 0xFF00) | (colorRef >> 16 & 0xFF);
    for (int i = 0; i < width_ * height_; ++i)
        bits_[i] = pixel;
}

uint32_t DibCanvas::At(int x, int y) const {
    GdiFlush();
    const uint32_t p = bits_[y * width_ + x];
    // Swaps red and blue back: the pixel 0x00FF0000 is returned as 0x000000FF.
    return (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
}

int DibCanvas::CountNot(uint32_t colorRef) const {
    int count = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            count += At(x, y) != colorRef;
    return count;
}

TextScene::TextScene(int32_t resolution) {
    document = kit.NewDocument<RecordingFoDocument>(services, 600, 800, &handle, resolution);
    host = kit.windows.back();
    page = new PageItem();
    document->AddChild(page);
    page->SetBounds(VqRect(0, 0, 600, 800), 0, 0);
}

TextScene::~TextScene() {
    document.reset();
}

VqKitText* TextScene::AddText(const VqRect& bounds, const std::string& content) {
    return AddTextTo(*page, bounds, content);
}

VqKitText* TextScene::AddFixedText(const VqRect& bounds, const std::string& content) {
    VqKitText* text = AddText(bounds, content);
    text->SetAutoGrow(0);
    // The content was set while auto-grow could still resize the box, so the bounds are applied
    // again.
    text->SetBounds(bounds, 0, 0);
    return text;
}

VqKitText* TextScene::AddTextTo(VqItem& parent, const VqRect& bounds, const std::string& content) {
    auto* text = new VqKitText(0, document->GetOwnWindow());
    parent.AddChild(text);
    text->SetBounds(bounds, 0, 0);
    // The failure is recorded without stopping the test, and the caller still gets the pointer.
    if (!text->IsAttached())
        ADD_FAILURE() << "the text has no kit object";
    else if (!content.empty())
        text->SetText(content.data(), static_cast<int32_t>(content.size()));
    return text;
}

VqKitText* TextScene::AddMainText(const std::string& content) {
    VqKitText* text = AddTextTo(*document, VqRect(0, 0, 600, 800), content);
    if (!document->GetMainText())
        document->SetMainText(text);
    return text;
}

std::string TextScene::TextOf(VqKitText& text) {
    return text.GetAllText();
}
