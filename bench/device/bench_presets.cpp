// Presets: a scene recall of 64 channels (file read, version checks, model writes and the
// queueing with no observers; the queue waits return at once), shown on its own since the bare
// read of the same file is a small part of it, and a folder of 400 channel presets listed, sorted and cut to the first 100 beside the
// same steps done bare.
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/services/ChanApply.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "device/model/Setting.h"
#include "device/model/Model.h"

#include "BenchRatio.h"
#include "BenchStation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Root {
    Root() : path(folder.Path())
    {
        Task_SetSleepHookForTest([](uint32_t) {});
        Setting_LoadBytes({});
        {
            ModelLockGuard lock;
            for (ChannelRecord& r : Model_Image().channels) {
                r.present = 1;
            }
        }
        Preset_StoreScene("all");
        std::filesystem::create_directory(path + "/many");
        std::vector<uint8_t> record(ChannelLayout::Size, 0);
        record[0] = 4;
        for (int i = 0; i < 400; ++i) {
            const std::string file =
                path + "/many/p" + std::to_string((i * 7919) % 1000) + "_" + std::to_string(i) + ".pch";
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            (void)!write(fd, record.data(), record.size());
            close(fd);
        }
    }
    BenchRoot folder;
    std::string path;
};

Root& TheRoot()
{
    static Root root;
    return root;
}

// The model work of a recall alone: no unit answers, nothing waits. The recall as a user sees it,
// with a unit acknowledging every value, is BM_SceneRecallAckingPeer in bench_presets_peer.
void BM_SceneRecall64ModelWork(benchmark::State& state)
{
    TheRoot();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Preset_RecallScene("all"));
    }
}
BENCHMARK(BM_SceneRecall64ModelWork)->Unit(benchmark::kMicrosecond);

void BM_SceneFileRead(benchmark::State& state)
{
    const std::string path = TheRoot().path + "/all.psc";
    std::vector<uint8_t> bytes(64 * ChannelLayout::Size);
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(read(fd, bytes.data(), bytes.size()));
        close(fd);
    }
}
BENCHMARK(BM_SceneFileRead)->Unit(benchmark::kMicrosecond);

void BM_List400(benchmark::State& state)
{
    TheRoot();
    std::vector<std::string> names;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Preset_ListChannelPresets("many", &names, 409));
    }
    state.counters["listed"] = static_cast<double>(names.size());
}
BENCHMARK(BM_List400)->Unit(benchmark::kMicrosecond);

// The same steps done bare: read the 400 names, keep the presets, sort them and keep the first
// 100 (the file layer's cap on a listing), with the extension cut off.
void BM_ReadDir400(benchmark::State& state)
{
    const std::string path = TheRoot().path + "/many";
    std::vector<std::string> names;
    for (auto _ : state) {
        names.clear();
        DIR* dir = opendir(path.c_str());
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name.size() > 4 && name.substr(name.size() - 4) == ".pch") {
                names.emplace_back(name.substr(0, name.size() - 4));
            }
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        names.resize(std::min<size_t>(names.size(), 100));
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["listed"] = static_cast<double>(names.size());
}
BENCHMARK(BM_ReadDir400)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int c, char** v)
{
    // A recall is mostly model work, not the file read, so it is shown on its own.
    BenchRatio_Show("BM_SceneRecall64ModelWork", "", "us of model work (real recall: BM_SceneRecallAckingPeer)", 1000);
    BenchRatio_Show("BM_List400", "listed", "names");
    BenchRatio_Pair("BM_List400", "BM_ReadDir400");
    return BenchRatio_Main(c, v);
}
