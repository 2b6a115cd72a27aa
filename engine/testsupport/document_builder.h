// DocumentBuilder: engine documents made for tests and benchmarks through the engine itself:
// frames on the document holding texts in two styles, hotspot hyperlinks, and the document's
// bytes as a host gets them (foGetDocument). The document is the handle's, on its host window.
#pragma once

#include "vq_rect.h"

#include <cstdint>
#include <string>
#include <vector>

class foDocument;
class foDocumentDefaults;
class VqFrameContainer;
class VqHotspotHyperLink;

class DocumentBuilder {
public:
    // handle: a document made by foInitDocument (not owned).
    explicit DocumentBuilder(foDocumentDefaults* handle);

    // A frame at bounds (document pixels) around a text of the characters, the first half in
    // bold.
    VqFrameContainer* AddTextFrame(const VqRect& bounds, const std::string& characters);
    // A frame at bounds holding a picture item whose stream is a 24-bit BMP of the bounds' size.
    VqFrameContainer* AddPictureFrame(const VqRect& bounds);
    // A hotspot hyperlink over bounds.
    VqHotspotHyperLink* AddHotspot(const VqRect& bounds);
    // Frames of side x side pixels with texts of the characters, count of them in rows across
    // width pixels, 4 pixels apart, laid out once at the end.
    void AddFrameGrid(int count, int side, int width, const std::string& characters);
    // The document as the engine writes it (empty when it cannot).
    std::vector<uint8_t> Bytes() const;

    foDocument& Document() const;

private:
    foDocumentDefaults* handle_;
};
