// A station with a unit that runs one channel, and a second station among its observers: the unit
// at table entry 1 with the channel on its first input, both reached through the UDP slot. The
// other station's updates arrive as requests on the UDP device, as they do in use.
#pragma once

#include "GlobFixture.h"

#include <span>

class GlobUnitFixture : public GlobFixture {
protected:
    static inline const Bytes kUnit{0x64, 0x02, 0x00, 0x00, 0x0A, 0x62, 0x10, 0x27};
    static inline const Bytes kOtherStation{0x64, 0x03, 0x00, 0x00, 0x0A, 0x62, 0x10, 0x27};

    explicit GlobUnitFixture(int32_t channel) : unitChannel_(channel) {}

    void SetUp() override
    {
        GlobFixture::SetUp();
        AddUnit(1, "U1", 71, 0x01, 1, kUnit);
        {
            ModelLockGuard lock;
            Model_Image().devices[1].inputMap[0] = unitChannel_;
        }
        AddObserver(0, 71, GLOB_SLOT_UDP, kUnit, kUnitId);
        AddObserver(1, 2002, GLOB_SLOT_UDP, kOtherStation, kStationId);
    }

    // The other station's update of one value of the unit's channel, as it arrives.
    void OtherStationUpdates(uint32_t id, int32_t value)
    {
        GlobItem item;
        item.address = ModelId_WireAddress(unitChannel_, id);
        item.value = value;
        Bytes payload(64);
        payload.resize(
            static_cast<size_t>(GlobMsg_EncodeItems(payload, GLOB_CMD_UPDATE, 1, std::span<const GlobItem>(&item, 1))));
        Request(socket, kOtherStation, payload);
    }

private:
    const int32_t unitChannel_;
};
