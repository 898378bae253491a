/*
 * Turns the nodes found by discovery into two tables: the observers that may get this station's
 * updates, and the devices of its own cluster. The idle event drives it through Net_Tick, which
 * refreshes the tables from the current list and then asks for a new discovery pass for the next
 * refresh to read. Both refreshes set present records to unconfirmed, confirm those in the list,
 * and count a miss for the rest until NET_MAX_MISSES drops them. The refreshes hold the model lock
 * while their helpers take it again, so the same thread has to be able to re-enter it.
 */
#include "device/services/VQMNet.h"

#include "RORiv/Node/Node.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTime.h"
#include "VQKernel/VQWake.h"
#include "device/notify/UiNotify.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlob.h"
#include "device/model/Model.h"
#include "device/model/Sys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

NetNode netNode;

bool TraceOn() { return Node_HasFlags(&netNode.head, VQM_FLAG_TRACE); }

int32_t OwnCluster()
{
    int32_t letter = 0;
    Sys_GetC00(SYS_CLUSTER_ID, &letter);
    return letter & 0xFF;
}

// Holds the stored count to 1..CLUSTER_ENTRIES so that it can bound loops over the table. The
// lower limit is 1 because entry 0 is this station: a stored 0 gives 1, and loops from entry 1
// then do nothing.
int ClampedCount(const SettingsImage& image)
{
    const int count = image.deviceCount;
    return count < 1 ? 1 : (count > CLUSTER_ENTRIES ? CLUSTER_ENTRIES : count);
}

// Makes a copy that does not depend on the source: the address block points at the copy's own
// bytes, where a plain struct assignment would keep the source's pointer. Unused address bytes are
// zeroed and the name is terminated.
void CopyInfo(VQM_NodeInfo& to, const VQM_NodeInfo& from)
{
    int length = from.address.length;
    length = length < 0 ? 0 : (length > VQM_NODE_ADDRESS_CAPACITY ? VQM_NODE_ADDRESS_CAPACITY : length);
    std::memset(to.addressBytes, 0, sizeof to.addressBytes);
    if (length > 0 && from.address.data != nullptr) {
        std::memcpy(to.addressBytes, from.address.data, static_cast<size_t>(length));
    }
    to.address = VQM_Block{length, to.addressBytes};
    to.serial = from.serial;
    std::memcpy(to.name, from.name, sizeof to.name);
    to.name[sizeof to.name - 1] = '\0';
    to.productId = from.productId;
}

// A decimal number that is the whole token and lies in [low, high].
bool ParseNumber(const char* token, long low, long high, long* value)
{
    if (token[0] == '\0') {
        return false;
    }
    // strtol reports overflow through errno and does not clear it on success, so an old error
    // would reject a good number. A token such as "12x" fails because the end pointer stops at the
    // x.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(token, &end, 10);
    if (errno != 0 || end == token || *end != '\0' || v < low || v > high) {
        return false;
    }
    *value = v;
    return true;
}

}  // namespace

NetNode* Net_Node() { return &netNode; }

void Net_Reset()
{
    Node_ResetHead(&netNode.head, &Net_Operate);
    netNode.lastTick.store(0);
    netNode.enabled.store(0);
    netNode.acceptedCount.store(0);
}

int Net_Operate(VQM_Node* node, int operation, uintptr_t, uintptr_t)
{
    auto* n = Node_RecordOf<NetNode>(node);
    int result = 0;
    switch (operation) {
    case enVQM_evtIdle:
        if (n->enabled.load() != 0) {
            Net_Tick(n);
            // Net_Tick needs more than a period to have passed, so the wake is asked for one
            // millisecond later: with lastTick 10000 the refresh is due at 16001, and a wake at
            // 16000 would find nothing to do.
            Wake_DueAt(n->lastTick.load() + NET_PERIOD_MS + 1);
        }
        break;
    case enVQM_evtInit:
        Trace_Printf("Network Initialize\r\n");
        n->lastTick.store(0);
        node->type.store(enVQM_typeNetwork);
        Node_StoreFlags(node, VQM_FLAG_IDLE | VQM_FLAG_TRACE);
        n->enabled.store(1);
        break;
    case enVQM_evtKill:
    case enVQM_evtMsgTx:
    case enVQM_evtMsgRx:
    case enVQM_evtMsgRxResponse: break;
    default: result = Node_Unsupported(__FILE__, __LINE__, "nCC", "Network", operation); break;
    }
    node->lastResult.store(result);
    return result;
}

