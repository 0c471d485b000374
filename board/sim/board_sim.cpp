/*
 * Simulates the kernel services and I2C bus that board code links against, keeping the
 * process-wide state in one bus_state record reached through state(). The extern "C" entry points
 * record each call in that record's event log. Bus transfers first consult the failure script,
 * then route bytes by device address to one of two register-array device models. Tests read and
 * script the record through the board_sim accessors. reset() replaces the record wholesale and
 * then runs the hooks other simulation parts register through on_reset, so one call restores the
 * whole board.
 */
#include "board_sim.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

namespace board_sim {
namespace {

// Everything a test can observe or script; value-initialising it gives the initial board, which
// reset() relies on.
struct bus_state {
    std::vector<event> events;
    std::vector<i2c_transaction> transactions;
    std::vector<std::vector<int>> initialize_calls;
    std::string console;
    // Transfers still to fail; counted down before fail_always is consulted.
    int fail_next = 0;
    bool fail_always = false;
    bool interrupts_on = true;
    std::array<std::uint8_t, 16> clock{};
    int clock_format = 0;
    std::array<std::uint8_t, 256> fan{};
    std::vector<unsigned long> delays;
    void (*delay_hook)(unsigned long) = nullptr;
};

// A function-local static is built on first use, so calls made from other files' static
// initialisers find it ready whatever the initialisation order.
bus_state &state() {
    static bus_state s;
    return s;
}

// Kept outside bus_state so that reset(), which overwrites bus_state, does not drop hooks
// registered once at start-up by static initialisers.
std::vector<void (*)()> &reset_hooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

void log_event(event_kind kind, int index = -1, std::string text = {}) {
    state().events.push_back(event{kind, index, std::move(text)});
}

// The clock chip: the register number is the sub-address's high nibble, and a multi-byte
// transfer walks on through the sixteen registers.
void clock_transfer(bool write, int subaddress, std::uint8_t *data, int count) {
    auto &s = state();
    // For example sub-address 0xE3 gives register 14 and format 3; a three-byte write then lands
    // in registers 14, 15 and 0.
    int reg = (subaddress >> 4) & 0x0F;
    s.clock_format = subaddress & 0x0F;
    for (int i = 0; i < count; ++i, reg = (reg + 1) & 0x0F) {
        if (write)
            s.clock[reg] = data[i];
        else
            data[i] = s.clock[reg];
    }
}

// The fan controller: the sub-address is the register number, auto-incrementing.
void fan_transfer(bool write, int subaddress, std::uint8_t *data, int count) {
    auto &s = state();
    int reg = subaddress & 0xFF;
    // The register index wraps modulo 256, so a transfer starting at 0xFF continues at 0x00.
    for (int i = 0; i < count; ++i, reg = (reg + 1) & 0xFF) {
        if (write)
            s.fan[reg] = data[i];
        else
            data[i] = s.fan[reg];
    }
}

bool is_leap(unsigned year) {
    // Gregorian rule: 2000 is leap, 2100 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

void reset() {
    // Assigning a fresh bus_state empties the logs, zeroes the device registers and turns
    // interrupts back on, since those are its member defaults.
    state() = bus_state{};
    tb_ticks_per_jiffy = 0;
    tb_to_us = 0;
    IsUseRevClock = 0;
    loops_per_jiffy = default_loops_per_jiffy;
    // Hooks run after the board's own state is cleared, in registration order.
    for (auto hook : reset_hooks())
        hook();
}

void on_reset(void (*hook)()) {
    auto &hooks = reset_hooks();
    // A duplicate registration is ignored, so each hook runs once per reset.
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
        hooks.push_back(hook);
}

const std::vector<event> &events() {
    return state().events;
}
const std::vector<i2c_transaction> &transactions() {
    return state().transactions;
}
const std::vector<std::vector<int>> &i2c_initialize_calls() {
    return state().initialize_calls;
}

std::vector<event_kind> event_kinds() {
    std::vector<event_kind> kinds;
    for (const auto &e : state().events)
        kinds.push_back(e.kind);
    return kinds;
}

void clear_log() {
    auto &s = state();
    s.events.clear();
    s.transactions.clear();
    s.initialize_calls.clear();
    s.console.clear();
    s.delays.clear();
}

void fail_next_transfers(int n) {
    state().fail_next = n;
}
void fail_all_transfers(bool always) {
    state().fail_always = always;
}

std::uint8_t clock_register(int reg) {
    return state().clock.at(reg);
}
void set_clock_register(int reg, std::uint8_t value) {
    state().clock.at(reg) = value;
}
int clock_last_format() {
    return state().clock_format;
}
std::uint8_t fan_register(int reg) {
    return state().fan.at(reg);
}
void set_fan_register(int reg, std::uint8_t value) {
    state().fan.at(reg) = value;
}

bool interrupts_on() {
    return state().interrupts_on;
}
void set_interrupts_on(bool on) {
    state().interrupts_on = on;
}

const std::string &console() {
    return state().console;
}

const std::vector<unsigned long> &delay_calls() {
    return state().delays;
}
void set_delay_hook(void (*hook)(unsigned long)) {
    state().delay_hook = hook;
}

// noinline keeps this frame separate, so the caller's next call reuses the bytes written here;
// volatile stops the stores being dropped as dead.
__attribute__((noinline)) void scribble_stack() {
    volatile std::uint8_t area[8192];
    for (auto &byte : area)
        byte = 0xA5;
}

}  // namespace board_sim

using namespace board_sim;

extern "C" {

unsigned tb_ticks_per_jiffy, tb_to_us;
int IsUseRevClock;
unsigned long loops_per_jiffy = default_loops_per_jiffy;

int I2C_Initialize(int a, int b, int c) {
    state().initialize_calls.push_back({a, b, c});
    log_event(event_kind::i2c_initialize);
    return 0;
}

int I2C_do_transaction(int bus, int direction, int device, int subaddress, int count,
                       unsigned char *data, int arg7, int arg8, int arg9) {
    auto &s = state();
    // The record is built before the device runs, so it captures the interrupt switch and, for a
    // write, the caller's bytes as sent.
    i2c_transaction t{bus,  direction, device, subaddress, count,          arg7,
                      arg8, arg9,      {},     0,          s.interrupts_on};
    // Direction 1 is a write; any other value is treated as a read.
    const bool write = direction == 1;
    if (write && count > 0)
        t.data.assign(data, data + count);

    // A scripted failure skips the device, so neither the model nor the caller's buffer changes;
    // counted failures are used up first even while fail_always is set.
    if (s.fail_next > 0) {
        --s.fail_next;
        t.result = transfer_failed;
    } else if (s.fail_always) {
        t.result = transfer_failed;
    } else if (device == clock_address) {
        clock_transfer(write, subaddress, data, count);
    } else if (device == fan_address) {
        fan_transfer(write, subaddress, data, count);
    } else {
        t.result = no_device;
    }
    // Read data is copied only after a successful transfer, so a failed read records no bytes.
    if (!write && t.result == 0 && count > 0)
        t.data.assign(data, data + count);

    s.transactions.push_back(std::move(t));
    // The event's index is the transaction's position in transactions().
    log_event(event_kind::i2c_transaction, static_cast<int>(s.transactions.size()) - 1);
    // t has been moved into the vector, so the result is read back from there.
    return s.transactions.back().result;
}

void __cli(void) {
    state().interrupts_on = false;
    log_event(event_kind::cli);
}

void __sti(void) {
    state().interrupts_on = true;
    log_event(event_kind::sti);
}

int printk(const char *fmt, ...) {
    char line[1024];
    va_list args;
    va_start(args, fmt);
    // The console and event receive at most 1023 characters, while n is the length vsnprintf
    // reports for the full text.
    int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    state().console += line;
    log_event(event_kind::printk, -1, line);
    return n;
}

void to_tm(unsigned seconds, struct time_fields *tm) {
    unsigned days = seconds / 86400;
    unsigned rest = seconds % 86400;
    tm->hour = static_cast<int>(rest / 3600);
    tm->min = static_cast<int>(rest / 60 % 60);
    tm->sec = static_cast<int>(rest % 60);
    tm->f7 = static_cast<int>((days + 4) % 7);  // day of week: 1970-01-01 was a Thursday

    // Whole years are subtracted from the day count starting at 1970, 366 days for leap years,
    // until fewer than a year's days remain.
    unsigned year = 1970;
    while (days >= (is_leap(year) ? 366u : 365u))
        days -= is_leap(year++) ? 366 : 365;
    tm->f8 = static_cast<int>(days);  // day of the year, from 0
    static constexpr unsigned month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    for (;; ++month) {
        // February gains a day in leap years; the loop ends by December because days is below the
        // year's length.
        unsigned length = month_days[month] + (month == 1 && is_leap(year) ? 1 : 0);
        if (days < length)
            break;
        days -= length;
    }
    // For 951827696 seconds: 11016 days and 45296 seconds give 12:34:56; after the years up to
    // 2000, 59 days remain, January takes 31, and the remaining 28 are fewer than February's 29,
    // so the date is 29 February.
    tm->mday = static_cast<int>(days) + 1;
    tm->mon = month + 1;
    tm->year = static_cast<int>(year);
    tm->f9 = 0;
}

unsigned mulhwu_scale_factor(unsigned inscale, unsigned outscale) {
    // Computes out/in as a 32-bit binary fraction, so (x * factor) >> 32 approximates x * out /
    // in; for 32768000 in and 1000000 out it is 131072000. inscale must be nonzero.
    return static_cast<unsigned>((static_cast<std::uint64_t>(outscale) << 32) / inscale);
}

void __delay(unsigned long loops) {
    // The loop count is recorded before the hook runs, so the hook finds its own call already in
    // delay_calls().
    state().delays.push_back(loops);
    if (state().delay_hook)
        state().delay_hook(loops);
}

}  // extern "C"
