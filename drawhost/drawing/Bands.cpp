/*
 * Cuts a picture's rows into bands and draws them in parallel. forEachBand passes one job per band
 * to runInParallel, which joins its threads before returning. The cap is process-wide and read at
 * each split.
 */
#include "Bands.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace drawhost {

namespace {
std::atomic<int32_t> maxBands{0};
} // namespace

void setMaxBands(int32_t bands) {
    maxBands = std::max(0, bands);
}

std::vector<Band> splitIntoBands(int32_t height, int32_t minRows) {
    std::vector<Band> bands;
    if (height <= 0)
        return bands;
    // hardware_concurrency may return 0 when unknown, hence at least 1.
    int32_t most = static_cast<int32_t>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    if (maxBands > 0)
        most = maxBands;
    // 1000 rows with minRows 256 and 8 cores give 3 bands, of 334, 334 and 332 rows.
    const int32_t count = std::clamp(height / std::max(1, minRows), 1, most);
    const int32_t perBand = (height + count - 1) / count;
    for (int32_t top = 0; top < height; top += perBand)
        bands.push_back({top, std::min(perBand, height - top)});
    return bands;
}

void runInParallel(size_t count, const std::function<void(size_t)>& job) {
    if (count == 1) {
        job(0);
        return;
    }
    std::vector<std::exception_ptr> errors(count);
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (size_t i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            try {
                job(i);
            } catch (...) {
                // An exception escaping a thread would terminate the process; each job has its own
                // slot, so no lock is needed.
                errors[i] = std::current_exception();
            }
        });
    for (auto& t : threads)
        t.join();
    // The lowest index wins, not the earliest failure.
    for (const auto& e : errors)
        if (e)
            std::rethrow_exception(e);
}

void forEachBand(int32_t height, int32_t minRows, const std::function<void(int32_t, int32_t)>& draw) {
    const std::vector<Band> bands = splitIntoBands(height, minRows);
    runInParallel(bands.size(), [&](size_t i) { draw(bands[i].top, bands[i].rows); });
}

} // namespace drawhost
