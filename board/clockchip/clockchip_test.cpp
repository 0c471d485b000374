// The clock object against the simulated clock chip and kernel services.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The C library's declarations come before the kernel's own ones of the same functions.
#include "board_sim.h"
#include "clockchip.h"
#include "sim_checks.h"

namespace {

using namespace board_sim;
using bytes = std::vector<std::uint8_t>;

// Fields run in calendar order, year first, unlike time_fields whose first member is sec, so the
// date tables below read as written dates such as {2000, 2, 29, 12, 34, 56}.
struct clock_time {
    int year, mon, mday, hour, min, sec;
};

// Puts a date into the chip's time registers through the back door, as BCD.
void load_clock(const clock_time &t, std::uint8_t weekday = 0) {
    // Puts tens in the high nibble and units in the low one, so 59 becomes 0x59; the year goes in
    // as year % 100, so 2069 is stored as 0x69 and 1970 as 0x70.
    auto bcd = [](int v) { return static_cast<std::uint8_t>((v / 10) << 4 | v % 10); };
    set_clock_register(0, bcd(t.sec));
    set_clock_register(1, bcd(t.min));
    set_clock_register(2, bcd(t.hour));
    // The weekday byte is stored raw rather than as BCD, since the clock object's read skips
    // register 3 and its writes put 0 there.
    set_clock_register(3, weekday);
    set_clock_register(4, bcd(t.mday));
    set_clock_register(5, bcd(t.mon));
    set_clock_register(6, bcd(t.year % 100));
}

// Reads registers 0 to 6 straight from the chip model, weekday included, so a test can compare
// them with the seven bytes a set should have written.
bytes time_registers() {
    bytes regs;
    for (int r = 0; r < 7; ++r)
        regs.push_back(clock_register(r));
    return regs;
}

// Lists the six fields the clock object fills, in time_fields order, leaving out the trailing
// members so the comparison covers only what the clock code reads and writes.
std::array<int, 6> first_six(const time_fields &tm) {
    return {tm.sec, tm.min, tm.hour, tm.mday, tm.mon, tm.year};
}

using clock_test = board_test;

struct known_time {
    clock_time time;
    unsigned seconds;
};

// The cases cover the start and last second of the two-digit year window, a leap day, 2^31
// seconds, the non-leap February 28 to March 1 step and the 1999 to 2000 step. For 2000-02-29
// 12:34:56: 2000-01-01 is 946684800, plus 59 days of 86400 is 951782400, plus 45296 seconds into
// the day gives 951827696.
TEST_F(clock_test, known_dates_read_as_seconds_since_1970) {
    const known_time cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0u},
        {{2000, 2, 29, 12, 34, 56}, 951827696u},
        {{2069, 12, 31, 23, 59, 59}, 3155759999u},
        {{2038, 1, 19, 3, 14, 8}, 2147483648u},
        {{2005, 2, 28, 23, 59, 59}, 1109635199u},
        {{2005, 3, 1, 0, 0, 0}, 1109635200u},
        {{1999, 12, 31, 23, 59, 59}, 946684799u},
        {{2000, 1, 1, 0, 0, 0}, 946684800u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        reset();
        load_clock(c.time, 0x06);  // the weekday register plays no part
        EXPECT_EQ(norva_get_rtc(), c.seconds);
        time_fields tm{};
        // norva_get_rtc2 hands back the pointer it was given after copying the fields into it.
        EXPECT_EQ(norva_get_rtc2(&tm), &tm);
        EXPECT_EQ(first_six(tm), (std::array<int, 6>{c.time.sec, c.time.min, c.time.hour,
                                                     c.time.mday, c.time.mon, c.time.year}));
    }
}

// Register values 00 to 69 widen to the 2000s and 70 to 99 to the 1900s: 0x69 decodes to 69, and
// 1900 + 69 = 1969 is at or below 1969, so 100 is added, giving 2069, while 0x70 gives 1970
// unchanged.
TEST_F(clock_test, year_register_window) {
    const std::pair<std::uint8_t, int> cases[] = {{0x69, 2069}, {0x70, 1970}, {0x00, 2000},
                                                  {0x99, 1999}, {0x50, 2050}, {0x85, 1985}};
    for (auto [reg, year] : cases) {
        SCOPED_TRACE(reg);
        load_clock({2000, 6, 15, 0, 0, 0});
        set_clock_register(6, reg);
        time_fields tm{};
        norva_get_rtc2(&tm);
        EXPECT_EQ(tm.year, year);
    }
}

