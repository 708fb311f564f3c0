#pragma once

// Writing JSON text directly, for replies too large to build as JSON values first. The
// output is byte for byte what to_json_text gives for the same value.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrafin {

namespace json_text_detail {

// 0: copied as is; otherwise the character after the backslash ('u' for \u00XX).
constexpr std::array<char, 256> escapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 'u';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

}  // namespace json_text_detail

// Appends `text`, which must be valid UTF-8, as a JSON string: quotes, backslashes and
// control characters escaped, everything else as is. `Sink` has append(const char*, size)
// and push_back(char), as std::string does.
template <class Sink>
void append_json_string(Sink& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet written
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char escape = json_text_detail::escapes[static_cast<unsigned char>(text[i])];
    if (escape == 0) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    if (escape != 'u') {
      const char pair[2] = {'\\', escape};
      out.append(pair, 2);
      continue;
    }
    static constexpr char hex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(text[i]);
    const char code[6] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
    out.append(code, 6);
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

template <class Sink>
void append_json_number(Sink& out, std::uint64_t number) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// A growing text kept in separately mapped chunks: growing never copies what is written,
// and take() hands the pages of each chunk back as soon as it is copied into the one
// result, so the peak stays near one copy of the text.
class ChunkedText {
 public:
  ChunkedText() = default;
  ChunkedText(const ChunkedText&) = delete;
  ChunkedText& operator=(const ChunkedText&) = delete;
  ~ChunkedText();

  void push_back(char c) {
    if (chunks_.empty() || chunks_.back().used == chunk_size) add_chunk();
    chunks_.back().data[chunks_.back().used++] = c;
    ++size_;
  }
  void append(const char* data, std::size_t count);
  void append(std::string_view text) { append(text.data(), text.size()); }

  std::size_t size() const { return size_; }

  // Drops everything after the first `size` bytes.
  void truncate(std::size_t size);

  // The whole text; leaves this empty.
  std::string take();

 private:
  static constexpr std::size_t chunk_size = std::size_t{1} << 20;

  struct Chunk {
    char* data;
    std::size_t used;
  };

  void add_chunk();
  void release(Chunk& chunk);

  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
};

}  // namespace kestrafin
