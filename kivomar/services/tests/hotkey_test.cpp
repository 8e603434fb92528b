// The two global hot keys over a fake hot-key service and an engine that answers from its key
// table: registering, refusals and restoring, suspension, presses, and saving settings.
#include <gtest/gtest.h>

#include "ServiceFakes.h"
#include "services/Hotkey.h"
#include "testing/FakeBridge.h"
#include "testing/QtPrinters.h"

namespace kivomar {
namespace {

using testing::FakeBridge;
using testing::FakeHotkeyBackend;
using testing::comboOf;

// Each test runs the hot keys over a fresh fake backend and an engine that answers from its real
// key parser. A call to set() can then be checked in three places: the hot key's own keys() and
// error(), the combinations left in state->held, and the calls counted by the bridge. The hot keys
// come from static accessors and are not members here, so the backend and the actions have to be
// taken away again after each test.
class HotkeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake itself is moved into Hotkey::setBackend, so backend is a borrowed pointer and must
    // not be used once another backend is set. state is shared with the fake and stays readable
    // either way.
    state = testing::installFakeHotkeys(&backend);
    testing::answerKeyMethods(bridge);
    // The order is toggle, search, refresh. Hot-key id 2 runs the toggle action and id 1 the
    // search action, while refresh runs after a successful save.
    setHotkeyActions({[this] { events << "toggle"; }, [this] { events << "search"; }, [this] { events << "refresh"; }});
  }
  void TearDown() override {
    // The actions capture this, so they must be gone before the fixture is destroyed.
    setHotkeyActions({});
    Hotkey::setBackend(nullptr);
  }

  // id -> combination of every held hot key.
  std::map<uint32_t, FakeHotkeyBackend::Combo> held() const {
    // Handles are dropped and ids become the key, so two handles of one id merge and the later one
    // shows. With handle 1 as {1, F4} and handle 2 as {1, F6}, the result is just {1: F6}. Tests
    // that care about the number of grabs look at state->held.size().
    std::map<uint32_t, FakeHotkeyBackend::Combo> out;
    for (const auto& [h, v] : state->held) out[v.first] = v.second;
    return out;
  }

  FakeBridge bridge;
  FakeHotkeyBackend* backend = nullptr;
  std::shared_ptr<FakeHotkeyBackend::State> state;
  QStringList events;
};

TEST_F(HotkeyTest, SetTrimsRegistersOnceAndReleasesOnEmpty) {
  Hotkey& search = Hotkey::search();
  ASSERT_TRUE(search.set(" \tCtrl+Alt+J  "));
  EXPECT_EQ(search.keys(), "Ctrl+Alt+J");
  EXPECT_TRUE(search.registered());
  EXPECT_EQ(held(), (std::map<uint32_t, FakeHotkeyBackend::Combo>{{1, comboOf("Ctrl+Alt+J")}}));

  // The text equals the trimmed one already registered, so neither the engine nor the backend is
  // asked again and both counts stay at 1.
  ASSERT_TRUE(search.set("Ctrl+Alt+J"));
  EXPECT_EQ(state->registrations, 1);
  EXPECT_EQ(bridge.count("hotkey_keys"), 1);

  ASSERT_TRUE(search.set("F4"));
  EXPECT_EQ(held(), (std::map<uint32_t, FakeHotkeyBackend::Combo>{{1, comboOf("F4")}}));
  // The empty text releases the key. Because held() merges handles of one id, the empty map after
  // this call is also what shows that the grab for Ctrl+Alt+J did not outlive the change to F4.
  ASSERT_TRUE(search.set(""));
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(search.keys(), "");
  EXPECT_FALSE(search.registered());
}

