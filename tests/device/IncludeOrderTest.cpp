// The files of the station depend on each other in one direction only. Within the device, panel
// and pages layers, taking a header and its source file as one unit, no unit reaches itself again
// through the units it includes, and no folder reaches itself again through the folders its files
// include; and across src/, no file includes a header of a layer (or of a sub-layer of the panel)
// above its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSrc = fs::path(SONVALE_SOURCE_DIR) / "src";

// Every header and source below src/<folder>, as paths relative to src/ ("panel/object/UiObject.h").
std::vector<std::string> SourceFiles(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(kSrc / folder)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) {
            files.push_back(fs::relative(entry.path(), kSrc).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The project headers a file includes ("#include \"device/model/Model.h\"").
std::vector<std::string> ProjectIncludes(const std::string& file)
{
    std::vector<std::string> included;
    std::ifstream in(kSrc / file);
    const std::string prefix = "#include \"";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            included.push_back(line.substr(prefix.size(), line.find('"', prefix.size()) - prefix.size()));
        }
    }
    return included;
}

// Every file of a layer -> the project headers it includes.
using Includes = std::map<std::string, std::vector<std::string>>;

Includes LayerFiles(const std::string& layer)
{
    Includes includes;
    for (const std::string& file : SourceFiles(layer)) {
        includes[file] = ProjectIncludes(file);
    }
    return includes;
}

using Graph = std::map<std::string, std::set<std::string>>;

// What groupOf makes of each file (its unit, its folder) -> the groups of the other files of the
// layer that it includes. Headers from outside the layer are left out.
template <typename GroupOf>
Graph GroupIncludes(const Includes& includes, GroupOf groupOf)
{
    Graph edges;
    for (const auto& [file, included] : includes) {
        const std::string group = groupOf(file);
        edges[group];
        for (const std::string& header : included) {
            if (includes.count(header) != 0 && groupOf(header) != group) {
                edges[group].insert(groupOf(header));
            }
        }
    }
    return edges;
}

// Unit (path without extension) -> the units of the same layer its files include.
Graph UnitIncludes(const Includes& includes)
{
    return GroupIncludes(includes, [](const std::string& file) { return file.substr(0, file.rfind('.')); });
}

// Folder ("device/notify", "pages/eq/engine") -> the other folders of the same layer its files
// include. A sub-folder is a folder of its own: it may stand below or above its parent.
Graph FolderIncludes(const Includes& includes)
{
    return GroupIncludes(includes, [](const std::string& file) { return file.substr(0, file.rfind('/')); });
}

// A path node -> ... -> node, or empty when there is none.
std::vector<std::string> FindCycle(const Graph& edges)
{
    std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    auto visit = [&](auto&& self, const std::string& unit) -> bool {
        state[unit] = 1;
        path.push_back(unit);
        for (const std::string& next : edges.at(unit)) {
            if (state[next] == 1) {
                cycle.assign(std::find(path.begin(), path.end(), next), path.end());
                cycle.push_back(next);
                return true;
            }
            if (state[next] == 0 && self(self, next)) {
                return true;
            }
        }
        path.pop_back();
        state[unit] = 2;
        return false;
    };
    for (const auto& [unit, next] : edges) {
        if (state[unit] == 0 && visit(visit, unit)) {
            break;
        }
    }
    return cycle;
}

std::string CycleText(const Graph& edges)
{
    std::string text;
    for (const std::string& node : FindCycle(edges)) {
        text += (text.empty() ? "" : " -> ") + node;
    }
    return text;
}

Includes CheckedLayerFiles(const std::string& layer)
{
    Includes includes = LayerFiles(layer);
    EXPECT_GT(includes.size(), 10u) << "the " << layer << " sources were not found under " << kSrc;
    return includes;
}

// The layers whose folders stand in one order (no folder includes one that includes it back).
constexpr const char* kFolderOrderedLayers[] = {"device", "panel", "pages"};

// The layers from the bottom up; the device's folders (model, notify, services, presets, bridge,
// console, host, programs), the panel's sub-layers (its message codes at the top of its folder,
// then draw, object, widgets, root) and the pages' folders (the EQ engine, eq, channel, setup,
// views, then the page families, then what the programs build from them) each build on the ones
// before. A file may include its own tier and the tiers before it, except that a tier marked
// alone includes nothing but itself (the EQ engine is a library that links nothing), and tiers
// marked peers (the page families) include none of each other.
struct Tier {
    const char* prefix;
    bool alone = false;
    bool peer = false;
};
constexpr Tier kTiers[] = {
    {"platform/"},
    {"VQKernel/"},
    {"VQCli/"},
    {"RORiv/"},
    {"device/"},
    {"device/model/"},
    {"device/notify/"},
    {"device/services/"},
    {"device/presets/"},
    {"device/bridge/"},
    {"device/console/"},
    {"device/host/"},
    {"device/programs/"},
    {"panel/"},
    {"panel/draw/"},
    {"panel/object/"},
    {"panel/widgets/"},
    {"panel/root/"},
    {"pages/eq/engine/", true},
    {"pages/eq/"},
    {"pages/channel/"},
    {"pages/setup/"},
    {"pages/views/"},
    {"pages/geq/", false, true},
    {"pages/peq/", false, true},
    {"pages/presets/", false, true},
    {"pages/global/", false, true},
    {"pages/local/", false, true},
    {"pages/"},
    {"shell/"},
};

