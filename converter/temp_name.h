// Names for temporary files: one capital letter and five digits, A00000 to Z65534, drawn
// from one sequence for the whole run so that no name is handed out twice.
#pragma once

#include <cstdint>

extern char temp_letter;            // 'A'..'Z'; past 'Z' the sequence is exhausted
extern std::uint16_t temp_counter;  // next number to try, 0..65534

// Fills the trailing "XXXXXX" of template_path with the first name of the sequence that
// names no existing file. Returns template_path, or null when the template lacks the
// placeholder or the sequence is exhausted.
char *make_temp_name(char *template_path);