TEST_F(HotkeyTest, CombinationHeldElsewhereKeepsThePreviousKey) {
  Hotkey& search = Hotkey::search();
  ASSERT_TRUE(search.set("F4"));
  // The set holds "mods:keycode" texts, so entries have to be built with key() from the engine's
  // own combination to match what registerHotkey looks up.
  state->taken.insert(FakeHotkeyBackend::key(comboOf("Ctrl+Alt+J")));

  auto r = search.set("Ctrl+Alt+J");
  ASSERT_FALSE(r);
  ASSERT_TRUE(std::holds_alternative<HotkeyError>(r.error()));
  // Messages show the spaced label, "Ctrl + Alt + J" for the key text "Ctrl+Alt+J".
  const QString expected = "快捷鍵 Ctrl + Alt + J 已被其他程式使用,請換一組";
  EXPECT_EQ(failureText(r.error()), expected);
  EXPECT_EQ(search.error(), std::optional<QString>(expected));
  EXPECT_EQ(search.keys(), "F4");
  EXPECT_EQ(held(), (std::map<uint32_t, FakeHotkeyBackend::Combo>{{1, comboOf("F4")}}));

  // A later success clears the error.
  ASSERT_TRUE(search.set("Ctrl+Alt+K"));
  EXPECT_EQ(search.error(), std::nullopt);
}

TEST_F(HotkeyTest, EngineRefusalAndUnreadableReply) {
  Hotkey& toggle = Hotkey::toggle();
  ASSERT_TRUE(toggle.set("F5"));

  // The engine's own error comes back unchanged.
  auto refused = toggle.set("Shift+J");
  ASSERT_FALSE(refused);
  // The failure is a variant. A refusal by the engine's parser arrives as CallError, whereas a
  // combination the backend reports as taken arrives as HotkeyError.
  ASSERT_TRUE(std::holds_alternative<CallError>(refused.error()));
  EXPECT_EQ(failureText(refused.error()), "「Shift+J」不能當快捷鍵:要搭配 Ctrl、Alt 或 Super,或單獨一個 F 鍵。");
  EXPECT_EQ(toggle.keys(), "F5");
  EXPECT_TRUE(toggle.registered());

  // Three replies that give no usable combination: the keycode is absent, the keycode is a string,
  // and the reply is not an object at all. Each must fail before anything is registered in place
  // of F5.
  for (const QJsonValue& reply : {QJsonValue(QJsonObject{{"mods", 3}}), QJsonValue(QJsonObject{{"mods", 3}, {"keycode", "44"}}),
                                  QJsonValue(7)}) {
    bridge.reply("hotkey_keys", reply);
    auto r = toggle.set("Ctrl+Alt+J");
    ASSERT_FALSE(r);
    EXPECT_EQ(failureText(r.error()), "無法辨識的快捷鍵:Ctrl + Alt + J");
  }
  EXPECT_EQ(toggle.keys(), "F5");
}

TEST_F(HotkeyTest, SameTextAgainRegistersAKeyThatFailed) {
  Hotkey& search = Hotkey::search();
  state->unavailable = true;
  ASSERT_FALSE(search.set("Ctrl+Alt+J"));
  // Nothing was applied, so keys() stays empty and the same text is not mistaken for one already
  // in force.
  EXPECT_EQ(search.keys(), "");
  state->unavailable = false;
  ASSERT_TRUE(search.set("Ctrl+Alt+J"));
  EXPECT_TRUE(search.registered());

  // The key was applied but lost its registration (a resume that failed): setting it again
  // registers it.
  search.suspend();
  state->unavailable = true;
  search.resume();
  EXPECT_FALSE(search.registered());
  EXPECT_EQ(search.keys(), "Ctrl+Alt+J");
  state->unavailable = false;
  // The text equals keys() here, so comparing texts alone would skip the call. The shortcut for an
  // unchanged key holds only while the key is also registered.
  ASSERT_TRUE(search.set("Ctrl+Alt+J"));
  EXPECT_TRUE(search.registered());
}

TEST_F(HotkeyTest, SuspendedKeyTakesNewTextWithoutRegistering) {
  Hotkey& search = Hotkey::search();
  ASSERT_TRUE(search.set("F4"));
  state->taken.insert(FakeHotkeyBackend::key(comboOf("F6")));
  // This refusal leaves an error behind, so that the set() during suspension has something to
  // clear.
  ASSERT_FALSE(search.set("F6"));
  ASSERT_TRUE(search.error());

  search.suspend();
  EXPECT_TRUE(held().empty());
  ASSERT_TRUE(search.set("Ctrl+Alt+J"));
  EXPECT_EQ(search.keys(), "Ctrl+Alt+J");
  EXPECT_EQ(search.error(), std::nullopt);
  EXPECT_TRUE(held().empty());

  search.resume();
  EXPECT_EQ(held(), (std::map<uint32_t, FakeHotkeyBackend::Combo>{{1, comboOf("Ctrl+Alt+J")}}));
  search.resume();  // not suspended: nothing
  // Counted on state->held because held() would merge a second grab under the same id.
  EXPECT_EQ(state->held.size(), 1u);
}

