// The simulated board: fakes of the kernel and I2C bus services that the board objects call
// (declared in kernel_services.h), and the device models behind the bus. Everything here is
// process-wide state, like the kernel's; reset() puts it back for the next test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel_services.h"

namespace board_sim {

constexpr int clock_address = 0x32;
constexpr int fan_address = 0x2C;

// Puts every fake and device model back to its initial state: empty logs and console,
// no scripted failures, device registers zero, interrupts on, timebase variables zero,
// loops_per_jiffy at default_loops_per_jiffy, and runs the hooks given to on_reset.
void reset();

// Other parts of the simulation (the UART, the PCI fakes) hang their own reset here, so that
// one reset() clears the whole board. Registering the same function twice keeps one entry.
void on_reset(void (*hook)());

// One call of I2C_do_transaction, as passed, with the bytes that went over the bus: for a
// write the bytes sent, for a successful read the bytes received, for a failed read none.
struct i2c_transaction {
    int bus, direction, device, subaddress, count;
    int arg7, arg8, arg9;
    std::vector<std::uint8_t> data;
    int result;
    bool interrupts_on;  // the processor's interrupt switch while the transfer ran
};

// The bus driver's and the kernel's calls in the order they were made.
enum class event_kind { cli, sti, i2c_initialize, i2c_transaction, printk };
struct event {
    event_kind kind;
    int index;         // into transactions() for i2c_transaction, -1 otherwise
    std::string text;  // the printed line for printk
};

const std::vector<event> &events();
const std::vector<i2c_transaction> &transactions();
// The three arguments of every I2C_Initialize call.
const std::vector<std::vector<int>> &i2c_initialize_calls();
// Kinds only, for checking bracketing at a glance.
std::vector<event_kind> event_kinds();
// Forgets the recorded events, transactions, console and delays, keeping device, script and
// interrupt state.
void clear_log();

// Failure scripting: the next n transfers fail (before any always-fail), or every transfer
// fails while always is set. A failed transfer touches neither the device nor the buffer.
void fail_next_transfers(int n);
void fail_all_transfers(bool always);
// What a failed transfer returns (nonzero).
constexpr int transfer_failed = -5;
// Transfers to an address with no device behind it return this.
constexpr int no_device = -6;

// Back doors to the device models, bypassing the bus and the log.
std::uint8_t clock_register(int reg);  // reg 0-15
void set_clock_register(int reg, std::uint8_t value);
// The format code (low nibble of the sub-address) of the last transfer to the clock chip.
int clock_last_format();
std::uint8_t fan_register(int reg);  // reg 0-255
void set_fan_register(int reg, std::uint8_t value);

// The processor's external interrupt switch, as __cli/__sti leave it.
bool interrupts_on();
void set_interrupts_on(bool on);  // without logging

// Everything printk printed, concatenated.
const std::string &console();

// __delay: each call's loop count, in order. The hook, when set, runs inside every call
// (tests use it to change loops_per_jiffy between waits).
constexpr unsigned long default_loops_per_jiffy = 249'600;
const std::vector<unsigned long> &delay_calls();
void set_delay_hook(void (*hook)(unsigned long loops));

// Fills a stretch of the stack below the caller with a non-zero pattern, so that a routine
// called next that reads an uncleared local finds that pattern rather than zeros.
void scribble_stack();

}  // namespace board_sim
