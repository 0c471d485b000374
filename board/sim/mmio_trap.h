// PowerPC user mode only: makes the UART's register page fault, and emulates each faulting
// byte load or store against the UART model, so that an object built for the kernel can run
// its real register accesses in a test program.
#pragma once

namespace board_sim {

// Maps the page holding the UART registers without access rights (aborting if anything is
// mapped there already) and installs the SIGSEGV handler. Idempotent.
void mmio_trap_install();

}  // namespace board_sim
