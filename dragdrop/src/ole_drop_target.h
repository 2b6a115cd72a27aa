// OleDropTarget: the OLE drop target of a window with a receive handler. An OLE drag becomes a
// drag of one item with one or two flavors ("FileName" -> 'FILE', CF_DIB -> 'BMP ' with a BMP
// file header, "Rich Text Format" -> 'RTF ' plus 'TEXT' when CF_TEXT is offered, CF_TEXT ->
// 'TEXT'), delivered to the window's handlers while the receiving exports answer from it.
//
// Reference-counted: the window record holds one reference and OLE holds its own; the object is
// freed at the last Release. Called by OLE on the thread that registered the window.
#pragma once

#include "dndkit.h"

#include <ole2.h>
#include <oleidl.h>

#include <cstdint>

namespace dnd {

class OleDropTarget final : public IDropTarget {
public:
    // A new target with one reference; null when out of memory.
    static OleDropTarget* Create(HWND window);
    // How many targets exist in the process (freed ones do not count).
    static LONG Live();

    OleDropTarget(const OleDropTarget&) = delete;
    OleDropTarget& operator=(const OleDropTarget&) = delete;

    void SetHandlers(TrackingHandler tracking, UINT_PTR trackingRefcon, ReceiveHandler receive,
                     UINT_PTR receiveRefcon);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point,
                                   DWORD* effect) override;

private:
    explicit OleDropTarget(HWND window);
    ~OleDropTarget();

    struct Flavor {
        STGMEDIUM medium{};
        bool locked = false;
        uint8_t* copy = nullptr; // the 'BMP ' block with its file header
    };

    void Fetch(uint32_t type, Flavor* flavor, uint32_t* size, const uint8_t** data);
    void ReleaseData();
    void ReleaseFlavor(Flavor* flavor);
    DWORD Effect(DWORD allowed) const;
    void TakeAnswer(int32_t answer);

    LONG references_ = 1;
    HWND window_;
    TrackingHandler tracking_ = nullptr;
    UINT_PTR trackingRefcon_ = 0;
    ReceiveHandler receive_ = nullptr;
    UINT_PTR receiveRefcon_ = 0;
    Flavor first_;
    Flavor second_;
    POINTL last_{};
    UINT fileNameFormat_;
    UINT rtfFormat_;
    IDataObject* data_ = nullptr;
    bool accepted_ = true; // the last tracking answer accepted
    DWORD allowed_ = 0;    // effects the source allows
    DWORD lastEffect_ = DROPEFFECT_NONE;
};

} // namespace dnd
