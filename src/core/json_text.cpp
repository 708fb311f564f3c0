#include "core/json_text.hpp"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace kestrafin {

ChunkedText::~ChunkedText() {
  for (auto& chunk : chunks_) release(chunk);
}

void ChunkedText::append(const char* data, std::size_t count) {
  while (count > 0) {
    if (chunks_.empty() || chunks_.back().used == chunk_size) add_chunk();
    Chunk& chunk = chunks_.back();
    const std::size_t part = std::min(count, chunk_size - chunk.used);
    std::memcpy(chunk.data + chunk.used, data, part);
    chunk.used += part;
    size_ += part;
    data += part;
    count -= part;
  }
}

void ChunkedText::truncate(std::size_t size) {
  while (size_ > size) {
    Chunk& chunk = chunks_.back();
    const std::size_t drop = std::min(size_ - size, chunk.used);
    chunk.used -= drop;
    size_ -= drop;
    if (chunk.used == 0) {
      release(chunk);
      chunks_.pop_back();
    }
  }
}

std::string ChunkedText::take() {
  std::string text;
  text.reserve(size_);
  for (auto& chunk : chunks_) {
    text.append(chunk.data, chunk.used);
    release(chunk);
  }
  chunks_.clear();
  size_ = 0;
  return text;
}

// Chunks are mapped directly rather than taken from the heap, so each one's pages go back
// to the system the moment it is released, whatever else the heap holds.
void ChunkedText::add_chunk() {
  void* memory = ::mmap(nullptr, chunk_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  chunks_.push_back({static_cast<char*>(memory), 0});
}

void ChunkedText::release(Chunk& chunk) { ::munmap(chunk.data, chunk_size); }

}  // namespace kestrafin
