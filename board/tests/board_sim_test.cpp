// The simulated board's own behaviour that the object tests rely on: the kernel's time
// conversion and scale factor, and the clock chip's sub-address decoding.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "board_sim.h"
#include "sim_checks.h"

namespace {

using namespace board_sim;

struct to_tm_case {
    unsigned seconds;
    std::array<int, 9> fields;  // sec, min, hour, mday, mon, year, weekday, yday, 0
};

// 951827696 is 11016 days and 45296 seconds, giving 12:34:56 and weekday (11016 + 4) mod 7 = 2;
// 68169599 and 68169600 straddle midnight into 29 February 1972; 4294967295 is the largest
// unsigned count.
TEST(to_tm, converts_to_gregorian_dates) {
    const to_tm_case cases[] = {
        {0u, {0, 0, 0, 1, 1, 1970, 4, 0, 0}},
        {951827696u, {56, 34, 12, 29, 2, 2000, 2, 59, 0}},
        {68169599u, {59, 59, 23, 28, 2, 1972, 1, 58, 0}},
        {68169600u, {0, 0, 0, 29, 2, 1972, 2, 59, 0}},
        {978220800u, {0, 0, 0, 31, 12, 2000, 0, 365, 0}},
        {3155759999u, {59, 59, 23, 31, 12, 2069, 2, 364, 0}},
        {4107542400u, {0, 0, 0, 1, 3, 2100, 1, 59, 0}},  // 2100 has no leap day
        {4294967295u, {15, 28, 6, 7, 2, 2106, 0, 37, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        time_fields tm{};
        to_tm(c.seconds, &tm);
        EXPECT_EQ((std::array<int, 9>{tm.sec, tm.min, tm.hour, tm.mday, tm.mon, tm.year, tm.f7,
                                      tm.f8, tm.f9}),
                  c.fields);
    }
}

// Each factor must equal (out << 32) / in; applied with a 64-bit multiply and shift, it must give
// the exact quotient or one less, since the factor is truncated.
TEST(mulhwu_scale_factor, scales_by_out_over_in) {
    const std::array<unsigned, 3> cases[] = {
        {32768000u, 1000000u, 131072000u},
        {32522240u, 1000000u, 132062468u},
        {2u, 1u, 0x80000000u},
    };
    for (const auto &[in, out, factor] : cases) {
        SCOPED_TRACE(in);
        const unsigned f = mulhwu_scale_factor(in, out);
        EXPECT_EQ(f, factor);
        // Up to 4000000000, the product with a factor below 2^32 still fits in 64 bits.
        for (std::uint64_t x : {0ull, 1000ull, 327680ull, 4000000000ull}) {
            const std::uint64_t scaled = (x * f) >> 32;
            const std::uint64_t exact = x * out / in;
            EXPECT_LE(scaled, exact);
            EXPECT_GE(scaled + 1, exact);
        }
    }
}

using sim_test = board_test;

// Sub-address 0xE3 selects register 14 with format 3, so the three bytes land in 14, 15 and then
// 0; the read at 0xF0 starts at register 15 and returns the last two bytes.
TEST_F(sim_test, clock_chip_takes_the_register_from_the_high_nibble) {
    unsigned char data[3] = {0x11, 0x22, 0x33};
    ASSERT_EQ(I2C_do_transaction(0, 1, clock_address, 0xE3, 3, data, 1, 5, 0), 0);
    EXPECT_EQ(clock_last_format(), 3);
    EXPECT_EQ(clock_register(14), 0x11);
    EXPECT_EQ(clock_register(15), 0x22);
    EXPECT_EQ(clock_register(0), 0x33);  // a block transfer wraps around the sixteen registers

    unsigned char back[2] = {};
    ASSERT_EQ(I2C_do_transaction(0, 0, clock_address, 0xF0, 2, back, 1, 5, 0), 0);
    EXPECT_EQ(back[0], 0x22);
    EXPECT_EQ(back[1], 0x33);
    EXPECT_EQ(transactions().back().data, (std::vector<std::uint8_t>{0x22, 0x33}));
}

// Two counted failures cover one read and one write; the third call succeeds once the count is
// used up, and address 0x50 has no model behind it.
TEST_F(sim_test, scripted_failures_leave_device_and_buffer_alone) {
    set_fan_register(0x10, 0x42);
    fail_next_transfers(2);
    unsigned char byte = 0x99;
    EXPECT_EQ(I2C_do_transaction(0, 0, fan_address, 0x10, 1, &byte, 1, 5, 0), transfer_failed);
    EXPECT_EQ(I2C_do_transaction(0, 1, fan_address, 0x10, 1, &byte, 1, 5, 0), transfer_failed);
    EXPECT_EQ(byte, 0x99);
    EXPECT_EQ(fan_register(0x10), 0x42);
    EXPECT_EQ(I2C_do_transaction(0, 0, fan_address, 0x10, 1, &byte, 1, 5, 0), 0);
    EXPECT_EQ(byte, 0x42);
    EXPECT_EQ(I2C_do_transaction(0, 0, 0x50, 0x10, 1, &byte, 1, 5, 0), no_device);
}

// Changes state in each area reset() covers, including the extern globals, then checks that each
// is back at its initial value; the final transfer shows fail_all_transfers was cleared.
TEST_F(sim_test, reset_restores_the_initial_board) {
    set_clock_register(3, 1);
    set_fan_register(200, 1);
    fail_all_transfers(true);
    __cli();
    printk("%d\n", 42);
    __delay(7);
    IsUseRevClock = 1;
    loops_per_jiffy = 1;
    reset();
    EXPECT_EQ(clock_register(3), 0);
    EXPECT_EQ(fan_register(200), 0);
    EXPECT_TRUE(interrupts_on());
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(console().empty());
    EXPECT_TRUE(delay_calls().empty());
    EXPECT_EQ(IsUseRevClock, 0);
    EXPECT_EQ(loops_per_jiffy, default_loops_per_jiffy);
    unsigned char byte = 0;
    EXPECT_EQ(I2C_do_transaction(0, 0, fan_address, 0, 1, &byte, 1, 5, 0), 0);
}

}  // namespace
