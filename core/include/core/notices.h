// The open-source notices: the notice texts shipped in the resources folder, and one combined file
// of them in the private runtime folder that the settings window opens.
//
// Resources files (found with `bundled_file`):
//   THIRD-PARTY-NOTICES.txt        notices of the third-party components ("notices")
//   dictionaries/ATTRIBUTION.txt   sources and licences of the shipped dictionaries ("dictionaries")
//   THIRD-PARTY-PACKAGES.txt       licences of the library packages the program is built from
//                                  ("packages")
//   LICENSE.txt                    Kivomar's own licence ("license")
// The combined file Kivomar-open-source-licenses.txt ("opensource") is written anew on every request.
//
// Any thread may call these.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace core {

inline constexpr std::string_view kNoticesFileName = "Kivomar-open-source-licenses.txt";
inline constexpr std::string_view kPackageListFile = "THIRD-PARTY-PACKAGES.txt";
// The notice name under which the settings window asks for the package list.
inline constexpr std::string_view kPackageListName = "packages";

// The combined text from the three notice files as `locate` finds them (resources-relative name →
// path): the heading line, then for each file a separator block and its text without leading
// byte-order marks. "找不到 {}" (the relative name) when a file is missing, unreadable or not UTF-8.
std::expected<std::string, std::string> notices_text(
    const std::function<std::filesystem::path(std::string_view)>& locate);

// Builds the combined text from the resources and writes it to the runtime folder, replacing an
// earlier file; its path as text, or a message. A failure leaves an earlier file untouched.
std::expected<std::string, std::string> write_notices_file();
// The same, writing to `out`.
std::expected<std::string, std::string> write_notices_file_to(
    const std::function<std::filesystem::path(std::string_view)>& locate, const std::filesystem::path& out);

// What the "notice_path" method answers for a name: "opensource" → `write_notices_file`; "notices",
// "packages", "license", "dictionaries" → that resources file's path when it is a regular file,
// else "找不到 {}" (its file name); any other name (compared exactly) → "未知的檔案".
std::expected<std::string, std::string> notice_path(std::string_view name);

}  // namespace core