// Every day of the clock's range, at a time of day that wanders through the day, set through
// the kernel's to_tm and read back both ways.
TEST_F(clock_test, set_then_get_round_trips_over_the_whole_range) {
    std::vector<unsigned> moments;
    // One hundred years of 365 days plus the 25 leap days from 1972 to 2068 give 36525.
    const unsigned days = 36525;  // 1970-01-01 to 2069-12-31
    for (unsigned day = 0; day < days; ++day)
        moments.push_back(day * 86400u + day * 7919u % 86400u);
    moments.push_back(0);
    // 3155759999 is the last second of 2069-12-31, the top of the window, and 2147483647 and
    // 2147483648 sit on either side of the signed 32-bit limit.
    moments.push_back(3155759999u);
    moments.push_back(2147483647u);
    moments.push_back(2147483648u);

    // No reset() runs between moments, so each set overwrites what the previous one left in the
    // chip, and every read must see only the newest write.
    for (unsigned s : moments) {
        clear_log();
        ASSERT_EQ(norva_set_rtc(s), 0);
        ASSERT_EQ(norva_get_rtc(), s) << "set to " << s;
        time_fields expected{};
        // The expected fields come from the kernel's own to_tm, so the check is that the
        // seven-register round trip keeps every field to_tm produces, not a hand-written calendar.
        to_tm(s, &expected);
        time_fields tm{};
        norva_get_rtc2(&tm);
        ASSERT_EQ(first_six(tm), first_six(expected)) << "set to " << s;
    }
}

