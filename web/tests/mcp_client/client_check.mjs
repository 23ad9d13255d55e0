// A real MCP client against hy-server: node client_check.mjs URL TOKEN.
// Prints one JSON line with what it saw; exits 1 on any failure.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [url, token] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: "Bearer " + token } },
});
const client = new Client({ name: "hy-client-check", version: "0.0.1" });
try {
  await client.connect(transport);
  const tools = await client.listTools();
  const ping = await client.callTool({ name: "hy_ping", arguments: {} });
  const echo = await client.callTool({ name: "hy_echo", arguments: { text: "hi" } });
  const add = await client.callTool({ name: "up_add", arguments: { a: 2, b: 3 } });
  const missing = await client.callTool({ name: "hy_run_status", arguments: { run_id: "nope" } });
  console.log(JSON.stringify({
    version: transport.protocolVersion ?? null,
    server: client.getServerVersion(),
    tools: tools.tools.map((t) => t.name),
    ping: ping.structuredContent,
    echo: echo.content[0].text,
    add: add.structuredContent,
    missing: { isError: missing.isError, text: missing.content[0].text },
  }));
  await client.close();
  process.exit(0);
} catch (e) {
  console.error("client check failed: " + (e?.stack ?? e));
  process.exit(1);
}
