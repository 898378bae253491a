/*
 * Implements the console's "net" tools: listings of the cluster, its observers, channels and
 * settings, and commands that change the model. A listing first copies what it needs under the
 * model lock and prints after the lock is released, so a slow terminal holds up nobody. A changing
 * tool checks its arguments before it touches the model. It then either makes a Global node call
 * or, for single values and names, sets the value and queues it for the observers under one hold
 * of the lock. The tools are described by constant records, gathered in one table that
 * NetCli_Install hands to the console.
 */
#include "device/console/NetCli.h"

#include "RORiv/Node/LocalNode.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/console/ConsoleGroup.h"
#include "device/services/ChanApply.h"
#include "device/services/VQMGlobCopy.h"
#include "device/model/Setting.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlob.h"
#include "device/model/Model.h"
#include "device/notify/ObserverQueue.h"
#include "device/model/GlobValue.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>
#include <algorithm>

namespace {

constexpr int kClusterDashes = 77;
constexpr int kGainDashes = 59;
constexpr int kObserverDashes = 72;
constexpr int kSettingDashes = 58;
// A value and its mark take five columns, so ten of them fill 50 after the nine-column label;
// together that is about the width of kSettingDashes.
constexpr int kValuesPerLine = 10;

// A listing's channels: 0 (or missing) all, else one of 1..64; false for anything else.
bool ListChannels(uintptr_t argument, int* first, int* last)
{
    int32_t channel = 0;
    if (!ConsoleGroup_ChannelOrAll(argument, &channel)) {
        return false;
    }
    // Both bounds are inclusive, zero-based indexes: callers loop with <= and print c + 1. All
    // channels become 0 to MODEL_CHANNELS - 1, and a single channel gives first == last.
    const bool all = channel == MODEL_ALL_CHANNELS;
    *first = all ? 0 : channel;
    *last = all ? MODEL_CHANNELS - 1 : channel;
    return true;
}

// The count is cast to size_t, so it must not be negative; the callers pass the constants above.
void Dashes(int count)
{
    std::string line(static_cast<size_t>(count), '-');
    Trace_Printf("%s\n\r", line.c_str());
}

// A fixed-size text field as a terminated string, whatever the field holds.
template <size_t N>
std::string Text(const std::array<char, N>& field)
{
    // Names come from peers: their control bytes never reach the operator's terminal.
    return Text_EscapedField(field.data(), N);
}

const char* YesNo(bool yes) { return yes ? "Yes" : "No"; }

// The range is tested on the full 16-bit value, before it is narrowed to char. A stored 321 prints
// '?', whereas narrowing first would turn it into 65, an 'A'.
char ClusterLetter(const SettingsImage& image)
{
    const int16_t letter = image.c00[SYS_CLUSTER_ID];
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter) : '?';
}

// Clamps the stored count to 0..CLUSTER_ENTRIES. The listing loop and the index check in
// NetCli_Map both rely on this to stay within the device entries, whatever count the image holds.
int DeviceCount(const SettingsImage& image)
{
    const int count = image.deviceCount;
    return count < 0 ? 0 : (count > CLUSTER_ENTRIES ? CLUSTER_ENTRIES : count);
}

// Prints the index from 0, since that is what the map tool takes, but the device number from 1.
// The line is left open for the listing's own columns.
void EntryHead(int index, const ClusterDeviceEntry& entry)
{
    Trace_Printf("[%2i]  %2i  %15s %7i ", index, entry.deviceNumber + 1, Text(entry.node.name).c_str(),
                 static_cast<int>(entry.node.serial));
}

// Indexed by the stored gain value, which runs downwards in 3 dB steps: 0 reads 30dBu and 9 reads
// 3dBu. Reordering the texts would change what the stored values show as.
constexpr const char* kAdGainText[] = {"30dBu", "27dBu", "24dBu", "21dBu", "18dBu",
                                       "15dBu", "12dBu", "9dBu",  "6dBu",  "3dBu"};
// This scale rises instead: 0 reads 3dBu and 7 reads 24dBu.
constexpr const char* kDaGainText[] = {"3dBu", "6dBu", "9dBu", "12dBu", "15dBu", "18dBu", "21dBu", "24dBu"};

// N is taken from the table passed in, so the bound follows each table's own length. The sign is
// tested before the cast, as -1 would become a huge size_t. A value outside the table gives an
// empty text, which the caller's fixed field width turns into blanks.
template <size_t N>
const char* GainText(const char* const (&texts)[N], int16_t value)
{
    return value >= 0 && static_cast<size_t>(value) < N ? texts[value] : "";
}

// The sections of a channel record in listing order with their labels.
struct SectionView {
    // Each label but the first begins with the line break that ends the section before it.
    const char* label;
    std::span<const int16_t> values;
};