void Net_Tick(NetNode* node)
{
    // A cluster change makes the next refresh wait a whole period from the change.
    uint32_t changedAt = 0;
    if (Glob_TakeClusterRestart(&changedAt)) {
        node->lastTick.store(changedAt);
    }
    // The clock is read after the restart time is taken: a restart time later than now would make
    // the unsigned difference wrap to a huge value and start the refresh at once.
    const uint32_t now = Time_GetMs();
    if (now - node->lastTick.load() <= NET_PERIOD_MS) {
        return;
    }
    Net_RefreshObservers(node);
    // After a cluster change the device table sits out this pass, while the observers are
    // refreshed anyway. The flag is then cleared, so the next pass fills the table again, from the
    // discovery asked for below.
    if (!Glob_ClusterChanged()) {
        Net_RefreshDevices(node);
    }
    Glob_ClearClusterChanged();
    PathFind_RequestRefresh();
    node->lastTick.store(now);
    // A unit that came or went (or a cluster change) changes which channels are present: the
    // front panel follows while its page is shown.
    if (Glob_TakePresenceChanged()) {
        UiNotify(UI_NOTIFY_SYSTEM);
    }
}

int Net_AcceptNode(const VQM_NodeInfo* info)
{
    if (info == nullptr || ProductId_Family(info->productId) != 0x01) {
        return 0;
    }
    if (ProductId_Kind(info->productId) == 2) {
        return 1;
    }
    return static_cast<int32_t>(ProductId_Cluster(info->productId)) == OwnCluster() ? 1 : 0;
}

void Net_DeviceFound(const VQM_RemoteNode* remote, int index)
{
    ObserverRecord* o = Glob_Observer(index);
    if (o == nullptr || remote == nullptr) {
        return;
    }
    ModelLockGuard lock;
    // The defaults are set only when a free record is taken. A node seen again skips this, so its
    // update settings, channel filter and target endpoint outlive the refreshes.
    if (o->state == OBSERVER_FREE) {
        Glob_ClearObserver(index);
        const uint32_t kind = ProductId_Kind(remote->info.productId);
        if (kind >= 1 && kind <= 3) {
            o->updatesEnabled = 1;
            o->channelFilter = MODEL_ALL_CHANNELS;
            o->targetEndpoint = GLOB_ENDPOINT;
        } else {
            o->updatesEnabled = 0;
            o->channelFilter = 0;
            o->targetEndpoint = -1;
        }
        if (TraceOn()) {
            Trace_Printf("Network::Device found [%i,%s]\n", static_cast<int>(remote->info.serial),
                         Text_EscapedField(remote->info.name, sizeof remote->info.name).c_str());
        }
    }
    o->slotEndpoint = static_cast<uint32_t>(remote->slotEndpoint);
    CopyInfo(o->info, remote->info);
    Glob_ObserverIdentityChanged(index);
    Glob_ObserverSeen(index);
    o->missedPasses = 0;
    o->state = OBSERVER_PRESENT;
}

