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

namespace {

// The square cost matrix of rows + columns for the gains: a row's own dummy column
// leaves it unassigned, a column's own dummy row likewise, dummies meet each other at 0.
struct SquareCost {
    static constexpr double kForbidden = 1e9;
    const std::vector<std::vector<double>>& gain;
    size_t rows;
    size_t columns;

    double operator()(size_t i, size_t j) const {
        if (i < rows && j < columns)
            return gain[i][j] < 0 ? kForbidden : -gain[i][j];
        if (i < rows)
            return j - columns == i ? 0.0 : kForbidden;
        if (j < columns)
            return i - rows == j ? 0.0 : kForbidden;
        return 0.0;
    }
};

// The Hungarian method on an n x n cost matrix, one row added at a time along a
// shortest augmenting path. Potentials u (rows) and v (columns), p[j] the row holding
// column j; 1-based with column 0 as the free start.
class Hungarian {
public:
    Hungarian(const SquareCost& cost, size_t n)
        : cost_(cost), n_(n), u_(n + 1, 0.0), v_(n + 1, 0.0), p_(n + 1, 0), way_(n + 1, 0) {}

    // Assigns row i (from 1), moving rows assigned before along the path as needed.
    void addRow(size_t i) {
        p_[0] = i;
        size_t j0 = 0;
        minv_.assign(n_ + 1, kInf);
        used_.assign(n_ + 1, 0);
        do {
            used_[j0] = 1;
            j0 = step(j0);
        } while (p_[j0] != 0);
        augment(j0);
    }

    // The row (from 1) holding column j (from 1).
    size_t rowOf(size_t j) const { return p_[j]; }

private:
    static constexpr double kInf = std::numeric_limits<double>::infinity();

    // From the columns reached so far, the unused column nearest to row p[j0]; the
    // potentials move by its distance.
    size_t step(size_t j0) {
        const size_t i0 = p_[j0];
        double delta = kInf;
        size_t j1 = 0;
        for (size_t j = 1; j <= n_; ++j) {
            if (used_[j])
                continue;
            const double cur = cost_(i0 - 1, j - 1) - u_[i0] - v_[j];
            if (cur < minv_[j]) {
                minv_[j] = cur;
                way_[j] = j0;
            }
            if (minv_[j] < delta) {
                delta = minv_[j];
                j1 = j;
            }
        }
        for (size_t j = 0; j <= n_; ++j) {
            if (used_[j]) {
                u_[p_[j]] += delta;
                v_[j] -= delta;
            } else {
                minv_[j] -= delta;
            }
        }
        return j1;
    }

    // Shifts each column's row along the path that ends at the free column j0.
    void augment(size_t j0) {
        do {
            const size_t j1 = way_[j0];
            p_[j0] = p_[j1];
            j0 = j1;
        } while (j0 != 0);
    }

    const SquareCost& cost_;
    size_t n_;
    std::vector<double> u_, v_, minv_;
    std::vector<size_t> p_, way_;
    std::vector<char> used_;
};

} // namespace

std::vector<std::optional<size_t>> bestAssignment(const std::vector<std::vector<double>>& gain, size_t columns) {
    const size_t rows = gain.size();
    const size_t n = rows + columns;
    const SquareCost cost{gain, rows, columns};
    Hungarian method(cost, n);
    for (size_t i = 1; i <= n; ++i)
        method.addRow(i);
    std::vector<std::optional<size_t>> out(rows);
    for (size_t j = 1; j <= n; ++j) {
        const size_t i = method.rowOf(j) - 1;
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

// The pairs made so far, and which sheets of each drawing they took.
struct Pairing {
    std::vector<SheetPair> pairs;
    std::vector<char> taken1, taken2;

    Pairing(size_t sheets1, size_t sheets2) : taken1(sheets1, 0), taken2(sheets2, 0) {}

    void take(size_t i, size_t j, PairedBy by) {
        pairs.push_back({i, j, by});
        taken1[i] = taken2[j] = 1;
    }
};

// Names the host did not make up are the author's: the same name is the same sheet.
void pairByName(Pairing& pairing, const std::vector<PairingSheet>& drawing1, const std::vector<size_t>& a,
                const std::vector<PairingSheet>& drawing2, const std::vector<size_t>& b) {
    std::map<std::string, size_t> byName2;
    for (size_t j : b)
        if (!drawing2[j].nameMadeUp)
            byName2.emplace(drawing2[j].name, j);
    for (size_t i : a) {
        if (drawing1[i].nameMadeUp)
            continue;
        const auto it = byName2.find(drawing1[i].name);
        if (it != byName2.end())
            pairing.take(i, it->second, PairedBy::Name);
    }
}

// The sheets among `sheets` that no pair took and that could be rendered.
std::vector<size_t> leftOver(const std::vector<PairingSheet>& drawing, const std::vector<size_t>& sheets,
                             const std::vector<char>& taken) {
    std::vector<size_t> out;
    for (size_t i : sheets)
        if (!taken[i] && !drawing[i].failed)
            out.push_back(i);
    return out;
}

// A pair's gain is its likeness, less a hair for each page it moves, so that equally
// alike pairings keep page order; pairs less alike than the least are forbidden (-1).
std::vector<std::vector<double>> contentGains(const std::vector<size_t>& left1, const std::vector<size_t>& left2,
                                              const Likeness& likeness) {
    const auto pages = static_cast<double>(std::max(left1.size(), left2.size()));
    std::vector<std::vector<double>> gain(left1.size(), std::vector<double>(left2.size(), -1.0));
    for (size_t r = 0; r < left1.size(); ++r)
        for (size_t c = 0; c < left2.size(); ++c) {
            const double alike = likeness(left1[r], left2[c]);
            if (alike >= kMinContentLikeness) {
                const double moved = std::fabs(static_cast<double>(r) - static_cast<double>(c));
                gain[r][c] = alike - 1e-6 * moved / pages;
            }
        }
    return gain;
}

void pairByContent(Pairing& pairing, const std::vector<size_t>& left1, const std::vector<size_t>& left2,
                   const Likeness& likeness) {
    if (left1.empty() || left2.empty())
        return;
    const auto chosen = bestAssignment(contentGains(left1, left2, likeness), left2.size());
    for (size_t r = 0; r < left1.size(); ++r)
        if (chosen[r])
            pairing.take(left1[r], left2[*chosen[r]], PairedBy::Content);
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

    Pairing pairing(drawing1.size(), drawing2.size());
    pairByName(pairing, drawing1, a, drawing2, b);
    pairByContent(pairing, leftOver(drawing1, a, pairing.taken1), leftOver(drawing2, b, pairing.taken2), likeness);
    for (size_t i : a)
        if (!pairing.taken1[i])
            pairing.pairs.push_back({i, std::nullopt, PairedBy::Order});
    for (size_t j : b)
        if (!pairing.taken2[j])
            pairing.pairs.push_back({std::nullopt, j, PairedBy::Order});
    return inReadingOrder(std::move(pairing.pairs));
}

} // namespace comparison
