/*
 * Turns one document setting into a command that can be done and undone. The constructor checks
 * the kind, then stores the old value read from the document beside the new one copied from the
 * caller; a picture takes its own path through MakeImages. Do and Undo both end in Apply, which
 * differs only in the set of values it is given. The document is looked up again at each use, as
 * it may have gone since construction.
 */
#include "fo_doc_style_change.h"

#include "fo_document.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_image_tiler.h"

#include <cstring>
#include <memory>

PgCmdDocStyleChange::PgCmdDocStyleChange(foDocument* document, const void* data, int32_t value,
                                         int16_t kind)
    : VqCommand(kind), kind_(kind), value_(value) {
    // The kind is settled before data or document is looked at, so an unknown kind raises 4
    // whatever else is null. The picture branch leaves early because null data is valid there and
    // means no picture.
    switch (kind) {
    case kBackgroundColor:
    case kDocumentSize:
    case kFormSize:
    case kMargins:
        break;
    case kBackgroundImage:
        MakeImages(document, static_cast<const VqFileSpec*>(data));
        return;
    default:
        throw VqCommandException(4);
    }
    if (!data) {
        if (kind == kDocumentSize)
            throw PgCmdException(104);
        if (kind == kFormSize)
            throw PgCmdException(107);
        if (kind == kMargins)
            throw PgCmdException(108);
        throw VqNullObject();
    }
    if (!document)
        throw VqNullObject();
    document_.Set(document);
    switch (kind) {
    case kBackgroundColor:
        old_.color = document->GetBackgroundColor(1);
        std::memcpy(&new_.color, data, sizeof new_.color);
        // Four bytes each for the old and the new colour. The other kinds count both values
        // likewise: margins take 2 x 16 = 32.
        size_ = 8;
        break;
    case kDocumentSize:
        document->GetDocumentSize(old_.size.x, old_.size.y);
        std::memcpy(&new_.size, data, sizeof new_.size);
        size_ = 16;
        break;
    case kFormSize:
        document->GetFormSize(old_.size.x, old_.size.y);
        std::memcpy(&new_.size, data, sizeof new_.size);
        size_ = 16;
        break;
    // Only kMargins gets here, as the first switch has let no other kind through.
    default:
        document->GetMargins(old_.margins[0], old_.margins[1], old_.margins[2], old_.margins[3]);
        std::memcpy(new_.margins, data, sizeof new_.margins);
        size_ = 32;
        break;
    }
}

PgCmdDocStyleChange::~PgCmdDocStyleChange() {
    delete newImage_;
    delete oldImage_;
}

void PgCmdDocStyleChange::MakeImages(foDocument* document, const VqFileSpec* file) {
    if (!document)
        throw VqNullObject();
    document_.Set(document);
    // Owns the new picture until the last line of the method, so a failure while cloning the
    // current one deletes it.
    std::unique_ptr<VqObject> made;
    if (file) {
        // The tiler comes with the media items; a program without them has no pictures.
        made.reset(ClassInfo::CreateObject(ClassKey(VqImageTiler::kClassId), nullptr));
        // The class id is compared before the static_cast below, which does no check of its own.
        if (!made || made->GetClassInfo().Key().id != VqImageTiler::kClassId)
            throw VqCommandException(-1);
        auto* image = static_cast<VqImageTiler*>(made.get());
        if (!image->LoadImageFile(*file, document))
            throw VqCommandException(-1);
        size_ += image->GetDataSize();
    }
    // The old picture is kept as a clone, since the document's own one is replaced by Do. A
    // document without a picture leaves oldImage_ null, and Undo then sets no picture.
    if (VqImageTiler* current = document->GetImageTiler()) {
        std::unique_ptr<VqObject> copy(current->Clone());
        if (!copy || copy->GetClassInfo().Key().id != VqImageTiler::kClassId)
            throw VqCommandException(-1);
        oldImage_ = static_cast<VqImageTiler*>(copy.release());
        size_ += oldImage_->GetDataSize();
    }
    newImage_ = static_cast<VqImageTiler*>(made.release());
}

bool PgCmdDocStyleChange::CanRedo() {
    return dynamic_cast<foDocument*>(document_.Get()) != nullptr;
}

bool PgCmdDocStyleChange::CanUndo() {
    return CanRedo();
}

void PgCmdDocStyleChange::Do() {
    VqCommand::Do();
    Apply(new_);
}

void PgCmdDocStyleChange::Undo() {
    VqCommand::Undo();
    Apply(old_);
}

// For pictures the address of values decides: Values itself holds none, so &new_ selects newImage_
// and anything else oldImage_. Callers must therefore pass the members themselves; a copy of new_
// would put the old picture back.
void PgCmdDocStyleChange::Apply(const Values& values) {
    auto* document = dynamic_cast<foDocument*>(document_.Get());
    if (!document)
        throw VqNullObject();
    switch (kind_) {
    case kBackgroundColor:
        document->SetBackgroundColor(values.color, value_);
        break;
    case kBackgroundImage: {
        // The document owns a fresh copy; the command keeps its own for the next Do or Undo.
        VqImageTiler* kept = &values == &new_ ? newImage_ : oldImage_;
        VqImageTiler* copy = kept ? static_cast<VqImageTiler*>(kept->Clone()) : nullptr;
        // A null kept picture is valid and goes to the setter as null; only a clone that failed
        // raises.
        if (kept && !copy)
            throw VqAllocationException();
        document->SetBackgroundImage(copy);
        break;
    }
    case kDocumentSize:
        document->SetDocumentSize(values.size.x, values.size.y);
        break;
    case kFormSize:
        document->SetFormSize(values.size.x, values.size.y);
        break;
    default:
        document->SetMargins(values.margins[0], values.margins[1], values.margins[2],
                             values.margins[3]);
        break;
    }
}

uint32_t PgCmdDocStyleChange::GetSize() {
    // A colour change answers 16 + 8 = 24. With a new picture of 1000 bytes and an old one of 500
    // the answer is 1516.
    return 16 + size_;
}
