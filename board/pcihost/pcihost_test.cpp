// PCI set-up against the fake kernel: the calls and what they are passed, both failure paths
// with their console line, the hooks left in ppc_md, and the whole interrupt routing table.

#include "pcihost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board_sim.h"
#include "kernel_services.h"
#include "pci_model.h"

namespace {

using board_sim::pci;
using board_sim::pci_call;

// Hooks a kernel might have installed before the set-up, to see which ones it replaces.
void earlier_fixup() {}
// Distinct functions, so a test can tell a replaced hook from an untouched one by pointer
// comparison.
void earlier_fixup_bus(pci_bus *) {}
unsigned char earlier_swizzle(pci_dev *, unsigned char *) {
    return 0;
}
int earlier_map_irq(pci_dev *, unsigned char, unsigned char) {
    return 0;
}

// console_length records how much printk output existed when progress ran. That shows which of the
// two came first.
struct progress_call {
    std::string message;
    unsigned short code;
    std::size_t console_length;  // what printk had printed by then
};
// Global because the progress hook is a plain function pointer with no context argument.
std::vector<progress_call> progress_calls;

void record_progress(char *message, unsigned short code) {
    progress_calls.push_back({message, code, board_sim::console().size()});
}

class PciHostTest : public ::testing::Test {
  protected:
    // Reset first, then the earlier hooks. progress is not set here, so each test opts in by
    // installing record_progress.
    void SetUp() override {
        board_sim::reset();
        progress_calls.clear();
        ppc_md.pcibios_fixup = earlier_fixup;
        ppc_md.pcibios_fixup_bus = earlier_fixup_bus;
        ppc_md.pci_swizzle = earlier_swizzle;
        ppc_md.pci_map_irq = earlier_map_irq;
    }

    static void expect_hooks_untouched() {
        EXPECT_EQ(ppc_md.pcibios_fixup, earlier_fixup);
        EXPECT_EQ(ppc_md.pcibios_fixup_bus, earlier_fixup_bus);
        EXPECT_EQ(ppc_md.pci_swizzle, earlier_swizzle);
        EXPECT_EQ(ppc_md.pci_map_irq, earlier_map_irq);
    }

