// The cluster: the units that share this station's cluster letter, each feeding up to eight
// inputs into channels. From the input map come the present channels, the unit a channel's
// values come from, and the identity and service text this station advertises. The table is
// filled from discovery by the Network node; these functions change the map (here and, with
// command 132, in every other unit), sort the units, lay out a default map, fetch a channel
// from its unit (command 131) and send plain commands to all units.
//
// The table is guarded by the model lock. The client calls (MapInput, DefaultMap, GetChannel,
// SendToDevices, SendCommand) block their caller and are made from the window thread or the
// console task, never with the model lock held.
#pragma once

#include "device/services/VQMGlob.h"
#include "device/model/SettingsImage.h"
#include "device/services/VQMGlobMsg.h"

#include <cstdint>

inline constexpr int CLUSTER_SERVICE_TEXT_SIZE = 64;
inline constexpr int CLUSTER_NO_MAP = 127;

int32_t Glob_SetCluster(char letter);
// Cluster entries 1..39 become empty ones (input map i -> i, the given AD and DA gains), the
// device count 1, and the settings dirty. The caller holds the model lock.
void Glob_ClearClusterEntries(int16_t adGain, int16_t daGain);
void Glob_UpdatePresence();
// True once after Glob_UpdatePresence changed a channel's presence (the mark is cleared).
bool Glob_TakePresenceChanged();
int32_t Glob_MapInput(const char* unitName, int32_t input, int32_t channel);
int32_t Glob_MapInputLocal(const char* unitName, int32_t input, int32_t channel);
int32_t Glob_SendMap(GlobNode* node, int entry, const char* unitName, int32_t input, int32_t channel);
// The To bytes of a unit's Global endpoint: int slot endpoint, its address bytes, int 8. Bytes
// written into to (32), or -1 when they do not fit.
int Glob_AddressDevice(int entry, uint8_t* to, int capacity);
int Glob_CompareDevices(const ClusterDeviceEntry& a, const ClusterDeviceEntry& b);
using GlobDeviceCompare = int (*)(const ClusterDeviceEntry& a, const ClusterDeviceEntry& b);
// Sorts the list of entry indexes [first, last] of the image's cluster table.
void Glob_QuickSort(int* list, int first, int last, GlobDeviceCompare compare);
void Glob_Swap(int* list, int i, int j);
// The present entries, sorted; fills entries (40) when given; returns their number.
int Glob_SortDevices(int* entries = nullptr);
int32_t Glob_DefaultMap();
int32_t Glob_FindChannelSource(int32_t channel, int32_t* entry, int32_t* input);
int32_t Glob_GetChannel(int32_t channel, int32_t n, uint32_t* ids, int32_t invalidate);
int32_t Glob_GetChannelNoWait(int32_t channel, int32_t n, uint32_t* ids, int32_t invalidate);
// Sends a 131 request for the channel to its source unit without waiting for the answer (which
// is taken in when it comes). Ids 0xA00 and 0xE00 get the string mode bits in the caller's
// list. 0 (also when the source is this station: nothing sent), the lookup's -1, or -8 when the
// node stays busy.
int Glob_SendGetReq(GlobNode* node, int32_t channel, int32_t n, uint32_t* ids);
int32_t Glob_SendToDevices(const Glob_CommandRecord* record);
int32_t Glob_SendCommand(GlobNode* node, int entry, const Glob_CommandRecord* record);
// Stamps this station's ProductId (entry 0, serial and UDP slot devices) and rebuilds the
// service text. Safe with the model lock held.
void Glob_BuildInfoString();
// The ProductId and service text last built.
uint32_t Glob_StationProductId();
void Glob_ServiceText(char* out64);
// Sets the cluster-changed flag; the Network node's next tick restarts its period from now.
void Glob_MarkClusterChanged();
// Once per change: true with the time of the change, for the Network node's period.
bool Glob_TakeClusterRestart(uint32_t* changedAt);
bool Glob_ClusterChanged();
void Glob_ClearClusterChanged();
void Glob_ClusterReset();
