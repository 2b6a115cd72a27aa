// VqXrtItem: the document item that shows and plays one media stream (an Xrt stream with any mix
// of picture, sound and MIDI, or a plain BMP, JPEG or GIF picture) held at stream index 0.
//
// Its frames are drawn by its display manager (made on first use, owned); its sound and MIDI
// play through a VqXrtPlayerEntry registered with the stream player; it offers its data as
// files (BMP, Standard MIDI File, WAV) and on the clipboard. In a read-only document it is a
// push button that starts and stops playback. What it knows of its stream comes from a
// streamInfo over stream 0.
//
// "Reset the display" below means: make the display manager when there is none and Reset it,
// which drops frames and players and reads the stream again.
//
// Class 0x841 (registered); it writes class version 0 and reads versions 0 and 1 (1 carries a
// list of button actions). The item factory makes media items through
// VqEngineServices::NewFoXrtItem; HasImage stays virtual for test doubles.
// Threads: the user-interface thread.
#pragma once

#include "vq_item.h"
#include "vq_t_list.h"

#include <cstdint>

class VqBitmap;
class VqButtonAction;
class VqPalette;
class displayManager;
class streamInfo;
struct HBITMAP__;

class VqXrtItem : public VqItem {
public:
    static constexpr int32_t kClassId = 0x841;

    VqXrtItem();
    // The VqItem part; mask wanted; no loading or pressed flag, no actions, no display
    // manager; the stream information points at the copy's own stream 0.
    VqXrtItem(const VqXrtItem& other);
    // Stops playing, deletes the display manager and the actions, then the VqItem part.
    ~VqXrtItem() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    // --- Archive passes (vq_xrt_item_archive.cpp); each runs the VqItem operation first.
    void ResolveAfterLoad(VqArchive& archive) override;
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    void EndArchive(VqArchive& archive) override;
    // Reading: archive versions 132 to 136 carry one more number, dropped; class version 1 a
    // list of button actions; any class version above 1 raises VqException.
    void Serialize(VqArchive& archive, uint32_t version) override;
    void SerializeMembers(VqArchive& archive, uint32_t version) override;

