#include "Regions.h"

#include "AnalysisError.h"

#include <algorithm>
#include <new>
#include <string>
#include <tuple>

namespace analysis {

using automation::DifferenceEntry;

namespace {

constexpr int32_t kMinGap = 4;

// Differences of one row that follow each other with gaps of at most `gap` columns:
// columns x0 .. x1 (0-based, inclusive) of row y.
struct Run {
    int32_t x0, x1, y;
    int64_t additions, removals;
};

bool inReadingOrder(const std::vector<DifferenceEntry>& list) {
    for (size_t k = 1; k < list.size(); ++k)
        if (list[k].y < list[k - 1].y || (list[k].y == list[k - 1].y && list[k].x < list[k - 1].x))
            return false;
    return true;
}

void checkEntries(const std::vector<DifferenceEntry>& list, const char* what, int32_t width, int32_t height) {
    for (size_t k = 0; k < list.size(); ++k) {
        const DifferenceEntry e = list[k];
        if (e.x < 1 || e.y < 1 || e.x > width || e.y > height)
            throw AnalysisError(err::SubscriptOutOfRange, std::string("Subscript out of range: ") + what + " entry " +
                                                              std::to_string(k + 1) + " at (" + std::to_string(e.x) +
                                                              ", " + std::to_string(e.y) +
                                                              ") lies outside the picture of " + std::to_string(width) +
                                                              " x " + std::to_string(height));
    }
}

// Union-find over runs, by index; the smaller index becomes the root.
class Components {
public:
    int32_t add() {
        parent_.push_back(static_cast<int32_t>(parent_.size()));
        return parent_.back();
    }
    int32_t find(int32_t a) {
        while (parent_[a] != a) {
            parent_[a] = parent_[parent_[a]];
            a = parent_[a];
        }
        return a;
    }
    void join(int32_t a, int32_t b) {
        a = find(a);
        b = find(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<int32_t> parent_;
};

class RegionScan {
public:
    RegionScan(int32_t width, int32_t gap) : gap_(gap), width_(width), runAt_(static_cast<size_t>(width), -1) {}

    // The differences of one row, of both classes, in column order.
    void add(int32_t x0, int32_t y0, bool addition) {
        if (y0 != rowY_) {
            finishRow();
            rowY_ = y0;
        }
        if (rowFirst_ < runs_.size() && static_cast<int64_t>(x0) - runs_.back().x1 <= gap_) {
            Run& r = runs_.back();
            r.x1 = std::max(r.x1, x0);
        } else {
            runs_.push_back({x0, x0, y0, 0, 0});
            components_.add();
        }
        (addition ? runs_.back().additions : runs_.back().removals) += 1;
    }

    std::vector<Region> regions() {
        finishRow();
        std::vector<Region> out;
        std::vector<int32_t> regionOf(runs_.size(), -1);
        std::vector<std::pair<int32_t, int32_t>> bottomRight; // last column and row of each box
        for (size_t k = 0; k < runs_.size(); ++k) {
            const Run& r = runs_[k];
            const int32_t root = components_.find(static_cast<int32_t>(k));
            if (regionOf[root] < 0) {
                regionOf[root] = static_cast<int32_t>(out.size());
                out.push_back({r.x0, r.y, 0, 0, 0, 0});
                bottomRight.emplace_back(r.x1, r.y);
            }
            const auto i = static_cast<size_t>(regionOf[root]);
            Region& g = out[i];
            auto& [right, bottom] = bottomRight[i];
            g.x = std::min(g.x, r.x0);
            g.y = std::min(g.y, r.y);
            right = std::max(right, r.x1);
            bottom = std::max(bottom, r.y);
            g.additions += r.additions;
            g.removals += r.removals;
        }
        for (size_t i = 0; i < out.size(); ++i) {
            out[i].width = bottomRight[i].first - out[i].x + 1;
            out[i].height = bottomRight[i].second - out[i].y + 1;
        }
        std::sort(out.begin(), out.end(), [](const Region& a, const Region& b) {
            return std::make_tuple(a.y, a.x, a.y + a.height, a.x + a.width, a.additions, a.removals) <
                   std::make_tuple(b.y, b.x, b.y + b.height, b.x + b.width, b.additions, b.removals);
        });
        return out;
    }

private:
    bool live(int32_t run, int32_t y) const {
        return run >= 0 && static_cast<int64_t>(runs_[run].y) >= static_cast<int64_t>(y) - gap_;
    }

    // Joins the runs of the finished row with the runs of the `gap` rows above that
    // come within `gap` columns, then lets them stand for their columns.
    //
    // runAt_[c] is the latest run over column c. An older run over c that is still
    // within reach was joined by that latest run when it came, so the latest one stands
    // for both; and a live run found at c stands for every column up to its end, since
    // whatever covered those columns after it was joined to it too.
    void finishRow() {
        for (size_t k = rowFirst_; k < runs_.size(); ++k) {
            const Run r = runs_[k];
            const auto from = static_cast<int32_t>(std::max<int64_t>(0, int64_t(r.x0) - gap_));
            const auto to = static_cast<int32_t>(std::min<int64_t>(width_ - 1, int64_t(r.x1) + gap_));
            for (int32_t c = from; c <= to;) {
                const int32_t other = runAt_[static_cast<size_t>(c)];
                if (live(other, r.y)) {
                    components_.join(static_cast<int32_t>(k), other);
                    c = std::max(c, runs_[other].x1) + 1;
                } else {
                    ++c;
                }
            }
        }
        for (size_t k = rowFirst_; k < runs_.size(); ++k)
            std::fill(runAt_.begin() + runs_[k].x0, runAt_.begin() + runs_[k].x1 + 1, static_cast<int32_t>(k));
        rowFirst_ = runs_.size();
    }

    int64_t gap_;
    int32_t width_;
    std::vector<int32_t> runAt_;
    std::vector<Run> runs_;
    Components components_;
    size_t rowFirst_ = 0; // the first run of the row being collected
    int32_t rowY_ = -1;
};

std::vector<Region> scan(const std::vector<DifferenceEntry>& additions, const std::vector<DifferenceEntry>& removals,
                         int32_t width, int32_t gap) {
    RegionScan s(width, gap);
    // Both lists in reading order, merged: the row's differences come in column order.
    size_t a = 0, r = 0;
    while (a < additions.size() || r < removals.size()) {
        const bool takeAddition =
            r == removals.size() ||
            (a < additions.size() &&
             (additions[a].y < removals[r].y || (additions[a].y == removals[r].y && additions[a].x <= removals[r].x)));
        const DifferenceEntry e = takeAddition ? additions[a++] : removals[r++];
        s.add(e.x - 1, e.y - 1, takeAddition);
    }
    return s.regions();
}

} // namespace

int32_t regionGap(int32_t width) {
    return std::max(kMinGap, width / 100);
}

std::vector<Region> findRegions(const std::vector<DifferenceEntry>& additions,
                                const std::vector<DifferenceEntry>& removals, int32_t width, int32_t height,
                                int32_t gap) {
    if (gap < 0 || width < 0 || height < 0)
        throw AnalysisError(err::InvalidCall, "Invalid procedure call: regions of a picture of " +
                                                  std::to_string(width) + " x " + std::to_string(height) +
                                                  " pixels with a gap of " + std::to_string(gap));
    checkEntries(additions, "addition", width, height);
    checkEntries(removals, "removal", width, height);
    try {
        if (inReadingOrder(additions) && inReadingOrder(removals))
            return scan(additions, removals, width, gap);
        auto byRow = [](const DifferenceEntry& p, const DifferenceEntry& q) {
            return p.y != q.y ? p.y < q.y : p.x < q.x;
        };
        std::vector<DifferenceEntry> a = additions, r = removals;
        std::sort(a.begin(), a.end(), byRow);
        std::sort(r.begin(), r.end(), byRow);
        return scan(a, r, width, gap);
    } catch (const std::bad_alloc&) {
        throw AnalysisError(err::OutOfMemory, "Out of memory while finding the regions of " +
                                                  std::to_string(additions.size() + removals.size()) + " differences");
    }
}

} // namespace analysis