// Fields are BCD-encoded without range checks. 123 seconds: 123 / 10 = 12, 12 * 16 = 192 = 0xC0,
// plus 3 gives 0xC3. Minus 5 minutes: the quotient is 0 and the remainder -5, which as unsigned
// keeps 0xFB in its low byte. Year 1850: 1850 - 1900 = -50, -50 % 100 = -50, and the quotient -5
// times 16 is -80, whose low byte is 0xB0.
TEST_F(clock_test, set_writes_seven_bcd_bytes_in_one_transfer) {
    struct set_case {
        const char *what;
        time_fields tm;
        bytes written;
    };
    const set_case cases[] = {
        {"leap day",
         {56, 34, 12, 29, 2, 2000, 0, 0, 0},
         {0x56, 0x34, 0x12, 0x00, 0x29, 0x02, 0x00}},
        {"year 2070 wraps to 70", {0, 0, 0, 1, 1, 2070, 0, 0, 0}, {0, 0, 0, 0, 0x01, 0x01, 0x70}},
        {"year 2069", {59, 59, 23, 31, 12, 2069, 0, 0, 0}, {0x59, 0x59, 0x23, 0, 0x31, 0x12, 0x69}},
        {"123 seconds", {123, 0, 0, 1, 1, 2000, 0, 0, 0}, {0xC3, 0, 0, 0, 0x01, 0x01, 0x00}},
        {"minus 5 minutes", {0, -5, 0, 1, 1, 2000, 0, 0, 0}, {0, 0xFB, 0, 0, 0x01, 0x01, 0x00}},
        {"year 1850", {0, 0, 0, 1, 1, 1850, 0, 0, 0}, {0, 0, 0, 0, 0x01, 0x01, 0xB0}},
        {"hours past 23, no 12-hour flag",
         {0, 0, 25, 40, 13, 1999, 0, 0, 0},
         {0, 0, 0x25, 0, 0x40, 0x13, 0x99}},
        {"extra fields ignored",
         {1, 2, 3, 4, 5, 2006, 7, 8, 9},
         {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // Register 3 is preset to 0x05 so the expected 0x00 in the fourth byte shows the write
        // replaced it.
        set_clock_register(3, 0x05);  // the weekday is overwritten with 0 whatever it was
        time_fields arg = c.tm;
        EXPECT_EQ(norva_set_rtc2(&arg), 0);
        // norva_set_rtc2 copies the record into a local before encoding, so the caller's record
        // must be byte-for-byte unchanged.
        EXPECT_EQ(0, std::memcmp(&arg, &c.tm, sizeof arg)) << "the caller's record changed";
        ASSERT_EQ(transactions().size(), 1u);
        const auto &t = transactions()[0];
        EXPECT_EQ(t.direction, 1);
        EXPECT_EQ(t.device, 0x32);
        EXPECT_EQ(t.subaddress, 0x00);
        EXPECT_EQ(t.count, 7);
        EXPECT_EQ(t.data, c.written);
        // Both the bytes sent and the registers the chip model now holds must match, so the write
        // reached the chip and not only the bus log.
        EXPECT_EQ(time_registers(), c.written);
    }
}

// Writing 2070 stores year register 0x70 (170 % 100 = 70), which the read widens to 1970, so the
// clock reads back as 0 seconds since 1970.
TEST_F(clock_test, year_2070_reads_back_as_1970) {
    time_fields tm{0, 0, 0, 1, 1, 2070, 0, 0, 0};
    norva_set_rtc2(&tm);
    time_fields back{};
    norva_get_rtc2(&back);
    EXPECT_EQ(back.year, 1970);
    EXPECT_EQ(norva_get_rtc(), 0u);
}

TEST_F(clock_test, set_from_seconds_uses_to_tm) {
    norva_set_rtc(951827696u);  // 2000-02-29 12:34:56
    EXPECT_EQ(time_registers(), (bytes{0x56, 0x34, 0x12, 0x00, 0x29, 0x02, 0x00}));
}

// In 0xD9 the high nibble is 13. norva_get_sec masks it to 5, giving 50 + 9 = 59, while the full
// read uses all of it, giving 130 + 9 = 139, which norva_get_rtc adds to midnight of 2000-01-01.
TEST_F(clock_test, seconds_register_bit_7_counts_only_in_the_full_decode) {
    load_clock({2000, 1, 1, 0, 0, 0});
    set_clock_register(0, 0xD9);
    EXPECT_EQ(norva_get_sec(), 59);
    time_fields tm{};
    norva_get_rtc2(&tm);
    EXPECT_EQ(tm.sec, 139);
    EXPECT_EQ(norva_get_rtc(), 946684800u + 139u);
}

TEST_F(clock_test, get_sec_agrees_with_the_full_decode_below_bit_7) {
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        set_clock_register(0, static_cast<std::uint8_t>(byte));
        time_fields tm{};
        norva_get_rtc2(&tm);
        // With bit 7 set the full decode counts 8 more tens than norva_get_sec, so the two differ
        // by exactly 80; below that they agree.
        const int expected = byte & 0x80 ? tm.sec - 80 : tm.sec;
        EXPECT_EQ(norva_get_sec(), expected);
    }
    // The seconds read is a single-byte read of the time block's first register.
    EXPECT_EQ(transactions().back().count, 1);
    EXPECT_EQ(transactions().back().subaddress, 0x00);
}

// The five bus operations, each with what its transfer must look like.
struct clock_operation {
    const char *name;
    int direction, count;
    std::function<void()> call;
};

std::vector<clock_operation> clock_operations() {
    return {
        {"norva_get_rtc", 0, 7, [] { norva_get_rtc(); }},
        {"norva_get_rtc2", 0, 7,
         [] {
             time_fields tm{};
             norva_get_rtc2(&tm);
         }},
        {"norva_get_sec", 0, 1, [] { norva_get_sec(); }},
        {"norva_set_rtc", 1, 7, [] { norva_set_rtc(12345); }},
        {"norva_set_rtc2", 1, 7,
         [] {
             time_fields tm{1, 2, 3, 4, 5, 2006, 0, 0, 0};
             norva_set_rtc2(&tm);
         }},
    };
}

// 99 failures plus one success is the 100th and last attempt the retry loop allows. Interrupts
// start off so the final check shows that each attempt's __sti turns them on whatever state the
// caller had.
TEST_F(clock_test, each_attempt_is_bracketed_and_failures_are_retried) {
    for (const auto &op : clock_operations()) {
        for (int failures : {0, 1, 7, 99}) {
            SCOPED_TRACE(std::string(op.name) + " after " + std::to_string(failures) + " failures");
            reset();
            set_interrupts_on(false);
            fail_next_transfers(failures);
            op.call();
            EXPECT_EQ(event_kinds(), bracketed_attempts(failures + 1));
            ASSERT_EQ(transactions().size(), static_cast<size_t>(failures + 1));
            for (const auto &t : transactions()) {
                expect_fixed_arguments(t);
                EXPECT_EQ(t.device, 0x32);
                EXPECT_EQ(t.subaddress, 0x00);
                EXPECT_EQ(t.direction, op.direction);
                EXPECT_EQ(t.count, op.count);
                EXPECT_FALSE(t.interrupts_on);
            }
            EXPECT_EQ(transactions().back().result, 0);
            EXPECT_TRUE(interrupts_on()) << "interrupts stay on after the operation";
        }
    }
}

// With every transfer failing, each operation makes exactly 100 attempts, each between __cli and
// __sti, and then returns instead of looping on.
TEST_F(clock_test, gives_up_after_100_failed_attempts) {
    for (const auto &op : clock_operations()) {
        SCOPED_TRACE(op.name);
        reset();
        fail_all_transfers(true);
        op.call();
        EXPECT_EQ(event_kinds(), bracketed_attempts(100));
    }
}

// The setters return 0 whatever happened on the bus, so the only sign of failure is that the chip
// registers keep their zeroed state.
TEST_F(clock_test, setters_return_0_when_every_attempt_fails) {
    fail_all_transfers(true);
    EXPECT_EQ(norva_set_rtc(1000), 0);
    time_fields tm{1, 2, 3, 4, 5, 2006, 0, 0, 0};
    EXPECT_EQ(norva_set_rtc2(&tm), 0);
    EXPECT_EQ(time_registers(), bytes(7, 0));
}

// A failed read decodes a cleared buffer: all-zero registers, which are 2000, month 0, day 0,
// that is 1999-11-30 00:00:00. The chip holds something else, and the stack held a pattern.
TEST_F(clock_test, reads_that_never_succeed_decode_cleared_registers) {
    load_clock({2042, 7, 8, 9, 10, 11});
    fail_all_transfers(true);

    scribble_stack();
    // The March-based formula treats month 0 as October of the previous year, so the zeroed
    // registers count 730424 days; minus 719499 leaves 10925, and 10925 * 86400 = 943920000.
    EXPECT_EQ(norva_get_rtc(), 943920000u);

    scribble_stack();
    time_fields tm;
    // Filling the record with 0x7F makes any field the call leaves untouched show up in the
    // comparison.
    std::memset(&tm, 0x7F, sizeof tm);
    EXPECT_EQ(norva_get_rtc2(&tm), &tm);
    const time_fields cleared{0, 0, 0, 0, 0, 2000, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(&tm, &cleared, sizeof tm));

    scribble_stack();
    EXPECT_EQ(norva_get_sec(), 0);
}

// norva_get_rtc2 builds a zeroed local, fills six fields and copies the whole record out, so f7 to
// f9 come back as 0 even over 0x7F.
TEST_F(clock_test, get_rtc2_clears_the_fields_it_does_not_set) {
    load_clock({2010, 10, 10, 10, 10, 10});
    time_fields tm;
    std::memset(&tm, 0x7F, sizeof tm);
    norva_get_rtc2(&tm);
    EXPECT_EQ(tm.f7, 0);
    EXPECT_EQ(tm.f8, 0);
    EXPECT_EQ(tm.f9, 0);
}

// Start-up uses the plain transfer, not the retry loop, so even with every transfer failing there
// are exactly two writes and no interrupt bracketing; on failure registers 15 and 7 keep their
// reset value of 0.
TEST_F(clock_test, start_up_initialises_the_bus_and_writes_two_registers_once) {
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "every transfer fails" : "transfers succeed");
        reset();
        fail_all_transfers(failing);
        EXPECT_EQ(norva_rtc_init(), 0);
        EXPECT_EQ(i2c_initialize_calls(), (std::vector<std::vector<int>>{{0x31, 0, 0}}));
        EXPECT_EQ(event_kinds(),
                  (std::vector<event_kind>{event_kind::i2c_initialize, event_kind::i2c_transaction,
                                           event_kind::i2c_transaction}));
        ASSERT_EQ(transactions().size(), 2u);
        const std::pair<int, std::uint8_t> writes[] = {{0xF0, 0x20}, {0x70, 0x77}};
        for (size_t i = 0; i < 2; ++i) {
            const auto &t = transactions()[i];
            expect_fixed_arguments(t);
            EXPECT_EQ(t.direction, 1);
            EXPECT_EQ(t.device, 0x32);
            EXPECT_EQ(t.subaddress, writes[i].first);
            EXPECT_EQ(t.count, 1);
            EXPECT_EQ(t.data, bytes{writes[i].second});
        }
        EXPECT_EQ(clock_register(15), failing ? 0x00 : 0x20);
        EXPECT_EQ(clock_register(7), failing ? 0x00 : 0x77);
    }
}

