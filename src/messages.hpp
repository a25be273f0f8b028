// Every fixed text the program writes, together. Each is one line; the line
// end is added by write_line.
#pragma once

#include <string_view>

#include "version.hpp"

inline constexpr std::string_view BANNER[] = {
    "QUINTARO Version " QUINTARO_VERSION,  // NOLINT(bugprone-suspicious-missing-comma): one line
    "Published by the QUINTARO developers; free to use, copy and share.",
    "",
    "Input a word template (consisting of ?'s and actual letters)",
    "that is to be matched.  Example: ???A??B? ",  // two blanks after "matched.", one at the end
};

inline constexpr std::string_view TEMPLATE_TOO_LONG = "Template word is too long!";
inline constexpr std::string_view NO_LIST_FOR_LENGTH = "Can't find file for this length template!";
inline constexpr std::string_view NO_MATCH = "No match found!";
