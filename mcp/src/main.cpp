// kivomar-mcp: the Model Context Protocol server that AI clients start. No arguments are read.
#include "mcp/server.h"

int main() { return mcp::serve_stdio(); }