TEST_F(HotkeyTest, PressesGoToTheirActions) {
  // press() notifies directly, so no key needs to be registered for this test.
  backend->press(2);
  backend->press(1);
  backend->press(0);  // an id that cannot be read counts as 0: the search key's action
  EXPECT_EQ(events, (QStringList{"toggle", "search", "search"}));
}

TEST_F(HotkeyTest, SaveSettingsSwapsBothKeys) {
  ASSERT_TRUE(Hotkey::search().set("Ctrl+Alt+J"));
  ASSERT_TRUE(Hotkey::toggle().set("Ctrl+Alt+K"));
  // The fake refuses a combination that either hot key still holds. Search cannot take Ctrl+Alt+K
  // while toggle has it, nor the other way round, so both must be let go before either is
  // registered anew.
  const QJsonObject stored{{"searchHotkey", "Ctrl+Alt+K"}, {"toggleHotkey", "Ctrl+Alt+J"}, {"theme", "ocean"}};
  bridge.reply("set_settings", stored);

  const QJsonObject given{{"searchHotkey", "Ctrl+Alt+K"}, {"toggleHotkey", "Ctrl+Alt+J"}};
  auto saved = saveSettings(given);
  ASSERT_TRUE(saved) << failureText(saved.error()).toStdString();
  // The result is the engine's reply, including the "theme" that was not in the given settings.
  EXPECT_EQ(*saved, stored);
  EXPECT_EQ(held(), (std::map<uint32_t, FakeHotkeyBackend::Combo>{{1, comboOf("Ctrl+Alt+K")}, {2, comboOf("Ctrl+Alt+J")}}));
  ASSERT_EQ(bridge.callsOf("set_settings").size(), 1);
  EXPECT_EQ(bridge.callsOf("set_settings")[0].params, (QJsonObject{{"settings", given}}));
  EXPECT_EQ(events, QStringList{"refresh"});
}

TEST_F(HotkeyTest, SaveSettingsWithMissingKeysReleasesThemAndKeepsAnOddReply) {
  ASSERT_TRUE(Hotkey::search().set("F4"));
  ASSERT_TRUE(Hotkey::toggle().set("F5"));
  bridge.reply("set_settings", QJsonValue(true));
  // A number in place of a text and an absent entry both count as the empty key, so both hot keys
  // are released.
  const QJsonObject given{{"searchHotkey", 3}};
  auto saved = saveSettings(given);
  ASSERT_TRUE(saved);
  // The reply true is not an object, so the given settings are returned in its place.
  EXPECT_EQ(*saved, given);
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(Hotkey::search().keys(), "");
  EXPECT_EQ(Hotkey::toggle().keys(), "");
}

