// Helpers shared by the fuzz targets and the seed generator.
//
// A finding is anything libFuzzer or the sanitizers report: a crash, a sanitizer error, a leak, a
// time-out, or a broken property checked with `FUZZ_CHECK`, which prints what broke and aborts so
// that libFuzzer saves the input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond, ...)                                                   \
  do {                                                                          \
    if (!(cond)) ::fuzzsupport::fail_check(#cond, __FILE__, __LINE__, fmt::format(__VA_ARGS__)); \
  } while (0)

#include <fmt/format.h>

namespace fuzzsupport {

[[noreturn]] void fail_check(const char* cond, const char* file, int line, const std::string& detail);

// Quiets the engine's logger and returns a fresh private folder for the process (on /dev/shm when
// it is writable, else the temporary folder); the folder is removed at exit.
const std::filesystem::path& scratch_dir();

// The input as text.
inline std::string_view as_text(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// An in-memory file holding `bytes`, positioned at its start (for loops that read descriptors).
int memfd_with(std::string_view bytes);
// Everything in the file from its start.
std::string read_all(int fd);

// Glossaries the compressed-glossary dictionary is built from; also used as seeds.
std::vector<std::string> sample_glossaries();

// The zstd decoder dictionary the glossary target registers, built deterministically from the
// sample glossaries with dictionary id `kGlossaryDictId`.
inline constexpr unsigned kGlossaryDictId = 424242;
std::string glossary_dictionary();

// Compresses `text` with zstd; with the dictionary when `with_dictionary`.
std::string compress_glossary(std::string_view text, bool with_dictionary);

}  // namespace fuzzsupport
