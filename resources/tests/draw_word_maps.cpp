// Draws the word maps of given words from a built idea.db, for judging: one row a placed word.
//
//   draw_word_maps IDEA_DB [--english] WORD... > rows.tsv
//
// A Japanese WORD may name its reading after a colon (上手:じょうず); an English word opens the
// map of the node an English entry links to (IdeaGraph::find_english). Rows: the centre as asked,
// the ring (1 to 3), the placed word (its Japanese word and reading, or its English word on the
// English side, a Japanese word's after it in brackets), its English, its Chinese, why it is there
// and the word or character it came through. A word the graph lacks gives one row saying so.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "engine/graph/idea_graph.h"

namespace {

// Tabs and line breaks would break the row.
std::string cell(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: draw_word_maps IDEA_DB [--english] WORD...\n");
    return 2;
  }
  auto graph = engine::graph::IdeaGraph::load(argv[1]);
  if (!graph) {
    std::fprintf(stderr, "draw_word_maps: %s\n", common::error_text(graph.error()).c_str());
    return 1;
  }
  bool english = false;
  std::printf("centre\tring\tword\tEnglish\tChinese\twhy\tvia\n");
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--english") {
      english = true;
      continue;
    }
    std::optional<std::string_view> id;
    if (english) {
      id = graph->find_english(arg);
    } else {
      const size_t colon = arg.find(':');
      id = colon == std::string_view::npos ? graph->find(arg, "") : graph->find(arg.substr(0, colon), arg.substr(colon + 1));
    }
    auto map = id ? graph->map_in(*id, english) : std::nullopt;
    if (!map) {
      std::printf("%s\t-\t(no map)\t\t\t\t\n", cell(arg).c_str());
      continue;
    }
    for (size_t r = 0; r < map->rings.size(); ++r) {
      for (const auto& n : map->rings[r]) {
        // On the English side a Japanese word's node shows its English word; its Japanese word follows.
        const std::string word = !english ? n.ja + " " + n.reading : n.ja.empty() ? n.en : n.en + " [" + n.ja + "]";
        std::printf("%s\t%zu\t%s\t%s\t%s\t%s\t%s\n", cell(arg).c_str(), r + 1, cell(word).c_str(), cell(n.en).c_str(),
                    cell(n.zh).c_str(), std::string(engine::graph::why_name(n.why)).c_str(),
                    cell(n.via.value_or("")).c_str());
      }
    }
  }
  return 0;
}
