// quintaro-find's parsers over arbitrary bytes: the pattern, a LETTERS
// text for each option and a length, as the first byte picks. A fault is
// reported at a byte of the text, or just behind it, where the plain model finds it; a plan that
// is made holds its bounds, and decides each word as the model does.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "find_model.hpp"
#include "plan.hpp"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  static find_plan plan;
  plan = find_plan{};
  plan_error e;
  switch (data[0] % 6) {
    case 0:
      e = add_pattern(plan, text);
      break;
    case 1:
      e = add_letters(plan, letters_use::anagram, text);
      break;
    case 2:
      e = add_letters(plan, letters_use::from, text);
      break;
    case 3:
      e = add_letters(plan, letters_use::with, text);
      break;
    case 4:
      e = add_letters(plan, letters_use::without, text);
      break;
    default:
      e = add_lengths(plan, text);
      break;
  }
  require(!e || e.at <= text.size());
  require((plan.lengths & ~ALL_LENGTHS) == 0);
  if (data[0] % 6 != 0) return 0;

  int model_error = -1;
  const auto tokens = find_model::parse(text, model_error);
  require(e ? static_cast<int>(e.at) == model_error : model_error < 0);
  if (e) return 0;
  require(plan.positions <= 20 && plan.tokens <= find_plan::MAX_TOKENS);
  // Trying every way takes the model too long with many runs.
  if (std::popcount(plan.runs) > 5) return 0;
  // Words made of the text's own bytes, and a few more: the plan and the
  // model agree on each, and a length the plan rules out fits no word.
  find_model::query q;
  q.pattern = text;
  for (std::size_t from = 0; from < text.size() + 3; from += 3) {
    for (std::size_t n = 1; n <= 20; ++n) {
      std::string word = from < text.size() ? text.substr(from, n) : std::string(n, 'A');
      for (char& c : word) c = find_model::upper(c);
      word.resize(n, "AEB"[n % 3]);
      const bool want = find_model::fits(q, tokens, word);
      const bool length_open = (plan.lengths >> n & 1) != 0;
      require(want == (length_open && plan.fits(word.data(), static_cast<int>(n))));
    }
  }
  return 0;
}
