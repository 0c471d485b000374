// The fan controller object against the simulated fan controller and kernel services.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The C library's declarations come before the kernel's own ones of the same functions.
#include "board_sim.h"
#include "fanchip.h"
#include "sim_checks.h"

namespace {

using namespace board_sim;
using bytes = std::vector<std::uint8_t>;

// The start-up writes the controller must see, in order.
const std::pair<int, int> expected_start_up[61] = {
    {0x1D, 0x00}, {0x1E, 0x00}, {0x1F, 0x00}, {0x44, 0x00}, {0x45, 0xFF}, {0x46, 0x00},
    {0x47, 0xFF}, {0x48, 0x00}, {0x49, 0xFF}, {0x4A, 0x00}, {0x4B, 0xFF}, {0x4C, 0x00},
    {0x4D, 0xFF}, {0x4E, 0x81}, {0x4F, 0x7F}, {0x50, 0x81}, {0x51, 0x7F}, {0x52, 0x81},
    {0x53, 0x7F}, {0x54, 0xC8}, {0x55, 0xAF}, {0x56, 0xFF}, {0x57, 0xFF}, {0x58, 0xFF},
    {0x59, 0xFF}, {0x5A, 0xFF}, {0x5B, 0xFF}, {0x5C, 0x22}, {0x5D, 0x82}, {0x5E, 0x82},
    {0x5F, 0x90}, {0x60, 0x90}, {0x61, 0x90}, {0x62, 0xE0}, {0x63, 0x00}, {0x64, 0x01},
    {0x65, 0x00}, {0x66, 0x00}, {0x67, 0x81}, {0x68, 0x20}, {0x69, 0x81}, {0x6A, 0x7F},
    {0x6B, 0x32}, {0x6C, 0x7F}, {0x6D, 0x30}, {0x6E, 0x00}, {0x7C, 0x40}, {0x7E, 0x00},
    {0x7F, 0x12}, {0x80, 0x00}, {0x81, 0xA4}, {0x82, 0x00}, {0x90, 0xCC}, {0x91, 0xC4},
    {0x92, 0xC4}, {0x93, 0xC4}, {0x94, 0x0C}, {0x95, 0x0C}, {0x96, 0x0C}, {0x40, 0x01},
    {0x62, 0xE8},
};

// Every fan controller transfer must address device 0x2C and move one byte to or from the given
// register.
void expect_fan_transfer(const i2c_transaction &t, int direction, int reg) {
    expect_fixed_arguments(t);
    EXPECT_EQ(t.direction, direction);
    EXPECT_EQ(t.device, 0x2C);
    EXPECT_EQ(t.subaddress, reg);
    EXPECT_EQ(t.count, 1);
}

using fan_test = board_test;

// Start-up prints its message, then makes 61 single-byte writes with no retries and no __cli, then
// one __sti; a failing bus changes nothing in that sequence.
TEST_F(fan_test, start_up_writes_the_table_in_order_after_its_message) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "every transfer fails" : "transfers succeed");
        reset();
        fail_all_transfers(failing);
        EXPECT_EQ(init_fan_control(), 0);

        EXPECT_EQ(console(), "FAN Control fanchip initialized\n");
        std::vector<event_kind> kinds{event_kind::printk};
        kinds.insert(kinds.end(), 61, event_kind::i2c_transaction);
        kinds.push_back(event_kind::sti);
        EXPECT_EQ(event_kinds(), kinds) << "message first, 61 single writes, then interrupts on";

        ASSERT_EQ(transactions().size(), 61u);
        for (size_t i = 0; i < 61; ++i) {
            SCOPED_TRACE(i + 1);
            const auto &t = transactions()[i];
            expect_fan_transfer(t, 1, expected_start_up[i].first);
            EXPECT_EQ(t.data, bytes{static_cast<std::uint8_t>(expected_start_up[i].second)});
        }
        EXPECT_TRUE(interrupts_on());
    }
}

// Register 0x62 is written twice: 0xE0 as the 34th write and 0xE8 as the last, after 0x40 gets
// 0x01, so the controller ends up holding 0xE8.
TEST_F(fan_test, register_0x62_ends_with_the_second_value) {
    init_fan_control();
    EXPECT_EQ(transactions()[33].subaddress, 0x62);
    EXPECT_EQ(transactions()[33].data, bytes{0xE0});
    EXPECT_EQ(transactions()[59].subaddress, 0x40);
    EXPECT_EQ(transactions().back().subaddress, 0x62);
    EXPECT_EQ(fan_register(0x62), 0xE8);
    EXPECT_EQ(fan_register(0x40), 0x01);
    EXPECT_EQ(fan_register(0x81), 0xA4);
}