// Index of the tier a path under src/ belongs to (longest prefix), or -1.
int TierOf(const std::string& path)
{
    int best = -1;
    size_t bestLength = 0;
    for (int i = 0; i < static_cast<int>(std::size(kTiers)); ++i) {
        const std::string prefix = kTiers[i].prefix;
        if (path.rfind(prefix, 0) == 0 && prefix.size() > bestLength) {
            best = i;
            bestLength = prefix.size();
        }
    }
    return best;
}

// A tier's rank: its place, or for peers the place of the first of their run.
int RankOf(int tier)
{
    while (tier > 0 && kTiers[tier].peer && kTiers[tier - 1].peer) {
        --tier;
    }
    return tier;
}

// "file includes header" for every include of a tier above the file's own (or outside an alone tier).
std::vector<std::string> UpwardIncludes(const std::vector<std::string>& files,
                                        const std::map<std::string, std::vector<std::string>>& includes)
{
    std::vector<std::string> upward;
    for (const std::string& file : files) {
        const int own = TierOf(file);
        for (const std::string& included : includes.at(file)) {
            const int tier = TierOf(included);
            if (own < 0 || tier < 0) {
                continue;
            }
            const bool above = RankOf(tier) > RankOf(own);
            const bool otherPeer = RankOf(tier) == RankOf(own) && tier != own;
            if (above || otherPeer || (kTiers[own].alone && tier != own)) {
                upward.push_back(file + " includes " + included);
            }
        }
    }
    return upward;
}

}  // namespace

TEST(IncludeOrder, NoIncludeCycleBetweenFilesOfTheDeviceLayer)
{
    EXPECT_EQ(CycleText(UnitIncludes(CheckedLayerFiles("device"))), "");
}

TEST(IncludeOrder, NoIncludeCycleBetweenFilesOfThePanelLayer)
{
    EXPECT_EQ(CycleText(UnitIncludes(CheckedLayerFiles("panel"))), "");
}

TEST(IncludeOrder, NoIncludeCycleBetweenFilesOfThePagesLayer)
{
    EXPECT_EQ(CycleText(UnitIncludes(CheckedLayerFiles("pages"))), "");
}

TEST(IncludeOrder, NoFolderIncludesOneThatIncludesItBack)
{
    for (const char* layer : kFolderOrderedLayers) {
        EXPECT_EQ(CycleText(FolderIncludes(CheckedLayerFiles(layer))), "") << "in the " << layer << " layer";
    }
}

TEST(IncludeOrder, NoFileIncludesAHeaderOfALayerAboveItsOwn)
{
    std::vector<std::string> files;
    std::map<std::string, std::vector<std::string>> includes;
    for (const Tier& tier : kTiers) {
        const std::string folder = std::string(tier.prefix).substr(0, std::string(tier.prefix).find('/'));
        if (includes.count(folder) == 0 && fs::exists(kSrc / folder)) {
            includes[folder];  // marks the top folder as read
            for (const std::string& file : SourceFiles(folder)) {
                files.push_back(file);
                includes[file] = ProjectIncludes(file);
            }
        }
    }
    ASSERT_GT(files.size(), 100u) << "the sources were not found under " << kSrc;
    EXPECT_EQ(UpwardIncludes(files, includes), std::vector<std::string>{});
}

TEST(IncludeOrder, ACycleIsFound)
{
    const Graph edges = {{"Setting", {"Model"}},
                         {"Model", {}},
                         {"Sys", {"Model", "Setting"}},
                         {"Net", {"Cluster"}},
                         {"Cluster", {"Net"}}};
    EXPECT_EQ(FindCycle(edges), (std::vector<std::string>{"Cluster", "Net", "Cluster"}));
}