// The spans point into the record and copy nothing, so the record must outlive the result. The
// order is fixed, so the same position names the same section in any two records, which
// PrintValues relies on.
std::array<SectionView, 5> Sections(const ChannelRecord& record)
{
    return {{
        {"Channel: ", record.chan},
        {"\n\rParamEq: ", record.peq},
        {"\n\rGraphEq: ", record.geq},
        {"\n\rDynEq  : ", record.dyn2},
        {"\n\rFullEq : ", record.dyn3},
    }};
}

// Prints the five sections of a channel. With a preset, each live value that differs from the
// stored one is marked: live 12 against stored 10 prints "  12*", equal values end in a blank. A
// null preset means there is nothing to compare with, and no marks appear.
void PrintValues(const ChannelRecord& live, const ChannelRecord* preset)
{
    const auto liveSections = Sections(live);
    for (size_t s = 0; s < liveSections.size(); ++s) {
        Trace_Printf("%s", liveSections[s].label);
        const auto values = liveSections[s].values;
        for (size_t i = 0; i < values.size(); ++i) {
            if (preset != nullptr) {
                // The stored value is found by the same section and position; both records are of
                // one type, so index i exists in both. Only views are rebuilt here, not the
                // values.
                const int16_t stored = Sections(*preset)[s].values[i];
                Trace_Printf("%4i%s", values[i], values[i] == stored ? " " : "*");
            } else {
                Trace_Printf("%4i ", values[i]);
            }
            // Testing i + 1 puts the break after the 10th and 20th value rather than before the
            // first. The nine blanks line the next row up behind the label.
            if ((i + 1) % kValuesPerLine == 0) {
                Trace_Printf("\n\r         ");
            }
        }
    }
    Trace_Printf("\n\r");
}

// The Global node's client calls fail with a negative code; a count or a slot's answer code is no
// failure of the tool (the preset group's operations differ: they succeed with 0 only).
uint32_t Result(int32_t result) { return result >= 0 ? NO_ERROR : E_TOOL_FAIL; }

// Listings print from copies: the console may be slow to take text, and the main task must
// not wait for it on the model lock.
struct Snapshot {
    // Both halves are copied under one hold of the lock, so comparing live values with presets
    // never mixes two moments of the model.
    SettingsImage image;
    std::array<ChannelRecord, MODEL_CHANNELS> presets;
};

std::unique_ptr<Snapshot> TakeSnapshot()
{
    // Allocated before the lock is taken, so the lock covers only the two copies. The snapshot
    // lives on the heap because it carries the settings and presets of all channels.
    auto snapshot = std::make_unique<Snapshot>();
    // The guard ends with this function; the caller owns the snapshot and reads it with no lock
    // held.
    ModelLockGuard lock;
    snapshot->image = Model_Image();
    snapshot->presets = Model_PresetImage();
    return snapshot;
}

// The cluster listings: one heading, then a row per device that starts alike and ends with
// the listing's own columns.
template <typename Columns>
void ListDevices(const char* heading, int dashes, Columns columns)
{
    // The image and every entry handed to the callable are references into this snapshot, so it
    // has to live until the loop is done.
    const auto snapshot = TakeSnapshot();
    const SettingsImage& image = snapshot->image;
    Trace_Printf("CLUSTER [%c]\n\r", ClusterLetter(image));
    Trace_Printf("INDEX ID NAME             SERIAL  PRESENT  %s\n\r", heading);
    Dashes(dashes);
    for (int e = 0; e < DeviceCount(image); ++e) {
        const ClusterDeviceEntry& entry = image.devices[static_cast<size_t>(e)];
        EntryHead(e, entry);
        // The callable gets the line as EntryHead left it, unfinished, and must print the line end
        // itself.
        columns(entry);
    }
}

// The per-channel value listings: the channel argument, then a block per listed channel.
template <typename Block>
uint32_t ListValues(uintptr_t channel, Block block)
{
    int first = 0;
    int last = 0;
    // A refused channel ends the tool before anything is copied or printed.
    if (!ListChannels(channel, &first, &last)) {
        return E_TOOL_FAIL;
    }
    const auto snapshot = TakeSnapshot();
    // The loop includes last, as ListChannels delivers inclusive bounds. The block receives a
    // zero-based index.
    for (int c = first; c <= last; ++c) {
        block(*snapshot, static_cast<size_t>(c));
    }
    return NO_ERROR;
}

// Records of the same shape as the file and preset groups': each one tool's data, not logic to share.
#define LE "\n\r"

const CliToolDescriptor kCluster =
    Cli_ToolDescriptor({.name = "cluster",
                        .group = "net",
                        .function = CliFunction(&NetCli_Cluster),
                        .help = "List cluster devices",
                        .usage = "use: cluster" LE CLI_DASHES LE "list devices in cluster" LE});
