/*
 * Passes a growing text to its sink in pieces, keeping back the tail the writer may still cut.
 */
#include "core/json_text.hpp"

#include <algorithm>
#include <stdexcept>

namespace kestrafin {

StreamedText::StreamedText(TextSink& sink, std::size_t buffer_size) : sink_(sink), buffer_size_(buffer_size) {
  buffer_.reserve(buffer_size_ + 256);
}

void StreamedText::truncate(std::size_t size) {
  if (size < sent_) throw std::logic_error("streamed text cut below what it already handed over");
  if (size < buffer_.size() + sent_) buffer_.resize(size - sent_);
}

void StreamedText::finish() {
  if (!buffer_.empty()) sink_.write(buffer_);
  sent_ += buffer_.size();
  buffer_.clear();
}

// Hands over what lies before the hold; the held rest moves to the buffer's front.
void StreamedText::flush() {
  // Positions count from the start of the whole text. With 100 bytes sent, 50 buffered and a hold
  // at 120, 20 are ready; a hold at or below 100 leaves none.
  const std::size_t ready =
      hold_ == no_hold ? buffer_.size() : std::min(buffer_.size(), hold_ - std::min(hold_, sent_));
  if (ready == 0) return;
  sink_.write(std::string_view(buffer_).substr(0, ready));
  sent_ += ready;
  buffer_.erase(0, ready);
}

}  // namespace kestrafin
