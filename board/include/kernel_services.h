/* Services of the board's kernel and of its I2C bus driver that the board objects call.
 * These are the kernel's own C declarations (ppc32 SysV ABI); the objects link against them. */
#ifndef NORVA_KERNEL_SERVICES_H
#define NORVA_KERNEL_SERVICES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Broken-down time: seconds, minutes, hours, day of month, month 1-12, full year, then three
 * fields the kernel keeps for itself. */
struct time_fields {
    int sec, min, hour, mday, mon, year, f7, f8, f9;
};

struct pci_controller {
    int first_busno;
    int last_busno;
    /* the kernel's own fields may follow */
};
struct pci_dev;
struct pci_bus;

/* Only the machine-description hooks used here, in the kernel's order. */
struct machdep_calls {
    void (*progress)(char *msg, unsigned short code);
    void (*pcibios_fixup)(void);
    void (*pcibios_fixup_bus)(struct pci_bus *bus);
    unsigned char (*pci_swizzle)(struct pci_dev *dev, unsigned char *pinp);
    int (*pci_map_irq)(struct pci_dev *dev, unsigned char idsel, unsigned char pin);
};

int I2C_Initialize(int, int, int);
int I2C_do_transaction(int bus, int direction, int device, int subaddress, int count,
                       unsigned char *data, int, int, int);
void __cli(void);
void __sti(void);
int printk(const char *fmt, ...);
void *memcpy(void *, const void *, size_t);
void *memset(void *, int, size_t);
void to_tm(unsigned seconds, struct time_fields *tm); /* unsigned: the clock runs to 2069 */
unsigned mulhwu_scale_factor(unsigned inscale, unsigned outscale);
extern unsigned tb_ticks_per_jiffy, tb_to_us;
extern int IsUseRevClock;
extern unsigned long loops_per_jiffy, ioremap_base;
void __delay(unsigned long loops);
struct pci_controller *pcibios_alloc_controller(void);
int mpc10x_bridge_init(struct pci_controller *, unsigned current_map, unsigned new_map,
                       unsigned eumb_base);
int pciauto_bus_scan(struct pci_controller *, int first_bus);
unsigned char common_swizzle(struct pci_dev *, unsigned char *pinp);
extern struct machdep_calls ppc_md;

#ifdef __cplusplus
}
#endif

#endif
