#include <gtest/gtest.h>

#include "platform/log.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    pb::setLogQuiet(true);
    return RUN_ALL_TESTS();
}
