// Time of a full load and a full save of Zephrix's settings, on a store whose files are in the
// page cache (warm) and on one whose files were just evicted from it (cold), and the store's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gateway/core/state.h"
#include "gateway/report/station_types.h"
#include "gateway/settings/settings_store.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::FakeMainView;
using zephrix::SettingsPaths;
using zephrix::SettingsStore;

FakeMainView FreshView() {
    FakeMainView v;
    v.setStationNames(zephrix::StationNames());
    return v;
}

FakeMainView FilledView() {
    FakeMainView v = FreshView();
    v.fileLocationText = "/home/wx/vws/data/wxreport.txt";
    v.lat = {51, 30, "12.345", 0};
    v.lon = {7, 45, "45.250", 1};
    v.callsignText = "CW1234";
    v.validationText = "24680";
    v.interval = "10";
    v.selectStation("Davis Vantage Pro");
    v.autoServerChecked = false;
    v.serverNameText = "cwop.example.net";
    v.serverPortText = "14580";
    v.minimizedChecked = false;
    v.autoStartChecked = true;
    return v;
}

/// A settings store on a temporary folder, saved once.
struct Bench {
    Bench() {
        paths = SettingsPaths::InFolder(tmp / "state", tmp / "program/zephrix");
        std::filesystem::create_directories(paths.stateFolder);
        FakeMainView view = FilledView();
        SettingsStore store(state, view, paths, [] {});
        store.probe();
        store.save();
    }

    std::vector<std::string> files() const {
        return {paths.storeFile(), paths.validationKeyFile(), paths.autostartFile(),
                paths.fallbackFile()};
    }

    /// Drops the store's files from the page cache; returns how many of their pages stayed.
    long evict() const {
        ::sync();
        long resident = 0;
        for (const auto& file : files()) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            resident += residentPages(fd);
            ::close(fd);
        }
        return resident;
    }

    static long residentPages(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size == 0) {
            return 0;
        }
        const long page = ::sysconf(_SC_PAGESIZE);
        const std::size_t size = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            return 0;
        }
        std::vector<unsigned char> pages((size + page - 1) / page);
        long resident = 0;
        if (::mincore(map, size, pages.data()) == 0) {
            for (const unsigned char p : pages) {
                resident += p & 1;
            }
        }
        ::munmap(map, size);
        return resident;
    }

    testsupport::TempFolder tmp{"settings-bench"};
    SettingsPaths paths;
    zephrix::RuntimeState state;
};

enum Cache { kWarm = 0, kCold = 1 };

/// On a cold run, how many pages of the store's files were still cached when an operation began.
void ReportResidency(benchmark::State& st, long resident) {
    if (st.range(0) == kCold) {
        st.counters["resident_pages_at_start"] =
            benchmark::Counter(static_cast<double>(resident), benchmark::Counter::kAvgIterations);
    }
}

/// The start-up's write probe of the key.
void Probe(benchmark::State& st) {
    Bench bench;
    long resident = 0;
    for (auto _ : st) {
        if (st.range(0) == kCold) {
            st.PauseTiming();
            resident += bench.evict();
            st.ResumeTiming();
        }
        FakeMainView view = FreshView();
        SettingsStore store(bench.state, view, bench.paths, [] {});
        store.probe();
    }
    ReportResidency(st, resident);
}

/// A full load from the key (a probe found it writable) or from the file (a probe did not).
void Load(benchmark::State& st, bool fromKey) {
    Bench bench;
    bench.state.registryWritable = fromKey;
    long resident = 0;
    for (auto _ : st) {
        if (st.range(0) == kCold) {
            st.PauseTiming();
            resident += bench.evict();
            st.ResumeTiming();
        }
        FakeMainView view = FreshView();
        SettingsStore store(bench.state, view, bench.paths, [] {});
        store.load();
        benchmark::DoNotOptimize(view.callsignText);
    }
    ReportResidency(st, resident);
}

void Save(benchmark::State& st) {
    Bench bench;
    FakeMainView view = FilledView();
    SettingsStore store(bench.state, view, bench.paths, [] {});
    store.probe();
    long resident = 0;
    for (auto _ : st) {
        if (st.range(0) == kCold) {
            st.PauseTiming();
            resident += bench.evict();
            st.ResumeTiming();
        }
        store.save();
    }
    ReportResidency(st, resident);
    st.counters["store_bytes"] =
        static_cast<double>(std::filesystem::file_size(bench.paths.storeFile()));
    st.counters["file_bytes"] =
        static_cast<double>(std::filesystem::file_size(bench.paths.fallbackFile()));
}

/// The first save on a machine: the store, its key and the validation key are made.
void SaveIntoANewStore(benchmark::State& st) {
    Bench bench;
    FakeMainView view = FilledView();
    for (auto _ : st) {
        st.PauseTiming();
        std::filesystem::remove_all(bench.paths.stateFolder);
        st.ResumeTiming();
        SettingsStore store(bench.state, view, bench.paths, [] {});
        store.probe();
        store.save();
    }
    st.counters["store_bytes"] =
        static_cast<double>(std::filesystem::file_size(bench.paths.storeFile()));
}

BENCHMARK(Probe)->ArgName("cold")->Arg(kWarm)->Arg(kCold)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, FromKey, true)
    ->ArgName("cold")
    ->Arg(kWarm)
    ->Arg(kCold)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, FromFile, false)
    ->ArgName("cold")
    ->Arg(kWarm)
    ->Arg(kCold)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->ArgName("cold")->Arg(kWarm)->Arg(kCold)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveIntoANewStore)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
