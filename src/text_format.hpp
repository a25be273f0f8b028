// The bytes that give a list, and the template on standard input, their
// form, as read_text_line reads them (word_list.hpp):
//  - LF ends a line and is stored with it;
//  - CR is dropped wherever it stands, so CR LF ends a line as LF does;
//  - END_OF_TEXT (0x1A, Ctrl-Z) is dropped and ends the line it stands in;
//    one where a line begins ends the list, as DOS's end-of-text mark.
// Every other byte is a byte of the line as it is. The program's fast
// paths find these bytes in bulk with the tricks below, each with its
// reason.
#pragma once

#include <bit>

inline constexpr unsigned char LF = 0x0a;
inline constexpr unsigned char CR = 0x0d;
inline constexpr unsigned char END_OF_TEXT = 0x1a;

// LF and END_OF_TEXT differ only in bit 4, so with that bit cleared one
// compare with LF finds both.
inline constexpr unsigned char LF_OR_END_OF_TEXT_BIT = LF ^ END_OF_TEXT;
static_assert(std::has_single_bit(LF_OR_END_OF_TEXT_BIT) && (LF & LF_OR_END_OF_TEXT_BIT) == 0);

// The three are the lowest of the bytes that matter, LF lowest and
// END_OF_TEXT highest: the bytes up to END_OF_TEXT hold all three (a run
// where LF is the only one of them holds no CR and no 0x1A), and those
// from just above LF up to END_OF_TEXT hold CR and END_OF_TEXT and no LF.
// Each is one compare of a range.
inline constexpr unsigned char ABOVE_LF = LF + 1;
static_assert(LF < CR && CR < END_OF_TEXT);
