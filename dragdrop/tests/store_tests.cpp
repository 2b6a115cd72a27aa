/*
 * Exercises DragItemStore directly, then the argument checks of the exported drag functions. Fixed
 * sequences pin the rules for repeated adds, lookups and limits, and a random run compares the
 * store with a simple model after the same operations. Results are compared as plain numbers: 0
 * for success, 6 for unknown items or null arguments, 8 for a full store or item.
 */
#include "dnd_state.h"
#include "drag_item_store.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace dnd;
using namespace dndtest;

namespace {

// Copies exactly size bytes, so embedded zeros survive. A null flavor and a flavor without data
// both give an empty string, which is why callers check the pointer first.
std::string DataOf(const DragFlavorRecord* flavor) {
    return flavor && flavor->data
               ? std::string(reinterpret_cast<const char*>(flavor->data), flavor->size)
               : std::string();
}

// All steps act on one flavor in one store, so each row starts from the state the row before it
// left.
TEST(DragItemStore, RepeatedAddsAndSuppliesKeepTheFirstDataAndCapTheSize) {
    struct Step {
        bool supply;
        const char* data;
        uint32_t size;
        uint32_t flags;
        int32_t result;
        uint32_t expectedSize;
        const char* expectedData;
    };
    // The first row fixes the bytes and the upper limit of 10. Adding "abcd" with size 4 only
    // shortens the view to "0123". Asking for 100 is capped at 10 and brings all ten bytes back,
    // so shortening did not discard any. The supply of 12 is capped the same way, and size 0 shows
    // nothing.
    const Step steps[] = {
        {false, "0123456789", 10, 1, 0, 10, "0123456789"},
        {false, "abcd", 4, 2, 0, 4, "0123"},
        {false, nullptr, 100, 3, 0, 10, "0123456789"},
        {true, "zzzzzzzzzzzz", 12, 0, 0, 10, "0123456789"},
        {true, nullptr, 0, 0, 0, 0, ""},
    };
    DragItemStore store;
    for (const Step& step : steps) {
        int32_t r = step.supply
                        ? store.SetFlavorData(7, FourCC("TEXT"), step.data, step.size)
                        : store.AddFlavor(7, FourCC("TEXT"), step.data, step.size, step.flags);
        EXPECT_EQ(r, step.result);
        const DragFlavorRecord* flavor = store.FindFlavor(7, FourCC("TEXT"));
        ASSERT_NE(flavor, nullptr);
        EXPECT_EQ(flavor->size, step.expectedSize);
        EXPECT_EQ(DataOf(flavor), step.expectedData);
        EXPECT_TRUE(store.CheckInvariants());
    }
    // Flags follow the latest add, here the third row. The two supplies after it carry no flags
    // and must leave them alone.
    EXPECT_EQ(store.FindFlavor(7, FourCC("TEXT"))->flags, 3u);
}

TEST(DragItemStore, OneItemPerReferenceOneFlavorPerTypeAndUnknownsAnswer6) {
    DragItemStore store;
    // TEXT occurs twice but must not create a second flavor, so four adds give three flavors under
    // one item.
    for (uint32_t type : {FourCC("TEXT"), FourCC("RTF "), FourCC("BMP "), FourCC("TEXT")})
        EXPECT_EQ(store.AddFlavor(5, type, "x", 1, 0), 0);
    EXPECT_EQ(store.ItemCount(), 1u);
    EXPECT_EQ(store.FindItem(5)->flavors.size(), 3u);
    EXPECT_EQ(store.SetFlavorData(5, FourCC("JPEG"), "y", 1), 6);
    EXPECT_EQ(store.SetFlavorData(6, FourCC("TEXT"), "y", 1), 6);
    EXPECT_EQ(store.SetBounds(6, DragBounds{1, 2, 3, 4}), 6);
    EXPECT_EQ(store.SetBounds(5, DragBounds{1, 2, 3, 4}), 0);
    EXPECT_EQ(store.FindItem(5)->bounds, (DragBounds{1, 2, 3, 4}));
    EXPECT_EQ(store.FindFlavor(5, FourCC("JPEG")), nullptr);
    // Unlike the exported getters, FlavorAt counts from 0: with three flavors, index 3 is just
    // past the end and index 1 is the second one added.
    EXPECT_EQ(store.FlavorAt(5, 3), nullptr);
    EXPECT_EQ(store.FlavorAt(5, 1)->type, FourCC("RTF "));
}

// Flavors without data count towards the limits as well. The store refuses the extra entry and its
// counts stay at 1000.
TEST(DragItemStore, TheThousandAndFirstItemOrFlavorAnswers8) {
    DragItemStore store;
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(store.AddFlavor(i + 1, FourCC("TEXT"), nullptr, 0, 0), 0);
    EXPECT_EQ(store.AddFlavor(5000, FourCC("TEXT"), nullptr, 0, 0), 8);
    EXPECT_EQ(store.ItemCount(), 1000u);
    // Item 1 already holds TEXT from the first loop, so 999 more types fill it to exactly 1000.
    for (uint32_t t = 1; t < 1000; ++t)
        ASSERT_EQ(store.AddFlavor(1, t, nullptr, 0, 0), 0);
    EXPECT_EQ(store.AddFlavor(1, 0xFFFF0000, nullptr, 0, 0), 8);
    EXPECT_EQ(store.FindItem(1)->flavors.size(), 1000u);
    EXPECT_TRUE(store.CheckInvariants());
}

// Random adds and supplies against a plain model of what the store must hold.
TEST(DragItemStore, RandomSequencesMatchAModel) {
    // The expected state of one flavor. Here data keeps the first bytes at full length while size
    // may be smaller, so the visible content is the first size bytes of data.
    struct Model {
        uint32_t flags = 0, size = 0;
        std::string data;
        bool hasData = false;
    };
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 20; ++round) {
        DragItemStore store;
        std::map<uint32_t, std::map<uint32_t, Model>> model;
        std::vector<uint32_t> order;
        for (int step = 0; step < 200; ++step) {
            // Only 8 items and 4 types, 32 pairs for 200 steps, so most steps hit a flavor that
            // already exists.
            uint32_t item = random() % 8 + 1, type = random() % 4 + 1;
            uint32_t size = random() % 6;
            std::string data(size, char('a' + random() % 26));
            bool supply = random() % 3 == 0;
            bool withData = random() % 2 == 0;
            int32_t r =
                supply ? store.SetFlavorData(item, type, withData ? data.data() : nullptr, size)
                       : store.AddFlavor(item, type, withData ? data.data() : nullptr, size, step);
            // Testing count(item) first matters: model[item] would create an empty entry, and the
            // item would then never be added to order.
            bool known = model.count(item) && model[item].count(type);
            // A supply cannot create a flavor. Skipping the rest keeps the model unchanged, as the
            // store must be.
            if (supply && !known) {
                EXPECT_EQ(r, 6);
                continue;
            }
            EXPECT_EQ(r, 0);
            // Has to run before model[item][type] below, which creates the entry. The separate
            // list is needed because the map sorts by key, while the store keeps items in order of
            // first add.
            if (!model.count(item))
                order.push_back(item);
            Model& m = model[item][type];
            if (!supply)
                m.flags = uint32_t(step);
            // Once bytes are held, a new size only moves within their length: with "aaa" held, 5
            // becomes 3 and 1 stays 1. The new bytes are ignored.
            if (m.hasData) {
                m.size = std::min<uint32_t>(size, uint32_t(m.data.size()));
            } else {
                m.size = size;
                // A null pointer with size 4 records the size only, so a later add or supply can
                // still provide the first bytes. Size 0 does not count as providing data.
                if (withData && size) {
                    m.data = data;
                    m.hasData = true;
                }
            }
            ASSERT_TRUE(store.CheckInvariants());
        }
        ASSERT_EQ(store.ItemCount(), order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(store.ItemAt(i)->reference, order[i]);
            for (auto& [type, m] : model[order[i]]) {
                const DragFlavorRecord* flavor = store.FindFlavor(order[i], type);
                ASSERT_NE(flavor, nullptr);
                EXPECT_EQ(flavor->flags, m.flags);
                EXPECT_EQ(flavor->size, m.size);
                EXPECT_EQ(DataOf(flavor), m.hasData ? m.data.substr(0, m.size) : "");
            }
        }
    }
}

