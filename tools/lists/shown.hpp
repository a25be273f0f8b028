// Text from outside (a dictionary's lines, file names) as messages show it,
// so that no byte of it can drive the terminal.
#pragma once

#include <string>
#include <string_view>

// text with every byte that is not part of a printable UTF-8 character
// written as \xHH: the control bytes below 0x20, DEL, the C1 controls
// (U+0080 to U+009F) and bytes that are not UTF-8. A backslash is written
// as \\, so that what is shown reads back one way only.
std::string shown(std::string_view text);
