// The style reports of an engine document (events 500 to 502): what the host answers comes back
// to the caller, and a record equal to the last one sent answers the repeat mark unsent.
#include "fake_engine_services.h"
#include "fo_document.h"
#include "kit_text_page.h"
#include "vq_color_attributes.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_separator.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class StyleReports : public ::testing::Test {
protected:
    void SetUp() override { document = page.NewDocument(services, 400, 300); }
    void TearDown() override { document.reset(); }

    template <class Item> Item* Add(const VqRect& bounds) {
        auto* item = new Item();
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField({bounds.Width(), bounds.Height()});
        item->AdoptGeometry(new VqGeometry(bounds));
        document->AddChild(item);
        return item;
    }

    FakeEngineServices services;
    KitTextPage page;
    std::unique_ptr<foDocument> document;
};

TEST_F(StyleReports, AReportAnswersTheHostsAnswerOrTheRepeatMark) {
    VqKitText* text = FillMainText(*document, "styled");
    VqItem* separator = Add<VqSeparator>({0, 100, 300, 104});
    VqItem* frame = Add<VqFrameContainer>({10, 10, 60, 40});
    struct Case {
        VqItem* item;
        uint16_t event;
        int32_t answer;
    };
    const Case cases[] = {{text, 500, 7}, {separator, 501, -2}, {frame, 502, 0x1234}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        services.hostAnswers[c.event] = c.answer;
        EXPECT_EQ(document->SendStyleInfo(c.item, 1), c.answer);
        EXPECT_EQ(document->SendStyleInfo(c.item, 0), 1) << "an equal record is not sent";
        EXPECT_EQ(services.CountHostEvents(c.event), 1u);
        EXPECT_EQ(document->SendStyleInfo(c.item, 1), c.answer) << "forced";
        EXPECT_EQ(services.CountHostEvents(c.event), 2u);
    }
    // A changed record is sent without force; its answer comes back.
    frame->SetAttribute(new VqBackColorAttribute(1, 2, 3));
    services.hostAnswers[502] = 9;
    EXPECT_EQ(document->SendStyleInfo(frame, 0), 9);
    // Anything else sends nothing and answers 0.
    EXPECT_EQ(document->SendStyleInfo(document.get(), 1), 0);
    EXPECT_EQ(document->SendStyleInfo(nullptr, 1), 0);
}

} // namespace
