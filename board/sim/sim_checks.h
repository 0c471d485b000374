// Checks shared by the board objects' test suites.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "board_sim.h"

namespace board_sim {

// The event kinds of n attempts, each bracketed as interrupts off, transfer, interrupts on.
inline std::vector<event_kind> bracketed_attempts(int n) {
    std::vector<event_kind> kinds;
    for (int i = 0; i < n; ++i) {
        kinds.push_back(event_kind::cli);
        kinds.push_back(event_kind::i2c_transaction);
        kinds.push_back(event_kind::sti);
    }
    return kinds;
}

// The fixed arguments that every transfer passes besides direction, address and data.
inline void expect_fixed_arguments(const i2c_transaction &t) {
    EXPECT_EQ(t.bus, 0);
    EXPECT_EQ(t.arg7, 1);
    EXPECT_EQ(t.arg8, 5);
    EXPECT_EQ(t.arg9, 0);
}

// A fixture that starts every test on a fresh board.
class board_test : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
};

}  // namespace board_sim
