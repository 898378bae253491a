// The preset commands of the Global service: the lists of preset folders (136), channel
// presets (137) and scene presets (138) with their answers (139, 140, 141), and the remote
// preset operation (142). Everything is anchored at the preset root; a folder or name that is
// not one plain component of the preset name characters is refused.
#pragma once

#include "device/services/VQMGlob.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr uint8_t GLOB_CMD_LIST_FOLDERS = 136;
inline constexpr uint8_t GLOB_CMD_LIST_CHANNEL_PRESETS = 137;
inline constexpr uint8_t GLOB_CMD_LIST_SCENE_PRESETS = 138;
inline constexpr uint8_t GLOB_CMD_REMOTE_PRESET = 142;
inline constexpr int GLOB_LIST_TABLE = 409;
// A list answer holds names only while it stays below this many bytes.
inline constexpr int GLOB_LIST_ANSWER_LIMIT = 2028;

// The Global node's preset command handler (GlobHooks::presetCommand; main task).
int GlobPreset_OnCommand(GlobNode* node, VQM_Message* message, std::span<const uint8_t> payload);

// {command, int n (the full count), names while the answer stays below 2,028 bytes}: bytes
// written or -4.
int GlobPreset_EncodeList(std::span<uint8_t> out, uint8_t command, const std::vector<std::string>& names);

struct GlobRemotePreset {
    int32_t op = 0;
    int32_t channel = 0;
    char name[64] = {};
    char folder[64] = {};
};
// 142 after the command byte; -5 when a field is missing.
int GlobPreset_DecodeRemote(std::span<const uint8_t> body, GlobRemotePreset* out);
int GlobPreset_EncodeRemote(std::span<uint8_t> out, const GlobRemotePreset& request);
