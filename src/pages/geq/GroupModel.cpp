/*
 * Keeps group membership in two forms: a flag object per channel, which the panel edits, and bits
 * packed sixteen to a word. A changed flag notifies ParamNotifyHub, where GroupMembership listens
 * and copies the flag into its bit. Membership tests read the flags, while reads through
 * GroupMembership_Proc answer from the words. The model must be built and GroupMembership
 * activated before the bits follow.
 */
#include "pages/geq/GroupModel.h"

#include "panel/object/NotifyHub.h"
#include "panel/object/ParamBound.h"
#include "panel/widgets/WidgetSupport.h"

ParamModel GroupFlag[kGroupChannels];
UiObject GroupMembership;

namespace {

bool g_built = false;
uint16_t g_words[kGroupWords] = {};

constexpr ParamDescriptor kFlagRows[] = {
    {kGroupIdFlag, 0, 0, 1, kLockClassGeq, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

// The channel of a flag id, or -1.
int ChannelOfFlagId(intptr_t id)
{
    const intptr_t k = id - kGroupIdFlag;
    return k >= 0 && k < kGroupChannels ? static_cast<int>(k) : -1;
}

int32_t Bit(int ch) { return (g_words[ch / 16] >> (ch % 16)) & 1; }

// The bit of channel ch follows the flag object, and only the flag object of that channel: a
// Group curve band notifies with the same id and must not touch the group.
intptr_t Follow(intptr_t id, UiObject* object)
{
    const int ch = ChannelOfFlagId(id);
    if (ch < 0 || object != &GroupFlag[ch].head) {
        return 0;
    }
    // Channel 18 uses word 1 and mask 4: a word of 3 becomes 7 when its flag is set and 3 again
    // when it is cleared.
    const uint16_t mask = static_cast<uint16_t>(1u << (ch % 16));
    uint16_t word = g_words[ch / 16];
    word = GroupFlag[ch].value != 0 ? static_cast<uint16_t>(word | mask) : static_cast<uint16_t>(word & ~mask);
    g_words[ch / 16] = word;
    return 1;
}

}  // namespace

void GroupModel_Build(UiObject* owner)
{
    // Later calls return at once, so the first owner stays and edited flags are not reset.
    if (g_built) {
        return;
    }
    g_built = true;
    UiObject_InitStatic(&GroupMembership, &GroupMembership_Proc, &ParamBound_Proc, owner);
    for (int ch = 0; ch < kGroupChannels; ++ch) {
        ParamModel* m = &GroupFlag[ch];
        ParamModel_Create(m, nullptr, nullptr, owner);
        Ui_SetDescriptors(&m->head, kGroupIdFlag, kFlagRows);
        // The hub must be the target, since that is where the membership object subscribes.
        Ui_SetPointer(&m->head, UiProp_NotifyTarget, &ParamNotifyHub.head);
        Ui_Attach(&m->head, GroupId_Flag(ch), &GroupMembership_Proc);
    }
}

bool GroupModel_IsBuilt() { return g_built; }

int32_t GroupModel_IsMember(int32_t ch)
{
    if (!g_built || ch < 0 || ch >= kGroupChannels) {
        return 0;
    }
    return GroupFlag[ch].value != 0 ? 1 : 0;
}

uint16_t GroupWords_Read(int word) { return word >= 0 && word < kGroupWords ? g_words[word] : 0; }

void GroupWords_Write(int word, uint16_t value)
{
    // The flag objects are not touched, so GroupModel_IsMember does not change through this write.
    if (word >= 0 && word < kGroupWords) {
        g_words[word] = value;
    }
}

intptr_t GroupMembership_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get: {
        const int ch = ChannelOfFlagId(a);
        if (ch < 0) {
            return 0;
        }
        // Without an output pointer the answer just tells whether the id is a channel's flag.
        if (c != 0) {
            *Ui_Ptr<int32_t>(c) = Bit(ch);
        }
        return 1;
    }
    // Here c is the flag object and not a value; Follow reads the value from it.
    case UiMsg_Set: return Follow(a, Ui_Ptr<UiObject>(c));
    case UiMsg_Activate:
        for (int ch = 0; ch < kGroupChannels; ++ch) {
            Ui_Subscribe(&ParamNotifyHub.head, GroupId_Flag(ch), &GroupMembership);
        }
        return 1;
    case UiMsg_Notify:
        if (a == kUiNotifyChange) {
            return Follow(b, Ui_Ptr<UiObject>(c));
        }
        return 0;
    default: return ParamBound_Proc(object != nullptr ? object : &GroupMembership, msg, a, b, c);
    }
}

void GroupModel_ResetForTest()
{
    static const ParamModel kZero{};
    for (ParamModel& m : GroupFlag) {
        m = kZero;
    }
    GroupMembership = UiObject{};
    for (uint16_t& w : g_words) {
        w = 0;
    }
    // Clearing this lets the next GroupModel_Build set everything up again.
    g_built = false;
}