    // --- Streams, geometry and playback.
    // Invalidates what changed, resets the stream information and, for a complete sound-only
    // stream of a document stored with archive versions 132 to 135, mixes the stream again.
    void OnStreamChanged(void* change) override;
    // Stops playing first; a resize lets a failed display try again.
    void MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                       int updateRule) override;
    // Unless loading: resets the display and fits the item to the stream's natural size.
    void SetStream(VqStream* stream, int32_t index) override;
    // Ends the loading state; the display shows what is left, never the stream removed.
    void RemoveStream(int32_t index) override;
    int CanPlay() override;
    int CanStartPlaying() override;
    int CanPlayOnDownload() override;
    void OnPlayerEvent(VqPlayerEntry* player, int32_t kind) override;
    // A VqXrtPlayerEntry with sound (mode 2 while loading) whose frames the display shows.
    VqPlayerEntry* NewPlayer() override;
    // Class 3: 0x4000 media components, 0x01 full size (get and set), 0x80 selection size.
    bool HandleRequest(PropertyRequest& request) override;
    // A class 2 set: a play starts the item unless an item that needs the same device (sound,
    // MIDI) started earlier in the same request; the other steps as every item takes them.
    bool HandlePlaySet(PropertyRequest& request);
    // The read-only push button (513, 512 and 514).
    void HandleEvent(VqItemEvent& event, int32_t kind) override;
    // A known stream without a picture takes the icon size; the parent keeps at least its size.
    void OnAttachedToDocument() override;
    void OnDetachedFromDocument() override;

    // --- Data (vq_xrt_item_data.cpp).
    // "XRTf", CF_BITMAP with CF_PALETTE, CF_DIB or CF_WAVE put on the open clipboard; 1 when
    // rendered, 0 for another format. A refused SetClipboardData raises VqErrorException(-1).
    int RenderClipboardFormat(uint32_t format) override;
    void GetClipboardFormats(VqDWordArray& formats) override;
    VqTList<uint16_t>* GetDataFormats() override;
    // 3 to 7: the stream itself; 10 a BMP file, 29 a Standard MIDI File, 17 a WAV file (new
    // streams that nothing attaches: a caller holds them through a VqTempStreamAttacher);
    // else null.
    VqStream* GetDataStream(uint16_t format) override;

    // The item's bounds in window coordinates, drawn by the display manager.
    void DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // An aspect resize tracker (the engine services' maker; caller owns it): a picture keeps
    // its proportions.
    VqTracker* NewResizeTracker(VqWindow* window, const VqPoint& point) override;

    // --- Own slots.
    // The item's size becomes the display manager's natural size.
    virtual void FitToNaturalSize();
    // The picture's size when known and nonzero, else GetDefaultSize.
    virtual void GetNaturalSize(VqPoint& out);
    // 64 x 64 with a picture, else the icon size (18 points in pixels each way).
    virtual void GetDefaultSize(VqPoint& out);
    // The current picture as a new DIB (the caller owns it); null without stream 0 or frame.
    virtual VqBitmap* GetPicture();
    // The picture as a screen bitmap (the caller owns it, null without a picture); palette
    // (may be null) receives a new palette of the picture.
    virtual HBITMAP__* GetPictureDDB(VqPalette** palette);
    // A sound or MIDI device was busy; nothing here.
    virtual void OnResourceFailure();
    virtual displayManager* NewDisplayManager();
    // Gives a hotspot link just added as a child its default place on the picture; nothing
    // here (the engine's media item places it).
    virtual void PlaceNewHotspot(VqItem* hotspot) { (void)hotspot; }

    // --- Questions of the stream (known, may be null, receives whether its header is known).
    virtual int32_t HasImage(int32_t* known = nullptr);
    int32_t HasSound(int32_t* known = nullptr);
    int32_t HasMidi(int32_t* known = nullptr);
    int32_t HasFlag10(int32_t* known = nullptr);
    // 3, 10, 12, 13 or 0.
    uint16_t GetStoredFormat();
    streamInfo& GetStreamInfo() { return *info_; }

    int32_t IsPressed() const { return pressed_; }
    int32_t IsLoading() const { return loading_; }
    int32_t GetMaskWanted() const { return maskWanted_; }
    // A change resets the display.
    void SetMaskWanted(int32_t wanted);
    // The display manager, made on first use.
    displayManager* GetDisplayManager();
    // The display manager when made, else null.
    displayManager* FindDisplayManager() const { return display_; }
    // Whether the item has button actions (0 or 1), and the OR of their value words.
    virtual int32_t HasButtonActions();
    virtual uint32_t GetButtonValues();
    // The action list (owned; null when there are none).
    VqTList<VqButtonAction>* GetButtonActions() const { return actions_; }
    // Takes ownership of the action and appends it.
    void AddButtonAction(VqButtonAction* action);

protected:
    // Makes the display manager when needed and resets it.
    void ResetDisplay();

    int32_t loading_ = 0;    // from ResolveAfterLoad of a read to its EndArchive
    int32_t maskWanted_ = 1; // the display asks for transparency masks only while set
    int32_t pressed_ = 0;    // the pointer holds the item down in a read-only document

private:
    void PointInfoAtStream();
    void DeleteActions() noexcept;
    // Takes out (and deletes) the actions whose target does not resolve.
    void DropActionsWithoutTarget();
    void HandleMiscRequest(PropertyRequest& request);
    void SetFullSize(PropertyRequest& request);
    int32_t StreamFlag(int32_t bit, int32_t* known);
    bool PointInItem(const VqItemEvent& event) const;
    // The display manager's part (vq_xrt_item_display.cpp).
    void GetDisplayChangedRect(VqRect& out);
    void DisplayResetIfFailed();
    void DisplaySetPlayer(VqPlayerEntry* entry);

    VqTList<VqButtonAction>* actions_ = nullptr; // owned, null when none
    displayManager* display_ = nullptr;          // owned, made on first use
    streamInfo* info_ = nullptr;                 // owned; over stream 0
    bool remixing_ = false;                      // a mix of the stream is running
};
