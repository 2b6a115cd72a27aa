/*
 * Exercises the WM_COPYDATA protocol by which a target window questions the source window of a
 * drag. The first tests run a whole drag inside one process and call the receiving exports from
 * the receive handler. The HostilePeer tests then play one side by hand: forged drops and replies
 * go to a target, forged queries to a source, and refused messages must return 6 and leave
 * handlers, outputs and stored records alone. State() is shared by both roles, so several tests
 * set or reset its records themselves.
 */
#include "dnd_state.h"
#include "drag_wire.h"
#include "protocol.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace dnd;
using namespace dndtest;

namespace {

constexpr LONG kSourceX = 100;
constexpr LONG kTargetX = 200;

// A drag from source to target inside this process; inDrop runs inside the target's receive
// handler.
struct OneProcessDrag {
    TestWindow source;
    TestWindow target;
    Recorder sourceRecorder;
    Recorder targetRecorder;
    ScriptSeam seam;
    uint32_t drag = 0;

    OneProcessDrag() {
        seam.windowsByX[kSourceX] = source.hwnd();
        seam.windowsByX[kTargetX] = target.hwnd();
        seam.cursor = POINT{kSourceX, 100};
        InstallTrackingHandler(RecordTracking, target.hwnd(), targetRecorder.refcon());
        InstallReceiveHandler(RecordReceive, target.hwnd(), targetRecorder.refcon());
    }
    // The drag goes first, while both windows still exist. The recorders are members and outlive
    // this body, so the handlers never refer to a dead one.
    ~OneProcessDrag() {
        DisposeDrag(drag);
        RemoveTrackingHandler(RecordTracking, target.hwnd());
        RemoveReceiveHandler(RecordReceive, target.hwnd());
    }
    void Start() {
        // The seam is in place just for this call, so NewDrag sees the scripted cursor over the
        // source. Drop installs it again for the tracking.
        SeamScope scope(&seam);
        ASSERT_EQ(NewDrag(&drag), 0);
        // The letters a to y make 25 bytes without a closing zero, and the last argument stores
        // the flags 9. Both are read back in the drop.
        AddDragItemFlavor(drag, 0xAA, FourCC("TEXT"), "abcdefghijklmnopqrstuvwxy", 25, 9);
        AddDragItemFlavor(drag, 0xAA, FourCC("RTF "), "{\\rtf1}", 7, 0);
        // A flavor without data. As no send procedure is set, asking for its size has to give 1.
        AddDragItemFlavor(drag, 0xBB, FourCC("BMP "), nullptr, 0, 0);
        RECT bounds{10, 20, 110, 220};
        SetDragItemBounds(drag, 0xAA, &bounds);
    }
    void Drop(std::function<void(uint32_t)> inDrop) {
        // Captures inDrop by value, because the recorder keeps this function after Drop has
        // returned.
        targetRecorder.onCall = [inDrop](int32_t message, uint32_t d) {
            if (message == 0)
                inDrop(d);
        };
        SeamScope scope(&seam);
        // The moves are scripted beforehand, since TrackDrag does not return until the drag is
        // over.
        seam.MoveTo(kTargetX);
        seam.Release(kTargetX);
        ASSERT_EQ(TrackDrag(drag), 0);
    }
};

TEST(OneProcessProtocol, EveryReceivingExportAnswersInsideTheDrop) {
    OneProcessDrag d;
    d.Start();
    // Local answers need no message, even before any was exchanged.
    uint16_t count = 0;
    EXPECT_EQ(CountDragItems(d.drag, &count), 0);
    EXPECT_EQ(count, 2);
    // The checks sit in a callback, so a handler that was never called would pass unnoticed
    // without this flag.
    bool ran = false;
    d.Drop([&](uint32_t drag) {
        ran = true;
        EXPECT_EQ(drag, d.drag);
        uint16_t n = 0;
        EXPECT_EQ(CountDragItems(drag, &n), 0);
        EXPECT_EQ(n, 2);
        uint32_t item = 0;
        EXPECT_EQ(GetDragItemReferenceNumber(drag, 2, &item), 0);
        EXPECT_EQ(item, 0xBBu);
        // Numbers start at 1, so 0 is refused while 2 gave the second item.
        EXPECT_EQ(GetDragItemReferenceNumber(drag, 0, &item), 6);
        EXPECT_EQ(CountDragItemFlavors(drag, 0xAA, &n), 0);
        EXPECT_EQ(n, 2);
        uint32_t type = 0, flags = 0, size = 0;
        EXPECT_EQ(GetFlavorType(drag, 0xAA, 2, &type), 0);
        EXPECT_EQ(type, FourCC("RTF "));
        EXPECT_EQ(GetFlavorFlags(drag, 0xAA, FourCC("TEXT"), &flags), 0);
        EXPECT_EQ(flags, 9u);
        EXPECT_EQ(GetFlavorDataSize(drag, 0xAA, FourCC("TEXT"), &size), 0);
        EXPECT_EQ(size, 25u);
        char buffer[120];
        std::memset(buffer, '#', sizeof buffer);
        uint32_t got = 100;
        // From offset 10 there are 25 - 10 = 15 bytes left, k to y, although the buffer takes 100.
        // The 16th character is still the filler, so nothing was written past the data.
        EXPECT_EQ(GetFlavorData(drag, 0xAA, FourCC("TEXT"), buffer, &got, 10), 0);
        EXPECT_EQ(got, 15u);
        EXPECT_EQ(std::string(buffer, 16), "klmnopqrstuvwxy#");
        got = 100;
        // An offset equal to the size leaves nothing to read and counts as an error, and the byte
        // count is set to 0.
        EXPECT_EQ(GetFlavorData(drag, 0xAA, FourCC("TEXT"), buffer, &got, 25), 6);
        EXPECT_EQ(got, 0u);
        got = 0;
        // A capacity of 0 at a valid offset is accepted, in contrast to the case above.
        EXPECT_EQ(GetFlavorData(drag, 0xAA, FourCC("TEXT"), buffer, &got, 0), 0);
        // Unknown item: 6 and the outputs stay.
        size = 1234;
        EXPECT_EQ(GetFlavorDataSize(drag, 0xCC, FourCC("TEXT"), &size), 6);
        EXPECT_EQ(size, 1234u);
        n = 77;
        EXPECT_EQ(CountDragItemFlavors(drag, 0xCC, &n), 6);
        EXPECT_EQ(n, 77);
        RECT bounds{1, 1, 1, 1};
        EXPECT_EQ(GetDragItemBounds(drag, 0xCC, &bounds), 6);
        EXPECT_EQ(bounds.left, 1);
        EXPECT_EQ(GetDragItemBounds(drag, 0xAA, &bounds), 0);
        EXPECT_EQ(bounds.left, 10);
        EXPECT_EQ(bounds.top, 20);
        EXPECT_EQ(bounds.right, 110);
        EXPECT_EQ(bounds.bottom, 220);
        // No data and no send procedure: 1.
        EXPECT_EQ(GetFlavorDataSize(drag, 0xBB, FourCC("BMP "), &size), 1);
        POINT mouse{}, pinned{};
        EXPECT_EQ(GetDragMouse(drag, &mouse, &pinned), 0);
        // Until SetDragMouse is called, the pinned point follows the mouse; afterwards it reads 5,
        // 6.
        EXPECT_EQ(mouse.x, kTargetX);
        EXPECT_EQ(pinned.x, kTargetX);
        EXPECT_EQ(SetDragMouse(drag, 5, 6), 0);
        EXPECT_EQ(GetDragMouse(drag, &mouse, &pinned), 0);
        EXPECT_EQ(pinned.x, 5);
        EXPECT_EQ(pinned.y, 6);
        // down starts at 1 so that the expected 0 has to be written by the call.
        uint16_t mods = 0, down = 1, up = 0;
        EXPECT_EQ(GetDragModifiers(drag, &mods, &down, &up), 0);
        EXPECT_EQ(mods, 0x80);
        EXPECT_EQ(down, 0);
        EXPECT_EQ(up, 0x80);
        POINT origin{9, 9};
        EXPECT_EQ(GetDragOrigin(drag, &origin), 0);
        EXPECT_EQ(origin.x, 0);
        uint32_t attributes = 0;
        EXPECT_EQ(GetDragAttributes(drag, &attributes), 0);
        EXPECT_EQ(attributes, 3u);
        // The bounds also travel over the protocol.
        RECT fromWire{};
        // The query takes its item from the receiver's record, so the item is filled in by hand
        // before SendQuery, and the answer lands in receiver.bounds.
        State().receiver.record.item = 0xAA;
        ASSERT_EQ(SendQuery(kQueryBounds), 0);
        EXPECT_EQ(State().receiver.bounds, (DragBounds{10, 20, 110, 220}));
        (void)fromWire;
    });
    EXPECT_TRUE(ran);
}

// The version query has code 0 and no data. A window that merely has a tracking handler answers
// it, with no sender given in wParam.
TEST(OneProcessProtocol, VersionQueryAnswersWithoutADrag) {
    TestWindow window;
    ASSERT_EQ(InstallTrackingHandler(RecordTracking, window.hwnd(), 0), 0);
    COPYDATASTRUCT cds{kCodeBase, 0, nullptr};
    EXPECT_EQ(SendMessageA(window.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 12801);
    RemoveTrackingHandler(RecordTracking, window.hwnd());
}

// Installs handlers on the source window too and releases the button without moving, so source and
// target are the same window. The drag then reports attributes 6, where a drop on another window
// of the process gives 3.
TEST(OneProcessProtocol, AttributesAre6OverTheSourceWindow) {
    OneProcessDrag d;
    InstallTrackingHandler(RecordTracking, d.source.hwnd(), d.sourceRecorder.refcon());
    InstallReceiveHandler(RecordReceive, d.source.hwnd(), d.sourceRecorder.refcon());
    d.Start();
    uint32_t attributes = 0;
    d.sourceRecorder.onCall = [&](int32_t message, uint32_t drag) {
        if (message == 0)
            GetDragAttributes(drag, &attributes);
    };
    SeamScope scope(&d.seam);
    d.seam.Release(kSourceX);
    ASSERT_EQ(TrackDrag(d.drag), 0);
    EXPECT_EQ(attributes, 6u);
    // The destructor of d takes care of the target's handlers only.
    RemoveTrackingHandler(RecordTracking, d.source.hwnd());
    RemoveReceiveHandler(RecordReceive, d.source.hwnd());
}

// A drop whose source is a window that does not speak the protocol.
struct ForeignSourceDrop {
    TestWindow plain;  // the claimed source
    TestWindow target; // has the handlers
    Recorder recorder;
    ForeignSourceDrop() {
        InstallTrackingHandler(RecordTracking, target.hwnd(), recorder.refcon());
        InstallReceiveHandler(RecordReceive, target.hwnd(), recorder.refcon());
    }
    ~ForeignSourceDrop() {
        RemoveTrackingHandler(RecordTracking, target.hwnd());
        RemoveReceiveHandler(RecordReceive, target.hwnd());
    }
    // Sends a drop record as another process would, with from named both in the record and in
    // wParam. size is the announced length, which may differ from the 36 bytes of a record.
    LRESULT Send(uint8_t code, DWORD size, uint32_t targetField, HWND from) {
        DragRecord record;
        record.source = FromHandle(from);
        record.target = targetField;
        record.drag = 4242;
        // The buffer holds at least 36 bytes so that encoding fits even when size announces fewer.
        // Longer messages are padded with 0x5A.
        std::vector<uint8_t> bytes(std::max<DWORD>(size, 36), 0x5A);
        EncodeDragRecord(record, std::span<uint8_t, 36>(bytes.data(), 36));
        COPYDATASTRUCT cds{kCodeBase + code, size, size ? bytes.data() : nullptr};
        return SendMessageA(target.hwnd(), WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                            reinterpret_cast<LPARAM>(&cds));
    }
};

TEST(OneProcessProtocol, APlainSourceWindowGivesNoReplyAnd1400) {
    ForeignSourceDrop d;
    bool ran = false;
    d.recorder.onCall = [&](int32_t message, uint32_t drag) {
        if (message != 0)
            return;
        ran = true;
        uint32_t size = 55;
        // The plain window takes the query but sends no reply, so the call returns 1400 and the
        // preset 55 stays.
        EXPECT_EQ(GetFlavorDataSize(drag, 1, FourCC("TEXT"), &size), 1400);
        EXPECT_EQ(size, 55u);
        uint16_t count = 9;
        EXPECT_EQ(CountDragItems(drag, &count), 1400);
        EXPECT_EQ(count, 9);
        char buffer[8] = "guard!!";
        uint32_t got = 4;
        EXPECT_EQ(GetFlavorData(drag, 1, FourCC("TEXT"), buffer, &got, 0), 1400);
        // Unlike the other outputs, the byte count is set to 0 on failure, while the buffer stays
        // as it was.
        EXPECT_EQ(got, 0u);
        EXPECT_STREQ(buffer, "guard!!");
        uint32_t attributes = 0;
        // Attributes are worked out on the receiving side, so they are available without a reply
        // from the source.
        EXPECT_EQ(GetDragAttributes(drag, &attributes), 0);
        EXPECT_EQ(attributes, 1u);
    };
    EXPECT_EQ(d.Send(kDrop, 36, FromHandle(d.target.hwnd()), d.plain.hwnd()), 7000);
    EXPECT_TRUE(ran);
}

// A record is accepted only at exactly 36 bytes and when its target field names the window that
// got it. Refusal has to come before the record is stored and before a handler is called.
TEST(HostilePeer, MalformedSenderRecordsAreRefused) {
    ForeignSourceDrop d;
    struct Case {
        const char* name;
        uint8_t code;
        DWORD size;
        bool foreignTarget;
    };
    const Case cases[] = {
        {"0 bytes", kDrop, 0, false},        {"35 bytes", kDrop, 35, false},
        {"37 bytes", kEnter, 37, false},     {"4096 bytes", kWithin, 4096, false},
        {"foreign target", kDrop, 36, true}, {"foreign target enter", kEnter, 36, true},
    };
    for (const Case& c : cases) {
        d.recorder.calls.clear();
        // Starts from an empty record, so a refused message that was stored all the same would
        // show in the comparison.
        State().receiver.record = DragRecord{};
        uint32_t field = c.foreignTarget ? FromHandle(d.plain.hwnd()) : FromHandle(d.target.hwnd());
        EXPECT_EQ(d.Send(c.code, c.size, field, d.plain.hwnd()), 6) << c.name;
        EXPECT_TRUE(d.recorder.calls.empty()) << c.name;
        EXPECT_EQ(State().receiver.record, DragRecord{}) << c.name;
    }
    // A source field that is no window.
    HWND gone;
    {
        // w is destroyed at the end of this block, which leaves gone with the value of a window
        // that no longer exists.
        TestWindow w;
        gone = w.hwnd();
    }
    EXPECT_EQ(d.Send(kDrop, 36, FromHandle(d.target.hwnd()), gone), 6);
    EXPECT_TRUE(d.recorder.calls.empty());
    // dwData outside the range is no drag message: the window's own procedure gets it.
    OwnMessages().clear();
    // Codes fit in one byte, so kCodeBase + 0x100 is the first value past the range.
    COPYDATASTRUCT other{kCodeBase + 0x100, 0, nullptr};
    SendMessageA(d.target.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other));
    ASSERT_EQ(OwnMessages().size(), 1u);
    EXPECT_EQ(OwnMessages()[0].message, UINT(WM_COPYDATA));
}

// A source window played by the test: it answers queries as the current case says.
std::function<LRESULT(HWND, WPARAM, const COPYDATASTRUCT*)> hostileAnswer;
// A window procedure gets no context of its own, so the answers come through the global function.
// With none set, messages go to the default procedure.
LRESULT CALLBACK HostileProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA && hostileAnswer)
        return hostileAnswer(window, wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

// SendMessage runs the target's procedure at once, so a reply sent while answering a query arrives
// before the target's own send has returned.
LRESULT Reply(HWND to, HWND from, uint8_t code, const void* data, DWORD size) {
    COPYDATASTRUCT cds{kCodeBase + code, size, const_cast<void*>(data)};
    return SendMessageA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                        reinterpret_cast<LPARAM>(&cds));
}