TEST(IncludeOrder, AnUpwardIncludeIsFound)
{
    const std::vector<std::string> files = {
        "device/model/Model.cpp",       "device/services/ChanApply.cpp", "panel/object/UiObject.cpp",
        "panel/draw/Lcd.cpp",           "pages/eq/engine/EqGrid.cpp",    "pages/eq/EqGraph.cpp",
        "pages/channel/ChannelBar.cpp", "pages/geq/GeqPage.cpp",         "pages/local/LocalView.cpp"};
    const std::map<std::string, std::vector<std::string>> includes = {
        {"device/model/Model.cpp", {"device/model/Model.h", "panel/object/UiObject.h"}},
        {"device/services/ChanApply.cpp", {"device/notify/UiNotify.h", "device/presets/Preset.h"}},
        {"panel/object/UiObject.cpp", {"device/model/Model.h", "VQKernel/VQTime.h"}},
        {"panel/draw/Lcd.cpp", {"panel/widgets/Frame.h", "panel/UiCodes.h"}},
        {"pages/eq/engine/EqGrid.cpp", {"pages/eq/engine/EqEngineState.h", "panel/draw/Geometry.h"}},
        {"pages/eq/EqGraph.cpp", {"pages/eq/engine/EqResponseEngine.h", "panel/root/UiRoot.h"}},
        {"pages/channel/ChannelBar.cpp", {"pages/eq/EqGraph.h", "pages/setup/SetupPage.h"}},
        {"pages/geq/GeqPage.cpp", {"pages/views/ChannelPage.h", "pages/peq/ParEqGraph.h"}},
        {"pages/local/LocalView.cpp", {"pages/global/GlobalGrid.h", "pages/PagesProgram.h"}}};
    EXPECT_EQ(UpwardIncludes(files, includes),
              (std::vector<std::string>{"device/model/Model.cpp includes panel/object/UiObject.h",
                                        "device/services/ChanApply.cpp includes device/presets/Preset.h",
                                        "panel/draw/Lcd.cpp includes panel/widgets/Frame.h",
                                        "pages/eq/engine/EqGrid.cpp includes panel/draw/Geometry.h",
                                        "pages/channel/ChannelBar.cpp includes pages/setup/SetupPage.h",
                                        "pages/geq/GeqPage.cpp includes pages/peq/ParEqGraph.h",
                                        "pages/local/LocalView.cpp includes pages/global/GlobalGrid.h",
                                        "pages/local/LocalView.cpp includes pages/PagesProgram.h"}));
}

// A folder circle in each layer: directly between two folders, or through a third; files that
// include each other inside one folder, and folders that include one way, make none.
TEST(IncludeOrder, AFolderCircleIsFoundInEachLayer)
{
    struct Case {
        const char* layer;
        Includes includes;
        std::string circle;
    };
    const Case cases[] = {
        {"device",
         {{"device/notify/UiNotify.cpp", {"device/notify/UiNotify.h", "device/services/ChanApply.h"}},
          {"device/notify/UiNotify.h", {}},
          {"device/services/ChanApply.cpp", {"device/services/ChanApply.h", "device/notify/UiNotify.h"}},
          {"device/services/ChanApply.h", {}}},
         "device/notify -> device/services -> device/notify"},
        {"panel",
         {{"panel/UiCodes.h", {}},
          {"panel/draw/Lcd.cpp", {"panel/UiCodes.h", "panel/object/UiObject.h"}},
          {"panel/draw/Lcd.h", {}},
          {"panel/object/UiObject.cpp", {"panel/widgets/Frame.h"}},
          {"panel/object/UiObject.h", {"panel/draw/Lcd.h"}},
          {"panel/widgets/Frame.h", {"panel/object/UiObject.h"}}},
         "panel/draw -> panel/object -> panel/draw"},
        {"pages",
         {{"pages/channel/ChannelBar.cpp", {"pages/views/UiSettings.h"}},
          {"pages/views/UiSettings.h", {"pages/setup/SetupParams.h"}},
          {"pages/setup/SetupParams.h", {"pages/channel/ChannelStatus.h"}},
          {"pages/channel/ChannelStatus.h", {}},
          {"pages/eq/engine/EqGrid.cpp", {"pages/eq/EqGraph.h"}},
          {"pages/eq/EqGraph.h", {}}},
         "pages/channel -> pages/views -> pages/setup -> pages/channel"},
        {"device",
         {{"device/model/Model.cpp", {"device/model/Model.h", "device/model/Setting.h"}},
          {"device/model/Model.h", {"device/model/Setting.h"}},
          {"device/model/Setting.h", {"device/model/Model.h"}},
          {"device/host/AppHost.cpp", {"device/model/Model.h", "device/bridge/ParamBridge.h"}},
          {"device/bridge/ParamBridge.h", {"device/model/Model.h"}}},
         ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CycleText(FolderIncludes(c.includes)), c.circle) << "in the " << c.layer << " layer";
    }
}
