// Cost of one run's report steps (copy, read, build, display, duplicate check) against report
// size. The reports live in a temporary folder and are hot in the page cache after the first run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "gateway/report/report_stage.h"
#include "gateway/report/station_types.h"
#include "tests/support/fake_main_view.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string g_dir;

const std::string kTypical = "Dec 14 2008 09:35\r\n180/005g010t045r000p000P000h100b10130\r\n";

// A typical report followed by filler lines up to `size` bytes: only the copy grows.
std::string TwoLinesThenFiller(std::size_t size) {
    std::string bytes = kTypical;
    const std::string filler = std::string(78, '#') + "\r\n";
    while (bytes.size() + filler.size() <= size) {
        bytes += filler;
    }
    bytes.resize(size, '#');
    return bytes;
}

// One line of `size` bytes with no CR: the reader has to hold all of it as line 1.
std::string SingleLine(std::size_t size) {
    std::string bytes = "Dec 14 2008 09:35 ";
    bytes.resize(size, 'x');
    return bytes;
}

// The weather line holds the bulk before its "h": the packet itself grows with the report.
std::string LongWeatherLine(std::size_t size) {
    std::string bytes = "Dec 14 2008 09:35\r\n180/005";
    bytes.resize(size - 10, 'g');
    return bytes + "h45b10130\r\n";
}

std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = g_dir + "/" + name + "/wxreport.txt";
    fs::create_directories(g_dir + "/" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

void RunStage(benchmark::State& bench, const std::string& reportPath, std::size_t size) {
    testsupport::FakeMainView view;
    view.setStationNames(zephrix::StationNames());
    view.selectStation("Davis Vantage Pro");
    view.callsignText = "N0CALL";
    view.lat = {51, 28, "30.000", 0};
    view.lon = {0, 7, "39.000", 0};
    view.fileLocationText = reportPath;
    zephrix::RuntimeState state;
    zephrix::MemoryLastPacketStore store(state);
    for (auto _ : bench) {
        state.uploadBusy = false;
        const bool fresh = zephrix::RunReportStage(state, view, store);
        benchmark::DoNotOptimize(fresh);
        if (!fresh) {
            bench.SkipWithError("the report was not read");
            break;
        }
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) * static_cast<int64_t>(size));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    bench.counters["maxrss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

constexpr std::size_t kMB = 1024 * 1024;

void BM_Typical(benchmark::State& bench) {
    static const std::string path = Write("typical", kTypical);
    RunStage(bench, path, kTypical.size());
}

void BM_TwoLinesThenFiller(benchmark::State& bench) {
    const auto size = static_cast<std::size_t>(bench.range(0)) * kMB;
    const std::string path = Write("filler" + std::to_string(size), TwoLinesThenFiller(size));
    RunStage(bench, path, size);
}

void BM_SingleLine(benchmark::State& bench) {
    const auto size = static_cast<std::size_t>(bench.range(0)) * kMB;
    const std::string path = Write("single" + std::to_string(size), SingleLine(size));
    RunStage(bench, path, size);
}

void BM_LongWeatherLine(benchmark::State& bench) {
    const auto size = static_cast<std::size_t>(bench.range(0)) * kMB;
    const std::string path = Write("weather" + std::to_string(size), LongWeatherLine(size));
    RunStage(bench, path, size);
}

BENCHMARK(BM_Typical)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoLinesThenFiller)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleLine)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongWeatherLine)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const testsupport::TempFolder folder("report-bench");
    g_dir = folder.path();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