void Net_RefreshObservers(NetNode* node)
{
    int accepted = 0;
    ModelLockGuard lock;
    for (int i = 0; i < GLOB_OBSERVERS; ++i) {
        ObserverRecord* o = Glob_Observer(i);
        if (o->state == OBSERVER_PRESENT) {
            o->state = OBSERVER_UNCONFIRMED;
        }
    }
    if (PathFind_Count() != 0) {
        for (const VQM_RemoteNode* r = PathFind_ListHead(); r != nullptr; r = r->next) {
            if (Net_AcceptNode(&r->info) == 0) {
                continue;
            }
            int index = -1;
            // The whole table is searched for the serial before a free record is taken. Otherwise
            // a known node could get a second record as soon as one below its own is freed.
            for (int i = 0; i < GLOB_OBSERVERS && index < 0; ++i) {
                const ObserverRecord* o = Glob_Observer(i);
                if (o->state != OBSERVER_FREE && o->info.serial == r->info.serial) {
                    index = i;
                }
            }
            for (int i = 0; i < GLOB_OBSERVERS && index < 0; ++i) {
                if (Glob_Observer(i)->state == OBSERVER_FREE) {
                    index = i;
                }
            }
            if (index < 0) {
                continue;  // table full
            }
            Net_DeviceFound(r, index);
            ++accepted;
        }
    }
    for (int i = 0; i < GLOB_OBSERVERS; ++i) {
        ObserverRecord* o = Glob_Observer(i);
        if (o->state != OBSERVER_UNCONFIRMED) {
            continue;
        }
        // A node is dropped at its fifth miss in a row, so a few missed discovery passes do not
        // cost it its record and settings.
        if (++o->missedPasses >= NET_MAX_MISSES) {
            if (TraceOn()) {
                Trace_Printf("Network::Device removed [%i,%s]\n", static_cast<int>(o->info.serial),
                             Text_EscapedField(o->info.name, sizeof o->info.name).c_str());
            }
            Glob_ClearObserver(i);
        }
    }
    node->acceptedCount.store(accepted);
    Glob_SetAcceptedObservers(accepted);
}

void Net_FillDevice(const VQM_RemoteNode* remote, int index)
{
    if (remote == nullptr || index < 0 || index >= CLUSTER_ENTRIES) {
        return;
    }
    ModelLockGuard lock;
    ClusterDeviceEntry& entry = Model_Image().devices[static_cast<size_t>(index)];
    entry.present = CLUSTER_PRESENT;
    entry.unseenPasses = 0;
    entry.inputMask = static_cast<uint8_t>(ProductId_InputMask(remote->info.productId));
    entry.slotEndpoint = static_cast<int16_t>(remote->slotEndpoint);
    VQM_NodeInfo copy{};
    CopyInfo(copy, remote->info);
    entry.node.addressLength = copy.address.length;
    std::memcpy(entry.node.address.data(), copy.addressBytes, NODE_ADDRESS_SIZE);
    entry.node.serial = copy.serial;
    std::memcpy(entry.node.name.data(), copy.name, NODE_NAME_SIZE);
    entry.node.productId = copy.productId;
    char text[64] = {};
    if (Glob_LookupServiceText(remote->info.serial, text) != 0) {
        Net_ParseServiceText(text, entry);
    }
    Glob_UpdatePresence();
}

void Net_RefreshDevices(NetNode*)
{
    ModelLockGuard lock;
    SettingsImage& image = Model_Image();
    int count = ClampedCount(image);
    for (int e = 1; e < count; ++e) {
        if (image.devices[static_cast<size_t>(e)].present == CLUSTER_PRESENT) {
            image.devices[static_cast<size_t>(e)].present = CLUSTER_UNCONFIRMED;
        }
    }
    const int32_t own = OwnCluster();
    if (PathFind_Count() != 0) {
        for (const VQM_RemoteNode* r = PathFind_ListHead(); r != nullptr; r = r->next) {
            if (r->slotEndpoint != GLOB_SLOT_UDP || static_cast<int32_t>(ProductId_Cluster(r->info.productId)) != own) {
                continue;
            }
            int match = -1;
            for (int e = 1; e < count && match < 0; ++e) {
                if (image.devices[static_cast<size_t>(e)].node.serial == r->info.serial) {
                    match = e;
                }
            }
            // No entry has this serial: an absent entry with the same name is reused, so a
            // replacement unit that carries the old name takes over its place. Entries not yet
            // absent are left out because their unit may still be running.
            for (int e = 1; e < count && match < 0; ++e) {
                const ClusterDeviceEntry& d = image.devices[static_cast<size_t>(e)];
                if (d.present == CLUSTER_ABSENT &&
                    std::strncmp(d.node.name.data(), r->info.name, NODE_NAME_SIZE) == 0) {
                    match = e;
                }
            }
            // A new entry goes at the end and count grows with it, so later nodes of this pass are
            // matched against it too. With a full table the node is left out.
            if (match < 0 && count < CLUSTER_ENTRIES) {
                match = count++;
                image.deviceCount = static_cast<int16_t>(count);
            }
            if (match >= 0) {
                Net_FillDevice(r, match);
            }
        }
    }
    for (int e = 1; e < count; ++e) {
        ClusterDeviceEntry& d = image.devices[static_cast<size_t>(e)];
        // Unlike an observer, a device entry is not cleared after its misses: it is marked absent
        // and keeps its serial, name and map, which lets a returning unit get its old place.
        if (d.present == CLUSTER_UNCONFIRMED && ++d.unseenPasses >= NET_MAX_MISSES) {
            d.present = CLUSTER_ABSENT;
        }
    }
    Glob_UpdatePresence();
}

