#include "pci_model.h"

#include "board_sim.h"

extern "C" {

struct machdep_calls ppc_md;
unsigned long ioremap_base = board_sim::default_ioremap_base;

struct pci_controller *pcibios_alloc_controller(void) {
    auto &pci = board_sim::pci();
    pci.calls.push_back(board_sim::pci_call::alloc_controller);
    return pci.allocation_fails ? nullptr : &pci.controller.shared;
}

int mpc10x_bridge_init(struct pci_controller *controller, unsigned current_map, unsigned new_map,
                       unsigned eumb_base) {
    auto &pci = board_sim::pci();
    pci.calls.push_back(board_sim::pci_call::bridge_init);
    pci.bridge_inits.push_back({controller, current_map, new_map, eumb_base, *controller});
    return pci.bridge_init_result;
}

int pciauto_bus_scan(struct pci_controller *controller, int first_bus) {
    auto &pci = board_sim::pci();
    pci.calls.push_back(board_sim::pci_call::bus_scan);
    pci.bus_scans.push_back({controller, first_bus, *controller});
    return pci.scan_last_bus;
}

// Only its address matters to the board code; this one leaves the pin as it is.
unsigned char common_swizzle(struct pci_dev *, unsigned char *pinp) {
    return *pinp;
}

}  // extern "C"

namespace board_sim {

namespace {
pci_state the_pci;

// One board_sim::reset() clears the PCI fakes along with the rest of the board.
[[maybe_unused]] const bool registered = (on_reset(pci_reset), true);
}  // namespace

pci_state &pci() {
    return the_pci;
}

void pci_reset() {
    the_pci = pci_state{};
    // kernel_services.h declares memset; <cstring> after it would clash with that declaration.
    memset(&the_pci.controller, controller_guard, sizeof the_pci.controller);
    ppc_md = machdep_calls{};
    ioremap_base = default_ioremap_base;
}

}  // namespace board_sim
