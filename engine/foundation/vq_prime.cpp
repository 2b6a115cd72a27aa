/*
 * Tries candidates upward, testing each against divisors up to a square root found by binary
 * search.
 */
#include "vq_prime.h"

namespace {
size_t IntegerSquareRoot(size_t n) {
    size_t low = 0, high = n < 2 ? n : (n / 2 < 0xFFFFFFFFu ? n / 2 : 0xFFFFFFFFu);
    while (low < high) {
        // Rounding up lets low = mid advance (low 2, high 3 gives 3) and keeps mid above zero for
        // the division.
        size_t mid = low + (high - low + 1) / 2;
        if (mid <= n / mid)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}
} // namespace

bool VqIsPrime(size_t n) {
    if (n < 2)
        return false;
    for (size_t d = IntegerSquareRoot(n); d >= 2; --d)
        if (n % d == 0)
            return false;
    return true;
}

size_t VqSmallestPrimeAtLeast(size_t n) {
    if (n <= 2)
        return 2;
    while (!VqIsPrime(n))
        ++n;
    return n;
}
