#include "platform/vcl/Application.h"

#include <gtest/gtest.h>

// One application object for the whole test program, as the real program has.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
