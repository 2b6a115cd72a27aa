// Cases of this program are added here.
#include <gtest/gtest.h>