const CliToolDescriptor kObserver = Cli_ToolDescriptor(
    {.name = "observer",
     .group = "net",
     .function = CliFunction(&NetCli_Observer),
     .help = "List observer devices",
     .usage = "use: observer" LE CLI_DASHES LE "list observers in network (Zaveriro and remotes)" LE});
// The pattern goes with the usage text: a lower-case letter stands for a required argument, an
// upper-case one for an argument in brackets that may be left out. Its length must agree with the
// function's parameters.
const CliToolDescriptor kChannel =
    Cli_ToolDescriptor({.name = "channel",
                        .group = "net",
                        .function = CliFunction(&NetCli_Channel),
                        .pattern = "D",
                        .help = "List channel status",
                        .usage = "use: channel [ch 1-64]" LE CLI_DASHES LE "list channel status" LE});
const CliToolDescriptor kSetting =
    Cli_ToolDescriptor({.name = "setting",
                        .group = "net",
                        .function = CliFunction(&NetCli_Setting),
                        .pattern = "D",
                        .help = "List current settings",
                        .usage = "use: setting [ch 1-64]" LE CLI_DASHES LE "list parameter settings for channel" LE});
const CliToolDescriptor kPreset = Cli_ToolDescriptor(
    {.name = "preset",
     .group = "net",
     .function = CliFunction(&NetCli_Preset),
     .pattern = "D",
     .help = "List current channel presets",
     .usage = "use: preset [ch 1-64]" LE CLI_DASHES LE "list parameter settings for current channel preset" LE});
const CliToolDescriptor kSystem =
    Cli_ToolDescriptor({.name = "system",
                        .group = "net",
                        .function = CliFunction(&NetCli_System),
                        .help = "List current system settings",
                        .usage = "use: system" LE CLI_DASHES LE "list system settings for Sonvale" LE});
const CliToolDescriptor kAda =
    Cli_ToolDescriptor({.name = "ada",
                        .group = "net",
                        .function = CliFunction(&NetCli_Ada),
                        .help = "List ADA gains for cluster devices",
                        .usage = "use: ada" LE CLI_DASHES LE "list ADA gains for devices in cluster" LE});
// The three arguments count differently: the device index starts at 0, as the cluster listing
// shows it, while input and channel start at 1.
const CliToolDescriptor kMap =
    Cli_ToolDescriptor({.name = "map",
                        .group = "net",
                        .function = CliFunction(&NetCli_Map),
                        .pattern = "ddd",
                        .help = "Map device input to channel",
                        .usage = "use: map <devIdx> <input> <channel> " LE CLI_DASHES LE
                                 "devIdx : device index found by 'net.dump cluster'" LE "input  : input number (1-8)" LE
                                 "channel: channel number (1-64)" LE});
const CliToolDescriptor kDefaultMap = Cli_ToolDescriptor(
    {.name = "defaultMap",
     .group = "net",
     .function = CliFunction(&NetCli_DefaultMap),
     .help = "Set default channel mapping",
     .usage = "use: defaultMap" LE CLI_DASHES LE "Set default channel mapping for all present inputs" LE});
// The words stand for section numbers that NetCli_Copy tests by value (0 or 6 to 9), so a new word
// here needs that test widened too.
const CliToolDescriptor kCopy = Cli_ToolDescriptor({.name = "copy",
                                                    .group = "net",
                                                    .function = CliFunction(&NetCli_Copy),
                                                    .pattern = "ddK",
                                                    .constants = "all=0,par=6,graph=7,dyn=8,full=9",
                                                    .help = "Copy parameters from src. to dest. channel",
                                                    .usage = "use: copy <srcCh> <dstCh> [group]" LE CLI_DASHES LE
                                                             "dstCh, srcCh: source and dest. channel numbers (1-64)" LE
                                                             "group: all, par, graph, dyn, full parameters" LE});
const CliToolDescriptor kSetCluster =
    Cli_ToolDescriptor({.name = "setCluster",
                        .group = "net",
                        .function = CliFunction(&NetCli_SetCluster),
                        .pattern = "s",
                        .help = "Set cluster Id of this device",
                        .usage = "use: setCluster <clusterId>" LE CLI_DASHES LE "Set clusterId: A - H" LE});
// The numbers 5 to 9 are model classes that NetCli_Refresh shifts into an id. The words remote and
// active lie above 0xF, outside the class range, and are handled as cases of their own.
const CliToolDescriptor kRefresh = Cli_ToolDescriptor(
    {.name = "refresh",
     .group = "net",
     .function = CliFunction(&NetCli_Refresh),
     .pattern = "dKD",
     .constants = "all=0,ch=5,par=6,graph=7,dyn=8,full=9,remote=20,active=21",
     .help = "Refresh parameters for channel",
     .usage = "use: refresh <channel> [group] [forced 0|1]" LE CLI_DASHES LE "channel: channel number (1-64)" LE
              "group  : all, ch, par, graph, dyn, full, remote, active" LE});
