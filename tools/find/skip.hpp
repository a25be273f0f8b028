// The pass over lines that lack a text every fitting word holds, for the
// searches the bulk pass can't narrow (a pattern with *, whose fixed bytes
// have no fixed places). It moves a list's stream past whole lines, eight
// bytes at a time behind the bulk width's look for the text's marks (64
// a step) where it has one, where reading them would give each line's
// bytes less the CRs before its LF, none of which holds the text: lines
// with a 0x1A, or a CR that neither a CR nor a LF follows, are left to the
// reader.
// Nothing it does changes what is written.
#pragma once

#include <cstddef>

#include "bulk/bulk_pass.hpp"
#include "limits.hpp"
#include "word_list.hpp"

// Bytes that every fitting word holds in a row, somewhere: none when
// length is 0.
struct required_text {
  unsigned char bytes[MAX_TEMPLATE_LENGTH] = {};
  int length = 0;
};

// Moves in, which stands where a line begins, to the start of the first
// line that may hold t, or that the reader must read; at most to the start
// of the last line that begins in the buffered bytes. find is the bulk
// width's look for the text's marks (chosen_text_find), or nullptr.
void skip_lines_without(byte_stream& in, const required_text& t, text_find_fn find);
