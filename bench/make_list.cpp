// Writes COUNT pseudo-random words of LENGTH upper-case letters, one a
// line with LF, always the same ones for the same arguments.
// Usage: make_list LENGTH COUNT > FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_list LENGTH COUNT\n", stderr);
    return 2;
  }
  const int length = std::atoi(argv[1]);
  const long long count = std::atoll(argv[2]);
  std::uint64_t state = 0x9e3779b97f4a7c15;  // xorshift64*
  std::vector<char> block;
  block.reserve(1 << 20);
  for (long long i = 0; i < count; ++i) {
    for (int j = 0; j < length; ++j) {
      state ^= state >> 12;
      state ^= state << 25;
      state ^= state >> 27;
      block.push_back(static_cast<char>('A' + ((state * 0x2545f4914f6cdd1d) >> 32) % 26));
    }
    block.push_back('\n');
    if (block.size() >= (1 << 20) - 64) {
      std::fwrite(block.data(), 1, block.size(), stdout);
      block.clear();
    }
  }
  std::fwrite(block.data(), 1, block.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
