// The host-visible records of printing: the page the host describes and the band the host
// draws into during events 400 and 401.
#pragma once

#include <cstddef>
#include <cstdint>

struct HDC__;

// The host's page description, in document pixels (host-visible, 40 bytes).
struct PageRecord {
    int32_t left = 0; // the page rectangle
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t leftMargin = 0;
    int32_t topMargin = 0;
    int32_t rightMargin = 0;
    int32_t bottomMargin = 0;
    int32_t headerHeight = 0; // the header band at the top of the printable area; 0 none
    int32_t footerHeight = 0; // the page-number band at its bottom; 0 no page numbers
};
static_assert(sizeof(PageRecord) == 40, "the page record is 40 bytes");

// The data of events 400 (header band) and 401 (page number): the printer DC, the band in the
// page's logical units and the page number. 24 bytes in 32-bit builds; the DC is pointer-sized.
struct PrintBandEvent {
    HDC__* dc = nullptr;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t page = 0;
};
static_assert(offsetof(PrintBandEvent, left) == sizeof(void*), "the band follows the DC");
static_assert(offsetof(PrintBandEvent, page) == sizeof(void*) + 16, "the page follows the band");
static_assert(sizeof(void*) != 4 || sizeof(PrintBandEvent) == 24, "24 bytes in 32-bit builds");
