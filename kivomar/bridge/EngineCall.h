// The front end's side of the flat engine interface: requests through one call function and
// everything the engine reports on its own through one event callback.
//
// `engineCall` turns a method name and a parameter object into one call of the engine and reads
// its reply envelope ({"ok": value} or {"err": message}) into a value or a `CallError`.
// `engineCallAsync` runs the same call on the global thread pool and hands the result to a
// completion on the main thread; nothing is delivered once the completion's context object is gone.
// `engineCallList` reads a reply as a list of objects.
//
// Every failed call is logged as a warning with its method and error (target "kivomar::bridge"),
// also where the caller ignores the error. `engineQuestion` is the one exception: a question about
// the user's input (is this text a hot key?) whose error is its answer, not a failure.
//
// The call and release functions are injectable (`setEngineFunctions`): the application installs
// `kv_call` and `kv_free` at launch; tests install a fake that records calls and scripts replies.
// They are set once, before the first call, and read without a lock.
//
// `engineEventCallback` is the C function handed to `kv_start`: it copies the event and passes
// it to the one handler of the process (`setEngineEventHandler`), on the engine thread that
// emitted it. The handler must not touch widgets; it forwards to the main thread.
//
// Calls may run on any thread at once; the engine guards its own state.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <cstddef>
#include <expected>
#include <functional>
#include <string_view>
#include <vector>

namespace kivomar {

// The error of an engine call; its description is its message.
struct CallError {
  QString message;
  bool operator==(const CallError&) const = default;
};

using CallResult = std::expected<QJsonValue, CallError>;

// (method, argument JSON) → a zero-terminated reply allocated by the engine, or null.
using EngineCallFunction = std::function<char*(std::string_view method, std::string_view json)>;
// Releases a reply of the call function.
using EngineReleaseFunction = std::function<void(char*)>;

void setEngineFunctions(EngineCallFunction call, EngineReleaseFunction release);

// The reply's "ok" value (null when the reply holds neither "ok" nor "err"), or the error: the
// "err" value's text, "no result" for a null reply, "bad result" for a reply that is not an
// object, or the JSON reader's message for a reply that does not read. An error is logged.
CallResult engineCall(const QString& method, const QJsonObject& params = {});

// `engineCall` for a question whose error answers it ("hotkey_keys" of a text that is no hot key,
// "parse_trigger" of one that is no trigger): the same result, not logged.
CallResult engineQuestion(const QString& method, const QJsonObject& params = {});

// Runs `engineCall` on the global thread pool; `completion` receives its result on the main thread
// (the thread of the application object, which must own `context`), and is dropped when `context`
// has been destroyed by then.
void engineCallAsync(const QString& method, const QJsonObject& params, QObject* context,
                     std::function<void(CallResult)> completion);

// The reply as a list of objects; the empty list on an error or for any other reply shape.
QList<QJsonObject> engineCallList(const QString& method, const QJsonObject& params = {});

// Reads a reply text as the envelope (for `engineCall` and its tests).
CallResult readReply(std::string_view reply);

// The process's engine event handler: (event name, payload object).
using EngineEventHandler = std::function<void(const QString& name, const QJsonObject& payload)>;
// Fills the handler slot; set once, before `kv_start`.
void setEngineEventHandler(EngineEventHandler handler);

// The event callback given to `kv_start`. A null name or payload drops the event; a payload that
// does not read as a JSON object arrives as the empty object; without a handler the event is
// dropped.
extern "C" void engineEventCallback(const char* name, size_t name_len, const char* json, size_t json_len);

// The text's Unicode scalar values with katakana U+30A1..U+30F6 folded to hiragana (minus 0x60).
std::vector<char32_t> hiraganaFoldedScalars(const QString& text);

}  // namespace kivomar
