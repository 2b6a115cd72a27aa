// PgCmdDocStyleChange: an undoable change of a document setting. The kind is also the undo
// name: 28 the background colour, 30 the set document size, 40 the form size, 47 the margins.
// The old value is taken at construction, so the command is made before the change; Do sets the
// new value and Undo the old one through the document's own setters.
//
// The command copies what data points to at construction and keeps no pointer to it. It holds
// the document through a reference: once the document is gone CanUndo and CanRedo answer false
// and Do or Undo called anyway raise VqNullObject. Threads: the user-interface thread.
#pragma once

#include "vq_command.h"
#include "vq_item.h"
#include "vq_point.h"

#include <cstdint>

class VqFileSpec;
class VqImageTiler;
class foDocument;

class PgCmdDocStyleChange : public VqCommand {
public:
    enum Kind : int16_t {
        kBackgroundColor = 28,
        kBackgroundImage = 29,
        kDocumentSize = 30,
        kFormSize = 40,
        kMargins = 47,
    };

    // data by kind: 28 a COLORREF (value is the redraw flag of SetBackgroundColor), 29 a
    // VqFileSpec of the picture or null (no picture), 30 and 40 a VqPoint, 47 four int32_t (left,
    // top, right, bottom). A null data raises PgCmdException 104, 107 or 108 for kinds 30, 40,
    // 47 (VqNullObject for 28); a null document VqNullObject; a file without a picture the
    // background can show (or no tiler class in the program) VqCommandException -1; any other
    // kind VqCommandException 4. Nothing is left behind.
    PgCmdDocStyleChange(foDocument* document, const void* data, int32_t value, int16_t kind);
    // Deletes the kept background images.
    ~PgCmdDocStyleChange() override;
    void Do() override;
    void Undo() override;
    bool CanRedo() override;
    bool CanUndo() override;
    // 16 and the bytes the command keeps: 8 for a colour, 16 for a size, 32 for margins.
    uint32_t GetSize() override;

    int16_t GetKind() const { return kind_; }

private:
    struct Values {
        uint32_t color = 0;
        VqPoint size;
        int32_t margins[4] = {0, 0, 0, 0};
    };
    void Apply(const Values& values);
    void MakeImages(foDocument* document, const VqFileSpec* file);

    int16_t kind_;
    VqItem::VqItemRef document_;
    int32_t value_;
    Values new_;
    Values old_;
    uint32_t size_ = 0;
    VqImageTiler* newImage_ = nullptr; // owned; kind 29, null: no picture
    VqImageTiler* oldImage_ = nullptr; // owned
};
