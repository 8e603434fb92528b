// Drives kivomar-mcp through the official MCP TypeScript SDK client over stdio: initialize, the
// tool and prompt lists, a prompt, and the "query" and "lookup" tools on a small imported
// dictionary. The SDK checks every reply against the protocol's schemas.
//   node client.mjs <kivomar-mcp> <home folder> <resources folder>
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [program, home, resources] = process.argv.slice(2);
const transport = new StdioClientTransport({
  command: program,
  args: [],
  env: { HOME: home, KIVOMAR_RESOURCES: resources, PATH: process.env.PATH ?? "/usr/bin:/bin" },
  stderr: "inherit",
});
const client = new Client({ name: "kivomar-sdk-test", version: "1.0.0" });
await client.connect(transport);

const info = client.getServerVersion();
assert.equal(info.name, "kivomar");
assert.equal(info.version, "1.0.103");
assert.ok(client.getInstructions().startsWith("Kivomar is a popup dictionary"));
assert.deepEqual(Object.keys(client.getServerCapabilities()).sort(), ["prompts", "tools"]);

const { tools } = await client.listTools();
assert.deepEqual(
  tools.map((t) => t.name),
  ["query", "analyze_sentence", "lookup", "related_words", "add_word", "set_known", "set_pinned", "delete_word"],
);
assert.equal(tools.find((t) => t.name === "delete_word").annotations.destructiveHint, true);

const { prompts } = await client.listPrompts();
assert.deepEqual(
  prompts.map((p) => p.name),
  ["preview_text", "quiz_recent", "write_at_my_level", "learning_overview"],
);
const prompt = await client.getPrompt({ name: "quiz_recent", arguments: { count: "5" } });
assert.equal(prompt.messages[0].role, "user");
assert.ok(prompt.messages[0].content.text.includes("題數:5(沒指定就出 10 題)"));
await assert.rejects(client.getPrompt({ name: "nope" }), /unknown prompt/);

const query = await client.callTool({
  name: "query",
  arguments: { sql: "SELECT word, count FROM history WHERE deleted_at IS NULL", limit: 10 },
});
assert.equal(query.isError, false);
assert.deepEqual(JSON.parse(query.content[0].text), {
  columns: ["word", "count"],
  rowCount: 1,
  rows: [["猫", 3]],
  truncated: false,
});

const lookup = await client.callTool({ name: "lookup", arguments: { words: ["猫", "犬"] } });
assert.equal(lookup.isError, false);
const { results } = JSON.parse(lookup.content[0].text);
assert.equal(results[0].word, "猫");
assert.equal(results[0].reading, "ねこ");
assert.equal(results[0].meaning, "cat");
assert.deepEqual(results[0].history, { count: 3, known: false, last_at: 1700000100 });
assert.deepEqual(results[1], { asked: "犬", found: false });

const refused = await client.callTool({ name: "delete_word", arguments: { items: [{ word: "猫" }] } });
assert.equal(refused.isError, true);
assert.ok(refused.content[0].text.startsWith("The user has not allowed AI changes"));

await client.close();
console.log("SDK client: every check held");
