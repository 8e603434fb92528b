// What the words window's tests share: a small history store behind the fake bridge (the history
// and folder methods, the lookups of the detail panel, the settings), a words window of the test's
// own with fixed time, timers, user defaults and clipboard, and helpers to click rows and write
// the pictures a person looks at.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <memory>

#include "entry/Cells.h"
#include "entry/EntryDocument.h"
#include "entry/EntryTextView.h"
#include "testing/FakeBridge.h"
#include "testing/QtPrinters.h"
#include "testing/TestSeams.h"
#include "toolkit/Toast.h"
#include "words/HistoryList.h"
#include "words/HistoryPane.h"
#include "toolkit/MessageLine.h"
#include "words/ReportBubble.h"
#include "words/WordsServices.h"
#include "words/WordsWindow.h"

namespace kivomar::words::wordstest {

using testing::FakeBridge;

inline QString outputDir() {
  const QByteArray env = qgetenv("KIVOMAR_TEST_OUTPUT");
  const QString dir = env.isEmpty() ? QDir::temp().filePath(QStringLiteral("kivomar-test-output")) : QString::fromLocal8Bit(env);
  QDir().mkpath(dir);
  return dir;
}

// "Now" of every test: Wednesday 12 March 2025, 15:00 UTC (the tests run in UTC).
inline QDateTime testNow() { return QDateTime(QDate(2025, 3, 12), QTime(15, 0), QTimeZone::utc()); }
inline qint64 hoursAgo(double hours) { return testNow().toSecsSinceEpoch() - static_cast<qint64>(hours * 3600); }

// A history store as the engine keeps it, answering the bridge's history and folder methods.
class FakeHistory {
 public:
  QList<QJsonObject> words;    // live words, any order
  QList<QJsonObject> removed;  // deleted words
  QList<QJsonObject> folders;  // {"id", "name"}
  qint64 nextId = 1;
  qint64 nextFolder = 1;

  QJsonObject& add(const QString& lang, const QString& word, const QString& reading, const QString& gloss, qint64 count,
                   qint64 lastAt, const QString& level = {}) {
    QJsonObject item{{"id", nextId++}, {"lang", lang},   {"word", word},        {"reading", reading},
                     {"gloss", gloss}, {"count", count}, {"lastAt", lastAt},    {"firstAt", lastAt - 86400},
                     {"context", ""},  {"examples", QJsonArray()}, {"pinned", false}, {"known", false},
                     {"folders", QJsonArray()}};
    item.insert(QStringLiteral("level"), level.isEmpty() ? QJsonValue() : QJsonValue(level));
    words.append(item);
    return words.last();
  }
  qint64 addFolder(const QString& name) {
    folders.append({{"id", nextFolder}, {"name", name}});
    return nextFolder++;
  }
  void putInFolder(qint64 folder, qint64 id) {
    for (QJsonObject& w : words) {
      if (w["id"].toInteger() != id) continue;
      QJsonArray ids = w["folders"].toArray();
      if (!ids.contains(folder)) ids.append(folder);
      w["folders"] = ids;
    }
  }

  QJsonObject list(const QJsonObject& params, bool limited = true) const {
    const QString lang = params["lang"].toString();
    const QString query = params["query"].toString().toLower();
    const bool byCount = params["sort"].toString() == QLatin1String("count");
    QList<QJsonObject> items;
    for (const QJsonObject& w : words) {
      if (!lang.isEmpty() && w["lang"].toString() != lang) continue;
      if (params.contains("folder") && !w["folders"].toArray().contains(params["folder"])) continue;
      if (!query.isEmpty() && !(w["word"].toString().toLower().contains(query) ||
                                w["reading"].toString().toLower().contains(query) ||
                                w["gloss"].toString().toLower().contains(query))) {
        continue;
      }
      items.append(w);
    }
    std::stable_sort(items.begin(), items.end(), [byCount](const QJsonObject& a, const QJsonObject& b) {
      if (byCount && a["count"].toInteger() != b["count"].toInteger()) return a["count"].toInteger() > b["count"].toInteger();
      return a["lastAt"].toInteger() > b["lastAt"].toInteger();
    });
    if (limited && items.size() > limit) items.resize(limit);
    QJsonArray out;
    for (const QJsonObject& i : items) out.append(i);
    qint64 lookups = 0;
    for (const QJsonObject& w : words) lookups += w["count"].toInteger();
    QJsonArray folderList;
    for (QJsonObject f : folders) {
      qint64 n = 0;
      for (const QJsonObject& w : words) n += w["folders"].toArray().contains(f["id"]) ? 1 : 0;
      f["words"] = n;
      folderList.append(f);
    }
    return {{"items", out}, {"folders", folderList}, {"words", words.size()}, {"lookups", lookups}};
  }

