// Prime bucket counts for the foundation's hash maps.
#pragma once

#include <cstddef>

// Whether n is prime, by trial division from the integer square root of n down to 2.
bool VqIsPrime(size_t n);

// The smallest prime >= n (2 for n <= 2). n must leave room for one above it in size_t.
size_t VqSmallestPrimeAtLeast(size_t n);