int Net_TokenStart(NetTokenizer* t, const char* text)
{
    t->finished = true;
    t->position = 0;
    if (text == nullptr || text[0] != '>') {
        t->text[0] = '\0';
        return 0;
    }
    std::strncpy(t->text, text, sizeof t->text - 1);
    t->text[sizeof t->text - 1] = '\0';
    t->finished = false;
    return 1;
}

// position rests on the character before the next token, first the '>' and later the '_' that
// ended the last one. In ">5_12_" it goes 0, 2, 5 and gives "5" and "12". A last piece without its
// '_' is not returned, so a number that was cut off is not taken as whole.
int Net_NextToken(NetTokenizer* t, char* out64)
{
    if (t->finished || t->text[t->position] == '\0') {
        t->finished = true;
        return 0;
    }
    const int start = t->position + 1;
    int end = start;
    while (t->text[end] != '\0' && t->text[end] != '_') {
        ++end;
    }
    if (t->text[end] == '\0') {
        t->finished = true;
        return 0;
    }
    const int length = end - start;
    std::memcpy(out64, t->text + start, static_cast<size_t>(length));
    out64[length] = '\0';
    t->position = end;
    return 1;
}

// Values are written as they are read, so a text that ends early leaves the later fields as they
// were. A token that is no valid number still counts as used, which keeps the following tokens on
// their own fields.
int Net_ParseServiceText(const char* text, ClusterDeviceEntry& entry)
{
    NetTokenizer t;
    if (Net_TokenStart(&t, text) == 0) {
        return 0;
    }
    char token[64];
    long v = 0;
    int used = 0;
    for (int i = 0; i < CLUSTER_INPUTS; ++i) {
        if (Net_NextToken(&t, token) == 0) {
            return used;
        }
        ++used;
        if (ParseNumber(token, 0, MODEL_CHANNELS - 1, &v) || ParseNumber(token, CLUSTER_NO_MAP, CLUSTER_NO_MAP, &v)) {
            entry.inputMap[static_cast<size_t>(i)] = static_cast<int16_t>(v);
        }
    }
    if (Net_NextToken(&t, token) == 0) {
        return used;
    }
    ++used;
    if (ParseNumber(token, 0, 63, &v)) {
        entry.deviceNumber = static_cast<int16_t>(v);
    }
    for (int k = 0; k < 4; ++k) {
        if (Net_NextToken(&t, token) == 0) {
            return used;
        }
        ++used;
        if (ParseNumber(token, 0, 9, &v)) {
            entry.adGain[static_cast<size_t>(k)] = static_cast<int16_t>(v);
        }
        if (Net_NextToken(&t, token) == 0) {
            return used;
        }
        ++used;
        if (ParseNumber(token, 0, 7, &v)) {
            entry.daGain[static_cast<size_t>(k)] = static_cast<int16_t>(v);
        }
    }
    return used;
}
