// A resources folder that is the shipped one less one file, for the benchmarks that measure what
// that file costs: every other entry of the shipped folder is linked into it.
#pragma once

#include <filesystem>
#include <string_view>

// Makes `out` (with its parents) and links into it every entry of `resources` except the one named
// `left_out`; returns `out`.
inline std::filesystem::path resources_without(const std::filesystem::path& resources, const std::filesystem::path& out,
                                               std::string_view left_out) {
  std::filesystem::create_directories(out);
  for (const auto& entry : std::filesystem::directory_iterator(resources))
    if (entry.path().filename() != left_out) std::filesystem::create_symlink(entry.path(), out / entry.path().filename());
  return out;
}
