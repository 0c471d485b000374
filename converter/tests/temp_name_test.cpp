/*
 * Checks make_temp_name, which fills a trailing six-X placeholder in place with a letter and a
 * five-digit counter and skips names that already exist. The letter and counter are globals that
 * advance with each name handed out, so the tests set them directly to reach the ends.
 */
#include "temp_name.h"

#include <gtest/gtest.h>

#include <string>

#include "converter_fixture.h"
#include "scratch_dir.h"

namespace {

using kit_testing::write_file;

class temp_name_test : public converter_test {
  protected:
    // The template is copied because make_temp_name rewrites its buffer. A null result shows as
    // "(none)".
    std::string next(const std::string &template_path) {
        std::string name = template_path;
        return make_temp_name(name.data()) != nullptr ? name : "(none)";
    }

    kit_testing::scratch_dir dir;
};

TEST_F(temp_name_test, sequence_runs_on_across_calls) {
    EXPECT_EQ(next(dir / "XXXXXX"), dir / "A00000");
    write_file(dir / "A00000", "");
    std::rename((dir / "A00000").c_str(), (dir / "moved").c_str());
    // The name was handed out: the next call goes on even though A00000 is free again.
    EXPECT_EQ(next(dir / "XXXXXX"), dir / "A00001");
}

TEST_F(temp_name_test, existing_names_are_skipped) {
    write_file(dir / "A00000", "");
    write_file(dir / "A00001", "");
    EXPECT_EQ(next(dir / "XXXXXX"), dir / "A00002");
}

TEST_F(temp_name_test, only_a_trailing_placeholder_of_six_capital_xs_is_accepted) {
    for (const char *bad : {"XXXXX", "xxxxxx", "XXXXXXa", "", "abXXXxXX"}) {
        SCOPED_TRACE(bad);
        std::string text = bad;
        EXPECT_EQ(make_temp_name(text.data()), nullptr);
        // A rejected template is left as it was and does not advance the sequence.
        EXPECT_EQ(text, bad);
    }
    EXPECT_EQ(temp_letter, 'A');
    EXPECT_EQ(temp_counter, 0);
}

TEST_F(temp_name_test, directory_part_is_kept) {
    EXPECT_EQ(next(dir / "sub.d/XXXXXX"), dir / "sub.d/A00000");
}

TEST_F(temp_name_test, letter_moves_on_after_65534_and_the_sequence_ends_after_z) {
    temp_counter = 65534;
    EXPECT_EQ(next(dir / "XXXXXX"), dir / "A65534");
    // After counter 65534 the letter moves on and the counter restarts. After Z65534 every call
    // fails.
    EXPECT_EQ(next(dir / "XXXXXX"), dir / "B00000");

    temp_letter = 'Z';
    temp_counter = 65534;
    EXPECT_EQ(next(dir / "XXXXXX"), dir / "Z65534");
    EXPECT_EQ(next(dir / "XXXXXX"), "(none)");
    EXPECT_EQ(next(dir / "XXXXXX"), "(none)");
}

TEST_F(temp_name_test, a_name_that_cannot_be_tested_is_passed_over) {
    // Under a plain file every name fails with "not a directory", never "no such file".
    write_file(dir / "plain", "");
    temp_letter = 'Z';
    // Five names, Z65530 to Z65534, are tried and passed over, so the sequence runs out.
    temp_counter = 65530;
    EXPECT_EQ(next(dir / "plain/XXXXXX"), "(none)");
}

}  // namespace