// Any nonzero flag, including -1 and 0x10000, selects 32522240 Hz. Ticks per jiffy are the
// frequency over 100, truncated, so 32522240 gives 325222; the expected 131072000 for 32768000
// equals 2^32 * 1000000 / 32768000.
TEST_F(clock_test, calibration_for_both_timebase_frequencies) {
    struct calibration_case {
        int flag;
        unsigned ticks_per_jiffy, to_us;
        const char *line;
    };
    const calibration_case cases[] = {
        {0, 327680, 131072000, "decrementer frequency = 32.768000 MHz \n"},
        {1, 325222, 132062468, "decrementer frequency = 32.522240 MHz \n"},
        {-1, 325222, 132062468, "decrementer frequency = 32.522240 MHz \n"},
        {0x10000, 325222, 132062468, "decrementer frequency = 32.522240 MHz \n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        reset();
        IsUseRevClock = c.flag;
        norva_caribrate_decr();
        EXPECT_EQ(tb_ticks_per_jiffy, c.ticks_per_jiffy);
        EXPECT_EQ(tb_to_us, c.to_us);
        EXPECT_EQ(console(), c.line);
        // Calibration touches only the timebase variables and the console, with no bus traffic.
        EXPECT_TRUE(transactions().empty());
        EXPECT_EQ(event_kinds(), std::vector<event_kind>{event_kind::printk});
    }
}

}  // namespace
