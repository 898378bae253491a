/*
 * Scans the channels for one band and stops at the first one whose stored gain has reached either
 * end; absent channels are passed over, and so are non-members in a group query.
 */
#include "pages/geq/GeqLimits.h"

#include "pages/channel/ChannelStatus.h"
#include "pages/eq/EqParamStore.h"
#include "pages/geq/GroupModel.h"

int32_t GeqBandAtLimit(int32_t query, int32_t band)
{
    if (band < 0 || band >= kGraphicEqBands) {
        return 0;
    }
    for (int ch = 0; ch < kEqChannels; ++ch) {
        if (Status_Present(ch) == 0 || (query == kGeqQueryGroup && GroupModel_IsMember(ch) == 0)) {
            continue;
        }
        const int32_t v = EqParams.graEqGain[GraEqIndex(ch, band)].value;
        if (v >= kGraphicEqMaxGain || v <= -kGraphicEqMaxGain) {
            return 1;
        }
    }
    return 0;
}