const CliToolDescriptor kClear =
    Cli_ToolDescriptor({.name = "clear",
                        .group = "net",
                        .function = CliFunction(&NetCli_Clear),
                        .pattern = "DD",
                        .help = "Clear settings or network cluster and observer lists",
                        .usage = "use: clear [1=settings] [channel] " LE CLI_DASHES LE
                                 "Clear settings or network cluster and observer lists" LE});
// As in refresh, the group numbers are model classes that get shifted by 8; there is no word for
// all, since a value needs one definite class.
const CliToolDescriptor kSet =
    Cli_ToolDescriptor({.name = "set",
                        .group = "net",
                        .function = CliFunction(&NetCli_Set),
                        .pattern = "dkddD",
                        .constants = "on=2,link=3,ch=5,par=6,graph=7,dyn=8,full=9",
                        .help = "Set paramters for channel and parameter",
                        .usage = "use: set <channel> <group> <paramId> <value> [delta=0|1]" LE CLI_DASHES LE
                                 "channel: channel number (1-64)" LE "group  : on, link, ch, par, graph, dyn, full" LE
                                 "paramId: offset into model of group (0-xx)" LE});
const CliToolDescriptor kSetName =
    Cli_ToolDescriptor({.name = "setName",
                        .group = "net",
                        .function = CliFunction(&NetCli_SetName),
                        .pattern = "ds",
                        .help = "Set name of channnel",
                        .usage = "use: setName <channel> <name>" LE CLI_DASHES LE "channel: channel number (1-64)" LE
                                 "name   : name of channel" LE});
const CliToolDescriptor kTest = Cli_ToolDescriptor(
    {.name = "test",
     .group = "net",
     .function = CliFunction(&NetCli_Test),
     .pattern = "dDD",
     .help = "Test network by setting GarphEp gains",
     .usage = "use: test <channel> [delay] [loops]" LE CLI_DASHES LE "channel: channel number (1-64)" LE
              "delay  : delay in ms between setting each value" LE "loops  : number of loops to repeat test" LE});

#undef LE

// A tool defined above reaches the console only through its entry here. The pointers lead into
// constants that last as long as the program and, being defined earlier in the same file, are
// initialized before this table.
const CliDescriptor* const kNetTools[] = {kCluster.data(),    kObserver.data(), kChannel.data(),    kSetting.data(),
                                          kPreset.data(),     kSystem.data(),   kAda.data(),        kMap.data(),
                                          kDefaultMap.data(), kCopy.data(),     kSetCluster.data(), kRefresh.data(),
                                          kClear.data(),      kSet.data(),      kSetName.data(),    kTest.data()};

}  // namespace

uint32_t NetCli_Install() { return ConsoleGroup_Install(kNetTools, "error installing network cli"); }

// Lists one row per device with the channel each of its inputs feeds. The row is completed by the
// lambda that ListDevices calls after the common columns.
uint32_t NetCli_Cluster()
{
    ListDevices("INPUT MAP:  1  2  3  4  5  6  7  8", kClusterDashes, [](const ClusterDeviceEntry& entry) {
        // The blanks after the answer bring the first number under the "1" of the heading;
        // changing either means changing both.
        Trace_Printf("%5s              ", YesNo(entry.present == CLUSTER_PRESENT));
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            const int16_t map = entry.inputMap[static_cast<size_t>(i)];
            // An input shows a channel only when its mask bit is set and the stored map is a valid
            // index. With mask 0x05 and maps 0, 1, 2 the first three columns read 1, -, 3: the
            // second input has a map but its bit is clear.
            if ((entry.inputMask & (1u << i)) != 0 && map >= 0 && map < MODEL_CHANNELS) {
                Trace_Printf(" %2i", map + 1);
            } else {
                Trace_Printf("  -");
            }
        }
        Trace_Printf("\n");
    });
    return NO_ERROR;
}

// Prints a line for each gain pair of a device; only the first stands beside the device's name,
// since each pair ends its own line. The loop runs over adGain and reads daGain at the same index,
// so the two must have equal length.
uint32_t NetCli_Ada()
{
    ListDevices("AD-GAIN  DA-GAIN", kGainDashes, [](const ClusterDeviceEntry& entry) {
        Trace_Printf("%5s  ", YesNo(entry.present == CLUSTER_PRESENT));
        for (size_t pair = 0; pair < entry.adGain.size(); ++pair) {
            Trace_Printf("  %7s  %7s\n", GainText(kAdGainText, entry.adGain[pair]),
                         GainText(kDaGainText, entry.daGain[pair]));
        }
    });
    return NO_ERROR;
}

