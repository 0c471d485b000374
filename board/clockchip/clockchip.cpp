// The real-time clock chip on the I2C bus and the timebase constants. Freestanding kernel code:
// 32-bit arithmetic only, no runtime support, nothing kept between calls.
#include "clockchip.h"

#include "kernel_services.h"

namespace {

constexpr int clock_device = 0x32;
constexpr int time_block = 0x00;        // register 0, format 0
constexpr int control_register = 0xF0;  // register 15
constexpr int setup_register = 0x70;    // register 7
constexpr int time_bytes = 7;
constexpr int max_attempts = 100;

constexpr unsigned normal_frequency = 32768000;
constexpr unsigned rev_frequency = 32522240;

int transfer(int direction, int subaddress, int count, unsigned char *data) {
    return I2C_do_transaction(0, direction, clock_device, subaddress, count, data, 1, 5, 0);
}

// Each attempt runs with interrupts off; a transfer that never succeeds is given up silently.
void transfer_with_retries(int direction, int subaddress, int count, unsigned char *data) {
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        __cli();
        int result = transfer(direction, subaddress, count, data);
        __sti();
        if (result == 0)
            break;
    }
}

constexpr unsigned bcd_decode(unsigned char byte) {
    return (byte >> 4) * 10u + (byte & 0x0Fu);
}

// The seconds register's bit 7 is not part of the tens digit here.
constexpr int bcd_decode_seconds(unsigned char byte) {
    return ((byte >> 4) & 0x07) * 10 + (byte & 0x0F);
}

// Out-of-range values are encoded as they come: only the low 8 bits of the sum are kept.
constexpr unsigned char bcd_encode(int value) {
    return static_cast<unsigned char>(static_cast<unsigned>(value / 10) * 16u +
                                      static_cast<unsigned>(value % 10));
}

// Two-digit years 70-99 are the 1900s, 00-69 the 2000s.
constexpr unsigned widen_year(unsigned two_digit) {
    unsigned year = 1900 + two_digit;
    return year <= 1969 ? year + 100 : year;
}

// Counting months from March puts the leap day last, so the day count of a date is a closed
// formula; 719499 is that count for 1970-01-01.
constexpr unsigned seconds_since_1970(unsigned year, unsigned month, unsigned day, unsigned hours,
                                      unsigned minutes, unsigned seconds) {
    int m = static_cast<int>(month) - 2;
    if (m <= 0) {
        m += 12;
        year -= 1;
    }
    unsigned days = year / 4 - year / 100 + year / 400 + (367u * static_cast<unsigned>(m)) / 12 +
                    day + 365u * year;
    return (((days - 719499u) * 24u + hours) * 60u + minutes) * 60u + seconds;
}

static_assert(seconds_since_1970(1970, 1, 1, 0, 0, 0) == 0);
static_assert(seconds_since_1970(2069, 12, 31, 23, 59, 59) == 3155759999u);

// The year register holds (year - 1900) % 100, taken with the sign of the difference.
constexpr unsigned char encode_year(int year) {
    int since_1900 = static_cast<int>(static_cast<unsigned>(year) - 1900u);
    return bcd_encode(since_1900 % 100);
}

struct decoded_time {
    unsigned sec, min, hour, mday, mon, year;
};

decoded_time read_clock() {
    unsigned char regs[time_bytes];
    memset(regs, 0, sizeof regs);
    transfer_with_retries(0, time_block, time_bytes, regs);
    return decoded_time{bcd_decode(regs[0]), bcd_decode(regs[1]), bcd_decode(regs[2]),
                        bcd_decode(regs[4]), bcd_decode(regs[5]), widen_year(bcd_decode(regs[6]))};
}

void write_clock(const time_fields &tm) {
    unsigned char regs[time_bytes] = {
        bcd_encode(tm.sec),  bcd_encode(tm.min), bcd_encode(tm.hour), 0x00,
        bcd_encode(tm.mday), bcd_encode(tm.mon), encode_year(tm.year)};
    transfer_with_retries(1, time_block, time_bytes, regs);
}

}  // namespace

extern "C" {

unsigned norva_get_rtc(void) {
    decoded_time t = read_clock();
    return seconds_since_1970(t.year, t.mon, t.mday, t.hour, t.min, t.sec);
}

struct time_fields *norva_get_rtc2(struct time_fields *tm) {
    decoded_time t = read_clock();
    time_fields local;
    memset(&local, 0, sizeof local);
    local.sec = static_cast<int>(t.sec);
    local.min = static_cast<int>(t.min);
    local.hour = static_cast<int>(t.hour);
    local.mday = static_cast<int>(t.mday);
    local.mon = static_cast<int>(t.mon);
    local.year = static_cast<int>(t.year);
    memcpy(tm, &local, sizeof local);
    return tm;
}

int norva_get_sec(void) {
    unsigned char seconds = 0;
    transfer_with_retries(0, time_block, 1, &seconds);
    return bcd_decode_seconds(seconds);
}

int norva_set_rtc(unsigned seconds) {
    time_fields local;
    memset(&local, 0, sizeof local);
    to_tm(seconds, &local);
    write_clock(local);
    return 0;
}

int norva_set_rtc2(struct time_fields *tm) {
    time_fields local;
    memcpy(&local, tm, sizeof local);
    write_clock(local);
    return 0;
}

void norva_caribrate_decr(void) {
    unsigned frequency = IsUseRevClock != 0 ? rev_frequency : normal_frequency;
    tb_ticks_per_jiffy = frequency / 100;
    tb_to_us = mulhwu_scale_factor(frequency, 1000000);
    printk("decrementer frequency = %ld.%6ld MHz \n", static_cast<long>(frequency / 1000000),
           static_cast<long>(frequency % 1000000));
}

__attribute__((section(".text.init"))) int norva_rtc_init(void) {
    I2C_Initialize(0x31, 0, 0);
    unsigned char control = 0x20;
    transfer(1, control_register, 1, &control);
    unsigned char setup = 0x77;
    transfer(1, setup_register, 1, &setup);
    return 0;
}

}  // extern "C"
