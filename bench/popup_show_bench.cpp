// The popup on the shipped dictionaries: from a "lookup" event received to the panel painted, with
// a warm popup (the launch's warm-up and one lookup shown before). The engine runs in a private
// data folder (the first start imports the shipped dictionaries) with a history of 150 words, so
// that the side list the popup reloads with every lookup is a real one.
//
//   popup_show_ms              the dispatcher's "lookup" to the painted panel (render, side list,
//                              placement, show, paint)
//   popup_show_from_callback_ms the same from the engine's event callback on an engine thread
//                              (the JSON text parsed there and queued to the main thread)
//   popup_warm_up_ms           the warm-up itself
//   popup_show_full_side_ms    popup_show_ms with the side list at its limit of 5000 words
//   popup_side_list_ms, popup_side_list_full_ms
//                              from the event until the side list (read off the main thread) is
//                              in the column too, with 150 and with 5000 words
// Medians over 60 lookups of six words, the popup hidden between them as the "hide" event does.
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bridge/EngineCall.h"
#include "bridge/EventDispatcher.h"
#include "core/kv.h"
#include "frontend_bench.h"
#include "popup/PopupController.h"
#include "popup/PopupPanel.h"
#include "popup/PopupSeams.h"
#include "popup/SideColumn.h"
#include "toolkit/Fonts.h"

namespace {

using frontend_bench::median;
using frontend_bench::msSince;

// Common words of everyday reading, recorded into the history before measuring.
const char* const kHistoryWords[] = {
    "食べる", "飲む", "行く", "来る", "見る", "聞く", "話す", "読む", "書く", "買う", "売る", "作る", "使う", "待つ", "持つ",
    "会う", "思う", "知る", "分かる", "考える", "始める", "終わる", "働く", "休む", "遊ぶ", "歩く", "走る", "泳ぐ", "乗る",
    "降りる", "入る", "出る", "帰る", "寝る", "起きる", "住む", "生きる", "死ぬ", "生まれる", "結婚", "仕事", "学校",
    "先生", "学生", "友達", "家族", "子供", "大人", "男", "女", "人", "国", "町", "村", "山", "川", "海", "空", "雨", "雪",
    "風", "花", "木", "森", "犬", "猫", "鳥", "魚", "馬", "牛", "肉", "野菜", "果物", "水", "お茶", "お酒", "ご飯", "朝",
    "昼", "夜", "今日", "明日", "昨日", "時間", "時計", "電話", "電車", "車", "自転車", "飛行機", "駅", "空港", "病院",
    "銀行", "図書館", "映画", "音楽", "写真", "新聞", "雑誌", "手紙", "言葉", "日本語", "英語", "勉強", "宿題", "試験",
    "問題", "答え", "質問", "意味", "名前", "住所", "部屋", "窓", "机", "椅子", "本", "紙", "鉛筆", "靴", "服", "帽子",
    "眼鏡", "鞄", "財布", "お金", "値段", "安い", "高い", "大きい", "小さい", "新しい", "古い", "暑い", "寒い", "暖かい",
    "涼しい", "難しい", "易しい", "面白い", "楽しい", "嬉しい", "悲しい", "美しい", "静か", "賑やか", "元気", "大切",
    "便利", "有名"};

const char* const kLookups[] = {"食べた", "行きます", "日本語", "猫", "見られる", "美しかった"};

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  frontend_bench::usePrivateHome(home);
  QApplication app(argc, argv);
  kivomar::fonts::installApplicationFonts();
  kivomar::popup::popupEngine() = {[] { kv_popup_hidden(); },
                                   [](double x, double y, double w, double h) { kv_set_popup_frame(x, y, w, h); }};
  if (!frontend_bench::startShippedEngine("popup_show_bench")) return 1;
  for (const char* word : kHistoryWords) {
    (void)kivomar::engineCall(QStringLiteral("lookup_text"), {{QStringLiteral("text"), QString::fromUtf8(word)}});
  }
  const kivomar::CallResult side = kivomar::engineCall(QStringLiteral("sidebar_words"));
  const qsizetype sideWords = side && side->isObject() ? side->toObject().value(QStringLiteral("items")).toArray().size() : 0;

  std::vector<QJsonObject> events;
  for (const char* word : kLookups) {
    const kivomar::CallResult r = kivomar::engineCall(QStringLiteral("lookup_quiet"), {{QStringLiteral("text"), QString::fromUtf8(word)}});
    if (!r || !r->isObject() || r->toObject().value(QStringLiteral("entries")).toArray().isEmpty()) {
      std::fprintf(stderr, "popup_show_bench: no entries for %s\n", word);
      return 1;
    }
    const QJsonObject payload{{QStringLiteral("kind"), QStringLiteral("terms")},
                              {QStringLiteral("result"), r->toObject()},
                              {QStringLiteral("scannedText"), QString::fromUtf8(word)},
                              {QStringLiteral("timing"), QJsonObject{{QStringLiteral("captureMs"), 20}, {QStringLiteral("lookupMs"), 5}}}};
    events.push_back({{QStringLiteral("payload"), payload}, {QStringLiteral("x"), 300}, {QStringLiteral("y"), 200},
                      {QStringLiteral("lineRect"), QJsonArray{280, 190, 400, 22}}});
  }

