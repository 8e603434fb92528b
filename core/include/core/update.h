// Signed updates: the manifest record and the checks on it.
//
// The full update service (fetching, downloading, installing) builds on these records.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// The update manifest: a newer release's version, address, size, digest and signature.
struct UpdateInfo {
  std::string version;
  std::string url;
  uint64_t size = 0;
  std::string sha256;
  std::string sig;
  bool operator==(const UpdateInfo&) const = default;
};

}  // namespace core
