// The command-line call mode: "--call method [json] [--wait-sync]" runs one bridge call, prints
// its reply and, with "--wait-sync", waits for the cloud sync that the call started to finish.
//
// Everything goes through the engine-call wrapper (EngineCall.h), so the mode runs against the
// real engine in the application and against a fake call function in tests. Waiting runs on an
// injectable clock. Output goes to `print`, one line per call.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

#include "common/clock.h"

namespace kivomar {

inline constexpr const char* kCallUsage = "usage: --call method [json] [--wait-sync]";

// How long "--wait-sync" waits at most, how often it asks, and how long a sync error may stand
// before it counts (a new sync may not have begun yet).
inline constexpr std::chrono::milliseconds kSyncWaitLimit{90'000};
inline constexpr std::chrono::milliseconds kSyncPollInterval{200};
inline constexpr std::chrono::milliseconds kSyncErrorGrace{3'000};

struct CallArguments {
  QString method;
  QJsonObject params;
  bool waitSync = false;
};

// The arguments after "--call": the method first; the parameters are the first later argument that
// begins with "{" (the empty object when there is none, or when it is not a JSON object);
// "--wait-sync" anywhere. None without any argument (the caller prints the usage line).
std::optional<CallArguments> parseCallArguments(const QStringList& args);

// An object or array as compact JSON with sorted keys; text as it stands; numbers, true, false and
// null in their plain textual form.
QString jsonText(const QJsonValue& value);

// Why the engine did not start when another running copy of Kivomar holds the single-instance lock
// file `lockPath`, and what to do about it (Traditional Chinese, one line).
QString lockHeldCause(const QString& lockPath);

// Runs the call (and the wait); returns the exit status: 0 success, 1 a failed call, a sync error
// or a time-out. `startProblem`, when not empty, says why the engine did not start; it follows the
// message of a failed call as its cause ("error: <message>: <startProblem>").
int runCallCommand(const CallArguments& args, const std::function<void(const QString&)>& print, common::Clock& clock,
                   const QString& startProblem = {});

}  // namespace kivomar
