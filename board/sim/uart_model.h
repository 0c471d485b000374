// A 16550-like UART as the microcontroller link sees it: the transmitter holding register, the
// interrupt-enable register and the line status with a scriptable transmitter-empty bit. Every
// access is recorded in order; runs of identical consecutive accesses are kept as one entry
// with a count, so a long status wait stays small.
#pragma once

#include <cstdint>
#include <vector>

namespace board_sim {

constexpr unsigned long uart_base = 0x80004500;
constexpr unsigned uart_thr = 0;  // register offsets from uart_base
constexpr unsigned uart_ier = 1;
constexpr unsigned uart_lsr = 5;
constexpr std::uint8_t uart_lsr_thr_empty = 0x20;
constexpr std::uint8_t uart_lsr_idle = 0x60;  // holding register and shift register empty

enum class uart_op : std::uint8_t { read, write };

struct uart_access {
    uart_op op;
    unsigned reg;  // offset from uart_base; any address is recorded, also outside the UART
    std::uint8_t value;
    unsigned long count = 1;  // identical consecutive accesses folded into one entry

    friend bool operator==(const uart_access &, const uart_access &) = default;
};

// How long the transmitter stays busy, and the line status it shows meanwhile and after.
struct uart_script {
    bool never_empty = false;
    unsigned long busy_reads = 0;              // busy for the next N status reads (counts down)
    unsigned long busy_reads_after_byte = 0;   // each THR write sets busy_reads to this
    std::uint8_t busy_status = 0;              // line status shown while busy
    std::uint8_t idle_status = uart_lsr_idle;  // line status shown once empty
};

struct uart_state {
    uart_script script;
    std::uint8_t ier = 0;
    std::vector<uart_access> accesses;
    std::vector<std::uint8_t> sent;  // bytes written to the transmitter holding register
};

// The model itself, for scripting and for checking (a back door: touches no record).
uart_state &uart();

// Back to an idle transmitter, IER 0, empty records. board_sim::reset() calls it.
void uart_reset();

// Bus accesses by absolute address, as the link's register accessors make them.
std::uint8_t uart_read(unsigned long address);
void uart_write(unsigned long address, std::uint8_t value);

// Number of reads of one register in the record.
unsigned long uart_reads_of(unsigned reg);

}  // namespace board_sim
