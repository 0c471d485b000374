// Checks shared by the imgseal suites.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "run_state.h"

namespace imgseal_test {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The word-sum written the slow way: byte i weighs 2^(24 - 8 * (i mod 4)).
inline std::uint32_t reference_word_sum(const std::string &data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); ++i)
        sum += static_cast<std::uint32_t>(static_cast<unsigned char>(data[i]))
               << (24 - 8 * (i % 4));
    return sum;
}

// Bytes that differ from block to block and word to word, so that a lost, doubled or
// misplaced block changes the sum.
inline std::string patterned(std::size_t length) {
    std::string out(length, '\0');
    std::uint32_t x = 0x12345678;
    for (auto &c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Standard output written while f runs.
template <class F>
std::string captured_stdout(F &&f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

inline void reset_run_state() {
    imgseal::firm_major = 0;
    imgseal::firm_minor = 0;
    imgseal::image_size = 0;
    imgseal::image_checksum = 0;
}

}  // namespace imgseal_test
