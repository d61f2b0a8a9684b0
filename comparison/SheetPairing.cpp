#include "SheetPairing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace comparison {

const char* pairedByText(PairedBy by) {
    switch (by) {
    case PairedBy::Name:
        return "name";
    case PairedBy::Order:
        return "order";
    case PairedBy::Content:
        return "content";
    case PairedBy::Given:
        return "given";
    }
    return "order";
}

std::vector<std::optional<size_t>> bestAssignment(const std::vector<std::vector<double>>& gain, size_t columns) {
    const size_t rows = gain.size();
    // Square cost matrix of rows + columns: a row's own dummy column leaves it
    // unassigned, a column's own dummy row likewise, dummies meet each other at 0.
    const size_t n = rows + columns;
    constexpr double kForbidden = 1e9;
    const auto cost = [&](size_t i, size_t j) -> double {
        if (i < rows && j < columns)
            return gain[i][j] < 0 ? kForbidden : -gain[i][j];
        if (i < rows)
            return j - columns == i ? 0.0 : kForbidden;
        if (j < columns)
            return i - rows == j ? 0.0 : kForbidden;
        return 0.0;
    };
    // Potentials u (rows) and v (columns), p[j] the row holding column j; 1-based with
    // column 0 as the free start.
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> u(n + 1, 0.0), v(n + 1, 0.0);
    std::vector<size_t> p(n + 1, 0), way(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        p[0] = i;
        size_t j0 = 0;
        std::vector<double> minv(n + 1, inf);
        std::vector<char> used(n + 1, 0);
        do {
            used[j0] = 1;
            const size_t i0 = p[j0];
            double delta = inf;
            size_t j1 = 0;
            for (size_t j = 1; j <= n; ++j) {
                if (used[j])
                    continue;
                const double cur = cost(i0 - 1, j - 1) - u[i0] - v[j];
                if (cur < minv[j]) {
                    minv[j] = cur;
                    way[j] = j0;
                }
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            for (size_t j = 0; j <= n; ++j) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        do {
            const size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<std::optional<size_t>> out(rows);
    for (size_t j = 1; j <= n; ++j) {
        const size_t i = p[j] - 1;
        const size_t col = j - 1;
        if (i < rows && col < columns && gain[i][col] >= 0)
            out[i] = col;
    }
    return out;
}

namespace {

std::vector<size_t> comparable(const std::vector<PairingSheet>& sheets) {
    std::vector<size_t> out;
    for (size_t i = 0; i < sheets.size(); ++i)
        if (!sheets[i].empty)
            out.push_back(i);
    return out;
}

// Pairs first in drawing 1's order, then what is only in drawing 2 in its order.
std::vector<SheetPair> inReadingOrder(std::vector<SheetPair> pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const SheetPair& a, const SheetPair& b) {
        if (a.sheet1.has_value() != b.sheet1.has_value())
            return a.sheet1.has_value();
        if (a.sheet1)
            return *a.sheet1 < *b.sheet1;
        return *a.sheet2 < *b.sheet2;
    });
    return pairs;
}

} // namespace

std::vector<SheetPair> pairInOrder(const std::vector<PairingSheet>& drawing1,
                                   const std::vector<PairingSheet>& drawing2) {
    const std::vector<size_t> a = comparable(drawing1), b = comparable(drawing2);
    std::vector<SheetPair> pairs;
    for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
        SheetPair p;
        if (k < a.size())
            p.sheet1 = a[k];
        if (k < b.size())
            p.sheet2 = b[k];
        pairs.push_back(p);
    }
    return pairs;
}

std::vector<SheetPair> pairSheets(const std::vector<PairingSheet>& drawing1, const std::vector<PairingSheet>& drawing2,
                                  const Likeness& likeness) {
    const std::vector<size_t> a = comparable(drawing1), b = comparable(drawing2);
    if (a.size() == 1 && b.size() == 1)
        return {SheetPair{a[0], b[0], PairedBy::Order}};

    std::vector<SheetPair> pairs;
    std::vector<char> taken1(drawing1.size(), 0), taken2(drawing2.size(), 0);
    // Names the host did not make up are the author's: the same name is the same sheet.
    std::map<std::string, size_t> byName2;
    for (size_t j : b)
        if (!drawing2[j].nameMadeUp)
            byName2.emplace(drawing2[j].name, j);
    for (size_t i : a) {
        if (drawing1[i].nameMadeUp)
            continue;
        const auto it = byName2.find(drawing1[i].name);
        if (it == byName2.end())
            continue;
        pairs.push_back({i, it->second, PairedBy::Name});
        taken1[i] = taken2[it->second] = 1;
    }

    std::vector<size_t> left1, left2;
    for (size_t i : a)
        if (!taken1[i] && !drawing1[i].failed)
            left1.push_back(i);
    for (size_t j : b)
        if (!taken2[j] && !drawing2[j].failed)
            left2.push_back(j);
    if (!left1.empty() && !left2.empty()) {
        // A pair's gain is its likeness, less a hair for each page it moves, so that
        // equally alike pairings keep page order.
        const double pages = static_cast<double>(std::max(left1.size(), left2.size()));
        std::vector<std::vector<double>> gain(left1.size(), std::vector<double>(left2.size(), -1.0));
        for (size_t r = 0; r < left1.size(); ++r)
            for (size_t c = 0; c < left2.size(); ++c) {
                const double alike = likeness(left1[r], left2[c]);
                if (alike >= kMinContentLikeness) {
                    const double moved = std::fabs(static_cast<double>(r) - static_cast<double>(c));
                    gain[r][c] = alike - 1e-6 * moved / pages;
                }
            }
        const auto chosen = bestAssignment(gain, left2.size());
        for (size_t r = 0; r < left1.size(); ++r)
            if (chosen[r]) {
                pairs.push_back({left1[r], left2[*chosen[r]], PairedBy::Content});
                taken1[left1[r]] = taken2[left2[*chosen[r]]] = 1;
            }
    }
    for (size_t i : a)
        if (!taken1[i])
            pairs.push_back({i, std::nullopt, PairedBy::Order});
    for (size_t j : b)
        if (!taken2[j])
            pairs.push_back({std::nullopt, j, PairedBy::Order});
    return inReadingOrder(std::move(pairs));
}

} // namespace comparison
