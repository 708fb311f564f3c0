/*
 * Finds packed interface files by request path, decompresses them and names their content type.
 * find_asset drives the work: resolve_asset picks a table entry, brotli_decode unpacks it, and
 * content_type_for looks at the unpacked bytes before it falls back on the extension. The table is
 * passed in and never changed, and the entries returned by the lookups point into it, so it must
 * outlive them.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace kestrafin::shell {
namespace {

// Binary search, so the table must be sorted by path in plain byte order; in an unsorted table
// existing entries could be missed.
const PackedAsset* exact(std::span<const PackedAsset> table, std::string_view path) {
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const PackedAsset& asset, std::string_view key) { return asset.path < key; });
  if (it == table.end() || it->path != path) return nullptr;
  return &*it;
}

// Builds "<path><suffix>" in a fixed buffer so a lookup never allocates.
const PackedAsset* with_suffix(std::span<const PackedAsset> table, std::string_view path, std::string_view suffix) {
  std::array<char, 1024> buffer;
  // A name too long for the buffer counts as not found, and the caller goes on to its next
  // candidate.
  if (path.size() + suffix.size() > buffer.size()) return nullptr;
  auto end = std::copy(path.begin(), path.end(), buffer.begin());
  end = std::copy(suffix.begin(), suffix.end(), end);
  // The view refers to the local buffer, which is enough because exact returns a pointer into the
  // table and not into the key.
  return exact(table, std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.begin())));
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  // std::equal reads as many characters of `text` as the prefix has, so a shorter text must be
  // turned away first.
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

std::string_view signature_type(std::string_view bytes) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes. As a plain C string this signature would end at its first
  // byte, and the empty prefix would match any content.
  if (bytes.starts_with("\x00\x01\x00\x00"sv) || bytes.starts_with("true"sv)) return "application/font-sfnt";
  if (bytes.starts_with("OTTO"sv)) return "font/otf";
  if (bytes.starts_with("wOFF"sv)) return "font/woff";
  if (bytes.starts_with("wOF2"sv)) return "font/woff2";
  if (bytes.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (bytes.starts_with("\xff\xd8\xff"sv)) return "image/jpeg";
  if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv)) return "image/gif";
  if (bytes.starts_with("%PDF-"sv)) return "application/pdf";
  // In a RIFF file the form name follows the 4-byte tag and a 4-byte size, hence offset 8. The
  // length test comes first because substr throws when its start lies past the end.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) return "image/webp";
  // For blank or empty content the search gives npos; clamping it to the size yields an empty view
  // where substr would otherwise throw.
  auto text = bytes.substr(std::min(bytes.find_first_not_of(" \t\r\n"), bytes.size()));
  if (text.starts_with("\xef\xbb\xbf"sv)) text.remove_prefix(3);
  if (starts_with_ignoring_case(text, "<!doctype html") || starts_with_ignoring_case(text, "<html")) return "text/html";
  return {};
}

std::string_view extension_type(std::string_view path) {
  auto slash = path.rfind('/');
  // Only the last path segment is searched for a dot: "/app.min.js" gives "js", while
  // "/v1.2/readme" has no extension.
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  auto extension = name.substr(dot + 1);
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Entry types[] = {
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"svg", "image/svg+xml"},
      {"json", "application/json"},
      {"png", "image/png"},
      {"ico", "image/vnd.microsoft.icon"},
      {"ttf", "application/font-sfnt"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain"},
      {"map", "application/json"},
  };
  for (const auto& entry : types) {
    // The comparison is case-sensitive, so "PNG" gets the default type.
    if (entry.extension == extension) return entry.type;
  }
  return "application/octet-stream";
}

}  // namespace

// "/settings/?tab=1" is cut to "/settings/" and tried as it stands, then as "/settings.html",
// "/settings/index.html" and "/index.html".
const PackedAsset* resolve_asset(std::span<const PackedAsset> table, std::string_view request_path) {
  auto path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";
  if (auto* found = exact(table, path)) return found;
  std::string_view trimmed = path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
  if (auto* found = with_suffix(table, trimmed, ".html")) return found;
  if (auto* found = with_suffix(table, trimmed, "/index.html")) return found;
  return exact(table, "/index.html");
}

std::optional<Asset> find_asset(std::span<const PackedAsset> table, std::string_view request_path) {
  const PackedAsset* found = resolve_asset(table, request_path);
  if (!found) return std::nullopt;
  auto bytes = brotli_decode(found->brotli);
  if (!bytes) return std::nullopt;
  // The type is worked out before the bytes are moved away below, and from the entry's own path,
  // so a route answered by the fallback page is typed as that page.
  std::string type = content_type_for(found->path, *bytes);
  return Asset{std::string(found->path), std::move(*bytes), std::move(type)};
}

std::string content_type_for(std::string_view path, std::string_view bytes) {
  auto by_signature = signature_type(bytes);
  return std::string(by_signature.empty() ? extension_type(path) : by_signature);
}

std::optional<std::string> brotli_decode(std::string_view stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string output;
  auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t available_in = stream.size();
  std::array<std::uint8_t, 64 * 1024> chunk;
  for (;;) {
    auto* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    auto result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Output is taken before the result is examined, because the last bytes can arrive together
    // with success. With full chunks, 150000 bytes come as 65536, 65536 and 18928.
    output.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    // Input left over after the end of the stream is refused too.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(output) : std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or input that ends mid-stream
  }
}

}  // namespace kestrafin::shell