  CallResult createFolder(const QString& raw) {
    const QString name = raw.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts).join(' ');
    if (name.isEmpty()) return std::unexpected(CallError{"請輸入資料夾名稱"});
    if (name.size() > 40) return std::unexpected(CallError{"資料夾名稱最多 40 個字"});
    for (const QJsonObject& f : folders) {
      if (f["name"].toString() == name) return std::unexpected(CallError{"已經有名為「" + name + "」的資料夾"});
    }
    return QJsonValue(addFolder(name));
  }

  // The export's pages: the ids of every word (or a folder's), newest first, then the words of
  // some of them.
  QJsonObject ids(const QJsonObject& params) const {
    QJsonObject all = params;
    all["query"] = "";
    all["lang"] = "";
    all["sort"] = "recent";
    QJsonArray out;
    for (const QJsonValue& item : list(all, false)["items"].toArray()) out.append(item["id"]);
    return {{"ids", out}};
  }
  QJsonObject items(const QJsonObject& params) const {
    QHash<qint64, const QJsonObject*> byId;
    for (const QJsonObject& w : words) byId.insert(w["id"].toInteger(), &w);
    QJsonArray out;
    for (const QJsonValue& id : params["ids"].toArray()) {
      if (const QJsonObject* w = byId.value(id.toInteger())) out.append(*w);
    }
    return {{"items", out}};
  }

  // Answers the history methods on `bridge` from this store.
  void install(FakeBridge& bridge) {
    bridge.handle("list_history", [this](const QJsonObject& p) -> CallResult { return list(p); });
    bridge.handle("history_ids", [this](const QJsonObject& p) -> CallResult { return ids(p); });
    bridge.handle("history_items", [this](const QJsonObject& p) -> CallResult { return items(p); });
    bridge.handle("delete_history_item", [this](const QJsonObject& p) -> CallResult {
      for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i]["id"] == p["id"]) removed.append(words.takeAt(i));
      }
      return QJsonValue();
    });
    bridge.handle("restore_history_item", [this](const QJsonObject& p) -> CallResult {
      QJsonObject item = p["item"].toObject();
      words.append(item);
      removed.removeIf([&](const QJsonObject& w) { return w["id"] == item["id"]; });
      return item["id"];
    });
    bridge.handle("clear_history", [this](const QJsonObject&) -> CallResult {
      words.removeIf([](const QJsonObject& w) { return w["folders"].toArray().isEmpty(); });
      return QJsonValue();
    });
    bridge.handle("create_folder", [this](const QJsonObject& p) { return createFolder(p["name"].toString()); });
    bridge.handle("rename_folder", [this](const QJsonObject& p) -> CallResult {
      for (QJsonObject& f : folders) {
        if (f["id"] == p["id"]) f["name"] = p["name"].toString().simplified();
      }
      return QJsonValue();
    });
    bridge.handle("delete_folder", [this](const QJsonObject& p) -> CallResult {
      folders.removeIf([&](const QJsonObject& f) { return f["id"] == p["id"]; });
      for (QJsonObject& w : words) {
        QJsonArray ids = w["folders"].toArray();
        for (qsizetype i = ids.size() - 1; i >= 0; --i) {
          if (ids[i] == p["id"]) ids.removeAt(i);
        }
        w["folders"] = ids;
      }
      return QJsonValue();
    });
    bridge.handle("set_folder_word", [this](const QJsonObject& p) -> CallResult {
      for (QJsonObject& w : words) {
        if (w["id"] != p["id"]) continue;
        QJsonArray ids = w["folders"].toArray();
        if (p["member"].toBool()) {
          if (!ids.contains(p["folder"])) ids.append(p["folder"]);
        } else {
          for (qsizetype i = ids.size() - 1; i >= 0; --i) {
            if (ids[i] == p["folder"]) ids.removeAt(i);
          }
        }
        w["folders"] = ids;
      }
      return QJsonValue();
    });
  }

  qsizetype limit = 5000;
};

// A term entry as "lookup_quiet" lists it.
inline QJsonObject termEntry(const QString& expression, const QString& reading, const QString& gloss,
                             const QString& idea = {}) {
  QJsonObject entry{
      {"expression", expression},
      {"reading", reading},
      {"definitions", QJsonArray{QJsonObject{{"dictionary", "EDICT (Japanese-English)"},
                                             {"glossary", QJsonArray{gloss}},
                                             {"tags", QJsonArray{QJsonObject{{"category", "partOfSpeech"}, {"name", "v1"}, {"notes", "Ichidan verb"}}}}}}},
      {"frequencies", QJsonArray()},
      {"pitches", QJsonArray()},
      {"inflectionChains", QJsonArray{QJsonArray()}},
      {"furigana", QJsonArray()},
      {"jlpt", QJsonValue()},
  };
  if (!idea.isEmpty()) entry.insert("idea", idea);
  return entry;
}

