// Test main: the toolkit on the offscreen platform (a 1920 x 1080 screen at
// 96 dpi, fixed number and date formats), then every GoogleTest case.
#include <gtest/gtest.h>

#include "platform/Forms.h"
#include "tests/support/TestSupport.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const auto app = testsupport::StartOffscreenApplication(argc, argv);
    return RUN_ALL_TESTS();
}
