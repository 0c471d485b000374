// Boots the simulated board with the four board objects in the kernel's start-up order, then
// uses each of them once or twice, printing the console lines and the traffic on the I2C bus,
// the microcontroller's UART and the PCI set-up services.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "board_sim.h"
#include "clockchip.h"
#include "fanchip.h"
#include "mcuLink.h"
#include "pci_model.h"
#include "pcihost.h"
#include "uart_model.h"

namespace {

using namespace board_sim;

// Puts a space before every byte but the first, so {0x20, 0x77} prints as "20 77"; the
// four-character buffer holds a space, two hex digits and the terminator.
std::string hex_bytes(const std::vector<std::uint8_t> &data) {
    std::string text;
    char byte[4];
    for (auto b : data) {
        std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", b);
        text += byte;
    }
    return text;
}

// Names the two bus devices the demo uses by their addresses; any other address prints as "?".
const char *device_name(int address) {
    if (address == clock_address)
        return "clock";
    if (address == fan_address)
        return "fan";
    return "?";
}

// Prints the I2C and console events recorded since the last call.
void show_bus(std::size_t &seen) {
    const auto &log = events();
    // seen is the caller's cursor into the event log: it moves past each event printed, so later
    // calls show only newer events.
    for (; seen < log.size(); ++seen) {
        const event &e = log[seen];
        switch (e.kind) {
            case event_kind::i2c_initialize: {
                // Prints the arguments of the latest recorded I2C_Initialize call.
                const auto &args = i2c_initialize_calls().back();
                std::printf("  i2c   I2C_Initialize(0x%X, %d, %d)\n", args[0], args[1], args[2]);
                break;
            }
            case event_kind::i2c_transaction: {
                // A transaction event carries its position in the transactions list, which holds
                // the direction, bytes, result and interrupt state printed here.
                const i2c_transaction &t = transactions()[static_cast<std::size_t>(e.index)];
                std::printf("  i2c   %-5s 0x%02X (%s) sub 0x%02X, %d byte(s): %-20s %s%s\n",
                            t.direction == 1 ? "write" : "read", t.device, device_name(t.device),
                            t.subaddress, t.count, hex_bytes(t.data).c_str(),
                            t.result == 0 ? "ok" : "FAILED",
                            t.interrupts_on ? "" : ", interrupts off");
                break;
            }
            case event_kind::printk: {
                std::string line = e.text;
                // The trailing newline of printk text is dropped because this line format adds its
                // own.
                if (!line.empty() && line.back() == '\n')
                    line.pop_back();
                std::printf("  console| %s\n", line.c_str());
                break;
            }
            case event_kind::cli:
            case event_kind::sti:
                break;  // shown on the transfers they bracket
        }
    }
}

const char *uart_register_name(unsigned reg) {
    switch (reg) {
        case uart_thr:
            return "THR";
        case uart_ier:
            return "IER";
        case uart_lsr:
            return "LSR";
        default:
            return "???";
    }
}

// Prints the UART accesses and delay-loop calls recorded since the last call.
void show_uart(std::size_t &seen_accesses, std::size_t &seen_delays) {
    const auto &accesses = uart().accesses;
    for (; seen_accesses < accesses.size(); ++seen_accesses) {
        const uart_access &a = accesses[seen_accesses];
        if (a.op == uart_op::read)
            std::printf("  uart  read  %s -> 0x%02X", uart_register_name(a.reg), a.value);
        else
            std::printf("  uart  write %s <- 0x%02X", uart_register_name(a.reg), a.value);
        // Bytes written to the transmit register that are printable ASCII, 0x20 to 0x7E, are also
        // shown as characters.
        if (a.reg == uart_thr && a.op == uart_op::write && a.value >= 0x20 && a.value < 0x7F)
            std::printf(" '%c'", a.value);
        // An access record with a count above 1 stands for that many identical accesses and is
        // marked with the count.
        if (a.count > 1)
            std::printf("  (x%lu)", a.count);
        std::printf("\n");
    }
    const auto &delays = delay_calls();
    // New delay calls are summarised on one line: how many there were and the loop count of the
    // first of them.
    if (seen_delays < delays.size()) {
        std::printf("  delay %zu busy-wait(s) of %lu loops", delays.size() - seen_delays,
                    delays[seen_delays]);
        std::printf(" (loops_per_jiffy %lu)\n", loops_per_jiffy);
        seen_delays = delays.size();
    }
}

// Holds a cursor into each of the four logs, so every step prints only the traffic since the
// previous one.
struct tracer {
    std::size_t events = 0, accesses = 0, delays = 0, pci_calls = 0;

