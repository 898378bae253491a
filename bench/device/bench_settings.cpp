// The settings file: a safe save (snapshot under the lock, temporary file, flush, rename, folder
// flush) beside a plain in-place write of the same 39,356 bytes, and a load with validation
// beside a bare copy of the image.
#include "VQKernel/VQDebug.h"
#include "device/model/FsPort.h"
#include "device/model/Setting.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Folder {
    Folder()
    {
        char pattern[] = "/tmp/sonvale-bench-XXXXXX";
        path = mkdtemp(pattern);
        FsPort_SetRoot(path);
        Trace_SetOutputFlags(0);
        Setting_LoadBytes({});
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

Folder& TheFolder()
{
    static Folder folder;
    return folder;
}

std::vector<uint8_t> ImageBytesNow()
{
    std::vector<uint8_t> bytes(ImageLayout::Size);
    ModelLockGuard lock;
    SettingsImage_Encode(Model_Image(), ImageBytes(bytes.data(), bytes.size()));
    return bytes;
}

void PlainWrite(benchmark::State& state, bool flush)
{
    const std::string path = TheFolder().path + "/plain.svl";
    const std::vector<uint8_t> bytes = ImageBytesNow();
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
        if (flush) {
            fsync(fd);
        }
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_SettingsSave(benchmark::State& state)
{
    TheFolder();
    for (auto _ : state) {
        Glob_SetValue(0, 0x502, static_cast<int32_t>(state.iterations() % 700));
        if (Setting_SaveIfDirty() != SETTING_SAVE_WRITTEN) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ImageLayout::Size));
}

void BM_PlainWriteFlushed(benchmark::State& state)
{
    PlainWrite(state, true);
}

void BM_PlainWrite(benchmark::State& state)
{
    PlainWrite(state, false);
}

void BM_LoadValidate(benchmark::State& state)
{
    TheFolder();
    const std::vector<uint8_t> bytes = ImageBytesNow();
    for (auto _ : state) {
        Setting_LoadBytes(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_MemcpyImage(benchmark::State& state)
{
    const std::vector<uint8_t> bytes(ImageLayout::Size, 0x5A);
    std::vector<uint8_t> copy(ImageLayout::Size);
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainWriteFlushed)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoadValidate)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // File work is timed by the wall clock: a flush waits for the disk, not the processor.
    BenchRatio_Pair("BM_SettingsSave/real_time", "BM_PlainWriteFlushed/real_time");
    BenchRatio_Pair("BM_SettingsSave/real_time", "BM_PlainWrite/real_time");
    BenchRatio_Pair("BM_LoadValidate/real_time", "BM_MemcpyImage/real_time");
    return BenchRatio_Main(argc, argv);
}
