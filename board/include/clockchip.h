/* The board's real-time clock (I2C device 0x32) and the calibration of the kernel's timebase.
 * Times are seconds since 1970-01-01 00:00:00 or a broken-down record, with no zone offset;
 * the clock covers 1970 to 2069. */
#ifndef NORVA_CLOCKCHIP_H
#define NORVA_CLOCKCHIP_H

#include "kernel_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The clock's time as seconds since 1970. */
unsigned norva_get_rtc(void);
/* Fills fields 1 to 6 of *tm from the clock (fields 7 to 9 become 0); returns tm. */
struct time_fields *norva_get_rtc2(struct time_fields *tm);
/* The clock's seconds register as a number (bit 7 does not count). */
int norva_get_sec(void);
/* Sets the clock to the given seconds since 1970; returns 0. */
int norva_set_rtc(unsigned seconds);
/* Sets the clock from fields 1 to 6 of *tm, which is only read; returns 0. */
int norva_set_rtc2(struct time_fields *tm);
/* Sets tb_ticks_per_jiffy and tb_to_us for the board's timebase and prints its frequency. */
void norva_caribrate_decr(void);
/* Start-up: initialises the I2C bus driver and the clock chip; returns 0. Runs once, before
 * any other bus operation of the board objects. */
int norva_rtc_init(void);

#ifdef __cplusplus
}
#endif

#endif
