/*
 * Turns a peer's preset commands into calls on the preset store and packs the answers.
 * GlobPreset_OnCommand takes the first payload byte as the command and the rest as its body. A
 * list request collects names from the preset root and answers through AnswerList; a remote
 * operation is decoded into a GlobRemotePreset, and its result code is returned without a list.
 * GlobPreset_EncodeRemote and GlobPreset_DecodeRemote share one field order and must change
 * together.
 */
#include "device/presets/GlobPresetMsg.h"

#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"
#include "device/services/ChanApply.h"
#include "device/presets/Preset.h"
#include "device/services/VQMGlobMsg.h"

#include <cstring>

namespace {

bool TraceOn() { return Node_HasFlags(&Glob_Node()->head, VQM_FLAG_TRACE); }

int AnswerList(VQM_Message* message, uint8_t command, const std::vector<std::string>& names)
{
    uint8_t bytes[VQM_MESSAGE_BUFFER_SIZE];
    const int length = GlobPreset_EncodeList(bytes, command, names);
    // An encoder error goes back to the caller and nothing is sent.
    if (length < 0) {
        return length;
    }
    return Glob_Answer(message, std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
}

}  // namespace

int GlobPreset_EncodeList(std::span<uint8_t> out, uint8_t command, const std::vector<std::string>& names)
{
    if (out.empty()) {
        return enVQM_ccBufferTooSmall;
    }
    out[0] = command;
    // The command byte is already placed, so the cursor starts one byte in with one byte less
    // room.
    SrlzCursor c{static_cast<int>(out.size()) - 1, out.data() + 1};
    if (Srlz_PutInt(&c, static_cast<int32_t>(names.size())) < 0) {
        return enVQM_ccBufferTooSmall;
    }
    for (const std::string& name : names) {
        // A name goes in only when the answer stays below the limit with it.
        char text[SRLZ_STRING_CAPACITY];
        std::snprintf(text, sizeof text, "%s", name.c_str());
        // The name is written through a copy of the cursor. Leaving the loop drops that copy, so a
        // name that does not fit counts neither in c nor in the returned length.
        SrlzCursor trial = c;
        const int used = static_cast<int>(c.pos - out.data());
        // The limit itself is excluded: with 2,000 bytes used, a name taking 27 goes in (2,027)
        // and one taking 28 ends the list. Shorter names after it are not tried, so the names sent
        // are an unbroken start of the list.
        if (Srlz_PutString(&trial, text) < 0 || used + (trial.pos - c.pos) >= GLOB_LIST_ANSWER_LIMIT) {
            break;
        }
        c = trial;
    }
    return static_cast<int>(c.pos - out.data());
}

int GlobPreset_DecodeRemote(std::span<const uint8_t> body, GlobRemotePreset* out)
{
    *out = GlobRemotePreset{};
    SrlzCursor c{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
    // The fields are read in wire order: op, channel, name, folder. A failure at any of them
    // empties the whole record, so no half-read request remains.
    if (Srlz_GetInt(&c, &out->op) < 0 || Srlz_GetInt(&c, &out->channel) < 0 || Srlz_GetString(&c, out->name) < 0 ||
        Srlz_GetString(&c, out->folder) < 0) {
        *out = GlobRemotePreset{};
        return enVQM_ccBadMessage;
    }
    // Ends both texts inside their arrays, whatever their last byte held.
    out->name[sizeof out->name - 1] = 0;
    out->folder[sizeof out->folder - 1] = 0;
    return 0;
}

int GlobPreset_EncodeRemote(std::span<uint8_t> out, const GlobRemotePreset& request)
{
    if (out.empty()) {
        return enVQM_ccBufferTooSmall;
    }
    out[0] = GLOB_CMD_REMOTE_PRESET;
    SrlzCursor c{static_cast<int>(out.size()) - 1, out.data() + 1};
    if (Srlz_PutInt(&c, request.op) < 0 || Srlz_PutInt(&c, request.channel) < 0 ||
        Srlz_PutString(&c, request.name) < 0 || Srlz_PutString(&c, request.folder) < 0) {
        return enVQM_ccBufferTooSmall;
    }
    return static_cast<int>(c.pos - out.data());
}

int GlobPreset_OnCommand(GlobNode*, VQM_Message* message, std::span<const uint8_t> payload)
{
    if (payload.empty()) {
        return enVQM_ccBadMessage;
    }
    const uint8_t command = payload[0];
    const std::span<const uint8_t> body = payload.subspan(1);
    switch (command) {
    case GLOB_CMD_LIST_FOLDERS:
    case GLOB_CMD_LIST_CHANNEL_PRESETS:
    case GLOB_CMD_LIST_SCENE_PRESETS: {
        char folder[SRLZ_STRING_CAPACITY] = {};
        SrlzCursor c{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
        if (Srlz_GetString(&c, folder) < 0) {
            // A request without a readable folder counts as one for the root, not as an error.
            folder[0] = 0;
        }
        folder[sizeof folder - 1] = 0;
        std::vector<std::string> names;
        int32_t n = 0;
        // Lists start at the preset root, whatever folder the main task was left in.
        Preset_RootScope fromRoot;
        // The folder list ignores the folder that was sent; the preset lists use it only after it
        // passes the check.
        if (command == GLOB_CMD_LIST_FOLDERS) {
            n = Preset_ListFolders(&names, GLOB_LIST_TABLE);
            if (TraceOn()) {
                Trace_Printf("Global::Req Folders [%i]:\n", static_cast<int>(n));
            }
        } else if (Preset_RemoteFolderOk(folder)) {
            // A refused folder skips this call and leaves names empty, so the peer still gets an
            // answer, with count 0.
            n = command == GLOB_CMD_LIST_CHANNEL_PRESETS ? Preset_ListChannelPresets(folder, &names, GLOB_LIST_TABLE)
                                                         : Preset_ListScenePresets(folder, &names, GLOB_LIST_TABLE);
            if (TraceOn()) {
                Trace_Printf(command == GLOB_CMD_LIST_CHANNEL_PRESETS ? "Global::Req Channel Presets [%i]:\n"
                                                                      : "Global::Req Scene Presets [%i]:\n",
                             static_cast<int>(n));
            }
        }
        if (TraceOn()) {
            for (const std::string& name : names) {
                Trace_Printf("Global::[%s]\n", Text_Escaped(name).c_str());
            }
        }
        // Each answer code lies three above its request: 136 is answered with 139.
        return AnswerList(message, static_cast<uint8_t>(command + 3), names);
    }
    case GLOB_CMD_REMOTE_PRESET: {
        GlobRemotePreset request;
        if (GlobPreset_DecodeRemote(body, &request) != 0) {
            return enVQM_ccBadMessage;
        }
        if (TraceOn()) {
            const int ch = static_cast<int>(request.channel) + 1;
            const std::string folder = Text_EscapedField(request.folder, sizeof request.folder);
            const std::string name = Text_EscapedField(request.name, sizeof request.name);
            // The trace comes before the checks in Preset_RemoteOp, so a refused request is traced
            // too. An op outside 1 to 4 prints nothing here and is answered there with -1.
            switch (request.op) {
            case 1:
                Trace_Printf("Global::Remote Recall Preset channel [%i] name [%s\\%s]\n", ch, folder.c_str(),
                             name.c_str());
                break;
            case 2:
                Trace_Printf("Global::Remote Store Preset channel [%i] name [%s\\%s]\n", ch, folder.c_str(),
                             name.c_str());
                break;
            case 3:
                Trace_Printf("Global::Remote Recall Preset scene name [%s\\%s]\n", folder.c_str(), name.c_str());
                break;
            case 4:
                Trace_Printf("Global::Remote Store Preset scene name [%s\\%s]\n", folder.c_str(), name.c_str());
                break;
            default: break;
            }
        }
        // The main task is the one that would send the queued values and take in the refresh
        // answers: it must not sit waiting for itself.
        Chan_MainTaskScope noWaits;
        // Preset_RemoteOp checks the channel for scene operations as well, so these must also
        // carry one in range. Under the scope above, a store skips the refresh from the source
        // unit and saves the values this station holds.
        return Preset_RemoteOp(request.op, request.folder, request.name, request.channel);
    }
    default:
        Trace_FromPeer("Global[%i] Not implemeted cmd [%i]\n", message->destEndpoint, command);
        return enVQM_ccUnsupported;
    }
}