uint32_t NetCli_Observer()
{
    // Holds copies only, with no pointer back to the observer's record, so the rows stay valid
    // after the lock is released even if that observer is cleared.
    struct Row {
        std::string name;
        uint32_t serial;
        bool active;
        uint32_t slot;
        int32_t endpoint;
        int32_t filter;
        uint32_t counts[2];
        uint32_t states[2];
        std::vector<int32_t> meters;
    };
    std::vector<Row> rows;
    {
        ModelLockGuard lock;
        for (int o = 0; o < GLOB_OBSERVERS; ++o) {
            const ObserverRecord* observer = Glob_Observer(o);
            // Free records, and slots for which no record is returned, get no row.
            if (observer == nullptr || observer->state == OBSERVER_FREE) {
                continue;
            }
            // A peer's name, escaped like every other listing's, so its control bytes never reach
            // the operator's terminal.
            Row row{
                Text_EscapedField(observer->info.name, sizeof observer->info.name),
                observer->info.serial,
                observer->updatesEnabled != 0,
                observer->slotEndpoint,
                observer->targetEndpoint,
                observer->channelFilter,
                {observer->buffers[0].count, observer->buffers[1].count},
                {static_cast<uint32_t>(observer->buffers[0].state), static_cast<uint32_t>(observer->buffers[1].state)},
                {}};
            // The stored count is limited at both ends before it is used as a length: at most the
            // array's size here, and at least 0 in the next statement. A count of -1 thus copies
            // nothing instead of forming a range that ends before it starts.
            const int meters =
                std::min<int>(observer->meterChannelCount, static_cast<int>(std::size(observer->meterChannels)));
            row.meters.assign(observer->meterChannels, observer->meterChannels + std::max(meters, 0));
            rows.push_back(std::move(row));
        }
    }
    // The number in brackets comes from its own call, not from the rows, which hold every record
    // that is not free.
    Trace_Printf("OBSERVERS [%i]\n\r", Glob_AcceptedObservers());
    Trace_Printf("NAME            SERIAL  ACTIVE  SLOT  EP  CH  NUM PARAMS  METER CHANNELS\n\r");
    Dashes(kObserverDashes);
    for (const Row& row : rows) {
        Trace_Printf("%15s %7i ", row.name.c_str(), static_cast<int>(row.serial));
        Trace_Printf("%6s  ", YesNo(row.active));
        // Under NUM PARAMS stand the counts of the observer's two buffers, then in brackets the
        // states of the same two.
        Trace_Printf("  %2i  %2i  %2i  %3i,%3i [%i,%i] ", static_cast<int>(row.slot), row.endpoint, row.filter,
                     static_cast<int>(row.counts[0]), static_cast<int>(row.counts[1]), static_cast<int>(row.states[0]),
                     static_cast<int>(row.states[1]));
        if (row.meters.empty()) {
            Trace_Printf("No request");
        }
        // Meter channels are stored from 0 and shown from 1, as in the other listings.
        for (int32_t channel : row.meters) {
            Trace_Printf("%i ", channel + 1);
        }
        Trace_Printf("\n");
    }
    return NO_ERROR;
}

// Prints one line of state per channel. It calls ListChannels itself instead of going through
// ListValues, because it answers a channel number that is too high differently and prints one
// heading for all rows.
uint32_t NetCli_Channel(uintptr_t channel)
{
    int first = 0;
    int last = 0;
    if (!ListChannels(channel, &first, &last)) {
        // A channel above 64 lists nothing; the tool itself has not failed.
        return ConsoleGroup_Signed(channel) > MODEL_CHANNELS ? NO_ERROR : E_TOOL_FAIL;
    }
    const auto snapshot = TakeSnapshot();
    const SettingsImage& image = snapshot->image;
    Trace_Printf("CHANNEL STATE [%6i]\n\r", image.changeCounter);
    Dashes(kObserverDashes);
    Trace_Printf("Channel State   Present On  Link Map   Color   Channel name  Preset name\n\r");
    for (int c = first; c <= last; ++c) {
        const ChannelRecord& record = image.channels[static_cast<size_t>(c)];
        // The colour passes through uint16_t first so that a negative value is not sign-extended:
        // -1 prints as 0xffff, not 0xffffffff. Apart from the channel number, the numeric fields
        // are shown as stored.
        Trace_Printf("[%2i]    [%6i]  [%i]   [%i] [%i]  [%2i] [0x%04x] %12s %15s\n\r", c + 1, record.counter,
                     record.present, record.on, record.link, record.inputIndex,
                     static_cast<unsigned>(static_cast<uint16_t>(record.colour)), Text(record.name).c_str(),
                     Text(image.presetNames[static_cast<size_t>(c)].text).c_str());
    }
    return NO_ERROR;
}

