// Lays the word graph of a generated idea.db out in the file itself (its table graph_layout), with
// the engine's own builder: an engine that opens the file then reads the graph as it is, on first
// use, instead of building it from the tables at every start. Run by the resources build after the
// generated files are in place; the same tables always give the same file.
//
//   idea_layout IDEA_DB
#include <cstdio>

#include "common/error.h"
#include "engine/graph/idea_graph.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: idea_layout IDEA_DB\n");
    return 2;
  }
  auto size = engine::graph::IdeaGraph::store_layout(argv[1]);
  if (!size) {
    std::fprintf(stderr, "resources: error: laying out the word graph of %s: %s\n", argv[1],
                 common::error_text(size.error()).c_str());
    return 1;
  }
  std::fprintf(stderr, "resources: idea.db: the word graph laid out in %zu bytes\n", *size);
  return 0;
}