// Does nothing; the test only needs its address, to see which procedure is installed.
int32_t __cdecl NoInput(POINT*, uint16_t*, UINT_PTR, uint32_t) {
    return 0;
}
int32_t __cdecl NoSend(uint32_t, UINT_PTR, uint32_t, uint32_t) {
    return 0;
}

// Checks that a null procedure or output pointer answers 6 and does not disturb what was set
// earlier.
TEST(DragExports, NullProceduresAndNullOutputsAnswer6AndKeepWhatWasThere) {
    TestWindow source;
    ScriptSeam seam;
    seam.windowsByX[100] = source.hwnd();
    // Declared after seam, so it is destroyed first and the seam outlives its use.
    SeamScope scope(&seam);
    uint32_t drag = 0;
    ASSERT_EQ(NewDrag(&drag), 0);
    EXPECT_EQ(SetDragSendProc(drag, NoSend, 1), 0);
    EXPECT_EQ(SetDragSendProc(drag, nullptr, 2), 6);
    EXPECT_EQ(SetDragInputProc(drag, NoInput, 1), 0);
    EXPECT_EQ(SetDragInputProc(drag, nullptr, 2), 6);
    // The refused calls passed refcon 2, so still finding NoSend with refcon 1 shows that nothing
    // was partly overwritten.
    EXPECT_EQ(State().sender.sendProc, NoSend);
    EXPECT_EQ(State().sender.sendRefcon, 1u);
    EXPECT_EQ(State().sender.inputProc, NoInput);
    EXPECT_EQ(NewDrag(nullptr), 6);
    EXPECT_EQ(SetDragItemBounds(drag, 1, nullptr), 6);
    EXPECT_EQ(CountDragItems(drag, nullptr), 6);
    EXPECT_EQ(GetDragItemReferenceNumber(drag, 1, nullptr), 6);
    EXPECT_EQ(CountDragItemFlavors(drag, 1, nullptr), 6);
    EXPECT_EQ(GetFlavorType(drag, 1, 1, nullptr), 6);
    EXPECT_EQ(GetFlavorFlags(drag, 1, 1, nullptr), 6);
    EXPECT_EQ(GetFlavorDataSize(drag, 1, 1, nullptr), 6);
    EXPECT_EQ(GetFlavorData(drag, 1, 1, nullptr, nullptr, 0), 6);
    EXPECT_EQ(GetDragAttributes(drag, nullptr), 6);
    EXPECT_EQ(GetDragMouse(drag, nullptr, nullptr), 6);
    EXPECT_EQ(GetDragOrigin(drag, nullptr), 6);
    EXPECT_EQ(GetDragModifiers(drag, nullptr, nullptr, nullptr), 6);
    EXPECT_EQ(GetDragItemBounds(drag, 1, nullptr), 6);
    EXPECT_EQ(DisposeDrag(drag), 0);
    EXPECT_EQ(AddDragItemFlavor(drag, 1, 1, "x", 1, 0), 6); // no drag open
}

} // namespace
