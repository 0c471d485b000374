/* PCI host bridge set-up for kernel start-up. */
#ifndef NORVA_PCIHOST_H
#define NORVA_PCIHOST_H

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the PCI controller, initialises the host bridge, scans the bus and installs the
 * board's interrupt routing in ppc_md. Start-up code: lives in the kernel's init section. When
 * no controller can be had it returns at once, silently; when the bridge fails to initialise
 * it logs and returns. Either way ppc_md is left as it was. */
void sandpoint_find_bridges(void);

#ifdef __cplusplus
}
#endif

#endif
