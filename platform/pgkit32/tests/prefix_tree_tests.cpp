#include "prefix_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A tree made again from a changed index answers every prefix sum and search as a tree built
// whole over the same values, whether it keeps its start or builds anew.
TEST(PrefixTree, RebuildFromAnIndexEqualsABuild) {
    KitMemGlobals mem{};
    {
        std::mt19937 rng(3);
        std::vector<int64_t> values;
        pgkit::PrefixTree tree(&mem), whole(&mem);
        for (int step = 0; step < 600; ++step) {
            // New values from a random index, mostly near the end; the tree grows or
            // shrinks by one or two.
            size_t size = values.size();
            size_t from = size - std::min<size_t>(size, rng() % 3);
            if (rng() % 10 == 0)
                from = rng() % (size + 1);
            size_t next = std::max<size_t>(from, size + rng() % 4 - 1);
            values.resize(from);
            while (values.size() < next)
                values.push_back(static_cast<int64_t>(rng() % 50));
            if (values.empty())
                values.push_back(1);
            tree.Rebuild(from, values.size(), [&](size_t i) { return values[i]; });
            whole.Build(values.size(), [&](size_t i) { return values[i]; });
            ASSERT_EQ(tree.Size(), values.size());
            int64_t sum = 0;
            for (size_t i = 0; i <= values.size(); ++i) {
                ASSERT_EQ(tree.Before(i), sum) << step << " @" << i;
                if (i < values.size())
                    sum += values[i];
            }
            for (int64_t t = -1; t <= sum + 1; t += 1 + sum / 40)
                ASSERT_EQ(tree.Find(t), whole.Find(t)) << step << " total " << t;
        }
        EXPECT_GT(values.size(), 300u) << "the sequence grows past the partial path's threshold";
    }
    EXPECT_EQ(mem.allocatedBytes, 0u);
}

} // namespace
