/*
 * Carries one drag between two windows as nested WM_COPYDATA sends. SendSenderMessage brings an
 * encoded record to the target window, where TargetProcBody passes it to the handlers; a handler
 * that needs more goes back to the source through SendQuery. The source answers inside that query:
 * SourceProcBody checks it, AnswerQuery sends a separate reply message, and HandleReply stores the
 * reply before the query's own send returns. Both roles keep their state in State(), so one
 * process can be source and target at once. A query is addressed from the receiver's record, so a
 * sender message has to fill that first.
 */
#include "protocol.h"

#include "dnd_state.h"
#include "shell_drop.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dnd {
namespace {

// The bits under kCodeMask must equal kCodeBase, and the upper half of a 64-bit dwData must be
// zero, so other WM_COPYDATA traffic is left alone. *data is set only when the answer is true.
bool IsDragMessage(UINT message, LPARAM lParam, const COPYDATASTRUCT** data) {
    if (message != WM_COPYDATA || !lParam)
        return false;
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if ((uint32_t(cds->dwData) & kCodeMask) != kCodeBase || uint64_t(cds->dwData) > 0xFFFFFFFFu)
        return false;
    *data = cds;
    return true;
}

// The span borrows the message's block, which is valid only while the message is handled, so
// callers decode or copy before they return. A null pointer gives an empty span whatever cbData
// says.
std::span<const uint8_t> Bytes(const COPYDATASTRUCT* cds) {
    if (!cds->lpData)
        return {};
    return {static_cast<const uint8_t*>(cds->lpData), cds->cbData};
}

bool IsQuery(uint8_t code) {
    return code >= 0x10 && code <= 0x19;
}

// Sends one drag message from `from` to `to` and answers the receiver's result; 0 when there is
// no window to send to. A bounded send gives 1400 when the other side's thread does not answer
// in time. Queries and replies are bounded; the sender's messages are not, as the receiver reads
// the whole drop, and runs its program's handler, inside the drop message. (The system's own
// hung test is no use here: a source answers queries between nested messages of its drop send
// and looks hung to it once a drop lasts a few seconds.)
LRESULT SendDragMessage(HWND to, HWND from, uint8_t code, const void* data, uint32_t size,
                        bool bounded) {
    if (!to)
        return 0;
    COPYDATASTRUCT cds{kCodeBase + code, size, const_cast<void*>(data)};
    const auto wParam = reinterpret_cast<WPARAM>(from);
    const auto lParam = reinterpret_cast<LPARAM>(&cds);
    if (!bounded)
        return SendMessageA(to, WM_COPYDATA, wParam, lParam);
    DWORD_PTR result = 0;
    // SMTO_NORMAL lets this thread take incoming sends while it waits. The reply to a query
    // arrives as such a nested send, so a blocking wait would stall both sides until the timeout.
    // A window that vanished meanwhile gives 0, which SendQuery turns into 1400 when no reply was
    // recorded.
    if (!SendMessageTimeoutA(to, WM_COPYDATA, wParam, lParam, SMTO_NORMAL, kReplyWait, &result))
        return IsWindow(to) ? 1400 : 0;
    return LRESULT(result);
}

// The result is what HandleReply answered at the target. It becomes the result of the query
// itself, so a refused reply reaches SendQuery as a non-zero answer.
int32_t SendReply(uint8_t code, const void* data, uint32_t size) {
    SenderState& s = State().sender;
    return int32_t(SendDragMessage(ToHandle(s.record.target), s.source, code, data, size, true));
}

int32_t ReplyRecord(uint8_t code) {
    uint8_t bytes[kDragRecordSize];
    EncodeDragRecord(State().sender.record, bytes);
    return SendReply(code, bytes, kDragRecordSize);
}

// Calls the send procedure for a flavor without data or size; 1 without a procedure.
int32_t AskSendProc(uint32_t type, uint32_t item, uint32_t drag) {
    SenderState& s = State().sender;
    if (!s.sendProc)
        return 1;
    return s.sendProc(type, s.sendRefcon, item, drag);
}

// Asks the send procedure to supply a flavor that lacks its size or data, then looks the flavor
// up again: the procedure may have replaced or removed it, or ended the drag.
int32_t SupplyFlavor(const DragRecord& query, uint32_t drag, const DragFlavorRecord** flavor) {
    // A non-zero answer of the procedure is passed on as it is. On 0 the flavor exists but may
    // still lack its data, so kQueryData tests for that again.
    int32_t answer = AskSendProc(query.type, query.item, drag);
    if (answer != 0)
        return answer;
    DndState& st = State();
    if (!st.store)
        return 1400;
    *flavor = st.store->FindFlavor(query.item, query.type);
    return *flavor ? 0 : 6;
}

// Query handlers at the source window (the drag is open and the query was checked).
int32_t AnswerQuery(uint8_t code, const DragRecord& query) {
    DndState& st = State();
    SenderState& s = st.sender;
    DragRecord& r = s.record;
    // The query's fields go into the sender's record because ReplyRecord encodes that record.
    // Source, target and drag are left alone, as HandleQuery checks later queries against them.
    r.item = query.item;
    r.itemIndex = query.itemIndex;
    r.flavorIndex = query.flavorIndex;
    r.type = query.type;
    r.flagsOrOffset = query.flagsOrOffset;
    r.sizeOrWanted = query.sizeOrWanted;
    switch (code) {
    case kQueryItemCount:
        r.itemCount = uint16_t(st.store->ItemCount());
        return ReplyRecord(kReplyBase + 0x0);
    case kQueryItemReference: {
        const DragItemRecord* item = st.store->ItemAt(query.itemIndex);
        if (!item)
            return 6;
        r.item = item->reference;
        return ReplyRecord(kReplyBase + 0x1);
    }
    case kQueryFlavorType: {
        const DragFlavorRecord* flavor = st.store->FlavorAt(query.item, query.flavorIndex);
        if (!flavor)
            return 6;
        r.type = flavor->type;
        return ReplyRecord(kReplyBase + 0x2);
    }
    case kQueryFlavorFlags: {
        const DragFlavorRecord* flavor = st.store->FindFlavor(query.item, query.type);
        if (!flavor)
            return 6;
        r.flagsOrOffset = flavor->flags;
        return ReplyRecord(kReplyBase + 0x3);
    }
    case kQueryDataSize: {
        const DragFlavorRecord* flavor = st.store->FindFlavor(query.item, query.type);
        if (!flavor)
            return 6;
        // A size of 0 marks a flavor that was not supplied yet, so asking for the size already
        // runs the send procedure. If it is still 0 afterwards, 0 is sent as the size.
        if (flavor->size == 0) {
            if (int32_t answer = SupplyFlavor(query, r.drag, &flavor))
                return answer;
        }
        s.record.sizeOrWanted = flavor->size;
        return ReplyRecord(kReplyBase + 0x4);
    }
    case kQueryData: {
        const DragFlavorRecord* flavor = st.store->FindFlavor(query.item, query.type);
        if (!flavor)
            return 6;
        if (!flavor->data) {
            if (int32_t answer = SupplyFlavor(query, query.drag, &flavor))
                return answer;
            if (!flavor->data)
                return 1;
        }
        // An offset at or past the size answers 6, which GetFlavorData takes as the end of the
        // data once it has a piece. The test also keeps size - offset below from wrapping: with
        // 100 bytes, offset 90 and 50 wanted, 10 are sent.
        uint64_t offset = query.flagsOrOffset;
        uint64_t size = flavor->size;
        if (offset >= size || query.sizeOrWanted == 0)
            return 6; // nothing to deliver: the receiver would refuse an empty reply
        uint64_t length = std::min<uint64_t>(query.sizeOrWanted, size - offset);
        return SendReply(kReplyData, flavor->data + offset, uint32_t(length));
    }
    case kQueryMouse: {
        uint8_t bytes[kMouseBlockSize];
        EncodeMouseBlock(s.mouse, bytes);
        return SendReply(kReplyMouse, bytes, kMouseBlockSize);
    }
    case kQueryFlavorCount: {
        const DragItemRecord* item = st.store->FindItem(query.item);
        if (!item)
            return 6;
        r.flavorCount = uint16_t(item->flavors.size());
        return ReplyRecord(kReplyBase + 0x7);
    }
    case kQueryBounds: {
        const DragItemRecord* item = st.store->FindItem(query.item);
        if (!item)
            return 6;
        uint8_t bytes[kBoundsBlockSize];
        EncodeBoundsBlock(item->bounds, bytes);
        return SendReply(kReplyBounds, bytes, kBoundsBlockSize);
    }
    default:
        return 0;
    }
}

int32_t HandleQuery(HWND window, WPARAM wParam, const COPYDATASTRUCT* cds, uint8_t code) {
    DndState& st = State();
    SenderState& s = st.sender;
    if (!s.sourcePrevious || !st.store || !SameWindow(window, s.source))
        return 1400;
    // An unknown query code answers 0 without a reply, which SendQuery reports as 1400.
    if (code > kQueryBounds)
        return 0;
    DragRecord query;
    if (!DecodeDragRecord(Bytes(cds), &query))
        return 6;
    // wParam is the asking window and must be the target that SendSenderMessage last recorded. A
    // drag of 0 is refused even when both sides hold 0, so two unset records never match.
    if (FromHandle(reinterpret_cast<HWND>(wParam)) != s.record.target ||
        query.drag != s.record.drag || s.record.drag == 0)
        return 6;
    return AnswerQuery(code, query);
}

// Runs at the receiver, nested inside SendQuery's wait. A reply counts only while a query is
// pending and unanswered, and its code must be the query's plus 0x10: query 0x14 accepts only
// 0x24.
int32_t HandleReply(HWND window, WPARAM wParam, const COPYDATASTRUCT* cds, uint8_t code) {
    ReceiverState& r = State().receiver;
    PendingQuery& p = r.pending;
    if (p.code == 0 || p.answered || code != p.code + 0x10)
        return 6;
    if (!SameWindow(reinterpret_cast<HWND>(wParam), p.asked) || !SameWindow(window, p.asking))
        return 6;
    std::span<const uint8_t> bytes = Bytes(cds);
    if (code == kReplyData) {
        // wanted is the room in the caller's buffer, so the copy cannot run past it. Empty data is
        // refused, so each accepted piece moves GetFlavorData's loop forward.
        if (bytes.empty() || bytes.size() > p.wanted || !p.buffer)
            return 6;
        std::memcpy(p.buffer, bytes.data(), bytes.size());
        p.delivered = uint32_t(bytes.size());
    } else if (code == kReplyMouse) {
        if (!DecodeMouseBlock(bytes, &r.mouse))
            return 6;
    } else if (code == kReplyBounds) {
        if (!DecodeBoundsBlock(bytes, &r.bounds))
            return 6;
    } else {
        DragRecord reply;
        if (!DecodeDragRecord(bytes, &reply))
            return 6;
        // Only the field that was asked for is copied. The receiver's record keeps its source,
        // target and drag, which address the next query.
        switch (code) {
        case 0x20:
            r.record.itemCount = reply.itemCount;
            break;
        case 0x21:
            r.record.item = reply.item;
            break;
        case 0x22:
            r.record.type = reply.type;
            break;
        case 0x23:
            r.record.flagsOrOffset = reply.flagsOrOffset;
            break;
        case 0x24:
            r.record.sizeOrWanted = reply.sizeOrWanted;
            break;
        case 0x27:
            r.record.flavorCount = reply.flavorCount;
            break;
        default:
            return 6;
        }
    }
    p.answered = true;
    return 0;
}

// Enter, within, leave and drop at a window with handlers.
int32_t HandleSenderMessage(DragWindowRecord* record, HWND window, const COPYDATASTRUCT* cds,
                            uint8_t code) {
    DragRecord incoming;
    if (!DecodeDragRecord(Bytes(cds), &incoming))
        return 6;
    if (incoming.target != FromHandle(window) || !IsWindow(ToHandle(incoming.source)))
        return 6;
    DndState& st = State();
    // Stored before the handlers run, since the receiving exports they call send their queries
    // from this record.
    st.receiver.record.source = incoming.source;
    st.receiver.record.target = incoming.target;
    st.receiver.record.drag = incoming.drag;
    // The handlers may remove themselves; work from copies.
    TrackingHandler tracking = record->tracking;
    UINT_PTR trackingRefcon = record->trackingRefcon;
    ReceiveHandler receive = record->receive;
    UINT_PTR receiveRefcon = record->receiveRefcon;
    uint32_t drag = incoming.drag;
    int32_t r = 0;
    switch (code) {
    case kEnter:
        // Call 2 follows only when call 1 answered 0; otherwise that answer is the result. Leave
        // pairs 4 and 5 the same way.
        r = tracking(1, window, trackingRefcon, drag);
        if (r == 0)
            r = tracking(2, window, trackingRefcon, drag);
        break;
    case kWithin:
        r = tracking(3, window, trackingRefcon, drag);
        break;
    case kLeave:
        r = tracking(4, window, trackingRefcon, drag);
        if (r == 0)
            r = tracking(5, window, trackingRefcon, drag);
        break;
    case kDrop:
        // The receiving exports look at the shell state before the protocol, so old entries left
        // active would answer for this drop.
        st.shell.active = false;
        st.shell.entries.clear();
        r = receive(window, receiveRefcon, drag);
        break;
    }
    // 0 becomes 7000 so that the sender can tell a handler that accepted from a window without a
    // handler, for which TargetProcBody answers 0.
    return r == 0 ? 7000 : r;
}

} // namespace

