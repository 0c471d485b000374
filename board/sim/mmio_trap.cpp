/*
 * Turns processor accesses to the UART's register page into calls on the UART model.
 * mmio_trap_install reserves that page with no access rights and installs on_segv for SIGSEGV.
 * When a byte load or store touches the page, on_segv decodes the faulting PowerPC instruction
 * from the saved context and performs it through uart_read or uart_write. It then writes back the
 * target and base registers and resumes at the next instruction. page_start and page_size, set
 * once at install, decide whether a fault belongs to the trap.
 */
#include "mmio_trap.h"

#include <asm/ptrace.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "uart_model.h"

namespace board_sim {

namespace {

// Set by mmio_trap_install; until then page_size is zero and every fault is handled as a genuine
// crash.
unsigned long page_start;
unsigned long page_size;
bool installed;

[[noreturn]] void die(const char *what, std::uint32_t insn, unsigned long nip) {
    std::fprintf(stderr, "mmio_trap: %s (instruction 0x%08" PRIx32 " at 0x%lx)\n", what, insn, nip);
    std::abort();
}

// The faulting instruction runs in the test's own thread, never inside the allocator, so the
// UART model (which records into vectors) may be called from here.
void on_segv(int, siginfo_t *info, void *context) {
    auto *regs = static_cast<ucontext_t *>(context)->uc_mcontext.regs;
    const auto fault = reinterpret_cast<unsigned long>(info->si_addr);
    // Unsigned subtraction makes addresses below page_start wrap to large values, so one
    // comparison checks both ends of the page.
    if (fault - page_start >= page_size) {
        // A genuine crash: let it fault again with the default action.
        signal(SIGSEGV, SIG_DFL);
        return;
    }
    const std::uint32_t insn = *reinterpret_cast<const std::uint32_t *>(regs->nip);
    const unsigned opcode = insn >> 26;
    const unsigned rt = (insn >> 21) & 31;
    const unsigned ra = (insn >> 16) & 31;
    const unsigned rb = (insn >> 11) & 31;
    const unsigned xo = (insn >> 1) & 0x3FF;
    // An ra of 0 means a literal zero base in these forms, not register 0.
    const unsigned long base = ra == 0 ? 0 : regs->gpr[ra];
    // The 16-bit displacement is sign-extended, so 0xFFFC means -4.
    const unsigned long displacement =
        static_cast<unsigned long>(static_cast<long>(static_cast<std::int16_t>(insn & 0xFFFF)));

    bool load;
    bool update = false;
    unsigned long address;
    switch (opcode) {
        case 34:  // lbz
        case 35:  // lbzu
        case 38:  // stb
        case 39:  // stbu
            // Opcodes 34 and 35 load, 38 and 39 store; the odd opcodes are the update forms.
            load = opcode < 38;
            update = opcode & 1;
            address = base + displacement;
            break;
        case 31:
            switch (xo) {
                case 87:   // lbzx
                case 119:  // lbzux
                case 215:  // stbx
                case 247:  // stbux
                    load = xo < 215;
                    update = xo == 119 || xo == 247;
                    address = base + regs->gpr[rb];
                    break;
                default:
                    die("not a byte load or store", insn, regs->nip);
            }
            break;
        default:
            die("not a byte load or store", insn, regs->nip);
    }
    // Re-deriving the address checks the decoding: an access performed at any other address would
    // reach the wrong register.
    if (address != fault) {
        die("decoded address differs from the fault address", insn, regs->nip);
    }
    // Update forms with ra 0, or a load whose ra equals rt, are invalid instruction forms with no
    // defined register outcome to emulate.
    if (update && (ra == 0 || (load && ra == rt))) {
        die("invalid update form", insn, regs->nip);
    }

    if (load) {
        // lbz zero-extends, so the whole target register receives the byte value.
        regs->gpr[rt] = uart_read(address);
    } else {
        uart_write(address, static_cast<std::uint8_t>(regs->gpr[rt]));
    }
    if (update) {
        // Update forms write the effective address back into ra.
        regs->gpr[ra] = address;
    }
    // Skipping the four-byte instruction resumes after it; without this the same access would
    // fault again.
    regs->nip += 4;
}

// True when any existing mapping overlaps [start, start + size).
bool mapped(unsigned long start, unsigned long size) {
    std::FILE *maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) {
        std::perror("mmio_trap: /proc/self/maps");
        std::abort();
    }
    bool overlap = false;
    unsigned long lo;
    unsigned long hi;
    char line[512];
    while (!overlap && std::fgets(line, sizeof line, maps) != nullptr) {
        if (std::sscanf(line, "%lx-%lx", &lo, &hi) == 2) {
            overlap = lo < start + size && start < hi;
        }
    }
    std::fclose(maps);
    return overlap;
}

}  // namespace

void mmio_trap_install() {
    if (installed) {
        return;
    }
    // The page holding uart_base, rounded down to a page boundary.
    page_size = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
    page_start = uart_base & ~(page_size - 1);
    // MAP_FIXED would replace an existing mapping without notice, so an overlap aborts instead.
    if (mapped(page_start, page_size)) {
        std::fprintf(stderr, "mmio_trap: the page at 0x%lx is already mapped\n", page_start);
        std::abort();
    }
    void *page = mmap(reinterpret_cast<void *>(page_start), page_size, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (page != reinterpret_cast<void *>(page_start)) {
        std::perror("mmio_trap: mmap");
        std::abort();
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = on_segv;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSEGV, &action, nullptr) != 0) {
        std::perror("mmio_trap: sigaction");
        std::abort();
    }
    // Reached only when every step succeeded, since each failure aborts the process.
    installed = true;
}

}  // namespace board_sim
