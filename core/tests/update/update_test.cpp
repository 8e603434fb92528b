// Update manifests, release checks, download, swap and relaunch, and the update thread, against a
// loopback HTTP server and a key pair made here.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "common/system.h"
#include "core/app.h"
#include "core/startup.h"
#include "core/update.h"
#include "support/test_app.h"
#include "update/loopback_server.h"

namespace fs = std::filesystem;
using core::UpdateInfo;

namespace {

struct KeyPair {
  core::PublicKey pk{};
  unsigned char sk[crypto_sign_SECRETKEYBYTES]{};
  KeyPair() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk.data(), sk);
  }
  std::string sign(std::string_view message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk);
    return core::update::hex_encode(std::string_view(reinterpret_cast<const char*>(sig), sizeof sig));
  }
  // The manifest record for `bytes`, signed.
  UpdateInfo release(std::string version, std::string_view bytes, std::string url = "http://127.0.0.1:1/release") const {
    UpdateInfo info{std::move(version), std::move(url), bytes.size(), core::update::sha256_hex(bytes), ""};
    info.sig = sign(core::update::signed_message(info));
    return info;
  }
};

common::Json manifest_json(const UpdateInfo& info) {
  return common::Json{{"version", info.version}, {"url", info.url}, {"size", info.size}, {"sha256", info.sha256},
                      {"sig", info.sig}};
}

std::string read_all(const fs::path& p) { return common::read_file(p).value_or("<missing>"); }

// A release that passes the platform check: the test binary's own ELF header, then a payload.
std::string native_release(std::string_view payload) {
  std::string header = common::read_file("/proc/self/exe").value().substr(0, 64);
  return header + std::string(payload);
}

std::string run_check(LoopbackServer& server, const KeyPair& keys, const std::string& text, int status = 200) {
  server.set_manifest(text, status);
  auto r = core::check_update_with_key(server.url("/manifest.json"), keys.pk);
  if (!r) return "err " + r.error();
  return *r ? "newer " + (*r)->version : "none";
}

}  // namespace