int32_t SendQuery(uint8_t code, uint8_t* buffer, uint32_t wanted, uint32_t* delivered) {
    ReceiverState& r = State().receiver;
    HWND source = ToHandle(r.record.source);
    HWND target = ToHandle(r.record.target);
    // Code that runs while this send waits may start a query of its own. Saving the outer one on
    // the stack lets HandleReply match each reply against the innermost query; the results are
    // read out before the outer one is put back.
    PendingQuery outer = r.pending;
    r.pending = PendingQuery{code, source, target, false, buffer, wanted, 0};
    uint8_t bytes[kDragRecordSize];
    EncodeDragRecord(r.record, bytes);
    LRESULT answer = SendDragMessage(source, target, code, bytes, kDragRecordSize, true);
    bool answered = r.pending.answered;
    uint32_t got = r.pending.delivered;
    r.pending = outer;
    if (answer != 0)
        return int32_t(answer);
    // A window that knows nothing of drags can answer 0 too, so 0 alone proves nothing;
    // HandleReply has to have set the flag.
    if (!answered)
        return 1400;
    if (delivered)
        *delivered = got;
    return 0;
}

int32_t SendSenderMessage(uint8_t code, HWND window) {
    SenderState& s = State().sender;
    // Set before the send, because queries come in while it is still running and HandleQuery takes
    // them only from this window.
    s.record.target = FromHandle(window);
    uint8_t bytes[kDragRecordSize];
    EncodeDragRecord(s.record, bytes);
    return int32_t(SendDragMessage(window, s.source, code, bytes, kDragRecordSize, false));
}