TEST(HostilePeer, RepliesThatDoNotMatchThePendingQueryAreRefused) {
    ForeignSourceDrop d;
    TestWindow hostileWindow, unrelated;
    HWND h = hostileWindow.hwnd();
    // Replaces the procedure of the test window, so queries sent to it reach hostileAnswer.
    SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostileProc));
    HWND t = d.target.hwnd();
    DragRecord answer;
    answer.sizeOrWanted = 100;
    answer.flagsOrOffset = 0x77;
    uint8_t record[36];
    EncodeDragRecord(answer, record);

    // No query pending.
    EXPECT_EQ(Reply(t, h, 0x24, record, 36), 6);
    EXPECT_EQ(Reply(t, h, 0x25, "abc", 3), 6);

    std::vector<LRESULT> results;
    hostileAnswer = [&](HWND, WPARAM, const COPYDATASTRUCT* cds) -> LRESULT {
        uint8_t code = uint8_t(cds->dwData);
        if (code == kQueryDataSize) {
            // The first three are refused without cancelling the query, so the genuine reply after
            // them still counts. It uses the query up, and its repeat is refused.
            results.push_back(Reply(t, unrelated.hwnd(), 0x24, record, 36)); // wrong window
            results.push_back(Reply(t, h, 0x23, record, 36));                // wrong code
            results.push_back(Reply(t, h, 0x24, record, 35));                // short
            results.push_back(Reply(t, h, 0x24, record, 36));                // genuine
            results.push_back(Reply(t, h, 0x24, record, 36));                // second
            return 0;
        }
        if (code == kQueryData) {
            std::vector<uint8_t> big(4096, 0xEE);
            // The target asked for 100 bytes. Neither 4096 nor an empty reply is accepted, so the
            // query ends without an answer.
            results.push_back(Reply(t, h, 0x25, big.data(), 4096)); // more than wanted
            results.push_back(Reply(t, h, 0x25, nullptr, 0));       // empty
            return 0;
        }
        if (code == kQueryMouse) {
            uint8_t block[28] = {};
            // One byte short of the 28 a mouse block has; the bounds reply below likewise has 15
            // of 16.
            results.push_back(Reply(t, h, 0x26, block, 27));
            return 0;
        }
        if (code == kQueryBounds) {
            uint8_t block[16] = {};
            results.push_back(Reply(t, h, 0x28, block, 15));
            return 0;
        }
        return 0;
    };
    bool ran = false;
    d.recorder.onCall = [&](int32_t message, uint32_t drag) {
        if (message != 0)
            return;
        ran = true;
        uint32_t size = 0;
        EXPECT_EQ(GetFlavorDataSize(drag, 1, FourCC("TEXT"), &size), 0);
        // Comes from sizeOrWanted in the one accepted record.
        EXPECT_EQ(size, 100u);
        EXPECT_EQ(results, (std::vector<LRESULT>{6, 6, 6, 0, 6}));
        results.clear();
        // 16 guard bytes lie on either side of the 100 offered to the call. Checking the full 132
        // shows that refused data was written neither around the buffer nor into it.
        std::vector<uint8_t> buffer(100 + 32, 0xC3);
        uint32_t got = 100;
        EXPECT_EQ(GetFlavorData(drag, 1, FourCC("TEXT"), buffer.data() + 16, &got, 0), 1400);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(results, (std::vector<LRESULT>{6, 6}));
        for (uint8_t b : buffer)
            ASSERT_EQ(b, 0xC3);
        results.clear();
        POINT mouse{3, 3}, pinned{3, 3};
        EXPECT_EQ(GetDragMouse(drag, &mouse, &pinned), 1400);
        EXPECT_EQ(mouse.x, 3);
        RECT bounds{4, 4, 4, 4};
        EXPECT_EQ(GetDragItemBounds(drag, 1, &bounds), 1400);
        EXPECT_EQ(bounds.left, 4);
        EXPECT_EQ(results, (std::vector<LRESULT>{6, 6}));
    };
    EXPECT_EQ(d.Send(kDrop, 36, FromHandle(t), h), 7000);
    EXPECT_TRUE(ran);
    // The function refers to locals of this test, so it is cleared before they go out of scope.
    hostileAnswer = nullptr;
}

