// PCI host bridge set-up and the board's PCI interrupt wiring.

#include "pcihost.h"

#include "kernel_services.h"

namespace {

constexpr unsigned eumb_below_ioremap_base = 0x100000;
constexpr unsigned short progress_bridge_failed = 0x100;

}  // namespace

// Resident: the kernel calls it through ppc_md long after the init section is gone. Local, but
// under its plain name in the kernel's symbol table.
extern "C" {
static int sandpoint_map_irq(pci_dev *, unsigned char idsel, unsigned char pin) {
    constexpr int first_idsel = 11;
    constexpr int last_idsel = 15;
    constexpr int pins = 4;
    // Kernel interrupt number wired to each slot's pins A to D.
    static const signed char pci_irq_table[last_idsel - first_idsel + 1][pins] = {
        {16, 17, 18, 19},  // IDSEL 11
        {17, 18, 19, 16},  // IDSEL 12
        {20, 16, 17, 18},  // IDSEL 13
        {19, 19, 19, 19},  // IDSEL 14
        {18, 19, 16, 17},  // IDSEL 15
    };
    if (idsel < first_idsel || idsel > last_idsel || pin < 1 || pin > pins) {
        return -1;
    }
    return pci_irq_table[idsel - first_idsel][pin - 1];
}
}

extern "C" [[gnu::section(".text.init")]] void sandpoint_find_bridges(void) {
    pci_controller *hose = pcibios_alloc_controller();
    if (hose == nullptr) {
        return;
    }
    hose->first_busno = 0;
    hose->last_busno = 0xFF;

    // Address map 2 now and after; the utility register block goes 1 MiB below ioremap_base.
    if (mpc10x_bridge_init(hose, 2, 2, ioremap_base - eumb_below_ioremap_base) != 0) {
        if (ppc_md.progress != nullptr) {
            ppc_md.progress(const_cast<char *>("Bridge init failed"), progress_bridge_failed);
        }
        printk("Host bridge init failed\n");
        return;
    }

    hose->last_busno = pciauto_bus_scan(hose, hose->first_busno);

    ppc_md.pcibios_fixup = nullptr;
    ppc_md.pcibios_fixup_bus = nullptr;
    ppc_md.pci_swizzle = common_swizzle;
    ppc_md.pci_map_irq = sandpoint_map_irq;
}