// Shows the live values of each listed channel against its current preset, both from the same
// snapshot, so a '*' marks a value changed since or apart from the preset.
uint32_t NetCli_Setting(uintptr_t channel)
{
    return ListValues(channel, [](const Snapshot& snapshot, size_t c) {
        const ChannelRecord& record = snapshot.image.channels[c];
        Trace_Printf("CHANNEL [%i] Present [%s]\n\r", static_cast<int>(c) + 1, YesNo(record.present != 0));
        Dashes(kSettingDashes);
        PrintValues(record, &snapshot.presets[c]);
    });
}

// Prints the stored preset values themselves; the null second record turns the marks off. The
// preset's name comes from the settings image, its values from the preset copy.
uint32_t NetCli_Preset(uintptr_t channel)
{
    return ListValues(channel, [](const Snapshot& snapshot, size_t c) {
        Trace_Printf("PRESET CH[%i] %s\n\r", static_cast<int>(c) + 1, Text(snapshot.image.presetNames[c].text).c_str());
        Dashes(kSettingDashes);
        PrintValues(snapshot.presets[c], nullptr);
    });
}

uint32_t NetCli_System()
{
    // Starts at 0, so the heading has a defined number even if the call below leaves it untouched.
    uint32_t serial = 0;
    LocalNode_GetInfo(nullptr, &serial);
    const auto snapshot = TakeSnapshot();
    const SettingsImage& image = snapshot->image;
    const auto& c00 = image.c00;
    Trace_Printf("SYSTEM SETTINGS [SN%i]\n\r", static_cast<int>(serial));
    Dashes(kSettingDashes);
    Trace_Printf("Cluster Id      :  %c\n\r", ClusterLetter(image));
    struct Row {
        const char* label;
        int index;
    };
    // Each row pairs a label with its place in c00, so the listing order is independent of the
    // SYS_ numbering. The labels are padded to 16 characters to keep the colons in line, with the
    // cluster line above as well.
    static constexpr Row kRows[] = {
        {"Active Channel  ", SYS_ACTIVE_CHANNEL},   {"Sync Channel    ", SYS_SYNC_CHANNEL},
        {"Input Mode      ", SYS_INPUT_MODE},       {"Sample Rate     ", SYS_SAMPLE_RATE},
        {"Clock Source    ", SYS_CLOCK_SOURCE},     {"Intense LCD     ", SYS_INTENSE_LCD},
        {"Intense LED     ", SYS_INTENSE_LED},      {"Show Preset Name", SYS_SHOW_PRESET_NAME},
        {"Show Graph      ", SYS_SHOW_GRAPH},       {"Framerate       ", SYS_FRAMERATE},
        {"AES Sample Rate ", SYS_AES_SAMPLE_RATE},  {"Clock E. Policy ", SYS_CLOCK_POLICY},
        {"Graph Width Mode", SYS_GRAPH_WIDTH_MODE}, {"Lock Key        ", SYS_LOCK_KEY},
        {"Lock Level      ", SYS_LOCK_LEVEL},
    };
    for (const Row& row : kRows) {
        Trace_Printf("%s:  %i\n\r", row.label, c00[static_cast<size_t>(row.index)]);
    }
    Trace_Printf("\n\r");
    return NO_ERROR;
}

uint32_t NetCli_Map(uintptr_t index, uintptr_t input, uintptr_t channel)
{
    // The device index is typed from 0, as the cluster listing shows it.
    const intptr_t entry = ConsoleGroup_Signed(index);
    int32_t inputIndex = 0;
    int32_t target = 0;
    // Only the lower bound of the device index can be tested here; the upper one depends on the
    // device count, which has to be read under the lock.
    if (entry < 0 || !ConsoleGroup_Index(input, CLUSTER_INPUTS, &inputIndex) ||
        !ConsoleGroup_Index(channel, MODEL_CHANNELS, &target)) {
        return E_TOOL_FAIL;
    }
    // The device is passed on by name, so the name is copied out while the lock is held. A
    // reference into the image could change once the lock is released.
    std::array<char, NODE_NAME_SIZE> name{};
    {
        ModelLockGuard lock;
        const SettingsImage& image = Model_Image();
        // The comparison uses the full intptr_t, so a very large typed index is refused before it
        // is cast and used.
        if (entry >= DeviceCount(image)) {
            return E_TOOL_FAIL;
        }
        // The last byte is overwritten with a terminator, because a name that fills the whole
        // field would otherwise run on past the array when read as a C string.
        name = image.devices[static_cast<size_t>(entry)].node.name;
        name.back() = '\0';
    }
    // A client call: made without the model lock, which the main task needs to answer.
    return Result(Glob_MapInput(name.data(), inputIndex, target));
}