LRESULT TargetProcBody(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const COPYDATASTRUCT* cds = nullptr;
    bool dragMessage = IsDragMessage(message, lParam, &cds);
    DragWindowRecord* record = State().windows.Find(window);
    if (!record) {
        // Our record is gone but a later subclass kept us in the chain: pass on what is not
        // ours.
        WNDPROC previous = SavedPrevious(window, DragTargetWindowProc);
        // A query is meant for the source procedure, which may sit further down this window's
        // chain, so it is passed on. Other drag messages end here.
        if (dragMessage && !IsQuery(uint8_t(cds->dwData)))
            return 1400;
        if (previous)
            return CallWindowProcA(previous, window, message, wParam, lParam);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Read before any handler runs, as a handler may remove the record.
    WNDPROC previous = record->previous;
    LRESULT result = 0;
    if (dragMessage) {
        uint8_t code = uint8_t(cds->dwData);
        if (code == kVersion)
            result = kVersionAnswer;
        else if (code >= kEnter && code <= kLeave)
            result = record->tracking ? HandleSenderMessage(record, window, cds, code) : 0;
        else if (code == kDrop)
            result = record->receive ? HandleSenderMessage(record, window, cds, code) : 0;
        else if (code >= 0x20 && code <= 0x28)
            result = HandleReply(window, wParam, cds, code);
        // Queries go on down the chain, since the same window may also be the drag's source. The
        // other drag messages stop here even when the result is 0.
        if (!IsQuery(code))
            return result;
    } else if (message == WM_DROPFILES && record->receive) {
        // Without a receive handler the drop belongs to the window itself.
        result = HandleShellDrop(record, reinterpret_cast<HDROP>(wParam));
        if (result == 0)
            return 0;
    }
    if (previous)
        return CallWindowProcA(previous, window, message, wParam, lParam);
    return result;
}

LRESULT SourceProcBody(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SenderState& s = State().sender;
    bool running = s.sourcePrevious && SameWindow(window, s.source);
    const COPYDATASTRUCT* cds = nullptr;
    // Queries end here. Sender messages and replies are passed on, as the target procedure may sit
    // further down the chain.
    if (IsDragMessage(message, lParam, &cds) && IsQuery(uint8_t(cds->dwData))) {
        if (!running)
            return 1400;
        return HandleQuery(window, wParam, cds, uint8_t(cds->dwData));
    }
    // Without a running drag at this window the sender's state does not hold its previous
    // procedure, so the one saved for the window is used.
    WNDPROC previous = running ? s.sourcePrevious : SavedPrevious(window, DragSourceWindowProc);
    if (previous)
        return CallWindowProcA(previous, window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

namespace {

// No exception may leave a window procedure: a refused allocation answers 8, anything else 6.
template <LRESULT (*Body)(HWND, UINT, WPARAM, LPARAM)>
LRESULT Guarded(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return Body(window, message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        return 8;
    } catch (...) {
        return 6;
    }
}

} // namespace

LRESULT CALLBACK DragTargetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<TargetProcBody>(window, message, wParam, lParam);
}

LRESULT CALLBACK DragSourceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Guarded<SourceProcBody>(window, message, wParam, lParam);
}

} // namespace dnd
