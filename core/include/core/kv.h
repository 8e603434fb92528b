// The flat interface between the front end and the engine side.
//
// `kv_start` starts the engine side once per process and registers the event callback; `kv_call`
// runs one bridge method and answers {"ok": value} or {"err": message} as a newly allocated,
// zero-terminated text released with `kv_free`. Every function catches everything: nothing throws
// across this boundary.
//
// Results of kv_start: 0 started (or already started), 1 another instance holds the lock,
// 2 start failed.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// (event name, its length, JSON payload, its length); the buffers are valid only during the call.
typedef void (*KvEventCallback)(const char* name, size_t name_len, const char* json, size_t json_len);

int32_t kv_start(KvEventCallback callback);
// `kv_start` for a process that only looks (the snapshot mode): settings.json is read but a damaged
// one is left exactly as it is, never kept aside under another name.
int32_t kv_start_read_only(KvEventCallback callback);
// `kv_start` for the application itself (not a command-line mode): its capture helper also loads
// text recognition in the background, at the lowest CPU priority, once the application has been
// quiet a few seconds, so that the first recognition does not wait for that load.
int32_t kv_start_application(KvEventCallback callback);
char* kv_call(const char* method, size_t method_len, const char* args, size_t args_len);
void kv_free(char* reply);
uint8_t* kv_english_audio(const char* word, size_t word_len, size_t* out_len);
void kv_free_bytes(uint8_t* bytes, size_t len);
void kv_popup_hidden(void);
// The frontmost application: its names (window class, instance, executable), one per line; the
// excluded programs are matched against each.
void kv_set_frontmost(const char* identifier, size_t len);
void kv_set_popup_frame(double x, double y, double width, double height);
// For the command-line call mode: waits at most `timeout_ms` until the shipped dictionaries are in
// place (a first start imports them in the background). 1 when they are, 0 otherwise.
int32_t kv_wait_dictionaries(uint32_t timeout_ms);
// The path of the single-instance lock file that `kv_start` takes (result 1 when another process
// holds it), as a newly allocated text released with `kv_free`; null when the runtime folder
// cannot be found. For messages that name the file.
char* kv_instance_lock_path(void);
}
