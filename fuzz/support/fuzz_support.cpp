/*
 * Provides in-memory files, a scratch folder and compressed glossaries for fuzzing. The scratch
 * folder and the zstd dictionary are each built on first use and then kept for the life of the
 * process. Compression with a dictionary draws on glossary_dictionary(), which in turn is made
 * from sample_glossaries(), so editing a sample changes the dictionary bytes. Setup that fails
 * here mostly aborts, while a compression error is thrown.
 */
#include "support/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zdict.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "common/log.h"

namespace fuzzsupport {

// The caller owns the descriptor and must close it.
int memfd_with(std::string_view bytes) {
  int fd = ::memfd_create("kivomar-fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0, "memfd_create failed");
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop continues from where it stopped; a result
  // of 0 counts as failure, or the loop might not end. Empty input skips it and yields an empty
  // file.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(n > 0, "memfd write failed");
    done += static_cast<size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Moves the shared file offset and leaves it at the end. A read error ends the loop just as end of
// file does.
std::string read_all(int fd) {
  std::string out;
  ::lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}


namespace fs = std::filesystem;

void fail_check(const char* cond, const char* file, int line, const std::string& detail) {
  std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n  %s\n", file, line, cond, detail.c_str());
  std::fflush(stderr);
  // abort does not run atexit handlers, so the scratch folder stays on disk after a failed check.
  std::abort();
}

namespace {

fs::path make_scratch() {
  // Logging is switched off as part of the first scratch_dir() call, not at program start.
  common::log::set_filter("off");
  fs::path base = "/dev/shm";
  if (::access(base.c_str(), W_OK) != 0) base = fs::temp_directory_path();
  std::string templ = (base / "kivomar-fuzz-XXXXXX").string();
  if (!::mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  return templ;
}

}  // namespace

const fs::path& scratch_dir() {
  static const fs::path dir = make_scratch();
  // Registered after dir is constructed, and exit work runs in reverse order, so the handler still
  // finds dir alive.
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(dir, ec);
    });
    return true;
  }();
  (void)cleanup;
  return dir;
}

std::vector<std::string> sample_glossaries() {
  // Each sample must be a JSON array with at least one element, because glossary_dictionary()
  // inserts text right after the opening bracket.
  std::vector<std::string> out = {
      R"(["to eat"])",
      R"(["to read","to recite"])",
      R"(["cat"])",
      R"([{"type":"text","text":"paper"}])",
      R"([{"content":[{"content":"god","tag":"span"}],"type":"structured-content"}])",
      R"([{"content":{"content":[{"content":"to study","tag":"li"},{"content":"diligence","tag":"li"}],"tag":"ul"},"type":"structured-content"}])",
      R"([{"content":[{"content":"雨","tag":"ruby"},{"content":"あめ","tag":"rt"},{"content":"rain","data":{"content":"glossary"},"tag":"span"}],"type":"structured-content"}])",
      R"([{"content":[{"content":"例文","data":{"content":"example-sentence-a"},"tag":"span"},{"content":"example","data":{"content":"example-sentence-b"},"tag":"span"}],"type":"structured-content"}])",
      R"([{"path":"img/a.png","type":"image","width":10,"height":10}])",
      R"([["deinflected","rule"],"nested array"])",
      R"(["学生","student"])",
      R"([{"content":{"content":"attribution","data":{"content":"attribution"},"tag":"div"},"type":"structured-content"}])",
  };
  return out;
}

std::string glossary_dictionary() {
  static std::once_flag once;
  static std::string dict;
  std::call_once(once, [] {
    std::string samples;
    std::vector<size_t> sizes;
    const auto base = sample_glossaries();
    for (int round = 0; round < 20; ++round) {
      for (const auto& s : base) {
        std::string text = s;
        // In round 0, ["to eat"] becomes ["entry 0","to eat"], so the repeated samples differ and
        // stay valid JSON.
        text.insert(1, fmt::format(R"("entry {}",)", round));
        samples += text;
        // zstd takes the samples as one joined buffer and finds their borders from these sizes, so
        // both must grow together: 20 rounds of 12 make 240.
        sizes.push_back(text.size());
      }
    }
    std::string content;
    for (const auto& s : base) content += s;
    std::string buffer(16 << 10, '\0');
    ZDICT_params_t params{};
    params.compressionLevel = 3;
    params.dictID = kGlossaryDictId;
    size_t n = ZDICT_finalizeDictionary(buffer.data(), buffer.size(), content.data(), content.size(),
                                        samples.data(), sizes.data(), static_cast<unsigned>(sizes.size()), params);
    if (ZDICT_isError(n)) {
      std::fprintf(stderr, "building the glossary dictionary: %s\n", ZDICT_getErrorName(n));
      std::abort();
    }
    // n is the size actually used, so the unused tail of the 16384-byte buffer is cut off.
    buffer.resize(n);
    dict = std::move(buffer);
  });
  return dict;
}

std::string compress_glossary(std::string_view text, bool with_dictionary) {
  // The bound covers the worst case, where the output is larger than the input.
  std::string out(ZSTD_compressBound(text.size()), '\0');
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  size_t n;
  if (with_dictionary) {
    const std::string dict = glossary_dictionary();
    n = ZSTD_compress_usingDict(cctx, out.data(), out.size(), text.data(), text.size(), dict.data(), dict.size(), 3);
  } else {
    n = ZSTD_compressCCtx(cctx, out.data(), out.size(), text.data(), text.size(), 3);
  }
  // Freed before the error check so that the throw does not leak the context.
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

}  // namespace fuzzsupport