WNDPROC laterSubclass = nullptr;
// Passes everything on to the procedure it replaced, as a subclass installed after the drag's own
// would.
LRESULT CALLBACK ForwardProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(laterSubclass, window, message, wParam, lParam);
}

TEST(HostilePeer, QueriesThatDoNotComeFromTheCurrentTargetAreRefused) {
    TestWindow source, target, stranger;
    ScriptSeam seam;
    seam.windowsByX[kSourceX] = source.hwnd();
    uint32_t drag = 0;
    {
        SeamScope scope(&seam);
        ASSERT_EQ(NewDrag(&drag), 0);
    }
    AddDragItemFlavor(drag, 1, FourCC("TEXT"), "0123456789", 10, 0);
    // No TrackDrag runs here, so the current target is entered by hand. Queries are accepted from
    // this window alone.
    State().sender.record.target = FromHandle(target.hwnd());
    auto query = [&](uint8_t code, HWND from, DWORD size, DragRecord record) {
        std::vector<uint8_t> bytes(std::max<DWORD>(size, 36), 0);
        EncodeDragRecord(record, std::span<uint8_t, 36>(bytes.data(), 36));
        COPYDATASTRUCT cds{kCodeBase + code, size, bytes.data()};
        return SendMessageA(source.hwnd(), WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                            reinterpret_cast<LPARAM>(&cds));
    };
    // Asks for the first 4 of the 10 bytes. The other records are copies of it with the index, the
    // range or the drag number spoiled, so a refusal can be traced to that change.
    DragRecord good;
    good.drag = drag;
    good.item = 1;
    good.type = FourCC("TEXT");
    good.sizeOrWanted = 4;
    DragRecord badIndex = good;
    badIndex.itemIndex = 0xFFFF;
    badIndex.flavorIndex = 0xFFFF;
    DragRecord farOffset = good;
    // The offset lies far beyond the 10 bytes, and adding the wanted size to it overflows 32 bits,
    // so a check on the plain sum could not be relied on.
    farOffset.flagsOrOffset = 0xFFFFFFF0;
    farOffset.sizeOrWanted = 0xFFFFFFFF;
    DragRecord otherDrag = good;
    otherDrag.drag = drag + 1;
    struct Case {
        const char* name;
        uint8_t code;
        HWND from;
        DWORD size;
        DragRecord record;
    };
    const Case cases[] = {
        {"non-target window", kQueryData, stranger.hwnd(), 36, good},
        {"wrong size", kQueryData, target.hwnd(), 35, good},
        {"long record", kQueryItemCount, target.hwnd(), 4096, good},
        {"item index 0xFFFF", kQueryItemReference, target.hwnd(), 36, badIndex},
        {"flavor index 0xFFFF", kQueryFlavorType, target.hwnd(), 36, badIndex},
        {"far offset", kQueryData, target.hwnd(), 36, farOffset},
        {"another drag", kQueryDataSize, target.hwnd(), 36, otherDrag},
    };
    for (const Case& c : cases) {
        OwnMessages().clear();
        EXPECT_EQ(query(c.code, c.from, c.size, c.record), 6) << c.name;
        EXPECT_TRUE(OwnMessages().empty()) << c.name; // no reply reached the target
    }
    // The genuine query is answered with a reply to the target.
    OwnMessages().clear();
    // The same record that was refused from the wrong window or at the wrong length works here,
    // which shows that the refusals came from those differences.
    EXPECT_EQ(query(kQueryData, target.hwnd(), 36, good), 0);
    ASSERT_EQ(OwnMessages().size(), 1u);
    EXPECT_EQ(OwnMessages()[0].window, target.hwnd());

    // Without a drag the source procedure answers 1400 (it stays when a later subclass keeps
    // it in the chain).
    laterSubclass = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(source.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForwardProc)));
    DisposeDrag(drag);
    OwnMessages().clear();
    EXPECT_EQ(query(kQueryData, target.hwnd(), 36, good), 1400);
    EXPECT_TRUE(OwnMessages().empty());
    // Sends WM_SETTEXT down the whole chain, which shows that the procedures below still get and
    // handle ordinary messages.
    EXPECT_TRUE(SetWindowTextA(source.hwnd(), "chain intact"));
}

} // namespace