TEST_F(HotkeyTest, SaveSettingsRollsBackWhenAKeyFails) {
  ASSERT_TRUE(Hotkey::search().set("Ctrl+Alt+J"));
  ASSERT_TRUE(Hotkey::toggle().set("Ctrl+Alt+K"));
  state->taken.insert(FakeHotkeyBackend::key(comboOf("F8")));

  // The search key changes; the pause key takes a combination held elsewhere.
  auto saved = saveSettings(QJsonObject{{"searchHotkey", "F7"}, {"toggleHotkey", "F8"}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(failureText(saved.error()), "快捷鍵 F8 已被其他程式使用,請換一組");
  // The keys are tried before the engine is told, so a refused key means nothing is stored. F7
  // itself was free, yet the search key must still end up on Ctrl+Alt+J.
  EXPECT_EQ(bridge.count("set_settings"), 0);
  EXPECT_EQ(Hotkey::search().keys(), "Ctrl+Alt+J");
  EXPECT_EQ(Hotkey::toggle().keys(), "Ctrl+Alt+K");
  EXPECT_EQ(held(), (std::map<uint32_t, FakeHotkeyBackend::Combo>{{1, comboOf("Ctrl+Alt+J")}, {2, comboOf("Ctrl+Alt+K")}}));
  EXPECT_TRUE(events.isEmpty());
}

// A key that is already one of Kivomar's own is refused naming which one holds it, not as a key
// of another program; nothing reaches the engine and both hot keys keep their keys.
TEST_F(HotkeyTest, OneOfKivomarsOwnKeysIsRefusedNamingIt) {
  struct Case {
    QJsonObject settings;
    QString refusal;
  } cases[] = {
      {{{"searchHotkey", "Ctrl+Alt+K"}, {"toggleHotkey", "Ctrl+Alt+K"}},
       "快捷鍵 Ctrl + Alt + K 已經是 Kivomar 「暫停／恢復取詞」的快捷鍵,請換一組"},
      {{{"searchHotkey", "Ctrl+Alt+J"}, {"toggleHotkey", "Ctrl+Alt+J"}},
       "快捷鍵 Ctrl + Alt + J 已經是 Kivomar 「查詢框」的快捷鍵,請換一組"},
      {{{"triggerKey", "F8"}, {"searchHotkey", "F8"}, {"toggleHotkey", "Ctrl+Alt+K"}},
       "快捷鍵 F8 已經是 Kivomar 查字的按鍵,請換一組"},
      {{{"triggerKey", "Ctrl+Q"}, {"searchHotkey", "Ctrl+Alt+J"}, {"toggleHotkey", "Ctrl+Q"}},
       "快捷鍵 Ctrl + Q 已經是 Kivomar 查字的按鍵,請換一組"},
  };
  // The label in the message follows the present holder. Asking for Ctrl+Alt+K twice names the
  // toggle key, which has it now, and asking for Ctrl+Alt+J twice names the search key. In the
  // last two cases the clash is with the trigger in the same settings.
  for (const Case& c : cases) {
    ASSERT_TRUE(Hotkey::search().set("Ctrl+Alt+J"));
    ASSERT_TRUE(Hotkey::toggle().set("Ctrl+Alt+K"));
    auto saved = saveSettings(c.settings);
    ASSERT_FALSE(saved);
    EXPECT_EQ(failureText(saved.error()), c.refusal);
    EXPECT_EQ(Hotkey::search().keys(), "Ctrl+Alt+J");
    EXPECT_EQ(Hotkey::toggle().keys(), "Ctrl+Alt+K");
  }
  EXPECT_EQ(bridge.count("set_settings"), 0);
  // The plain trigger Shift is no hot key: nothing to compare.
  bridge.reply("set_settings", QJsonObject());
  EXPECT_TRUE(saveSettings(QJsonObject{{"triggerKey", "Shift"}, {"searchHotkey", "Ctrl+Alt+J"}, {"toggleHotkey", "F4"}}));
}

TEST_F(HotkeyTest, SaveSettingsRollsBackWhenTheEngineRefuses) {
  ASSERT_TRUE(Hotkey::search().set("Ctrl+Alt+J"));
  bridge.fail("set_settings", "查詢框快捷鍵和「暫停／恢復取詞」快捷鍵不能是同一組按鍵。");

  auto saved = saveSettings(QJsonObject{{"searchHotkey", "Ctrl+Alt+J"}, {"toggleHotkey", "F9"}});
  ASSERT_FALSE(saved);
  ASSERT_TRUE(std::holds_alternative<CallError>(saved.error()));
  EXPECT_EQ(failureText(saved.error()), "查詢框快捷鍵和「暫停／恢復取詞」快捷鍵不能是同一組按鍵。");
  // Toggle had no key before the save, so rolling back means releasing F9 and returning to the
  // empty text, while the search key keeps its combination.
  EXPECT_EQ(Hotkey::toggle().keys(), "");
  EXPECT_EQ(held(), (std::map<uint32_t, FakeHotkeyBackend::Combo>{{1, comboOf("Ctrl+Alt+J")}}));
  EXPECT_TRUE(events.isEmpty());
}

}  // namespace
}  // namespace kivomar
