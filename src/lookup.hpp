// The lookup driver: the dialogue with the user, from the banner to the end
// of the run.
#pragma once

#include <cstddef>

#include "limits.hpp"
#include "output.hpp"
#include "word_list.hpp"

// The size given to read_text_line for the template line: a longer line is
// stored as its first 511 bytes, which are enough to refuse it.
inline constexpr std::size_t TEMPLATE_READ_SIZE = 512;

// The most bytes of standard input the template line is read from, CRs
// included: the line reader drops CRs without counting them, and an endless
// run of them must end the line as an endless run of letters does.
inline constexpr std::size_t TEMPLATE_INPUT_LIMIT = 4096;

// One lookup: writes the banner and prompt, reads one template line from
// input, and writes the words of the matching list that fit it, or the
// message that says why there are none. list is an unopened stream whose
// block the word list is read into.
void lookup(byte_stream& input, line_writer& out, byte_stream& list);

// The program: one lookup on standard input and output. Gives the exit
// status, which is 0 on every path.
int run_lookup();
