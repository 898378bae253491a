// Read-back after crossed edits. Two stations that change the same value at about the same time
// each send their change to the unit and to each other; each then takes the other's update last
// and shows it, while the unit runs whichever reached it last. Nothing on the wire tells them.
// An update whose first sends are lost arrives only by a resend, up to the resend horizon after
// it left its node, and may reach the unit that late too. So when this station's own change of a
// value and another node's update of a value of the same class and channel come within that
// horizon of each other, in either order, they may have reached the unit in either order: the
// station asks the channel's unit for that class (command 131) once the channel has gone quiet
// and its own updates have reached the unit, and shows what the unit answers. The answer is
// taken in like any get answer: nothing is passed on to other nodes, so the stations cannot set
// each other off. Another node's update may still be on its way to the unit then (lost and sent
// again), so the classes read back are asked once more after the other nodes' resend horizon,
// and at once when another node's update of one of them arrives meanwhile.
//
// Threads: the notes come from any thread (own changes on the window thread or the console task,
// updates on the main task); the rest runs on the main task in the send pass. Everything here is
// guarded by the model lock.
#pragma once

#include "device/services/VQMGlob.h"

#include <cstdint>
#include <string_view>

// How long after a node first sends an update it may still send it again, and so how long an
// update may take to reach this station or a unit when its first sends are lost.
inline constexpr uint32_t GLOB_RESEND_HORIZON_MS = GLOB_MAX_SENDS * GLOB_RESEND_MS + GLOB_RESEND_MS;
// An own change and an update closer than this cross.
inline constexpr uint32_t GLOB_CROSS_WINDOW_MS = GLOB_RESEND_HORIZON_MS;
inline constexpr uint32_t GLOB_READ_BACK_QUIET_MS = 250;  // the channel is quiet this long first
inline constexpr int GLOB_READ_BACK_TRIES = 3;            // asks without an answer before giving up

// A value changed on this station (front panel, shell, console, channel apply), and one that
// another node's set or update wrote. Ids of the system classes, and channels outside 0..63, are
// not looked at.
void Glob_NoteOwnChange(int32_t channel, uint32_t modelId);
void Glob_NotePeerChange(int32_t channel, uint32_t modelId);

// The pass's part (main task, after each send pass): sends the read-back that is due, if any.
struct GlobNode;
void Glob_ReadBackPass(GlobNode* node, uint32_t now);
// True while a channel waits for its read-back or its answer.
bool Glob_ReadBackPending();
// A get answer for the channel was taken in.
void Glob_ReadBackAnswered(int32_t channel);
void Glob_ReadBackReset();

// Whether the value was changed on this station (not by another node) at or after since (ms).
bool Glob_ChangedHereSince(int32_t channel, uint32_t modelId, uint32_t since);

// Channel values by Glob_ChannelValueKey.
struct GlobValueSet {
    uint64_t bits[2] = {};
    void Add(int key) { bits[key >> 6] |= uint64_t{1} << (key & 63); }
    bool Holds(int key) const { return key >= 0 && key < 128 && ((bits[key >> 6] >> (key & 63)) & 1u) != 0; }
};
// The values of the channel that an answer to a get request sent at since must not write: those
// written here after the request left (changed here, or by another node's set or update), whose
// update is then on its way and wins at the unit, and those with an update of this station still
// on its way to a unit. Everything else of the answer applies.
GlobValueSet Glob_AnswerKeeps(int32_t channel, uint32_t since);

// The queue hooks of the parameter bridge: own changes are noted, then queued to every observer.
int32_t Glob_QueueOwnChange(int32_t channel, uint32_t modelId, int32_t value);
int32_t Glob_QueueOwnString(int32_t channel, uint32_t modelId, std::string_view text);
