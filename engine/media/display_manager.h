// displayManager: draws the frames of one media item.
//
// It finds the picture to show (the current frame of the item's playing player, else of a
// silent player of its own), keeps device-dependent copies of picture and mask at the drawn size
// so that repainting a still picture is one masked blit, draws a small sound or MIDI icon for
// streams without a picture, and paints a grey hatch in a black frame when the stream cannot be
// shown. It works in the window's device coordinates with the engine palette.
//
// Failures never leave Draw: they set the failed flag and become the hatch until Reset (the item
// resets after a resize, a new stream or a new playing player).
//
// Ownership: the item owns its display manager (VqXrtItem::GetDisplayManager) and outlives it.
// The manager holds one reference to its player and owns the image and mask it took over.
// Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_item.h"
#include "vq_point.h"
#include "vq_rect.h"

#include <cstdint>

class VqBitmap;
class VqDDBitmap;
class VqPalette;
class VqPlayerEntry;
class VqSharedStream;
class VqWindow;
class VqXrtItem;
class VqXrtPlayerEntry;
class streamInfo;

class displayManager : public VqExceptionAware {
public:
    // Shows the item's stream 0; no player yet. item must outlive the manager.
    explicit displayManager(VqXrtItem* item);
    displayManager(const displayManager&) = delete;
    displayManager& operator=(const displayManager&) = delete;
    // Resets: the player is released, image, mask and copies freed.
    ~displayManager() override;

    // Draws the item's picture (or icon) into rect (window coordinates), cut to clip (picture
    // coordinates, may be null) and reporting what it painted to the update record (may be
    // null). Never raises: failures paint the hatch.
    void Draw(VqWindow& window, const VqRect& rect, const VqRect* clip,
              VqItem::VqItemUpdateInfo* record);
    // Drops player, frames and copies and shows the item's stream at the current index again;
    // the failed state ends.
    void Reset();
    // Reset only when drawing failed.
    void ResetIfFailed();
    // Shows the frames of entry (one reference taken); own: the manager made it itself.
    void SetPlayer(VqXrtPlayerEntry* entry, int own);
    // The player callback: 3 (new frame) drops the copies and takes the changed rectangle, 4
    // (failure) resets.
    virtual void OnPlayerEvent(VqPlayerEntry* entry, int32_t event);
    // The rectangle the player last reported as changed (picture coordinates).
    void GetChangedRect(VqRect& out) const { out = changed_; }
    // With a picture, the stream's size when both sides are known, else the item's default
    // size; without one, the icon size.
    void GetNaturalSize(VqPoint& out);
    // Whether an image is held.
    bool HasImage() const { return image_ != nullptr; }
    // Whether the picture leaves parts of its rectangle uncovered (no image, or a mask).
    bool NeedsBackground() const { return !image_ || mask_; }

    bool HasFailed() const { return failed_ != 0; }
    VqXrtPlayerEntry* GetPlayer() const { return player_; }
    int32_t GetStreamIndex() const { return streamIndex_; }
    streamInfo& GetStreamInfo() { return *info_; }
    // How many device-dependent copies of an image (and of a mask) were made so far.
    int32_t GetImageCopyCount() const { return imageCopies_; }
    int32_t GetMaskCopyCount() const { return maskCopies_; }

    // The side of the sound and MIDI icon at the item's resolution: 18 points in pixels.
    static VqPoint IconSize(const VqItem& item);

private:
    void Fail();
    void DrawPicture();
    void EnsureFrame();
    void Blit();
    void DrawIcon();
    void DropComposite();
    void ReportPainted(bool opaque);
    bool IsPrinting() const;
    // The shown stream holds a picture (a media stream with one, or a plain picture file).
    bool HasPicture();

    VqXrtItem* item_;                    // not owned
    VqXrtPlayerEntry* player_ = nullptr; // one reference held
    int32_t own_ = 0;                    // 1: the manager made the player
    VqBitmap* image_ = nullptr;          // owned
    VqBitmap* mask_ = nullptr;           // owned
    VqPalette* palette_;                 // the engine palette; not owned
    VqRect changed_;
    int32_t failed_ = 0;
    // The composite cache: copies of image and mask at the drawn size, with what they were made
    // from.
    VqDDBitmap* cacheImage_ = nullptr; // owned
    VqDDBitmap* cacheMask_ = nullptr;  // owned
    const VqBitmap* cachedImage_ = nullptr;
    const VqBitmap* cachedMask_ = nullptr;
    int32_t cachedWidth_ = 0;
    int32_t cachedHeight_ = 0;
    void* cachedDc_ = nullptr;
    void* cachedPalette_ = nullptr;
    int32_t streamIndex_ = 0;
    VqSharedStream* stream_ = nullptr; // the item's, not owned
    streamInfo* info_;                 // owned
    // The current draw.
    VqWindow* window_ = nullptr;
    VqItem::VqItemUpdateInfo* record_ = nullptr;
    VqRect rect_;
    VqRect clip_; // zero: none
    int32_t imageCopies_ = 0;
    int32_t maskCopies_ = 0;
};
