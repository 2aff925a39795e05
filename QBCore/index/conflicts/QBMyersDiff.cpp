#include "QBCore/index/conflicts/QBMyersDiff.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

// Solves one pair of sequences by recursive bisection at the middle snake. The two furthest-
// reaching vectors are shared by every call: a call is finished with them before it recurses.
class MiddleSnakeDiffer {
public:
    MiddleSnakeDiffer(const std::uint32_t* a, const std::uint32_t* b, std::vector<bool>& removed,
                      std::vector<bool>& inserted, int aSize, int bSize)
        : a_(a), b_(b), removed_(removed), inserted_(inserted) {
        const std::size_t length = 2 * static_cast<std::size_t>((aSize + bSize + 1) / 2) + 2;
        forward_.resize(length);
        reverse_.resize(length);
    }

    void run(int aLo, int aHi, int bLo, int bHi) {
        for (;;) {
            while (aLo < aHi && bLo < bHi && a_[aLo] == b_[bLo]) ++aLo, ++bLo;
            while (aLo < aHi && bLo < bHi && a_[aHi - 1] == b_[bHi - 1]) --aHi, --bHi;
            if (aLo == aHi || bLo == bHi) {
                for (int i = aLo; i < aHi; ++i) removed_[i] = true;
                for (int j = bLo; j < bHi; ++j) inserted_[j] = true;
                return;
            }
            auto [x, y] = bisect(aLo, aHi, bLo, bHi);
            if (x < 0) {  // nothing in common: everything goes
                for (int i = aLo; i < aHi; ++i) removed_[i] = true;
                for (int j = bLo; j < bHi; ++j) inserted_[j] = true;
                return;
            }
            // Recurse into the first half, loop on the second: the depth stays logarithmic in
            // the edit distance because each half carries about half of it.
            run(aLo, x, bLo, y);
            aLo = x;
            bLo = y;
        }
    }

private:
    // Finds a point on a shortest path from (aLo, bLo) to (aHi, bHi) where the forward and the
    // reverse furthest-reaching paths first overlap; returns it in absolute coordinates, or
    // (-1, -1) when the sequences share no item. Both ends are known to differ (prefix and
    // suffix are stripped), so the point is never a corner and the recursion always shrinks.
    std::pair<int, int> bisect(int aLo, int aHi, int bLo, int bHi) {
        const std::uint32_t* A = a_ + aLo;
        const std::uint32_t* B = b_ + bLo;
        const int n = aHi - aLo;
        const int m = bHi - bLo;
        const int maxD = (n + m + 1) / 2;
        const int offset = maxD;
        const int length = 2 * maxD;
        std::fill(forward_.begin(), forward_.begin() + length + 2, -1);
        std::fill(reverse_.begin(), reverse_.begin() + length + 2, -1);
        int* v1 = forward_.data();
        int* v2 = reverse_.data();
        v1[offset + 1] = 0;
        v2[offset + 1] = 0;
        const int delta = n - m;
        // With an odd difference in lengths the paths meet while extending forward, otherwise
        // while extending in reverse; checking only there keeps the meeting point optimal.
        const bool front = (delta % 2) != 0;
        int k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        for (int d = 0; d < maxD; ++d) {
            for (int k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const int k1o = offset + k1;
                int x1 = (k1 == -d || (k1 != d && v1[k1o - 1] < v1[k1o + 1])) ? v1[k1o + 1] : v1[k1o - 1] + 1;
                int y1 = x1 - k1;
                while (x1 < n && y1 < m && A[x1] == B[y1]) ++x1, ++y1;
                v1[k1o] = x1;
                if (x1 > n) {
                    k1end += 2;  // ran off the right edge
                } else if (y1 > m) {
                    k1start += 2;  // ran off the bottom edge
                } else if (front) {
                    const int k2o = offset + delta - k1;
                    if (k2o >= 0 && k2o < length && v2[k2o] != -1) {
                        const int x2 = n - v2[k2o];
                        if (x1 >= x2) return {aLo + x1, bLo + y1};
                    }
                }
            }
            for (int k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const int k2o = offset + k2;
                int x2 = (k2 == -d || (k2 != d && v2[k2o - 1] < v2[k2o + 1])) ? v2[k2o + 1] : v2[k2o - 1] + 1;
                int y2 = x2 - k2;
                while (x2 < n && y2 < m && A[n - x2 - 1] == B[m - y2 - 1]) ++x2, ++y2;
                v2[k2o] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const int k1o = offset + delta - k2;
                    if (k1o >= 0 && k1o < length && v1[k1o] != -1) {
                        const int x1 = v1[k1o];
                        const int y1 = offset + x1 - k1o;
                        if (x1 >= n - x2) return {aLo + x1, bLo + y1};
                    }
                }
            }
        }
        return {-1, -1};
    }

    const std::uint32_t* a_;
    const std::uint32_t* b_;
    std::vector<bool>& removed_;
    std::vector<bool>& inserted_;
    std::vector<int> forward_;
    std::vector<int> reverse_;
};

// Symbols present in `other`, as a membership test over the symbols of `own`.
class SymbolSet {
public:
    explicit SymbolSet(std::span<const std::uint32_t> symbols) {
        std::uint32_t maxSymbol = 0;
        for (auto s : symbols) maxSymbol = std::max(maxSymbol, s);
        if (maxSymbol <= 4 * symbols.size() + 4096) {
            dense_.assign(static_cast<std::size_t>(maxSymbol) + 1, false);
            for (auto s : symbols) dense_[s] = true;
            isDense_ = true;
        } else {
            sparse_.insert(symbols.begin(), symbols.end());
        }
    }
    bool contains(std::uint32_t s) const {
        if (isDense_) return s < dense_.size() && dense_[s];
        return sparse_.count(s) != 0;
    }

private:
    bool isDense_ = false;
    std::vector<bool> dense_;
    std::unordered_set<std::uint32_t> sparse_;
};

}  // namespace

QBEditScript QBMyersDiff::compare(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    QBEditScript script;
    script.removed.assign(a.size(), false);
    script.inserted.assign(b.size(), false);

    // An item with no equal on the other side can never be kept, so it is settled here and
    // left out of the search. The shortest script of what remains, plus these, is still a
    // shortest script; and texts that differ by rewritten lines shrink to almost nothing.
    const SymbolSet inA(a), inB(b);
    std::vector<std::uint32_t> keptA, keptB;
    std::vector<int> indexA, indexB;
    keptA.reserve(a.size());
    indexA.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (inB.contains(a[i])) keptA.push_back(a[i]), indexA.push_back(static_cast<int>(i));
        else script.removed[i] = true;
    }
    keptB.reserve(b.size());
    indexB.reserve(b.size());
    for (std::size_t j = 0; j < b.size(); ++j) {
        if (inA.contains(b[j])) keptB.push_back(b[j]), indexB.push_back(static_cast<int>(j));
        else script.inserted[j] = true;
    }

    const int n = static_cast<int>(keptA.size());
    const int m = static_cast<int>(keptB.size());
    std::vector<bool> removed(n, false), inserted(m, false);
    MiddleSnakeDiffer differ(keptA.data(), keptB.data(), removed, inserted, n, m);
    differ.run(0, n, 0, m);
    for (int i = 0; i < n; ++i)
        if (removed[i]) script.removed[indexA[i]] = true;
    for (int j = 0; j < m; ++j)
        if (inserted[j]) script.inserted[indexB[j]] = true;
    return script;
}
