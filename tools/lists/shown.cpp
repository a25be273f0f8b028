#include "shown.hpp"

#include <unicode/utf8.h>

std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char c) {
    constexpr char HEX[] = "0123456789ABCDEF";
    out += "\\x";
    out += HEX[c >> 4];
    out += HEX[c & 0xf];
  };
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < len;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(p, i, len, c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
      // A control, or (c below 0) bytes that are no UTF-8, any of which a
      // terminal might take for one: each byte escaped.
      for (int32_t k = start; k < i; ++k) escape(p[k]);
    } else {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}
