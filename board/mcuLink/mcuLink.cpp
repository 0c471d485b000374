// Commands to the system microcontroller over the 16550-compatible UART it listens on. Only
// the transmitter holding, interrupt-enable and line-status registers are touched; line
// settings belong to whoever set the UART up.

#include "mcuLink.h"

#include "kernel_services.h"

#ifndef __powerpc__
#include "uart_model.h"
#endif

namespace {

constexpr unsigned long uart_thr = 0x80004500;
constexpr unsigned long uart_ier = 0x80004501;
constexpr unsigned long uart_lsr = 0x80004505;

constexpr unsigned char lsr_thr_empty = 0x20;
constexpr long status_reads_per_byte = 1000000;

// Microseconds scaled by 19 x 100 for the calibrated delay loop at 100 ticks a second.
constexpr unsigned pause_after_write = 4000 * 19 * 100;
constexpr unsigned pause_step_after_5f = 1000 * 19 * 100;
constexpr int pause_steps_after_5f = 100;

#ifdef __powerpc__
// Ordered accesses as the kernel's own byte accessors make them: the twi/isync pair stalls
// until the loaded byte has arrived, eieio keeps stores to the device in program order.
[[gnu::always_inline]] inline unsigned char uart_in(unsigned long address) {
    unsigned char value;
    __asm__ __volatile__("lbz%U1%X1 %0,%1\n\ttwi 0,%0,0\n\tisync"
                         : "=r"(value)
                         : "m"(*reinterpret_cast<volatile unsigned char *>(address))
                         : "memory");
    return value;
}

[[gnu::always_inline]] inline void uart_out(unsigned long address, unsigned char value) {
    __asm__ __volatile__("stb%U0%X0 %1,%0\n\teieio"
                         : "=m"(*reinterpret_cast<volatile unsigned char *>(address))
                         : "r"(value)
                         : "memory");
}
#else
[[gnu::always_inline]] inline unsigned char uart_in(unsigned long address) {
    return board_sim::uart_read(address);
}

[[gnu::always_inline]] inline void uart_out(unsigned long address, unsigned char value) {
    board_sim::uart_write(address, value);
}
#endif

// Busy-waits scaled_us / 1900 microseconds. loops_per_jiffy is read on every call: the kernel
// may recalibrate it between two waits.
[[gnu::always_inline]] inline void pause(unsigned scaled_us) {
    const unsigned lpj_scaled = static_cast<unsigned>(loops_per_jiffy * 226);
    __delay(static_cast<unsigned long>((static_cast<unsigned long long>(scaled_us) * lpj_scaled) >>
                                       32));
}

const unsigned char radi_recovery_start[] = {'a', 'a', '8', '0', '4', '1'};
const unsigned char radi_recovery_next[] = {'a', 'a', '8', '1', '4', '1'};
const unsigned char led_qqss[] = {'q', 'q', 's', 's'};
const unsigned char led_pprr[] = {'p', 'p', 'r', 'r'};
const unsigned char led_mmmm[] = {'m', 'm', 'm', 'm'};

enum led_pattern : unsigned char { led_none, led_pprr_pattern, led_aa_qqss, led_mmmm_pattern };

// Dense over the codes 'R' (0x52) to 'm' (0x6D).
constexpr int led_first_code = 0x52;
// clang-format off
const led_pattern led_patterns[28] = {
    led_pprr_pattern,  // R
    led_aa_qqss,       // S
    led_pprr_pattern,  // T
    led_aa_qqss,       // U
    // V (0x56) to l (0x6C)
    led_none, led_none, led_none, led_none, led_none, led_none, led_none, led_none,
    led_none, led_none, led_none, led_none, led_none, led_none, led_none, led_none,
    led_none, led_none, led_none, led_none, led_none, led_none, led_none,
    led_mmmm_pattern,  // m
};
// clang-format on

int send_pair(int flag, unsigned char if_zero, unsigned char otherwise) {
    return mcuLink_SendCmd(flag == 0 ? if_zero : otherwise);
}

}  // namespace

extern "C" int MiconPortWrite(const unsigned char *bytes, int count) {
    const unsigned char saved_ier = uart_in(uart_ier);
    uart_out(uart_ier, 0);
    for (int i = 0; i < count; ++i) {
        // The byte goes out even when the transmitter never reports empty.
        for (long reads = 0; reads < status_reads_per_byte; ++reads) {
            if (uart_in(uart_lsr) & lsr_thr_empty) {
                break;
            }
        }
        uart_out(uart_thr, bytes[i]);
    }
    uart_out(uart_ier, saved_ier);
    pause(pause_after_write);
    return 0;
}

extern "C" int mcuLink_SendCmd(int cmd) {
    const unsigned char byte = static_cast<unsigned char>(cmd);
    const unsigned char copies[4] = {byte, byte, byte, byte};
    return MiconPortWrite(copies, 4);
}

extern "C" int mcuLink_FanLow(void) {
    return mcuLink_SendCmd(0x5C);
}
extern "C" int mcuLink_FanHigh(void) {
    return mcuLink_SendCmd(0x5D);
}
extern "C" int mcuLink_Rebooting(void) {
    return mcuLink_SendCmd(0x43);
}
extern "C" int mcuLink_RadiRecoveryFin(void) {
    return mcuLink_SendCmd(0x70);
}

extern "C" int mcuLink_Eth1000M(int flag) {
    return send_pair(flag, 0x92, 0x93);
}
extern "C" int mcuLink_Eth100M(int flag) {
    return send_pair(flag, 0x90, 0x91);
}
extern "C" int mcuLink_Eth10M(int flag) {
    return send_pair(flag, 0x8E, 0x8F);
}

extern "C" int mcuLink_RadiRecovery(void) {
    return MiconPortWrite(radi_recovery_start, sizeof radi_recovery_start);
}

extern "C" void mcuLink_5f(void) {
    mcuLink_SendCmd(0x5F);
    for (int step = 0; step < pause_steps_after_5f; ++step) {
        pause(pause_step_after_5f);
    }
}

extern "C" void mcuLink_BlinkLed(int code) {
    const unsigned index = static_cast<unsigned>(code) - led_first_code;
    if (index >= sizeof led_patterns / sizeof led_patterns[0]) {
        return;
    }
    switch (led_patterns[index]) {
        case led_pprr_pattern:
            MiconPortWrite(led_pprr, sizeof led_pprr);
            break;
        case led_aa_qqss:
            MiconPortWrite(radi_recovery_start, sizeof radi_recovery_start);
            MiconPortWrite(radi_recovery_next, sizeof radi_recovery_next);
            MiconPortWrite(led_qqss, sizeof led_qqss);
            break;
        case led_mmmm_pattern:
            MiconPortWrite(led_mmmm, sizeof led_mmmm);
            break;
        case led_none:
            break;
    }
}
