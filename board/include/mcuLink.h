/* Commands to the board's system microcontroller, sent one way over its UART. Every call
 * busy-waits at least 4 ms after its bytes; none reports an error. Not re-entrant: one sender
 * at a time. */
#ifndef NORVA_MCULINK_H
#define NORVA_MCULINK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sends count bytes in order (nothing when count <= 0) with the UART's interrupts masked,
 * then pauses 4 ms. Returns 0. */
int MiconPortWrite(const unsigned char *bytes, int count);

/* Sends the low 8 bits of cmd four times in one write. Returns 0. */
int mcuLink_SendCmd(int cmd);

/* One-byte commands; each returns 0. */
int mcuLink_FanLow(void);
int mcuLink_FanHigh(void);
int mcuLink_Rebooting(void);
int mcuLink_RadiRecoveryFin(void);

/* Link speed commands: the first code of the pair when flag is 0, the second otherwise. */
int mcuLink_Eth1000M(int flag);
int mcuLink_Eth100M(int flag);
int mcuLink_Eth10M(int flag);

/* Start of a recovery: the six characters "aa8041". Returns 0. */
int mcuLink_RadiRecovery(void);

/* Command 0x5F, then a pause of 100 ms. */
void mcuLink_5f(void);

/* LED pattern chosen by a character code (R, S, T, U or m); other codes send nothing. */
void mcuLink_BlinkLed(int code);

#ifdef __cplusplus
}
#endif

#endif