// The text of a rendered entry: runs as they read, inline word cells by their base text.
inline QString documentText(const QTextDocument* document) {
  QString out;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (auto cell = entry::cellFor(document, fragment.charFormat())) {
        if (auto ruby = std::dynamic_pointer_cast<const entry::RubyLineCell>(cell)) out += ruby->string;
        continue;
      }
      out += fragment.text();
    }
    out += '\n';
  }
  return out;
}

// Types `text` into `widget`, one key event per character (Qt Test types only ASCII).
inline void typeText(QWidget* widget, const QString& text) {
  for (const uint c : text.toUcs4()) {
    const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
    QApplication::sendEvent(widget, &release);
  }
}

// Runs the event loop until the pane's list shows the latest state and no export runs, also after
// what the events then waiting (an activation, a focus change) set off. False after the tests'
// patience.
inline bool settled(HistoryWindowController& pane) {
  for (int round = 0; round < 100; ++round) {
    if (!FakeBridge::waitUntil([&pane] { return !pane.reloading() && !pane.exporting(); })) return false;
    QApplication::processEvents();
    if (!pane.reloading() && !pane.exporting()) return true;
  }
  return false;
}

// A words window of the test's own on a fake engine with a small history.
class WordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    history.install(bridge);
    bridge.reply("get_settings", QJsonObject{{"theme", "light"}, {"recordHistory", true}});
    wordsServices().savePanel = [this](QWidget*, const QString& title, const QString& name) -> std::optional<QString> {
      savePanelTitles << title;
      proposedNames << name;
      return savePath;
    };
    window = std::make_unique<WordsWindowController>();
    pane = &window->history();
    pane->clock = [] { return testNow(); };
  }
  void TearDown() override {
    // Calls still running on the thread pool answer from `history`, which goes before the bridge.
    QThreadPool::globalInstance()->waitForDone(FakeBridge::kPatienceMs);
    window.reset();
    wordsServices().savePanel = nullptr;
    // A toast of a copy runs on this test's timers: it goes with them.
    delete currentToast();
  }

  // Opens the pane as the history tab does, at a fixed size, with its list shown.
  void open(QSize size = {1100, 720}) {
    window->window()->resize(size);
    pane->show();
    QApplication::setActiveWindow(window->window());
    QApplication::processEvents();
    settle();
  }
  // Waits until the list shows the latest state and an export has ended (the engine answers both
  // off the main thread).
  void settle() { ASSERT_TRUE(settled(*pane)); }

  // A key as the keyboard sends it: to the focus of the words window, or to the window.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window->window()) target = window->window();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }

  // Clicks at `point` of the list's viewport.
  void clickList(QPoint point) {
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, Qt::NoModifier, point);
  }
  void clickPart(int row, HistoryListView::Part part) {
    pane->list()->scrollTo(pane->list()->listModel()->index(row, 0));
    clickList(pane->list()->partRect(row, part).center());
    settle();
  }
  // The index of the first row of `word`.
  int rowOf(const QString& word) const {
    const QList<HistoryRow>& rows = pane->list()->rows();
    for (int i = 0; i < rows.size(); ++i) {
      if (!rows[i].isDay() && rows[i].item["word"].toString() == word) return i;
    }
    return -1;
  }
  // The rows as text: "[day]" titles and words, deleted words marked "~".
  QString rowsText() const {
    QStringList out;
    for (const HistoryRow& r : pane->list()->rows()) {
      if (r.isDay()) {
        out << "[" + r.day + "]";
      } else {
        out << (r.item["deleted"].toBool() ? "~" : "") + r.item["word"].toString();
      }
    }
    return out.join(' ');
  }
  QString panelText() const { return documentText(pane->panelText()->document()); }
  // Writes the window's image to $KIVOMAR_TEST_OUTPUT/<name>.png and returns it.
  QImage snap(const QString& name) {
    // Flow rows and layouts settle over a few turns of the event loop.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QImage image = window->window()->grab().toImage();
    image.save(QDir(outputDir()).filePath(name + ".png"));
    return image;
  }

  testing::TestUserDefaults defaults;
  testing::FakeTimers timers;
  testing::TestPasteboard pasteboard;
  FakeBridge bridge;
  FakeHistory history;
  std::optional<QString> savePath;
  QStringList savePanelTitles;
  QStringList proposedNames;
  std::unique_ptr<WordsWindowController> window;
  HistoryWindowController* pane = nullptr;
};

}  // namespace kivomar::words::wordstest
