/*
 * Models the UART behind one process-wide uart_state. uart_read and uart_write turn an absolute
 * address into a register offset and apply it to the IER, the transmitter holding register or the
 * scripted line status. Each access is recorded, with identical consecutive ones folded into a
 * count.
 */
#include "uart_model.h"

#include "board_sim.h"

namespace board_sim {

namespace {

uart_state the_uart;

// One board_sim::reset() clears the UART along with the rest of the board.
[[maybe_unused]] const bool registered = (on_reset(uart_reset), true);

void record(uart_op op, unsigned reg, std::uint8_t value) {
    auto &log = the_uart.accesses;
    // Only an exact repeat of the last entry folds, so alternating reads and writes keep separate
    // entries.
    if (!log.empty() && log.back().op == op && log.back().reg == reg && log.back().value == value) {
        ++log.back().count;
        return;
    }
    log.push_back({op, reg, value, 1});
}

std::uint8_t line_status() {
    // never_empty takes precedence over the countdown and keeps the transmitter busy for good.
    if (the_uart.script.never_empty) {
        return the_uart.script.busy_status;
    }
    if (the_uart.script.busy_reads > 0) {
        --the_uart.script.busy_reads;
        return the_uart.script.busy_status;
    }
    return the_uart.script.idle_status;
}

}  // namespace

uart_state &uart() {
    return the_uart;
}

void uart_reset() {
    the_uart = uart_state{};
}

std::uint8_t uart_read(unsigned long address) {
    const unsigned reg = static_cast<unsigned>(address - uart_base);
    // Registers other than IER and LSR read as 0.
    std::uint8_t value = 0;
    if (reg == uart_ier) {
        value = the_uart.ier;
    } else if (reg == uart_lsr) {
        value = line_status();
    }
    record(uart_op::read, reg, value);
    return value;
}

void uart_write(unsigned long address, std::uint8_t value) {
    const unsigned reg = static_cast<unsigned>(address - uart_base);
    if (reg == uart_ier) {
        the_uart.ier = value;
    } else if (reg == uart_thr) {
        the_uart.sent.push_back(value);
        // Each byte written re-arms the countdown, so the next busy_reads_after_byte status reads
        // show busy before the line goes idle.
        the_uart.script.busy_reads = the_uart.script.busy_reads_after_byte;
    }
    record(uart_op::write, reg, value);
}

unsigned long uart_reads_of(unsigned reg) {
    unsigned long n = 0;
    for (const auto &a : the_uart.accesses) {
        if (a.op == uart_op::read && a.reg == reg) {
            n += a.count;
        }
    }
    return n;
}

}  // namespace board_sim