    // Prints the traffic caused by the previous step before the next heading, so each line appears
    // under the call that produced it.
    void step(const char *what) {
        show();
        std::printf("\n%s\n", what);
    }
    void show() {
        show_pci();
        show_bus(events);
        show_uart(accesses, delays);
    }
    void show_pci() {
        const auto &state = pci();
        // The PCI call list is walked from the start each time so that the bridge and scan
        // counters match the n-th call of each kind with its n-th detail record; only calls at or
        // past pci_calls are printed.
        std::size_t bridge = 0, scan = 0;
        for (std::size_t i = 0; i < state.calls.size(); ++i) {
            const pci_call call = state.calls[i];
            const bool is_new = i >= pci_calls;
            switch (call) {
                case pci_call::alloc_controller:
                    if (is_new)
                        std::printf("  pci   pcibios_alloc_controller() -> %s\n",
                                    state.allocation_fails ? "none" : "controller");
                    break;
                case pci_call::bridge_init: {
                    const auto &c = state.bridge_inits[bridge++];
                    if (is_new)
                        std::printf(
                            "  pci   mpc10x_bridge_init(controller [buses %d-%d], %u, %u, "
                            "0x%08X) -> %d\n",
                            c.seen.first_busno, c.seen.last_busno, c.current_map, c.new_map,
                            c.eumb_base, state.bridge_init_result);
                    break;
                }
                case pci_call::bus_scan: {
                    const auto &c = state.bus_scans[scan++];
                    if (is_new)
                        std::printf("  pci   pciauto_bus_scan(controller, %d) -> %d\n", c.first_bus,
                                    state.scan_last_bus);
                    break;
                }
            }
        }
        pci_calls = state.calls.size();
    }
};

void print_time(const time_fields &tm) {
    std::printf("%04d-%02d-%02d %02d:%02d:%02d", tm.year, tm.mon, tm.mday, tm.hour, tm.min, tm.sec);
}

}  // namespace

int main() {
    reset();
    // The clock chip has been running: 2005-02-28 23:59:30.
    const std::uint8_t chip_time[7] = {0x30, 0x59, 0x23, 0x01, 0x28, 0x02, 0x05};
    for (int r = 0; r < 7; ++r)
        set_clock_register(r, chip_time[r]);
    pci().scan_last_bus = 1;
    uart().ier = 0x0F;                        // the UART's own interrupts are enabled
    uart().script.busy_reads_after_byte = 2;  // and it takes a while to send each byte
    tracer trace;

    std::printf("Simulated board start-up\n");
    trace.step("sandpoint_find_bridges()");
    sandpoint_find_bridges();
    trace.step("norva_rtc_init()");
    norva_rtc_init();
    trace.step("norva_caribrate_decr()");
    norva_caribrate_decr();
    trace.show();
    std::printf("  -> tb_ticks_per_jiffy %u, tb_to_us %u\n", tb_ticks_per_jiffy, tb_to_us);
    trace.step("init_fan_control()");
    init_fan_control();

    trace.step("Reading the clock: norva_get_rtc()");
    // With the chip at 2005-02-28 23:59:30, this is 29 seconds before 1109635199, the last second
    // of that day, so 1109635170.
    const unsigned now = norva_get_rtc();
    trace.show();
    std::printf("  -> %u seconds since 1970\n", now);
    trace.step("Setting the clock: norva_set_rtc(1109635200)");
    // 1109635200 is 2005-03-01 00:00:00, the second after the preloaded day ends.
    norva_set_rtc(1109635200u);
    trace.step("Reading it back: norva_get_rtc2()");
    time_fields tm;
    std::memset(&tm, 0, sizeof tm);
    norva_get_rtc2(&tm);
    trace.show();
    std::printf("  -> ");
    print_time(tm);
    std::printf("\n");
    trace.step("The seconds alone: norva_get_sec()");
    const int seconds = norva_get_sec();
    trace.show();
    std::printf("  -> %d\n", seconds);

    trace.step("Fan controller: norva_get_register(0x62)");
    const int fan_value = norva_get_register(0x62);
    trace.show();
    std::printf("  -> 0x%02X\n", fan_value);
    trace.step("Fan controller, the bus failing twice first: norva_get_register(0x40)");
    // The next two transfers fail, so the fan register read shows two failed attempts and a third
    // that succeeds.
    fail_next_transfers(2);
    const int retried_value = norva_get_register(0x40);
    trace.show();
    std::printf("  -> 0x%02X\n", retried_value);

    trace.step("Microcontroller: mcuLink_FanHigh()");
    mcuLink_FanHigh();
    trace.step("Microcontroller: mcuLink_Eth1000M(1)");
    mcuLink_Eth1000M(1);
    trace.step("Microcontroller: mcuLink_BlinkLed('R')");
    mcuLink_BlinkLed('R');

    trace.step("PCI interrupt routing through ppc_md.pci_map_irq");
    // Each pair is an IDSEL number and an interrupt pin, printed as a letter by indexing "?ABCDE",
    // so pin 1 is A, pin 4 is D and pin 5 is E.
    const int slots[][2] = {{11, 1}, {12, 4}, {13, 1}, {14, 3}, {15, 4}, {16, 1}, {11, 5}};
    // sandpoint_find_bridges may leave the hook unset, in which case no routing is tried.
    if (ppc_md.pci_map_irq == nullptr) {
        std::printf("  (no routing hook installed)\n");
    } else {
        for (const auto &slot : slots) {
            std::printf("  IDSEL %d pin %c -> %d\n", slot[0], "?ABCDE"[slot[1]],
                        ppc_md.pci_map_irq(nullptr, static_cast<unsigned char>(slot[0]),
                                           static_cast<unsigned char>(slot[1])));
        }
    }
    // Prints the traffic left from the routing calls, since no later step would.
    trace.show();
    return 0;
}
