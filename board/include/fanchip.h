/* The board's fan controller (I2C device 0x2C): start-up programming and register access.
 * Register numbers and values are 8 bits; higher bits of the arguments do not count. */
#ifndef NORVA_FANCHIP_H
#define NORVA_FANCHIP_H

#ifdef __cplusplus
extern "C" {
#endif

/* The register's value, 0-255. */
int norva_get_register(int reg);
/* Writes the register once; returns 0 whether or not the write went through. */
int norva_set_register(int reg, int value);
/* Start-up: programs the controller from its fixed table and switches interrupts on;
 * returns 0. Needs the bus driver initialised by norva_rtc_init. */
int init_fan_control(void);

#ifdef __cplusplus
}
#endif

#endif
