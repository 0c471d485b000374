// Command-line option scanner: one option letter per call. Options start with '-' or '/',
// may share an argument ("-bv"), and end at the first operand or at a lone "-", "/" or any
// argument whose second character is '-' or '/' (which is skipped).
#pragma once

// Index of the next argument to examine; after the options, the first operand.
extern int option_index;
// The option character examined last, known or not.
extern int option_char;
// Argument of the last option that takes one; null after a letter without argument.
extern const char *option_argument;
// Print messages for unknown letters and missing arguments.
extern bool report_option_errors;
// When set, messages are preceded by it and ": ".
extern const char *option_error_prefix;
// When set, the next call starts on a fresh argument at option_index.
extern bool restart_scan;

// Returns -1 at the end of the options, the letter when it is in option_letters, 0 for a
// letter that is not (and for ':'), and ':' when a letter marked with ':' lacks its argument.
int next_option(int argc, char *const argv[], const char *option_letters);

// Prints format (with option_char for its %c) to standard error, after the prefix if any.
void report_option_error(const char *format);

// Puts the scanner back to its start-of-run state.
void reset_option_scanner();