uint32_t NetCli_DefaultMap() { return Result(Glob_DefaultMap()); }

uint32_t NetCli_Copy(uintptr_t source, uintptr_t destination, uintptr_t group)
{
    int32_t from = 0;
    int32_t to = 0;
    const intptr_t section = ConsoleGroup_Signed(group);
    // Section 5, the channel class that refresh and set accept, is refused here. The test also
    // keeps negative numbers away from the cast to uint32_t below.
    const bool knownGroup = section == 0 || (section >= 6 && section <= 9);
    if (!ConsoleGroup_Index(source, MODEL_CHANNELS, &from) || !ConsoleGroup_Index(destination, MODEL_CHANNELS, &to) ||
        !knownGroup) {
        return E_TOOL_FAIL;
    }
    // The destination goes first in this call, the reverse of the order typed on the console.
    return Result(Glob_CopyChannel(to, from, ModelClass_OfSection(static_cast<uint32_t>(section))));
}

uint32_t NetCli_SetCluster(uintptr_t text)
{
    const char* letters = ConsoleGroup_Text(text);
    // Only the first character counts, so "BC" acts as "B". Lower case is refused, and so is an
    // empty text, whose terminator lies below 'A'.
    if (letters == nullptr || letters[0] < 'A' || letters[0] > 'Z') {
        return E_TOOL_FAIL;
    }
    return Result(Glob_SetCluster(letters[0]));
}

// Builds the list of model ids that the chosen group stands for and asks for them with
// Glob_GetChannel. Group 0 passes no list at all, the words remote and active have fixed lists,
// and any other group becomes a single class id.
uint32_t NetCli_Refresh(uintptr_t channel, uintptr_t group, uintptr_t forced)
{
    int32_t target = 0;
    const intptr_t kind = ConsoleGroup_Signed(group);
    const intptr_t invalidate = ConsoleGroup_Signed(forced);
    // The forced argument must be exactly 0 or 1; other numbers are refused rather than read as
    // yes.
    if (!ConsoleGroup_Index(channel, MODEL_CHANNELS, &target) || invalidate < 0 || invalidate > 1) {
        return E_TOOL_FAIL;
    }
    const int32_t force = static_cast<int32_t>(invalidate);
    if (kind == 0) {
        return Result(Glob_GetChannel(target, 0, nullptr, force));
    }
    if (kind == NETCLI_REFRESH_REMOTE) {
        uint32_t ids[] = {MODEL_CLASS_INPUT,   MODEL_CLASS_ON,  MODEL_CLASS_LINK, MODEL_CLASS_PRESENT,
                          MODEL_CLASS_CHANNEL, MODEL_CLASS_GEQ, MODEL_CLASS_NAME};
        return Result(Glob_GetChannel(target, static_cast<int32_t>(std::size(ids)), ids, force));
    }
    if (kind == NETCLI_REFRESH_ACTIVE) {
        // This asks for one system value, not a channel's, so the call names all channels. The
        // channel argument has been checked above but plays no part here.
        uint32_t ids[] = {MODEL_CLASS_SYSTEM | SYS_ACTIVE_CHANNEL};
        return Result(Glob_GetChannel(MODEL_ALL_CHANNELS, 1, ids, force));
    }
    // This test has to follow the two special words, whose numbers 20 and 21 it would refuse.
    if (kind < 1 || kind > 0xF) {
        return E_TOOL_FAIL;
    }
    // The class sits above the low byte of an id, so group 6 becomes 0x600.
    uint32_t ids[] = {static_cast<uint32_t>(kind) << 8};
    return Result(Glob_GetChannel(target, 1, ids, force));
}

uint32_t NetCli_Clear(uintptr_t settings, uintptr_t channel)
{
    int32_t target = 0;
    // The channel is checked in both modes, so a bad one fails the tool even when only the network
    // lists are to be cleared.
    if (!ConsoleGroup_ChannelOrAll(channel, &target)) {
        return E_TOOL_FAIL;
    }
    // Zero clears the lists; any other number goes on to the settings' defaults, not just 1.
    if (settings == 0) {
        // One hold of the lock covers the cluster entries and the observers, so a task that takes
        // the lock never finds just one of the two cleared.
        ModelLockGuard lock;
        // Unlike a new cluster letter, clearing leaves the entries' gains at 0.
        Glob_ClearClusterEntries(0, 0);
        for (int o = 0; o < GLOB_OBSERVERS; ++o) {
            Glob_ClearObserver(o);
        }
        return NO_ERROR;
    }
    return Result(Setting_SectionDefaults(target, 0));
}

