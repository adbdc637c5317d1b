// Placeholder replaced below.
#include <gtest/gtest.h>
#include "hex/hexline.h"
TEST(HexLine, GoodEndRecord) { EXPECT_EQ(kalvo::CheckHexLine(":00000001FF", kalvo::HexDataFormat::Words3FFF).Flags, 0u); }