// Having no __cli of its own, start-up writes with interrupts as the caller left them, off here,
// and its closing __sti turns them on.
TEST_F(fan_test, start_up_runs_in_the_callers_interrupt_state_and_leaves_them_on) {
    set_interrupts_on(false);
    init_fan_control();
    for (const auto &t : transactions())
        EXPECT_FALSE(t.interrupts_on);
    EXPECT_TRUE(interrupts_on());
}

// Register and value arguments keep only their low 8 bits: 0x140 goes to register 0x40, -1 to
// 0xFF, 0x100 to 0x00.
TEST_F(fan_test, register_arguments_keep_their_low_8_bits) {
    struct masking_case {
        int reg_arg, value_arg, reg, value;
    };
    const masking_case cases[] = {
        {0x140, 0x1FF, 0x40, 0xFF},           {0x2C, 0x5A, 0x2C, 0x5A},   {-1, -1, 0xFF, 0xFF},
        {0x7FFFFF10, 0x12345634, 0x10, 0x34}, {0x100, 0x100, 0x00, 0x00},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reg_arg);
        reset();
        // The register is preset to the complement of the expected value so a write that did not
        // land would show.
        set_fan_register(c.reg, static_cast<std::uint8_t>(~c.value));
        EXPECT_EQ(norva_set_register(c.reg_arg, c.value_arg), 0);
        ASSERT_EQ(transactions().size(), 1u);
        expect_fan_transfer(transactions()[0], 1, c.reg);
        EXPECT_EQ(transactions()[0].data, bytes{static_cast<std::uint8_t>(c.value)});
        EXPECT_EQ(fan_register(c.reg), c.value);

        // The read masks its register argument the same way, so it returns what was just written.
        EXPECT_EQ(norva_get_register(c.reg_arg), c.value);
        expect_fan_transfer(transactions().back(), 0, c.reg);
    }
}

// 0x80 and 0xFF come back as 128 and 255, not as negative numbers.
TEST_F(fan_test, read_returns_register_values_as_unsigned) {
    for (int value : {0x00, 0x7F, 0x80, 0xFF}) {
        set_fan_register(0x20, static_cast<std::uint8_t>(value));
        EXPECT_EQ(norva_get_register(0x20), value);
    }
}

// Up to 99 failures still end in a successful 100th attempt, each attempt made with interrupts
// off.
TEST_F(fan_test, read_retries_until_a_transfer_succeeds) {
    for (int failures : {0, 1, 42, 99}) {
        SCOPED_TRACE(failures);
        reset();
        set_fan_register(0x91, 0xC4);
        fail_next_transfers(failures);
        EXPECT_EQ(norva_get_register(0x91), 0xC4);
        EXPECT_EQ(event_kinds(), bracketed_attempts(failures + 1));
        for (const auto &t : transactions()) {
            expect_fan_transfer(t, 0, 0x91);
            EXPECT_FALSE(t.interrupts_on);
        }
    }
}

// After 100 failures the read returns 0, neither the register's 0xC4 nor the scribbled stack, and
// interrupts end up on although they were off before.
TEST_F(fan_test, read_gives_up_after_100_attempts_with_a_cleared_value) {
    set_fan_register(0x91, 0xC4);
    fail_all_transfers(true);
    set_interrupts_on(false);
    scribble_stack();
    EXPECT_EQ(norva_get_register(0x91), 0);
    EXPECT_EQ(event_kinds(), bracketed_attempts(100));
    EXPECT_TRUE(interrupts_on());
}

// A write is a single bracketed attempt, never retried; on failure the register keeps its reset
// value 0 and the call still returns 0.
TEST_F(fan_test, write_is_one_bracketed_attempt_even_when_it_fails) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        reset();
        set_interrupts_on(false);
        fail_all_transfers(failing);
        EXPECT_EQ(norva_set_register(0x50, 0x81), 0);
        EXPECT_EQ(event_kinds(), bracketed_attempts(1));
        EXPECT_FALSE(transactions()[0].interrupts_on);
        EXPECT_EQ(fan_register(0x50), failing ? 0x00 : 0x81);
        EXPECT_TRUE(interrupts_on());
    }
}

}  // namespace
