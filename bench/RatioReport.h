#pragma once

// What the kernel benchmarks share: a private folder for their files and settings,
// removed at exit, and a table of ratios between cases measured in the same run.
//
// Each case runs several repetitions in a random interleaving, so that a case and its
// floor take turns on a shared machine; a case's time is the median of its
// repetitions' real times, and the ratios are of those medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace benchsupport {

// A folder of our own under TMPDIR (else /tmp), with XDG_CONFIG_HOME inside it so that
// nothing reads or writes the user's settings; removed when the program ends.
inline const std::string& privateFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavrello-bench-XXXXXX";
        if (!mkdtemp(t.data()))
            std::abort();
        const std::string config = t + "/config";
        std::filesystem::create_directory(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        static const std::string removeAtExit = t;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return t;
    }();
    return folder;
}

// The console output as usual, and every repetition's real time kept by case name.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    MedianCollector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.benchmark_name()].push_back(r.GetAdjustedRealTime());
    }

    // The median real time of a case in its time unit, or 0 when it did not run.
    double median(const std::string& name) const {
        auto it = times_.find(name);
        if (it == times_.end() || it->second.empty())
            return 0;
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        const size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

// Runs the registered benchmarks with fifteen interleaved repetitions of 0.1 s unless
// the command line says otherwise, then prints the table that `report` makes from the medians.
inline int runWithRatios(int argc, char** argv, const std::function<void(const MedianCollector&)>& report) {
    privateFolder();
    std::vector<char*> args{argv[0]};
    // Many short repetitions, so that a slow spell of the machine falls on a case and
    // its floor alike.
    std::string reps = "--benchmark_repetitions=15", time = "--benchmark_min_time=0.1",
                interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(reps.data());
    args.push_back(time.data());
    args.push_back(interleave.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]); // later flags win
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    report(collector);
    return 0;
}

// "12.3 ms   0.45   1.20": a case's median beside its ratios to the given floors; a
// case that did not run (filtered out) prints nothing.
inline void printRatioRow(const char* label, double time, const std::vector<double>& floors) {
    if (time <= 0)
        return;
    std::printf("%-44s %9.3f ms", label, time);
    for (double f : floors)
        if (f > 0)
            std::printf("  %7.2f", time / f);
        else
            std::printf("  %7s", "-");
    std::printf("\n");
}

} // namespace benchsupport
