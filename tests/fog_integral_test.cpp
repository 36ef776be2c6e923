#include "effect/fog_integral.h"

#include <gtest/gtest.h>

TEST(FogIntegral, Placeholder) { SUCCEED(); }
