// OK, copy, paste and the reset key on the EQ pages, routed one way for all of them: to the copy
// and paste box or the EQ reset dialog of the page's section, opening the box when none is open
// and answering the one that is. What differs between the pages is in the record.
#pragma once

#include "panel/widgets/Containers.h"

#include <cstdint>

struct EqSectionKeys {
    int32_t section;  // the section the box and the dialog act on
    int32_t target;   // a channel, or kTargetAllChannels / kTargetGroup for the relative curves
    // The copy key: a relative curve (All channels, Group) has nothing of its own to copy.
    bool copies;
    // OK without an open box: the page's own (its editor, its body, its current child).
    UiProc okOwn;
};

inline bool EqSectionKeys_Takes(int msg)
{
    return msg == UiMsg_Ok || msg == UiMsg_Copy || msg == UiMsg_Paste || msg == UiMsg_Reset;
}

// One of the four messages above for `page`. Copy, paste and reset while another box is open
// do nothing and answer 0.
intptr_t EqSectionKeys_Route(PageRecord* page, int msg, intptr_t a, intptr_t b, intptr_t c, const EqSectionKeys& keys);
