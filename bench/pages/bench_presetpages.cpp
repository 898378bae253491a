// The preset pages' library: a root of 100 folders, one of them holding 400 channel presets,
// read as the Recall page reads it on every activation (both lists read, sorted by visible name,
// the selection found again by name) with the seven rows of the list painted, beside a bare
// directory read and sort of the same two folders; and the unique name a quick store proposes
// when Vocal and Vocal(2)..Vocal(401) exist, beside a lookup that finds the same name by binary
// search in the same list.
#include "device/model/FsPort.h"
#include "pages/presets/PresetLib.h"
#include "pages/presets/PresetPageParts.h"
#include "pages/presets/RecallPage.h"
#include "panel/draw/Lcd.h"
#include "panel/draw/Palette.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Root {
    Root()
    {
        char pattern[] = "/tmp/bench-presets-XXXXXX";
        path = ::mkdtemp(pattern);
        for (int i = 0; i < 99; ++i) {
            std::filesystem::create_directory(path + "/Folder " + std::to_string((i * 37) % 100) + "_" +
                                              std::to_string(i));
        }
        std::filesystem::create_directory(path + "/many");
        for (int i = 0; i < 400; ++i) {
            const std::string name = "Preset " + std::to_string((i * 7919) % 1000) + "_" + std::to_string(i);
            std::ofstream(path + "/many/" + (i % 10 == 0 ? "^" : "") + name + ".pch") << "x";
        }
        FsPort_SetRoot(path);
        std::snprintf(PresetLib_State().folder, kPresetNameSize, "many");
        std::snprintf(PresetLib_State().preset, kPresetNameSize, "Preset 500");
        // The list painted as the page paints it, into the frame buffer.
        Lcd_Init(nullptr);
        ScreenPainter_SetPointer(&ScreenPainter_Instance()->base.head);
        PageRecord_InitStatic(&page, nullptr, nullptr, kImageRecall);
        PresetListPanel_Build(&list, &page.head, &RecallList_Proc, &RecallPage_ListCell, kColourFocus);
    }
    ~Root() { std::filesystem::remove_all(path); }
    std::string path;
    PageRecord page;
    PresetListPanel list;
};

Root& TheRoot()
{
    static Root root;
    return root;
}

void BM_PresetFolderShown(benchmark::State& state)
{
    Root& root = TheRoot();
    for (auto _ : state) {
        PresetLib_Reload();
        Ui_Send(&root.list.panel.head, UiMsg_Paint, 0, 0, 0);
        benchmark::DoNotOptimize(PresetLib_State().presetIndex);
    }
    state.counters["folders"] = static_cast<double>(PresetLib_State().folders.size());
    state.counters["presets"] = static_cast<double>(PresetLib_State().presets.size());
}
BENCHMARK(BM_PresetFolderShown)->Unit(benchmark::kMicrosecond);

// The same two folders read bare: every name of the root that is a folder, every ".pch" of the
// preset folder, each list sorted.
void BM_BareFolderRead(benchmark::State& state)
{
    const std::string root = TheRoot().path;
    std::vector<std::string> folders;
    std::vector<std::string> presets;
    for (auto _ : state) {
        folders.clear();
        presets.clear();
        DIR* dir = opendir(root.c_str());
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_type == DT_DIR && entry->d_name[0] != '.') {
                folders.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
        dir = opendir((root + "/many").c_str());
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name.size() > 4 && name.substr(name.size() - 4) == ".pch") {
                presets.emplace_back(name.substr(0, name.size() - 4));
            }
        }
        closedir(dir);
        std::sort(folders.begin(), folders.end());
        std::sort(presets.begin(), presets.end());
        benchmark::DoNotOptimize(presets.data());
    }
    state.counters["folders"] = static_cast<double>(folders.size());
    state.counters["presets"] = static_cast<double>(presets.size());
}
BENCHMARK(BM_BareFolderRead)->Unit(benchmark::kMicrosecond);

PresetList VocalList()
{
    PresetList list{{"Vocal", false}};
    for (int i = 2; i <= 401; ++i) {
        list.push_back({"Vocal(" + std::to_string(i) + ")", false});
    }
    PresetList_Sort(&list);
    return list;
}

void BM_MakeUniqueName(benchmark::State& state)
{
    const PresetList list = VocalList();
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PresetName_MakeUnique("Vocal", true, list, &out));
    }
    if (out != "Vocal(402)") {
        state.SkipWithError("unexpected proposal");
    }
}
BENCHMARK(BM_MakeUniqueName)->Unit(benchmark::kMicrosecond);

// The same candidates, each looked up by binary search in the sorted list.
void BM_UniqueNameBySearch(benchmark::State& state)
{
    const PresetList list = VocalList();
    std::string out;
    for (auto _ : state) {
        for (int n = 2;; ++n) {
            out = "Vocal(" + std::to_string(n) + ")";
            const auto at =
                std::lower_bound(list.begin(), list.end(), out,
                                 [](const PresetEntry& e, const std::string& name) { return e.name < name; });
            if (at == list.end() || at->name != out) {
                break;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_UniqueNameBySearch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int c, char** v)
{
    BenchRatio_Show("BM_PresetFolderShown", "", "us", 1000);
    BenchRatio_Pair("BM_PresetFolderShown", "BM_BareFolderRead");
    BenchRatio_Show("BM_MakeUniqueName", "", "us", 1000);
    BenchRatio_Pair("BM_MakeUniqueName", "BM_UniqueNameBySearch");
    return BenchRatio_Main(c, v);
}