  kivomar::popup::installPopupHooks();
  kivomar::installEngineEventForwarder();
  kivomar::popup::PopupController& popup = kivomar::popup::PopupController::shared();
  QElapsedTimer warm;
  warm.start();
  popup.warmUp();
  const double warmUpMs = msSince(warm);
  // One lookup shown before measuring, as a popup in use has.
  kivomar::dispatchEngineEvent(QStringLiteral("lookup"), events[0]);
  popup.panel()->repaint();
  kivomar::dispatchEngineEvent(QStringLiteral("hide"), {});

  // One lookup shown and painted, the popup hidden again afterwards.
  std::vector<double> sideReady, sideReadyFull;
  std::vector<double>* ready = &sideReady;
  const auto showOnce = [&](const QJsonObject& event) {
    QElapsedTimer t;
    t.start();
    kivomar::dispatchEngineEvent(QStringLiteral("lookup"), event);
    popup.panel()->repaint();
    const double ms = msSince(t);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    popup.side()->repaint();
    ready->push_back(msSince(t));
    kivomar::dispatchEngineEvent(QStringLiteral("hide"), {});
    QCoreApplication::processEvents();
    return ms;
  };

  std::vector<double> show, fromCallback, fullSide;
  for (int i = 0; i < 60; ++i) {
    const QJsonObject& event = events[static_cast<size_t>(i) % events.size()];
    show.push_back(showOnce(event));

    // The engine calls back on its own thread, which parses the event and queues it to the main
    // thread; the main thread runs it as soon as it gets to its queue.
    const QByteArray json = QJsonDocument(event).toJson(QJsonDocument::Compact);
    QElapsedTimer t;
    t.start();
    std::thread engine([&json] { kivomar::engineEventCallback("lookup", 6, json.constData(), static_cast<size_t>(json.size())); });
    while (!popup.panel()->isVisible()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    popup.panel()->repaint();
    fromCallback.push_back(msSince(t));
    engine.join();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    kivomar::dispatchEngineEvent(QStringLiteral("hide"), {});
    QCoreApplication::processEvents();
  }

  // A long history: the side list the engine answers is at its limit of 5000 words.
  for (int i = 0; i < 5000; ++i) {
    const QJsonObject item{{QStringLiteral("id"), 0}, {QStringLiteral("lang"), QStringLiteral("ja")},
                           {QStringLiteral("word"), QStringLiteral("語彙%1").arg(i)}, {QStringLiteral("reading"), QStringLiteral("ごい")},
                           {QStringLiteral("gloss"), QStringLiteral("vocabulary; words of a language")},
                           {QStringLiteral("context"), QString()}, {QStringLiteral("examples"), QJsonArray{}},
                           {QStringLiteral("count"), 1}, {QStringLiteral("firstAt"), 1700000000 + i},
                           {QStringLiteral("lastAt"), 1700000000 + i}, {QStringLiteral("pinned"), false},
                           {QStringLiteral("known"), false}, {QStringLiteral("folders"), QJsonArray{}}};
    (void)kivomar::engineCall(QStringLiteral("restore_history_item"), {{QStringLiteral("item"), item}});
  }
  ready = &sideReadyFull;
  for (int i = 0; i < 30; ++i) fullSide.push_back(showOnce(events[static_cast<size_t>(i) % events.size()]));
  const qsizetype fullWords = popup.side()->items.size();

  std::printf("popup_side_words: %lld\n", static_cast<long long>(sideWords));
  std::printf("popup_warm_up_ms: %.2f\n", warmUpMs);
  std::printf("popup_show_ms: %.2f\n", median(show));
  std::printf("popup_show_from_callback_ms: %.2f\n", median(fromCallback));
  std::printf("popup_show_max_ms: %.2f\n", *std::max_element(show.begin(), show.end()));
  std::printf("popup_full_side_words: %lld\n", static_cast<long long>(fullWords));
  std::printf("popup_show_full_side_ms: %.2f\n", median(fullSide));
  std::printf("popup_side_list_ms: %.2f\n", median(sideReady));
  std::printf("popup_side_list_full_ms: %.2f\n", median(sideReadyFull));
  std::fflush(stdout);
  std::_Exit(0);  // the engine's threads are never joined
}
