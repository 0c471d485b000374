// The converter's entry and glue: start-up, options, standard-input mode and the file loop,
// interrupt handling, and the helpers the other modules share.
#pragma once

#include <cstdio>

// Runs the whole program; returns the exit status.
int eolmorph_main(int argc, char *argv[]);

// Platform check, program name and direction from the invocation path, signal handlers.
// Returns -1 when the platform is too old.
int start_up(const char *invocation_path);

// Acts on the options; ends the program for -h and -V. Returns -1 after an option error.
int parse_options(int argc, char *argv[]);

void print_banner();
void print_usage();

// Heap copy of text; ends the program with status 1 when memory runs out.
char *dup_or_die(const char *text);

// Buffers both streams, converts input to output, closes both. Returns 0 or -1.
int run_filter(FILE *input, FILE *output);

// Removes the temporary output and ends the program with status 1. Never returns.
[[noreturn]] void on_interrupt(int signal_number);

// Acts on an interrupt or termination signal that has arrived since the last call: the
// signal handler itself only records it, so the clean-up runs where it is safe.
void poll_interrupt();

// Interrupt and termination signals received so far in this run.
int interrupts_received();
