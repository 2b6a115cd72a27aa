// The fixture of the style, separator and link command tests: the engine document of
// EngineDocumentTest with the real item commands and the engine's text command makers.
#pragma once

#include "engine_document_test.h"
#include "fake_text_commands.h"
#include "vq_frame_container.h"

class VqItemCommands;

class CommandTest : public EngineDocumentTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A frame without border or caption in the document.
    VqFrameContainer* AddFrame(const VqRect& bounds);
    // Selects the text alone with the range selected in it.
    void SelectIn(VqKitText& text, int32_t start, int32_t end);

    FakeTextCommands makers; // the engine's text command makers, logged

private:
    VqItemCommands* previousItemCommands_ = nullptr;
};
