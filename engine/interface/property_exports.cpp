/*
 * Sends one property request, described by a table row, to a document and turns what came back
 * into a result code by the row's answer rule.
 */
#include "property_exports.h"

#include "engine_frame.h"
#include "fo_document.h"

namespace {
uint16_t CodeOf(AnswerRule rule, int32_t answered, int32_t asked, int32_t seen) {
    switch (rule) {
    case AnswerRule::kAlways:
        return ENGINE_OK;
    case AnswerRule::kAnswered:
        return answered ? ENGINE_OK : ENGINE_ERR_NOT_APPLICABLE;
    case AnswerRule::kSeenAsked:
        return (seen & asked) ? ENGINE_OK : ENGINE_ERR_NOT_APPLICABLE;
    case AnswerRule::kSeenAny:
        return seen ? ENGINE_OK : ENGINE_ERR_NOT_APPLICABLE;
    }
    return ENGINE_ERR_NOT_APPLICABLE;
}
} // namespace

PropertyAnswer DispatchProperties(foDocumentDefaults* handle, const PropertyExport& row, void* data,
                                  BlockFlags flags, bool get, int32_t kindMask) {
    PropertyAnswer answer;
    // A refused edit returns before the document is looked up, with dispatched not set here.
    if (row.gate == EditingGate::kRequired && !IsEditingAllowed(handle)) {
        answer.code = ENGINE_ERR_NOT_APPLICABLE;
        return answer;
    }
    foDocument& document = RequireDocument(handle);
    // A row that asks for nothing keeps the fields the caller's block already asks for.
    if (row.asked)
        flags.asked = row.asked;
    PropertyRequest request;
    request.fieldMask = row.kindMask == kCallerKindMask ? kindMask : row.kindMask;
    request.requestClass = row.requestClass;
    request.data = data;
    request.get = get ? 1 : 0;
    request.undoName = get ? 0xFFFF : static_cast<uint16_t>(row.undoName);
    document.DispatchPropertyRequest(request);
    answer.answered = request.answered;
    answer.dispatched = true;
    // Must follow the dispatch, which supplies the answered count and seen bits that the rule
    // judges.
    answer.code = CodeOf(row.rule, request.answered, flags.asked, flags.seen);
    return answer;
}
