// The microcontroller link against the UART model: the bytes of every command, the register
// accesses around them in order, the status-wait budget and the calibrated pauses. On PowerPC
// the shipped object runs its real register accesses, trapped and emulated.

#include "mcuLink.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "board_sim.h"
#include "kernel_services.h"
#include "uart_model.h"
#ifdef __powerpc__
#include "mmio_trap.h"
#endif

namespace {

using board_sim::uart;
using board_sim::uart_access;
using board_sim::uart_op;
using bytes = std::vector<std::uint8_t>;

// The model's numbers for the three registers the link touches. idle is the status an unscripted
// transmitter reports: with it every status wait ends on its first read, which add_write relies
// on.
constexpr unsigned thr = board_sim::uart_thr;
constexpr unsigned ier = board_sim::uart_ier;
constexpr unsigned lsr = board_sim::uart_lsr;
constexpr std::uint8_t idle = board_sim::uart_lsr_idle;

// Loop counts for the default loops_per_jiffy (249,600): 4 ms and 1 ms.
constexpr unsigned long loops_4ms = 99817;
// pause computes (scaled microseconds times loops_per_jiffy x 226) >> 32. For 249,600 that is
// 56,409,600 per loop; 7,600,000 x 56,409,600 >> 32 gives 99,817, and the 1,900,000 of a 1 ms step
// gives 24,954.
constexpr unsigned long loops_1ms = 24954;

// Appends with the model's folding of identical consecutive accesses.
void add(std::vector<uart_access> &log, uart_op op, unsigned reg, std::uint8_t value,
         unsigned long count = 1) {
    // A repeat of the last entry only raises its count. A long run of identical status reads is
    // then one entry, so expected logs must be built through here to fold the same way as the
    // recorded ones.
    if (!log.empty() && log.back().op == op && log.back().reg == reg && log.back().value == value) {
        log.back().count += count;
    } else {
        log.push_back({op, reg, value, count});
    }
}

// One write call to an idle transmitter whose IER holds saved_ier.
void add_write(std::vector<uart_access> &log, const bytes &data, std::uint8_t saved_ier) {
    // Mirrors one MiconPortWrite: IER is read, then zeroed before the first byte.
    add(log, uart_op::read, ier, saved_ier);
    add(log, uart_op::write, ier, 0);
    for (auto b : data) {
        // With an idle transmitter each byte costs exactly one status read before its store to
        // THR.
        add(log, uart_op::read, lsr, idle);
        add(log, uart_op::write, thr, b);
    }
    // The value read at the start goes back after the last byte. With no bytes the whole entry is
    // read, clear, restore.
    add(log, uart_op::write, ier, saved_ier);
}

// Renders a log one access per line, so a failed comparison shows both sequences. snprintf cuts a
// line that is too long rather than writing past the buffer.
std::string describe(const std::vector<uart_access> &log) {
    std::string out;
    char line[64];
    for (const auto &a : log) {
        std::snprintf(line, sizeof line, "%s reg %u value 0x%02X x%lu\n",
                      a.op == uart_op::read ? "read " : "write", a.reg, a.value, a.count);
        out += line;
    }
    return out;
}

// SetUp resets the model and puts saved_ier in IER. On PowerPC the trap is installed first, so the
// link's real register accesses reach the model.
class McuLinkTest : public ::testing::Test {
  protected:
    // Nonzero, so the cleared value 0 and the restored value differ in the log.
    static constexpr std::uint8_t saved_ier = 0x0F;

    void SetUp() override {
#ifdef __powerpc__
        board_sim::mmio_trap_install();
#endif
        board_sim::reset();
        uart().ier = saved_ier;
    }

