// The names under which the settings window shows what AI clients may do: the page, its two check
// boxes, its undo button and the window's save button. The settings window labels its controls with
// these, and the AI server's refusals and notes send the user to them by the same names, so the two
// never name different things. UTF-8 texts.
#pragma once

#include <string_view>

namespace common::ai_settings {

inline constexpr std::string_view kPage = "AI 連接";
inline constexpr std::string_view kAllowRead = "讓 AI 讀我的學習資料";
inline constexpr std::string_view kAllowWrite = "也讓 AI 幫我修改";
inline constexpr std::string_view kUndo = "復原 AI 的修改";
inline constexpr std::string_view kSave = "儲存設定";

}  // namespace common::ai_settings
