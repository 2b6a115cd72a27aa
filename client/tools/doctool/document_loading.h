// Documents reach the engine only as streams. This opens them (after the sound check) and feeds
// the two direct sources: a local file, read in 1024-byte chunks while no tick may run, and the
// data the frame hands over with object notifications 2 and 3.
#pragma once

#include "kezcore_contract.h"

#include <cstdint>

namespace foliotool {

struct DocumentRecord;

// Where a stream's bytes come from: it sets the stream's flags (whether media may play while
// the document arrives): 0 for a local file, 1 for object data, the sound check's answer for
// a database record.
enum class StreamSource { LocalFile, ObjectData, DatabaseRecord };

// Enables sound as mayPlay says and opens a stream without a first chunk on the record's
// document; the engine's answer (0 success).
uint16_t BeginStream(DocumentRecord* record, StreamSource source, int mayPlay);
// BeginStream after the sound check.
uint16_t OpenStream(DocumentRecord* record, StreamSource source);

// Opens a new form for path and streams the file into its document; failures are reported.
void LoadDocumentFile(const char* path);
// Opens a form of the document template for a document named by path: its form value, or 0
// with *form 0 when the frame made no form. The form's window takes the record with the id
// recordId, or a new record when it is 0.
uint32_t OpenDocumentForm(const char* path, intptr_t* form, uint32_t recordId = 0);
// Marks a new document form busy, sizes it 600 x 400 and shows it.
void PrepareDocumentForm(uint32_t formId, intptr_t form);

// Object notifications 2 (data) and 3 (reload) for the object's record; sets *status.
void FeedObjectData(ToolObjectRecord* object, DocumentRecord* record, bool reload, int32_t* status);

// Whether the file name is one of the tool's documents: its extension is the tool's file type,
// or exactly "spl".
bool IsFolioFile(const char* name);
bool IsSpoolName(const char* name);

} // namespace foliotool
