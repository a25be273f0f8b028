#include "lookup.hpp"

#include <cstring>

#include "messages.hpp"
#include "platform.hpp"
#include "scan.hpp"
#include "text_format.hpp"

static_assert(LINE_READ_SIZE == MAX_TEMPLATE_LENGTH + 2,
              "a list line holds a word, its LF and a NUL");

void lookup(byte_stream& input, line_writer& out, byte_stream& list) {
  for (const std::string_view line : BANNER) write_line(out, line);
  flush(out);  // the prompt must be visible while the program waits

  char text[TEMPLATE_READ_SIZE];
  if (input.limit > TEMPLATE_INPUT_LIMIT) input.limit = TEMPLATE_INPUT_LIMIT;
  const std::size_t stored = read_text_line(input, text, TEMPLATE_READ_SIZE);
  if (stored > 0 && text[stored - 1] == LF) text[stored - 1] = '\0';
  // The template ends at the first NUL, one typed in the line included.
  const std::size_t n = std::strlen(text);
  if (n > static_cast<std::size_t>(MAX_TEMPLATE_LENGTH)) {
    write_line(out, TEMPLATE_TOO_LONG);
    return;
  }
  // Only the ASCII letters are folded; every other byte stays as typed.
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - ('a' - 'A'));
  }

  if (!open_word_list(static_cast<int>(n), list)) {
    write_line(out, NO_LIST_FOR_LENGTH);
    return;
  }
  scan_word_list(list, prepare_template(text, static_cast<int>(n)), out);
}

int run_lookup() {
  // Static, so that the blocks take no stack and nothing is allocated.
  static unsigned char input_block[INPUT_BLOCK_SIZE];
  alignas(LIST_BLOCK_ALIGNMENT) static unsigned char list_block[LIST_BLOCK_SIZE];
  static unsigned char output_block[OUTPUT_BLOCK_SIZE];

  prepare_standard_streams();
  byte_stream input = descriptor_stream(STDIN_FD, input_block, sizeof input_block);
  byte_stream list = descriptor_stream(-1, list_block, sizeof list_block);
  line_writer out = descriptor_writer(STDOUT_FD, output_block, sizeof output_block);
  out.flush_each_line = is_terminal(STDOUT_FD);

  lookup(input, out, list);
  flush(out);
  // Input read ahead in the block is handed back where standard input can
  // seek, so that only the template line is taken from it.
  give_back(STDIN_FD, input.end - input.next);
  return 0;
}
