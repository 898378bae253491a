// The settings file: a safe save (snapshot under the lock, temporary file, flush, rename, folder
// flush) beside the same file steps done bare on the same 39,356 bytes (a unique temporary file
// created exclusively, one write, flush, rename, folder flush) and beside a plain in-place
// write; a load with validation beside a bare copy of the image. Everything that waits for the
// disk is timed by the wall clock.
#include "VQKernel/VQDebug.h"
#include "device/model/FsPort.h"
#include "device/model/Setting.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// The steps of a safe save without the settings store around them: a unique temporary file
// created exclusively, one write, flush, close, rename, folder flush.
class BareSteps {
public:
    BareSteps() : folder_(TheFolder().path), path_(folder_ + "/bare.svl"), bytes_(ImageBytesNow()) {}
    bool Run()
    {
        const std::string temporary = path_ + "." + std::to_string(++serial_) + ".tmp";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, bytes_.data(), bytes_.size()) != static_cast<ssize_t>(bytes_.size()) ||
            fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), path_.c_str()) != 0) {
            return false;
        }
        const int dir = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fsync(dir);
        close(dir);
        return true;
    }

private:
    std::string folder_;
    std::string path_;
    std::vector<uint8_t> bytes_;
    uint64_t serial_ = static_cast<uint64_t>(getpid()) << 32;
};

bool Save(int32_t value)
{
    Glob_SetValue(0, 0x502, value % 700);
    return Setting_SaveIfDirty() == SETTING_SAVE_WRITTEN;
}

double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The disk's flush time swings with whatever else the machine writes, so the save and the bare
// steps take turns and the benchmark clocks every turn of both, reporting the ratio of their
// medians: two neighbouring turns met the same disk, which two benchmarks run one after the
// other do not (run apart, the same comparison printed anything from 0.64x to 0.94x).
void BM_SettingsSave(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    BareSteps bare;
    int32_t value = 0;
    std::vector<double> saveUs;
    std::vector<double> bareUs;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!Save(++value)) {
            state.SkipWithError("save failed");
            break;
        }
        const auto t1 = Clock::now();
        state.PauseTiming();
        const auto t2 = Clock::now();
        const bool ran = bare.Run();
        const auto t3 = Clock::now();
        state.ResumeTiming();
        if (!ran) {
            state.SkipWithError("bare steps failed");
            break;
        }
        saveUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        bareUs.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ImageLayout::Size));
    const double bareMedian = Median(bareUs);
    state.counters["save_med_us"] = Median(saveUs);
    state.counters["bare_med_us"] = bareMedian;
    state.counters["save_vs_bare"] = bareMedian > 0 ? Median(saveUs) / bareMedian : 0;  // goal <= 1.1
}

void BM_PlainWriteFlushed(benchmark::State& state) { PlainWrite(state, true); }

void BM_PlainWrite(benchmark::State& state) { PlainWrite(state, false); }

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

}  // namespace

int main(int argc, char** argv)
{
    // File work is timed by the wall clock: a flush waits for the disk, not the processor.
    // Goal: at most 1.1 times the bare steps, taken in turns within one benchmark.
    BenchRatio_AtMost("BM_SettingsSave/real_time", "save_vs_bare", 1.1, "x");
    BenchRatio_Pair("BM_SettingsSave/real_time", "BM_PlainWriteFlushed/real_time");
    BenchRatio_Pair("BM_SettingsSave/real_time", "BM_PlainWrite/real_time");
    BenchRatio_Pair("BM_LoadValidate/real_time", "BM_MemcpyImage/real_time");
    return BenchRatio_Main(argc, argv);
}
