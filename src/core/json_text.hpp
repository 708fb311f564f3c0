#pragma once

// Writing JSON text directly, for replies too large to build as JSON values first. The
// output is byte for byte what to_json_text gives for the same value.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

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

// Where a text written piece by piece goes: the headless driver writes each piece out at
// once, a window that needs the whole text collects them (StringSink).
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view piece) = 0;
};

// Writes a text into a sink, piece by piece.
using TextWriter = std::function<void(TextSink&)>;

class StringSink final : public TextSink {
 public:
  void write(std::string_view piece) override { text_.append(piece); }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// A text written front to back through a small buffer that is handed to a sink whenever it
// fills, so a reply of any size never sits whole in memory. The writer may take back what
// it wrote (truncate) as far as its hold: bytes from the hold on stay in the buffer until
// the hold moves past them or is released.
class StreamedText {
 public:
  static constexpr std::size_t no_hold = static_cast<std::size_t>(-1);

  explicit StreamedText(TextSink& sink, std::size_t buffer_size = std::size_t{64} << 10);
  StreamedText(const StreamedText&) = delete;
  StreamedText& operator=(const StreamedText&) = delete;

  void push_back(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= buffer_size_) flush();
  }
  void append(const char* data, std::size_t count) {
    buffer_.append(data, count);
    if (buffer_.size() >= buffer_size_) flush();
  }
  void append(std::string_view text) { append(text.data(), text.size()); }

  // Bytes written so far, handed to the sink or not.
  std::size_t size() const { return sent_ + buffer_.size(); }

  // Keeps every byte from `position` (at least what is already handed over) until the
  // hold moves; no_hold releases it.
  void hold_from(std::size_t position) { hold_ = position; }

  // Drops everything after the first `size` bytes, which must not reach below the hold.
  void truncate(std::size_t size);

  // Hands everything still buffered to the sink.
  void finish();

 private:
  void flush();

  TextSink& sink_;
  std::size_t buffer_size_;
  std::string buffer_;    // the bytes from sent_ on
  std::size_t sent_ = 0;  // bytes handed to the sink
  std::size_t hold_ = no_hold;
};

}  // namespace kestrafin
