/*
 * Drives a RunArray through 4,000 pseudo-random edits and repeats them on a plain vector that
 * holds one record per byte. Sizes are compared after every step, and invariants and contents at
 * intervals, so a wrong merge or split of runs shows up as a differing byte. The seed is fixed, so
 * a failing step number can be reproduced.
 */
#include "run_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The run array against a model that keeps one record per byte, over many blocks.
TEST(RunArray, RandomEditsMatchAPerByteModel) {
    // Declared outside the inner block so that the array is destroyed before the final count of
    // allocated bytes is read.
    KitMemGlobals mem{};
    {
        pgkit::RunArray runs(&mem, 0);
        std::vector<uint32_t> model;
        uint32_t seed = 99;
        auto next = [&](uint32_t n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        for (int step = 0; step < 4000; ++step) {
            int32_t size = static_cast<int32_t>(model.size());
            int32_t a = static_cast<int32_t>(next(static_cast<uint32_t>(size + 1)));
            int32_t len = static_cast<int32_t>(next(step < 1500 ? 8 : 40));
            int32_t b = std::min(size, a + len);
            // The first 1500 steps draw only cases 0 and 1, insertion and setting, so the text
            // grows before removals begin.
            switch (next(step < 1500 ? 2 : 5)) {
            case 4: { // a replacement with its own record, prepared then applied
                uint32_t rec = next(6);
                pgkit::RunEntry piece{a, rec};
                // The splice uses positions after the replacement. With size 10, a 8 and len 5, b
                // is cut to 10: two bytes go, six come, and the piece covers [8, 14).
                pgkit::RunSplice s{a, a + len + 1, &piece, 1};
                pgkit::RunEdit edit = runs.Plan(a, b - a, len + 1, &s, 1);
                runs.Apply(edit);
                model.erase(model.begin() + a, model.begin() + b);
                model.insert(model.begin() + a, static_cast<size_t>(len + 1), rec);
                break;
            }
            case 0: { // insertion joins the run holding a
                uint32_t rec = size == 0 ? runs.RecordAt(0)
                                         : model[static_cast<size_t>(std::min(a, size - 1))];
                if (size > 0 && a == size)
                    rec = model.back();
                runs.Inserted(a, len + 1);
                model.insert(model.begin() + a, static_cast<size_t>(len + 1), rec);
                break;
            }
            case 1: {
                uint32_t rec = next(6);
                runs.Set(a, b, rec);
                for (int32_t i = a; i < b; ++i)
                    model[static_cast<size_t>(i)] = rec;
                break;
            }
            case 2: {
                runs.Removed(a, b - a);
                model.erase(model.begin() + a, model.begin() + b);
                break;
            }
            default: {
                pgkit::RunEntry pieces[3] = {{a, next(6)}, {a + 1, next(6)}, {a + 2, next(6)}};
                // Three pieces need three bytes to start in; the last one runs on to b, so a range
                // of five gets records 0, 1, 2, 2, 2 of the pieces.
                size_t n = b - a >= 3 ? 3 : 1;
                runs.Splice(a, b, pieces, n);
                for (int32_t i = a; i < b; ++i)
                    model[static_cast<size_t>(i)] =
                        pieces[n == 3 ? std::min<int32_t>(i - a, 2) : 0].record;
                break;
            }
            }
            ASSERT_EQ(runs.TextSize(), static_cast<int32_t>(model.size())) << step;
            if (step % 50 == 0 || step > 3900) {
                ASSERT_TRUE(runs.CheckInvariants()) << step;
                for (size_t i = 0; i < model.size(); ++i)
                    ASSERT_EQ(runs.RecordFor(static_cast<int32_t>(i)), model[i])
                        << step << " @" << i;
            }
        }
        EXPECT_GT(runs.Count(), 300u) << "the sequence spans many blocks";
    }
    EXPECT_EQ(mem.allocatedBytes, 0u);
}

} // namespace