uint32_t NetCli_Set(uintptr_t channel, uintptr_t group, uintptr_t index, uintptr_t value, uintptr_t delta)
{
    int32_t target = 0;
    const intptr_t cls = ConsoleGroup_Signed(group);
    const intptr_t parameter = ConsoleGroup_Signed(index);
    const intptr_t number = ConsoleGroup_Signed(value);
    // The class must fit one hex digit and the parameter one byte, the places they take in an id.
    // The value is compared at full width, so a number beyond 32 bits is refused, not cut short.
    if (!ConsoleGroup_Index(channel, NETCLI_ALL_CHANNELS, &target) || cls < 1 || cls > 0xF || parameter < 0 ||
        parameter > 0xFF || number < INT32_MIN || number > INT32_MAX) {
        return E_TOOL_FAIL;
    }
    // Group 6 with parameter 3 hands over 0x600 and 3. Any non-zero delta selects the adding mode,
    // which then travels inside the id.
    const uint32_t id = ModelId_Make(static_cast<uint32_t>(cls) << 8, static_cast<uint32_t>(parameter),
                                     delta != 0 ? MODEL_MODE_ADD : MODEL_MODE_SET);
    const int32_t v = static_cast<int32_t>(number);
    // Held over both the change and its queueing, so changes made under this lock are queued in
    // the order in which the model took them.
    ModelLockGuard lock;
    if (Glob_SetValue(target, id, v) < 0) {
        return E_TOOL_FAIL;
    }
    // Reached only when the model accepted the value. The id and number are the same as those set,
    // so with delta the queue gets the step and not the resulting value.
    ObserverQueue_Value(target, id, v);
    return NO_ERROR;
}

uint32_t NetCli_SetName(uintptr_t channel, uintptr_t name)
{
    int32_t target = 0;
    // Not ConsoleGroup_Text: an empty name is a name (it clears the channel's), only a missing
    // one is refused.
    const char* text = reinterpret_cast<const char*>(name);
    if (!ConsoleGroup_Index(channel, NETCLI_ALL_CHANNELS, &target) || text == nullptr) {
        return E_TOOL_FAIL;
    }
    // As in NetCli_Set, the name is set and queued under one hold of the lock, and a refused name
    // is not queued.
    ModelLockGuard lock;
    if (Glob_SetString(target, MODEL_CLASS_NAME, text) < 0) {
        return E_TOOL_FAIL;
    }
    ObserverQueue_String(target, MODEL_CLASS_NAME, text);
    return NO_ERROR;
}

// Sweeps all graphic equalizer bands of a channel through a range of gains, queueing each accepted
// change for the observers. The earlier gains are not put back: a full run leaves the bands at 47.
uint32_t NetCli_Test(uintptr_t channel, uintptr_t delayMs, uintptr_t loops)
{
    int32_t target = 0;
    uint32_t delay = 0;
    // Loops counts repeats after the first pass (0 runs once), unlike the preset group's toggle
    // times, which counts the passes themselves.
    const intptr_t rounds = ConsoleGroup_Signed(loops);
    if (!ConsoleGroup_Index(channel, NETCLI_ALL_CHANNELS, &target) || !ConsoleGroup_Milliseconds(delayMs, &delay) ||
        rounds < 0 || rounds >= INT32_MAX) {
        return E_TOOL_FAIL;
    }
    // The sweep counts from the first id to the last, which relies on the bands having consecutive
    // ids.
    constexpr uint32_t kFirstBand = ModelId_GeqGain(0);
    constexpr uint32_t kLastBand = ModelId_GeqGain(MODEL_GEQ_BANDS - 1);
    // The <= gives one pass more than the typed number: 0 runs once, 2 runs three times.
    for (intptr_t round = 0; round <= rounds && !Task_StopRequested(); ++round) {
        // The gain goes -48, -43 and so on up to 47, 20 steps in all, so a pass sleeps 20 times
        // MODEL_GEQ_BANDS delays. A stop request is seen between gains, not between bands, so the
        // current row of bands is finished first.
        for (int gain = -48; gain <= 47 && !Task_StopRequested(); gain += 5) {
            for (uint32_t id = kFirstBand; id <= kLastBand; ++id) {
                {
                    // The inner braces release the lock before the sleep; otherwise the main task
                    // would be kept from the model for the whole delay.
                    ModelLockGuard lock;
                    // A refused value is passed over without being queued, and the test carries
                    // on.
                    if (Glob_SetValue(target, id, gain) >= 0) {
                        ObserverQueue_Value(target, id, gain);
                    }
                }
                Task_Sleep(delay);
            }
        }
    }
    return NO_ERROR;
}