    // On a mismatch both logs are printed in full, one access per line.
    void expect_accesses(const std::vector<uart_access> &expected) {
        EXPECT_EQ(uart().accesses, expected) << "recorded:\n"
                                             << describe(uart().accesses) << "expected:\n"
                                             << describe(expected);
    }
};

// writes holds one entry per MiconPortWrite call. Each such call is followed by one 4 ms pause.
// long_pause_steps counts the 1 ms pauses after those; only 5f has any.
struct command_case {
    const char *name;
    std::function<int()> send;
    std::vector<bytes> writes;  // one entry per write call, in order
    int long_pause_steps = 0;
};

// The ASCII codes of the character sequences the link holds, written out as numbers.
const bytes aa8041 = {0x61, 0x61, 0x38, 0x30, 0x34, 0x31};
const bytes aa8141 = {0x61, 0x61, 0x38, 0x31, 0x34, 0x31};
const bytes qqss = {0x71, 0x71, 0x73, 0x73};
const bytes pprr = {0x70, 0x70, 0x72, 0x72};
const bytes mmmm = {0x6D, 0x6D, 0x6D, 0x6D};

// mcuLink_SendCmd sends its byte four times in a single write call.
bytes four(std::uint8_t b) {
    return {b, b, b, b};
}

// mcuLink_BlinkLed returns nothing; returning 0 fits the case table's int() signature and its
// result check.
int blink(int code) {
    mcuLink_BlinkLed(code);
    return 0;
}

// Any nonzero flag picks the second code of a pair, including -1, INT_MIN and 0x100, whose low
// byte is 0. SendCmd keeps only the low byte: 0x7A15C sends 0x5C and -1 sends 0xFF.
const command_case command_cases[] = {
    {"FanLow", mcuLink_FanLow, {four(0x5C)}},
    {"FanHigh", mcuLink_FanHigh, {four(0x5D)}},
    {"Rebooting", mcuLink_Rebooting, {four(0x43)}},
    {"RadiRecoveryFin", mcuLink_RadiRecoveryFin, {four(0x70)}},
    {"RadiRecovery", mcuLink_RadiRecovery, {aa8041}},
    {"Eth1000M flag 0", [] { return mcuLink_Eth1000M(0); }, {four(0x92)}},
    {"Eth1000M flag 1", [] { return mcuLink_Eth1000M(1); }, {four(0x93)}},
    {"Eth100M flag 0", [] { return mcuLink_Eth100M(0); }, {four(0x90)}},
    {"Eth100M flag 5", [] { return mcuLink_Eth100M(5); }, {four(0x91)}},
    {"Eth100M flag -1", [] { return mcuLink_Eth100M(-1); }, {four(0x91)}},
    {"Eth100M flag 0x100", [] { return mcuLink_Eth100M(0x100); }, {four(0x91)}},
    {"Eth10M flag 0", [] { return mcuLink_Eth10M(0); }, {four(0x8E)}},
    {"Eth10M flag INT_MIN", [] { return mcuLink_Eth10M(INT_MIN); }, {four(0x8F)}},
    {"SendCmd 0x41", [] { return mcuLink_SendCmd(0x41); }, {four(0x41)}},
    {"SendCmd keeps the low 8 bits", [] { return mcuLink_SendCmd(0x7A15C); }, {four(0x5C)}},
    {"SendCmd -1", [] { return mcuLink_SendCmd(-1); }, {four(0xFF)}},
    {"SendCmd 0", [] { return mcuLink_SendCmd(0); }, {four(0x00)}},
    {"5f",
     [] {
         // The 100 after this case's bytes is the number of 1 ms steps mcuLink_5f waits after its
         // 4 ms pause.
         mcuLink_5f();
         return 0;
     },
     {four(0x5F)},
     100},
    {"BlinkLed R", [] { return blink('R'); }, {pprr}},
    {"BlinkLed T", [] { return blink('T'); }, {pprr}},
    {"BlinkLed S", [] { return blink('S'); }, {aa8041, aa8141, qqss}},
    {"BlinkLed U", [] { return blink('U'); }, {aa8041, aa8141, qqss}},
    {"BlinkLed m", [] { return blink('m'); }, {mmmm}},
};

// The fixture's SetUp runs once per test, so every case resets the model and IER itself.
TEST_F(McuLinkTest, EveryCommandSendsItsBytesWithIerSavedClearedAndRestored) {
    for (const auto &c : command_cases) {
        SCOPED_TRACE(c.name);
        board_sim::reset();
        uart().ier = saved_ier;

        EXPECT_EQ(c.send(), 0);

        std::vector<uart_access> expected;
        bytes all_sent;
        for (const auto &w : c.writes) {
            add_write(expected, w, saved_ier);
            all_sent.insert(all_sent.end(), w.begin(), w.end());
        }
        expect_accesses(expected);
        EXPECT_EQ(uart().sent, all_sent);
        EXPECT_EQ(uart().ier, saved_ier);

        // For example BlinkLed S makes three write calls, so it expects three delays of 99,817 and
        // no 1 ms steps.
        std::vector<unsigned long> delays(c.writes.size(), loops_4ms);
        delays.insert(delays.end(), c.long_pause_steps, loops_1ms);
        EXPECT_EQ(board_sim::delay_calls(), delays);
    }
}

TEST_F(McuLinkTest, BlinkLedIgnoresUnlistedCodesWithoutTouchingAnything) {
    // The index is the code minus 0x52 taken as unsigned. Codes below 0x52 wrap to huge values and
    // are rejected. 'S' + 0x100 gives index 0x101, beyond the 28 entries, so a code whose low byte
    // is listed still sends nothing.
    std::vector<int> codes = {
        0x51, 0x6E, 0, -1, INT_MIN, INT_MAX, 'S' + 0x100, 'R' - 0x100, 'm' + 0x10000, 0x52 - 1};
    // 0x56 to 0x6C are inside the table but mapped to no pattern.
    for (int code = 0x56; code <= 0x6C; ++code) {
        codes.push_back(code);
    }
    for (int code : codes) {
        SCOPED_TRACE(code);
        board_sim::reset();
        mcuLink_BlinkLed(code);
        EXPECT_TRUE(uart().accesses.empty()) << describe(uart().accesses);
        EXPECT_TRUE(board_sim::delay_calls().empty());
    }
}

// With count zero or negative the byte loop never runs, yet IER is still saved, cleared and
// restored and the 4 ms pause still happens. never_sent must not appear in the log.
TEST_F(McuLinkTest, WriteOfNothingStillMasksRestoresAndPauses) {
    const std::uint8_t never_sent = 0xEE;
    for (int count : {0, -1, -4, INT_MIN}) {
        SCOPED_TRACE(count);
        board_sim::reset();
        uart().ier = saved_ier;
        EXPECT_EQ(MiconPortWrite(&never_sent, count), 0);
        expect_accesses({{uart_op::read, ier, saved_ier},
                         {uart_op::write, ier, 0},
                         {uart_op::write, ier, saved_ier}});
        EXPECT_EQ(board_sim::delay_calls(), std::vector<unsigned long>{loops_4ms});
    }
}

// IER goes back to exactly what was read, including 0x00 and 0xFF.
TEST_F(McuLinkTest, WriteRestoresWhateverIerHeld) {
    const bytes data = {0x00, 0xFF, 0x20};
    for (std::uint8_t held : {0x00, 0x01, 0x0F, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(held));
        board_sim::reset();
        uart().ier = held;
        EXPECT_EQ(MiconPortWrite(data.data(), static_cast<int>(data.size())), 0);
        std::vector<uart_access> expected;
        add_write(expected, data, held);
        expect_accesses(expected);
        EXPECT_EQ(uart().ier, held);
    }
}

// The wait for the transmitter gives up after 1,000,000 status reads per byte and sends the
// byte anyway. Each case scripts the transmitter and lists, per byte, the busy status reads the
// link sees and whether the wait ends on a read that shows the empty bit.
struct wait {
    // Status reads without the empty bit before this byte's store.
    unsigned long busy_reads;
    // Whether the wait then ends on a read showing the bit (true), or runs out of budget (false).
    bool then_empty;
};

// script sets how the model's transmitter reports status; waits is the per-byte outcome the link
// must show.
struct budget_case {
    const char *name;
    board_sim::uart_script script;
    std::vector<wait> waits;  // one per byte sent
};

// On "empty on the last read", the budget allows 1,000,000 reads. The 999,999 busy ones leave
// exactly one, which finds the bit and ends the wait. The second byte then gets a fresh budget.
const budget_case budget_cases[] = {
    {"empty at once", {}, {{0, true}, {0, true}}},
    {"busy for 3 reads before each byte",
     {.busy_reads = 3, .busy_reads_after_byte = 3},
     {{3, true}, {3, true}}},
    {"empty on the last read of the budget, which starts again for the next byte",
     {.busy_reads = 999'999, .busy_reads_after_byte = 2},
     {{999'999, true}, {2, true}}},
    {"never empty", {.never_empty = true}, {{1'000'000, false}}},
// On the target every status read is an emulated fault; these long waits run on the host only.
#ifndef __powerpc__
    {"busy for exactly the budget",
     {.busy_reads = 1'000'000, .busy_reads_after_byte = 1'000'000},
     {{1'000'000, false}, {1'000'000, false}}},
    {"busy beyond the budget", {.busy_reads = 1'500'000}, {{1'000'000, false}, {0, true}}},
    {"never empty, four bytes",
     {.never_empty = true},
     {{1'000'000, false}, {1'000'000, false}, {1'000'000, false}, {1'000'000, false}}},
#endif
};

// Each case sends the first waits.size() bytes of data, so there are as many bytes as scripted
// waits.
TEST_F(McuLinkTest, StatusWaitIsBoundedPerByteAndTheByteGoesOutAnyway) {
    const bytes data = {0x11, 0x22, 0x33, 0x44};
    for (const auto &c : budget_cases) {
        SCOPED_TRACE(c.name);
        board_sim::reset();
        uart().ier = saved_ier;
        uart().script = c.script;
        const bytes sent(data.begin(), data.begin() + c.waits.size());

        EXPECT_EQ(MiconPortWrite(sent.data(), static_cast<int>(sent.size())), 0);

        std::vector<uart_access> expected;
        add(expected, uart_op::read, ier, saved_ier);
        add(expected, uart_op::write, ier, 0);
        unsigned long status_reads = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            // Skipped at zero: add would otherwise push an entry with count 0 that the recorded
            // log never has.
            if (c.waits[i].busy_reads > 0) {
                add(expected, uart_op::read, lsr, 0, c.waits[i].busy_reads);
            }
            if (c.waits[i].then_empty) {
                add(expected, uart_op::read, lsr, idle);
            }
            add(expected, uart_op::write, thr, sent[i]);
            status_reads += c.waits[i].busy_reads + (c.waits[i].then_empty ? 1 : 0);
        }
        add(expected, uart_op::write, ier, saved_ier);
        expect_accesses(expected);
        // Counted apart from the folded log, so the per-byte budget is checked as a plain total.
        EXPECT_EQ(board_sim::uart_reads_of(lsr), status_reads);
        EXPECT_EQ(uart().sent, sent);
        // There is one 4 ms pause per write call, however long the status waits took.
        EXPECT_EQ(board_sim::delay_calls(), std::vector<unsigned long>{loops_4ms});
    }
}

// Only the holding-register-empty bit ends the wait: a status with every other bit set is
// still busy, and that bit alone is enough.
TEST_F(McuLinkTest, OnlyTheHoldingRegisterEmptyBitEndsTheWait) {
    uart().ier = saved_ier;
    uart().script = {.busy_reads = 3, .busy_status = 0xDF, .idle_status = 0x20};
    const bytes sent = {0x5C};

    EXPECT_EQ(MiconPortWrite(sent.data(), 1), 0);

    std::vector<uart_access> expected;
    add(expected, uart_op::read, ier, saved_ier);
    add(expected, uart_op::write, ier, 0);
    // The three busy reads of 0xDF fold into a single entry with count 3.
    add(expected, uart_op::read, lsr, 0xDF, 3);
    add(expected, uart_op::read, lsr, 0x20);
    add(expected, uart_op::write, thr, 0x5C);
    add(expected, uart_op::write, ier, saved_ier);
    expect_accesses(expected);
}

// Known answers of the calibrated delay loop: (N x 1900) times (loops_per_jiffy x 226 modulo
// 2^32), upper 32 bits of the 64-bit product.
struct delay_case {
    unsigned long loops_per_jiffy;
    unsigned long loops_4ms;
    unsigned long loops_1ms;
};

// For 20,000,000, x 226 is 4,520,000,000, which wraps to 225,032,704. 7,600,000 times that,
// shifted right by 32, gives 398,198. For 1 and 0 the product stays below 2^32, so the loop count
// is 0.
const delay_case delay_cases[] = {
    {249'600, 99'817, 24'954},
    {100'000, 39'990, 9'997},
    {20'000'000, 398'198, 99'549},  // x 226 wraps past 2^32
    {0xFFFFFFFF, 7'599'999, 1'899'999},
    {1, 0, 0},
    {0, 0, 0},
};

// The first delay is the 4 ms pause after the 5F write. The other 100 are the 1 ms steps.
TEST_F(McuLinkTest, PausesUseTheCalibratedLoop) {
    for (const auto &c : delay_cases) {
        SCOPED_TRACE(c.loops_per_jiffy);
        board_sim::reset();
        loops_per_jiffy = c.loops_per_jiffy;
        mcuLink_5f();
        std::vector<unsigned long> expected(101, c.loops_1ms);
        expected[0] = c.loops_4ms;
        EXPECT_EQ(board_sim::delay_calls(), expected);
    }
}

// The hook below flips loops_per_jiffy between two calibrations after every wait, and notes
// how many UART accesses had happened when each wait began.
std::vector<std::size_t> accesses_at_delay;

// Runs on each delay call. It records how many accesses were logged so far, then swaps
// loops_per_jiffy between 249,600 and 100,000.
void recalibrate(unsigned long) {
    accesses_at_delay.push_back(uart().accesses.size());
    loops_per_jiffy = loops_per_jiffy == delay_cases[0].loops_per_jiffy
                          ? delay_cases[1].loops_per_jiffy
                          : delay_cases[0].loops_per_jiffy;
}

TEST_F(McuLinkTest, EveryWaitRereadsLoopsPerJiffyAndFollowsTheWrite) {
    accesses_at_delay.clear();
    loops_per_jiffy = delay_cases[0].loops_per_jiffy;
    board_sim::set_delay_hook(recalibrate);

    mcuLink_5f();

    // The 4 ms pause uses 249,600. The hook then flips the value, so step 0 sees 100,000 (9,997),
    // step 1 sees 249,600 again (24,954), and so on.
    std::vector<unsigned long> expected = {delay_cases[0].loops_4ms};
    for (int step = 0; step < 100; ++step) {
        expected.push_back(step % 2 == 0 ? delay_cases[1].loops_1ms : delay_cases[0].loops_1ms);
    }
    EXPECT_EQ(board_sim::delay_calls(), expected);

    // Every wait starts after the write is complete: IER restored, nothing touched after.
    const std::size_t all = uart().accesses.size();
    ASSERT_FALSE(uart().accesses.empty());
    EXPECT_EQ(uart().accesses.back(), (uart_access{uart_op::write, ier, saved_ier}));
    // All 101 waits see the same log length: nothing touches the UART after IER is restored.
    EXPECT_EQ(accesses_at_delay, std::vector<std::size_t>(101, all));
}

TEST_F(McuLinkTest, EachOfTheThreeLedWritesPausesAfterItself) {
    accesses_at_delay.clear();
    board_sim::set_delay_hook(recalibrate);
    loops_per_jiffy = delay_cases[0].loops_per_jiffy;

    // 'S' makes writes of 6, 6 and 4 bytes. At 2 + 2 x length + 1 accesses each, they end at 15,
    // 30 and 41 accesses.
    mcuLink_BlinkLed('S');

    // One write is 2 + 2 x length + 1 accesses with an idle transmitter.
    EXPECT_EQ(accesses_at_delay, (std::vector<std::size_t>{15, 30, 41}));
    // The middle pause runs after the first flip, so it uses 100,000 and gets 39,990 loops.
    EXPECT_EQ(board_sim::delay_calls(),
              (std::vector<unsigned long>{delay_cases[0].loops_4ms, delay_cases[1].loops_4ms,
                                          delay_cases[0].loops_4ms}));
}

#ifdef __powerpc__
// The trap itself, with every byte access form it emulates: loads zero-extend into the target
// register, stores take its low byte, update forms leave the address in the base register.
TEST_F(McuLinkTest, TrapEmulatesEveryByteAccessForm) {
    // one is the offset of IER from base: 1(base) and base+1 both reach IER.
    const unsigned long base = board_sim::uart_base;
    const unsigned long one = 1;
    uart().ier = 0x5A;

    // Preset to all ones, so a load that failed to zero-extend would leave high bits set.
    unsigned long value = ~0ul;
    __asm__ __volatile__("lbz %0,1(%1)" : "+r"(value) : "b"(base) : "memory");
    EXPECT_EQ(value, 0x5Au);
    value = ~0ul;
    __asm__ __volatile__("lbzx %0,%1,%2" : "+r"(value) : "b"(base), "r"(one) : "memory");
    EXPECT_EQ(value, 0x5Au);
    unsigned long address = base + 10;
    // base + 10 - 5 is the status register, read as idle. The update form leaves base + 5 in the
    // base register.
    __asm__ __volatile__("lbzu %0,-5(%1)" : "=&r"(value), "+b"(address) : : "memory");
    EXPECT_EQ(value, idle);
    EXPECT_EQ(address, base + 5);
    address = base;
    __asm__ __volatile__("lbzux %0,%1,%2" : "=&r"(value), "+b"(address) : "r"(one) : "memory");
    EXPECT_EQ(value, 0x5Au);
    EXPECT_EQ(address, base + 1);

    // Only the low byte of 0x311 is stored, so THR logs 0x11.
    __asm__ __volatile__("stb %0,0(%1)" : : "r"(0x311ul), "b"(base) : "memory");
    __asm__ __volatile__("stbx %0,%1,%2" : : "r"(0x22ul), "b"(base), "r"(one) : "memory");
    address = base - 1;
    __asm__ __volatile__("stbu %1,1(%0)" : "+b"(address) : "r"(0x33ul) : "memory");
    EXPECT_EQ(address, base);
    address = base;
    __asm__ __volatile__("stbux %1,%0,%2" : "+b"(address) : "r"(0x44ul), "r"(one) : "memory");
    EXPECT_EQ(address, base + 1);

    // The two plain IER reads are consecutive and fold into one entry with count 2.
    expect_accesses({{uart_op::read, ier, 0x5A, 2},
                     {uart_op::read, lsr, idle},
                     {uart_op::read, ier, 0x5A},
                     {uart_op::write, thr, 0x11},
                     {uart_op::write, ier, 0x22},
                     {uart_op::write, thr, 0x33},
                     {uart_op::write, ier, 0x44}});
}
#endif

}  // namespace
