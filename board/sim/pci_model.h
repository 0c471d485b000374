// Fakes of the kernel's PCI set-up services, its machine-description record and ioremap_base,
// scriptable per test, with a record of every call in order.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel_services.h"

namespace board_sim {

// The controller record handed out: the fields the kernel shares with the board code, then
// kernel-owned bytes that the board code must leave alone.
struct sim_controller {
    pci_controller shared;
    std::uint8_t kernel_owned[32];
};
constexpr std::uint8_t controller_guard = 0xA5;  // fill of kernel_owned and of the bus numbers

enum class pci_call : std::uint8_t { alloc_controller, bridge_init, bus_scan };

struct bridge_init_call {
    pci_controller *controller;
    unsigned current_map, new_map, eumb_base;
    pci_controller seen;  // the shared fields at the time of the call
};

struct bus_scan_call {
    pci_controller *controller;
    int first_bus;
    pci_controller seen;
};

struct pci_state {
    bool allocation_fails = false;  // pcibios_alloc_controller returns none
    int bridge_init_result = 0;     // what mpc10x_bridge_init returns
    int scan_last_bus = 0;          // what pciauto_bus_scan returns
    sim_controller controller;
    std::vector<pci_call> calls;
    std::vector<bridge_init_call> bridge_inits;
    std::vector<bus_scan_call> bus_scans;
};

pci_state &pci();

// Fresh script and records, the controller filled with controller_guard, ppc_md all unset and
// ioremap_base at default_ioremap_base. board_sim::reset() calls it.
void pci_reset();

constexpr unsigned long default_ioremap_base = 0xF8000000;

}  // namespace board_sim
