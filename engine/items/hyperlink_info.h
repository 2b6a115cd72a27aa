/* HyperlinkInfo: the link target record that hyperlink items, the engine's exports and the host
 * callback events 2, 3, 4 and 201 share. It stays inside the process, so the two block pointers
 * are pointer-sized: 24 bytes in a 32-bit build, 40 in a 64-bit one. It is never written raw;
 * archives carry their own form of it (HyperlinkInfoHolder::Serialize).
 *
 * The blocks are opaque bytes (the document tool puts the target text in block 1 and the
 * display text in block 2); a length of 0 goes with a null pointer. The kind is stored,
 * compared and handed back, never interpreted. Flags: 0 not visited, 1 followed by the host.
 * Plain C so that the exports' header can include it. */
#ifndef HYPERLINK_INFO_H
#define HYPERLINK_INFO_H

#include <stddef.h>
#include <stdint.h>

typedef struct HyperlinkInfo {
    uint16_t kind;
    uint16_t reserved1; /* always 0 */
    uint32_t length1;
    uint32_t length2;
    uint8_t* data1;
    uint8_t* data2;
    uint16_t flags;
    uint16_t reserved2; /* always 0 */
} HyperlinkInfo;

#ifdef __cplusplus
#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(HyperlinkInfo) == 24, "a link target record is 24 bytes");
static_assert(offsetof(HyperlinkInfo, length1) == 4 && offsetof(HyperlinkInfo, length2) == 8 &&
                  offsetof(HyperlinkInfo, data1) == 12 && offsetof(HyperlinkInfo, data2) == 16 &&
                  offsetof(HyperlinkInfo, flags) == 20,
              "the documented offsets");
#else
static_assert(sizeof(HyperlinkInfo) == 40, "a link target record with 64-bit pointers");
static_assert(offsetof(HyperlinkInfo, length1) == 4 && offsetof(HyperlinkInfo, length2) == 8 &&
                  offsetof(HyperlinkInfo, data1) == 16 && offsetof(HyperlinkInfo, data2) == 24 &&
                  offsetof(HyperlinkInfo, flags) == 32,
              "the pointer-sized layout");
#endif
#endif

#endif