    // Every byte past the two bus fields must still hold the guard value. Any other value means
    // something wrote beyond first_busno and last_busno.
    static void expect_kernel_fields_untouched() {
        for (auto b : pci().controller.kernel_owned) {
            ASSERT_EQ(b, board_sim::controller_guard);
        }
    }
};

TEST_F(PciHostTest, SetUpInitialisesTheBridgeScansAndInstallsTheHooks) {
    struct scan_case {
        int last_bus;
        unsigned long ioremap_base;
        unsigned eumb_base;
    };
    // eumb_base is ioremap_base minus 0x100000 in 32 bits. 0xF8000000 gives 0xF7F00000, and
    // 0x00080000 wraps to 0xFFF80000.
    const scan_case cases[] = {
        {0, 0xF8000000, 0xF7F00000},
        {3, 0xFE000000, 0xFDF00000},
        {255, 0x00100000, 0x00000000},
        {1, 0x00080000, 0xFFF80000},  // below 1 MiB: wraps in 32 bits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last_bus);
        // SetUp is called again because the fixture runs it only once per test.
        SetUp();
        ioremap_base = c.ioremap_base;
        pci().scan_last_bus = c.last_bus;

        sandpoint_find_bridges();

        pci_controller *hose = &pci().controller.shared;
        EXPECT_EQ(pci().calls, (std::vector<pci_call>{pci_call::alloc_controller,
                                                      pci_call::bridge_init, pci_call::bus_scan}));
        ASSERT_EQ(pci().bridge_inits.size(), 1u);
        const auto &init = pci().bridge_inits[0];
        EXPECT_EQ(init.controller, hose);
        EXPECT_EQ(init.current_map, 2u);
        EXPECT_EQ(init.new_map, 2u);
        EXPECT_EQ(init.eumb_base, c.eumb_base);
        // seen is the controller as it was at the call: bus numbers 0 and 0xFF are set before
        // bridge init. Afterwards last_busno holds the scan's result.
        EXPECT_EQ(init.seen.first_busno, 0);
        EXPECT_EQ(init.seen.last_busno, 0xFF);

        ASSERT_EQ(pci().bus_scans.size(), 1u);
        EXPECT_EQ(pci().bus_scans[0].controller, hose);
        EXPECT_EQ(pci().bus_scans[0].first_bus, 0);
        EXPECT_EQ(pci().bus_scans[0].seen.last_busno, 0xFF);

        EXPECT_EQ(hose->first_busno, 0);
        EXPECT_EQ(hose->last_busno, c.last_bus);
        expect_kernel_fields_untouched();

        EXPECT_EQ(ppc_md.progress, nullptr);
        EXPECT_EQ(ppc_md.pcibios_fixup, nullptr);
        EXPECT_EQ(ppc_md.pcibios_fixup_bus, nullptr);
        EXPECT_EQ(ppc_md.pci_swizzle, common_swizzle);
        // The mapper is a file-local function, so here it is only checked to be set and new; its
        // routing is tested separately.
        EXPECT_NE(ppc_md.pci_map_irq, nullptr);
        EXPECT_NE(ppc_md.pci_map_irq, earlier_map_irq);
        EXPECT_EQ(board_sim::console(), "");
    }
}

// With no controller only the allocation call happens: no progress, no log line, no hook change.
TEST_F(PciHostTest, NoControllerMeansNothingElseHappens) {
    pci().allocation_fails = true;
    ppc_md.progress = record_progress;

    sandpoint_find_bridges();

    EXPECT_EQ(pci().calls, std::vector<pci_call>{pci_call::alloc_controller});
    EXPECT_TRUE(progress_calls.empty());
    EXPECT_TRUE(board_sim::events().empty());
    EXPECT_EQ(board_sim::console(), "");
    expect_hooks_untouched();
    EXPECT_EQ(ppc_md.progress, record_progress);
}

TEST_F(PciHostTest, BridgeFailureLogsAndLeavesTheBusAndHooksAlone) {
    for (bool with_progress : {false, true}) {
        // Every nonzero bridge result counts as failure, positive or negative.
        for (int result : {1, -1, 0x100, INT32_MIN}) {
            SCOPED_TRACE(testing::Message()
                         << "progress " << with_progress << ", result " << result);
            SetUp();
            if (with_progress) {
                ppc_md.progress = record_progress;
            }
            pci().bridge_init_result = result;

            sandpoint_find_bridges();

            EXPECT_EQ(pci().calls,
                      (std::vector<pci_call>{pci_call::alloc_controller, pci_call::bridge_init}));
            EXPECT_EQ(board_sim::console(), "Host bridge init failed\n");
            if (with_progress) {
                ASSERT_EQ(progress_calls.size(), 1u);
                EXPECT_EQ(progress_calls[0].message, "Bridge init failed");
                EXPECT_EQ(progress_calls[0].code, 0x100);
                // Length 0 means progress ran before printk wrote its line.
                EXPECT_EQ(progress_calls[0].console_length, 0u) << "progress after the log line";
            } else {
                EXPECT_TRUE(progress_calls.empty());
            }
            // The record is kept, with the bus numbers set before the bridge was tried.
            EXPECT_EQ(pci().controller.shared.first_busno, 0);
            EXPECT_EQ(pci().controller.shared.last_busno, 0xFF);
            expect_kernel_fields_untouched();
            expect_hooks_untouched();
        }
    }
}

// The board's wiring: kernel interrupt number per IDSEL 11-15 and pin A-D.
const int wiring[5][4] = {
    {16, 17, 18, 19}, {17, 18, 19, 16}, {20, 16, 17, 18}, {19, 19, 19, 19}, {18, 19, 16, 17},
};

// Every byte pair of IDSEL and pin, 65,536 calls. For example IDSEL 13 with pin 1 gives 20, while
// pin 0 or pin 5 gives -1.
TEST_F(PciHostTest, InstalledMapperRoutesEverySlotAndPinOfTheBoard) {
    sandpoint_find_bridges();
    auto map_irq = ppc_md.pci_map_irq;
    ASSERT_NE(map_irq, nullptr);

    // Every byte value of both arguments: only IDSEL 11-15 with pins 1-4 are wired.
    for (int idsel = 0; idsel <= 255; ++idsel) {
        for (int pin = 0; pin <= 255; ++pin) {
            const bool wired = idsel >= 11 && idsel <= 15 && pin >= 1 && pin <= 4;
            const int expected = wired ? wiring[idsel - 11][pin - 1] : -1;
            ASSERT_EQ(map_irq(nullptr, static_cast<unsigned char>(idsel),
                              static_cast<unsigned char>(pin)),
                      expected)
                << "IDSEL " << idsel << " pin " << pin;
        }
    }
}

}  // namespace