TEST(UpdateManifest, TheCheckOfManifestsAsServed) {
  LoopbackServer server;
  KeyPair keys;
  const UpdateInfo good = keys.release("1.0.104", "release bytes");
  auto text = [&](const std::function<void(common::Json&)>& change) {
    common::Json j = manifest_json(good);
    change(j);
    return common::write_json(j);
  };
  const UpdateInfo older = keys.release("1.0.99", "old");
  UpdateInfo older_bad_sig = older;
  older_bad_sig.sig[0] = older_bad_sig.sig[0] == '0' ? '1' : '0';
  UpdateInfo upper = good;
  upper.sha256 = "";
  for (char c : good.sha256) upper.sha256 += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    const char* what;
    std::string manifest;
    std::string expected;
  } cases[] = {
      {"valid and newer", common::write_json(manifest_json(good)), "newer 1.0.104"},
      {"valid and older", common::write_json(manifest_json(older)), "none"},
      {"an extra member", text([](auto& j) { j["notes"] = {1, 2}; }), "newer 1.0.104"},
      {"the address is not signed", text([](auto& j) { j["url"] = "https://elsewhere/x"; }), "newer 1.0.104"},
      {"upper-case digest (signed in lower case)", common::write_json(manifest_json(upper)), "newer 1.0.104"},
      {"white space around the signature", text([&](auto& j) { j["sig"] = " " + good.sig + "\n"; }), "newer 1.0.104"},
      {"tampered version", text([](auto& j) { j["version"] = "1.0.105"; }), "err 更新簽章無效"},
      {"tampered size", text([](auto& j) { j["size"] = 14; }), "err 更新簽章無效"},
      {"tampered digest", text([](auto& j) { j["sha256"] = std::string(64, 'a'); }), "err 更新簽章無效"},
      {"signature of 127 digits", text([&](auto& j) { j["sig"] = good.sig.substr(0, 127); }), "err 更新簽章無效"},
      {"signature of 130 digits", text([&](auto& j) { j["sig"] = good.sig + "00"; }), "err 更新簽章無效"},
      {"signature of 126 digits", text([&](auto& j) { j["sig"] = good.sig.substr(0, 126); }), "err 更新簽章無效"},
      {"a non-hexadecimal digit", text([&](auto& j) { j["sig"] = "g" + good.sig.substr(1); }), "err 更新簽章無效"},
      {"a bad signature on an older version", common::write_json(manifest_json(older_bad_sig)), "err 更新簽章無效"},
      {"missing signature", text([](auto& j) { j.erase("sig"); }),
       "err 更新資訊格式錯誤: missing field `sig` at line 1 column " +
           std::to_string(text([](auto& j) { j.erase("sig"); }).size())},
      {"a member given twice", R"({"version":"1.0.104","version":"1.0.104"})",
       "err 更新資訊格式錯誤: duplicate field `version` at line 1 column 22"},
      {"size as a fraction", R"({"size":1.5,"sha256":"","sig":"","url":"","version":""})",
       "err 更新資訊格式錯誤: invalid type: floating point `1.5`, expected u64 at line 1 column 11"},
      {"size as a string", R"({"version":"","url":"","size":"5","sha256":"","sig":""})",
       "err 更新資訊格式錯誤: invalid type: string \"5\", expected u64 at line 1 column 33"},
      {"negative size", R"({"version":"","url":"","size":-1,"sha256":"","sig":""})",
       "err 更新資訊格式錯誤: invalid type: integer `-1`, expected u64 at line 1 column 32"},
      {"null version", R"({"version":null,"url":"","size":1,"sha256":"","sig":""})",
       "err 更新資訊格式錯誤: invalid type: null, expected a string at line 1 column 15"},
      {"text after the object", common::write_json(manifest_json(good)) + " x", "err 更新資訊格式錯誤: trailing characters"},
      {"not an object", "[]", "err 更新資訊格式錯誤: invalid type: sequence, expected struct UpdateInfo at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string got = run_check(server, keys, c.manifest);
    if (c.expected.ends_with("trailing characters")) {
      EXPECT_TRUE(got.starts_with(c.expected)) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(UpdateManifest, TransportAndReadFailures) {
  KeyPair keys;
  {
    LoopbackServer server;
    EXPECT_EQ(run_check(server, keys, "{}", 404), "err 連線失敗: 伺服器回應 404");
    EXPECT_EQ(run_check(server, keys, "{}", 503), "err 連線失敗: 伺服器回應 503");
    EXPECT_EQ(run_check(server, keys, "\xff\xfe{}"), "err 讀取回應失敗: stream did not contain valid UTF-8");
  }
  // Nothing listens on a port of a stopped server.
  std::string gone;
  {
    LoopbackServer server;
    gone = server.url("/manifest.json");
  }
  auto r = core::check_update_with_key(gone, keys.pk);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("連線失敗: ")) << r.error();
  EXPECT_GT(r.error().size(), std::string("連線失敗: ").size());
}

TEST(UpdateManifest, TheBuiltInKeyRejectsAManifestSignedWithAnotherKey) {
  LoopbackServer server;
  KeyPair keys;
  server.set_manifest(common::write_json(manifest_json(keys.release("9.0", "x"))));
  auto r = core::check_update(server.url("/manifest.json"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "更新簽章無效");
  EXPECT_EQ(core::release_public_key().size(), 32u);
}

TEST(UpdateManifest, ManifestAddress) {
  EXPECT_EQ(core::manifest_url(""), core::builtin_manifest_url());
  EXPECT_EQ(core::manifest_url(" \t\n\u3000"), core::builtin_manifest_url());
  EXPECT_EQ(core::manifest_url("  https://example.org/m.json \n"), "https://example.org/m.json");
  EXPECT_TRUE(core::builtin_manifest_url().starts_with("https://"));
  EXPECT_TRUE(core::builtin_manifest_url().ends_with("/updates-linux.json"));
}

TEST(UpdateVersions, IsNewer) {
  struct Case {
    const char* candidate;
    bool newer;
  } cases[] = {
      {"1.0.104", true}, {"2", true},      {"1.0.103.0", true},   {"v1.1", true},          {"vv1.1", true},
      {"1.0.103", false}, {"1.0.99", false}, {"1.0.103-beta", false}, {"1.0", false},          {"", false},
      {"V2", false},      {"1.0.x", false},  {"1.0.99999999999999999999999", false},          {"1..104", true},
  };
  for (const auto& c : cases) EXPECT_EQ(core::update::is_newer(c.candidate, "1.0.103"), c.newer) << c.candidate;
  EXPECT_FALSE(core::update::is_newer("1.0.103", "v1.0.103"));
  EXPECT_TRUE(core::update::is_newer("1.0.0010", "1.0.9"));
}

TEST(UpdateChecks, HexAndDigest) {
  EXPECT_EQ(core::update::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(core::update::hex_encode(std::string("\x00\xff\x10", 3)), "00ff10");
  EXPECT_EQ(core::update::hex_decode(" 00Ff10\n"), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(core::update::hex_decode(""), std::string());
  EXPECT_EQ(core::update::hex_decode("abc"), std::nullopt);
  EXPECT_EQ(core::update::hex_decode("zz"), std::nullopt);
  EXPECT_EQ(core::update::hex_decode("0x"), std::nullopt);
}

TEST(UpdateChecks, ReleaseBytesInOrderSizeDigestSignature) {
  KeyPair keys, other;
  const std::string bytes = "the release";
  UpdateInfo info = keys.release("1.0.104", bytes);
  EXPECT_EQ(core::update::verify_release_bytes(info, bytes, keys.pk), std::nullopt);
  EXPECT_EQ(core::update::verify_release_bytes(info, bytes + "!", keys.pk), "size mismatch");
  EXPECT_EQ(core::update::verify_release_bytes(info, "THE RELEASE", keys.pk), "sha256 mismatch");
  EXPECT_EQ(core::update::verify_release_bytes(info, bytes, other.pk), "signature invalid");

  UpdateInfo spaced = info;
  spaced.sha256 = " " + info.sha256 + " ";  // trimmed for the digest; the signed text keeps it
  EXPECT_EQ(core::update::verify_release_bytes(spaced, bytes, keys.pk), "signature invalid");
  UpdateInfo upper = info;
  for (auto& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(core::update::verify_release_bytes(upper, bytes, keys.pk), std::nullopt);
  UpdateInfo short_digest = info;
  short_digest.sha256.pop_back();
  EXPECT_EQ(core::update::verify_release_bytes(short_digest, bytes, keys.pk), "sha256 mismatch");
}

TEST(UpdateChecks, KeysThatAreNotValidPointsVerifyNothing) {
  KeyPair keys;
  UpdateInfo info = keys.release("1.0.104", "x");
  core::PublicKey zero{};      // small order
  core::PublicKey ones;        // not canonical
  ones.fill(0xff);
  EXPECT_TRUE(core::update::verify_manifest(info, keys.pk));
  EXPECT_FALSE(core::update::verify_manifest(info, zero));
  EXPECT_FALSE(core::update::verify_manifest(info, ones));
  // A signature whose S is not reduced (S + L) is refused although it would verify loosely.
  auto sig = *core::update::hex_decode(info.sig);
  static const unsigned char L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                      0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                      0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned sum = static_cast<unsigned char>(sig[32 + i]) + L[i] + carry;
    sig[32 + i] = static_cast<char>(sum & 0xff);
    carry = sum >> 8;
  }
  UpdateInfo malleable = info;
  malleable.sig = core::update::hex_encode(sig);
  EXPECT_FALSE(core::update::verify_manifest(malleable, keys.pk));
}

TEST(UpdateDownload, TheSizeCapServedOverLoopback) {
  LoopbackServer server;
  server.set_generated_release(core::kMaxReleaseBytes);
  auto exact = core::download_release(server.url("/release"));
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size(), core::kMaxReleaseBytes);
  exact->clear();
  exact->shrink_to_fit();

  for (size_t extra : {size_t(1), size_t(2), size_t(3) << 20}) {
    SCOPED_TRACE(extra);
    server.set_generated_release(core::kMaxReleaseBytes + extra);
    auto over = core::download_release(server.url("/release"));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "更新檔過大");
  }

  server.set_release("gone", 404);
  auto missing = core::download_release(server.url("/release"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "下載失敗: 伺服器回應 404");
  server.set_release("small");
  EXPECT_EQ(core::download_release(server.url("/release")).value_or("?"), "small");
}

class Install : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("kv-install-" + common::uuid_v4());
  fs::path exe = dir / "kivomar";
  void SetUp() override {
    fs::create_directories(dir);
    ASSERT_TRUE(common::write_file_atomic(exe, "OLD", 0755));
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Install, SwapsTheExecutableAndKeepsThePreviousOne) {
  ASSERT_TRUE(common::write_file_atomic(core::old_executable_path(exe), "FROM AN EARLIER UPDATE"));
  const std::string release = native_release("NEW");
  auto r = core::install_release_at(release, exe);
  ASSERT_TRUE(r) << common::error_text(r.error());
  EXPECT_EQ(*r, exe);
  EXPECT_EQ(read_all(exe), release);
  EXPECT_EQ(read_all(dir / "kivomar.old"), "OLD");
  EXPECT_EQ(listing(), (std::vector<std::string>{"kivomar", "kivomar.old"}));
  struct stat st {};
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(Install, RefusesWhatIsNotAnExecutableOfThisMachine) {
  std::string other_machine = native_release("x");
  other_machine[18] = static_cast<char>(other_machine[18] ^ 0x7f);
  std::string other_class = native_release("x");
  other_class[4] = other_class[4] == 1 ? 2 : 1;
  std::string relocatable = native_release("x");
  relocatable[16] = 1;  // ET_REL
  relocatable[17] = 0;
  for (const std::string& bytes : {std::string("#!/bin/sh\necho hi\n"), std::string("\x7f" "EL"), std::string(),
                                   std::string("\xcf\xfa\xed\xfe") + std::string(60, '\0'), other_machine,
                                   other_class, relocatable}) {
    auto r = core::install_release_at(bytes, exe);
    ASSERT_FALSE(r);
    EXPECT_EQ(common::error_text(r.error()), "更新檔不是此平台的執行檔");
    EXPECT_EQ(read_all(exe), "OLD");
    EXPECT_EQ(listing(), std::vector<std::string>{"kivomar"});
  }
  EXPECT_EQ(core::check_release_executable(native_release("")), std::nullopt);
}

TEST_F(Install, AFailedFinalRenamePutsTheRunningExecutableBack) {
  core::InstallHooks hooks;
  hooks.before_final_rename = [&] { fs::remove(dir / "kivomar.new"); };
  auto r = core::install_release_at(native_release("NEW"), exe, &hooks);
  ASSERT_FALSE(r);
  const std::string text = common::error_text(r.error());
  EXPECT_TRUE(text.starts_with("更新失敗,已還原原本的執行檔: ")) << text;
  EXPECT_EQ(read_all(exe), "OLD");
  EXPECT_EQ(listing(), std::vector<std::string>{"kivomar"});
}

TEST_F(Install, AFolderTheUserCannotWriteIsRefusedWithAReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  ::chmod(dir.c_str(), 0555);
  auto r = core::install_release_at(native_release("NEW"), exe);
  ::chmod(dir.c_str(), 0755);
  ASSERT_FALSE(r);
  EXPECT_TRUE(common::error_text(r.error()).starts_with("無法自動更新:")) << common::error_text(r.error());
  EXPECT_EQ(read_all(exe), "OLD");
}

TEST_F(Install, ThePendingUpdateFromDownloadToSwap) {
  LoopbackServer server;
  KeyPair keys;
  TestApp t;
  auto steps = [&] { return core::install_pending_steps(*t.app, keys.pk, exe); };

  auto none = steps();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "沒有待安裝的更新");

  const std::string release = native_release("NEW VERSION");
  const UpdateInfo info = keys.release("1.0.104", release, server.url("/release"));
  t.app->pending_update = info;

  auto error_of = [](const auto& r) { return r ? std::string("(installed)") : r.error(); };
  std::string altered = release;
  altered.back() = '?';  // same size, other bytes
  server.set_release(altered);
  EXPECT_EQ(error_of(steps()), "sha256 mismatch");
  server.set_release("#!/bin/sh\n");
  EXPECT_EQ(error_of(steps()), "size mismatch");
  server.set_release("gone", 404);
  EXPECT_EQ(error_of(steps()), "下載失敗: 伺服器回應 404");
  UpdateInfo script = keys.release("1.0.104", "#!/bin/sh\n", server.url("/release"));
  t.app->pending_update = script;
  server.set_release("#!/bin/sh\n");
  EXPECT_EQ(error_of(steps()), "更新檔不是此平台的執行檔");
  EXPECT_EQ(read_all(exe), "OLD");

  t.app->pending_update = info;
  server.set_release(release);
  auto done = steps();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_all(exe), release);
  EXPECT_EQ(read_all(dir / "kivomar.old"), "OLD");
  EXPECT_EQ(t.app->pending_update, info);
}

TEST_F(Install, RelaunchLetsGoOfTheInstanceLockAndTakesItBackOnFailure) {
  const fs::path runtime = dir / "run";
  fs::create_directories(runtime);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const fs::path lock = runtime / std::string(core::kLockFileName);
  ASSERT_EQ(core::take_instance_lock(lock), core::LockResult::Taken);

  // The started program finds the lock free.
  const fs::path marker = dir / "started";
  const fs::path script = dir / "app.sh";
  ASSERT_TRUE(common::write_file_atomic(
      script, fmt::format("#!/bin/sh\nflock -n '{}' true && echo free > '{}.tmp' || echo held > '{}.tmp'\nmv '{}.tmp' '{}'\n",
                          lock.string(), marker.string(), marker.string(), marker.string(), marker.string()),
      0755));
  ASSERT_TRUE(core::relaunch(script));
  ASSERT_TRUE(eventually([&] { return fs::exists(marker); })) << "the program did not start";
  EXPECT_EQ(read_all(marker), "free\n");

  // A start that fails keeps this process running with the lock held again.
  ASSERT_EQ(core::take_instance_lock(lock), core::LockResult::Taken);
  auto failed = core::relaunch(dir / "no-such-program");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(common::error_text(failed.error()).starts_with("無法啟動 ")) << common::error_text(failed.error());
  EXPECT_EQ(core::take_instance_lock(lock), core::LockResult::HeldElsewhere);
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(UpdateThread, AnnouncesEachNewVersionOnce) {
  LoopbackServer server;
  KeyPair keys;
  TestApp t;
  t.app->settings.updateUrl = " " + server.url("/manifest.json") + " ";
  std::atomic<bool> running{true};
  std::atomic<int> turns{0};
  std::thread loop([&] {
    core::update_check_loop(
        *t.app, [&](std::string_view url) { return core::check_update_with_key(url, keys.pk); },
        [&] {
          ++turns;
          return running.load();
        });
  });
  auto wait_turns = [&](int n) {
    ASSERT_TRUE(eventually([&] { return turns >= n; }));
    t.clock->wait_for_waiters(1);  // asleep again: the turn is over
  };

  server.set_manifest(common::write_json(manifest_json(keys.release("1.0.104", "a"))));
  t.clock->wait_for_waiters(1);
  t.clock->advance(std::chrono::seconds(7));
  EXPECT_EQ(server.manifest_hits(), 0);
  t.clock->advance(std::chrono::seconds(1));
  wait_turns(1);
  EXPECT_EQ(server.manifest_hits(), 1);
  const std::vector<std::string> first = {
      "notify {\"body\":\"v1.0.104 可用。開啟設定即可一鍵安裝。\",\"title\":\"Kivomar 有新版本\"}",
      "update-available {\"version\":\"1.0.104\"}",
      "tooltip {\"text\":\"Kivomar — 有新版 v1.0.104 可安裝\"}",
  };
  EXPECT_EQ(t.events(), first);

  // The same version six hours later: nothing new.
  t.clock->advance(std::chrono::hours(6));
  wait_turns(2);
  EXPECT_EQ(server.manifest_hits(), 2);
  EXPECT_EQ(t.events(), first);

  auto set_auto = [&](bool on) {
    std::lock_guard g(t.app->settings_mutex);
    t.app->settings.autoUpdateCheck = on;
  };
  // Checks off: the thread only looks at the setting.
  set_auto(false);
  server.set_manifest(common::write_json(manifest_json(keys.release("1.0.105", "b"))));
  t.clock->advance(std::chrono::hours(6));
  wait_turns(3);
  EXPECT_EQ(server.manifest_hits(), 2);

  // On again, and a newer version replaces the pending one.
  set_auto(true);
  t.clock->advance(std::chrono::hours(6));
  wait_turns(4);
  EXPECT_EQ(t.events().size(), 6u);
  EXPECT_EQ(t.events()[4], "update-available {\"version\":\"1.0.105\"}");
  EXPECT_EQ(t.app->pending_update->version, "1.0.105");

  // A manifest that does not verify changes nothing.
  server.set_manifest(common::write_json(manifest_json(KeyPair().release("1.0.106", "c"))));
  t.clock->advance(std::chrono::hours(6));
  wait_turns(5);
  EXPECT_EQ(t.events().size(), 6u);
  EXPECT_EQ(t.app->pending_update->version, "1.0.105");

  running = false;
  t.clock->advance(std::chrono::hours(6));
  loop.join();
}
