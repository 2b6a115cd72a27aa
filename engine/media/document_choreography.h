// BuildDocumentChoreography: hands the media streams of an engine document to the strata
// choreography archive it is written through, in the order a choreographed document carries
// them.
//
// The order (SortedChorList): the background picture and the media items of the document's
// frames by order key: a stratum s gives s + 2; a background without a stratum 1, or 999998
// when the document's choreography value B is set; a media item without a stratum the top of
// its bounds in document coordinates / 200 + 129, or 999999 with the separate flag when it
// neither plays on download nor has a picture, or when its stream carries flag 0x10. A stream
// shared by several items goes in once, with the first key it got; a stream that grew since it
// was listed is split there, its new bytes going with stratum 0.
// Threads: the user-interface thread.
#pragma once

class VqStrataChoreoArchive;
class foDocument;

// Sets the archive's chunking flag from the low 16 bits of the document's choreography value
// A, then registers the streams (parameters 100 and 500, not partitioned).
void BuildDocumentChoreography(VqStrataChoreoArchive& archive, foDocument& document);
