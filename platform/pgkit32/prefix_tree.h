// Prefix sums over a sequence of values (a Fenwick tree): point change, prefix sum and the
// search for the element holding a running total, each O(log n).
//
// Invariant: tree_[i] (1-based) holds the sum of the values (i - lowbit(i), i].
#pragma once

#include "kit_alloc.h"

#include <algorithm>

namespace pgkit {

class PrefixTree {
public:
    explicit PrefixTree(KitMemGlobals* mem) : tree_(KitAlloc<int64_t>(mem)) {}

    // Makes the tree over n values given by value(i).
    template <class F> void Build(size_t n, F&& value) {
        tree_.assign(n + 1, 0);
        for (size_t i = 1; i <= n; ++i) {
            tree_[i] += value(i - 1);
            size_t up = i + (i & (~i + 1));
            if (up <= n)
                tree_[up] += tree_[i];
        }
    }
    // Keeps the sums of values [0, from), which must be unchanged, and makes the tree over n
    // values, value(i) for i >= from: O((n - from) log n) when the change is near the end, as
    // when a text grows at its end, and O(n) otherwise.
    template <class F> void Rebuild(size_t from, size_t n, F&& value) {
        from = std::min({from, Size(), n});
        if ((n - from) * 16 > n) {
            Build(n, value);
            return;
        }
        tree_.resize(from + 1);
        for (size_t i = from + 1; i <= n; ++i) {
            // tree_[i] covers (i - lowbit(i), i]: the value itself and the nodes below it.
            int64_t sum = value(i - 1);
            size_t low = i & (~i + 1);
            for (size_t j = i - 1; j > i - low; j -= j & (~j + 1))
                sum += tree_[j];
            tree_.push_back(sum);
        }
    }
    size_t Size() const { return tree_.empty() ? 0 : tree_.size() - 1; }
    void Add(size_t i, int64_t delta) {
        for (size_t k = i + 1; k < tree_.size(); k += k & (~k + 1))
            tree_[k] += delta;
    }
    // Sum of the values before element i.
    int64_t Before(size_t i) const {
        int64_t s = 0;
        for (size_t k = i; k > 0; k -= k & (~k + 1))
            s += tree_[k];
        return s;
    }
    int64_t Total() const { return Before(Size()); }
    // The element i whose range [Before(i), Before(i + 1)) holds total (values >= 0); the last
    // element for a total past the end, 0 for one below 0.
    size_t Find(int64_t total) const {
        size_t n = Size();
        if (n == 0 || total < 0)
            return 0;
        size_t pos = 0;
        size_t step = 1;
        while (step * 2 <= n)
            step *= 2;
        for (; step > 0; step /= 2) {
            if (pos + step <= n && tree_[pos + step] <= total) {
                pos += step;
                total -= tree_[pos];
            }
        }
        return pos < n ? pos : n - 1;
    }

private:
    KVec<int64_t> tree_;
};

} // namespace pgkit
