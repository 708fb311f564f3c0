#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrafin::shell {

// One packed file: its request path and one complete Brotli stream of its bytes.
struct PackedAsset {
  std::string_view path;
  std::string_view brotli;
};

// The packed interface, sorted by path; generated at build time from the built interface.
std::span<const PackedAsset> packed_assets();

// For each packed script, in table order, the policy source that names its exact content:
// "'sha256-" + base64 of the SHA-256 of its bytes + "'".
std::span<const std::string_view> packed_script_hashes();

// One answer of the asset protocol.
struct Asset {
  std::string path;  // the table entry that answered
  std::string bytes;
  std::string content_type;
};

// Answers a request path (query and fragment are ignored): the path itself, then path +
// ".html", path + "/index.html", and finally "/index.html", so every route of the
// single-page interface gets the page. nullopt only when even the page is missing or a
// stream does not decode.
std::optional<Asset> find_asset(std::span<const PackedAsset> table, std::string_view request_path);

// The table entry a request path resolves to, without decoding.
const PackedAsset* resolve_asset(std::span<const PackedAsset> table, std::string_view request_path);

// The content's type by its signature first (TrueType and OpenType fonts, HTML, PNG...),
// else by the extension of the path.
std::string content_type_for(std::string_view path, std::string_view bytes);

// Decodes one complete Brotli stream; nullopt when it is corrupt or truncated.
std::optional<std::string> brotli_decode(std::string_view stream);

}  // namespace kestrafin::shell
