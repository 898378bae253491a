// OK, copy, paste and the reset key on the pages of this family, routed as each of them routes
// them: to the copy and paste box or the EQ reset dialog of the page's section, opening the box
// when none is open and answering the one that is.
#pragma once

#include "panel/widgets/Containers.h"

#include <cstdint>

inline bool PeqSectionKeys_Takes(int msg)
{
    return msg == UiMsg_Ok || msg == UiMsg_Copy || msg == UiMsg_Paste || msg == UiMsg_Reset;
}

// One of the four messages above for `page`, whose section is `section` and channel `ch`.
intptr_t PeqSectionKeys_Route(PageRecord* page, int msg, intptr_t a, intptr_t b, intptr_t c, int32_t section,
                              int32_t ch);
