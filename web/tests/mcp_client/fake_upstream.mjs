// A loopback streamable-HTTP MCP server standing in for an upstream. Prints
// "port N" once it listens; serves tool "add".
import http from "node:http";
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { CallToolRequestSchema, ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

function makeServer() {
  const server = new Server({ name: "fake-upstream", version: "0.0.1" }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({
    tools: [{ name: "add", description: "Add two numbers.", inputSchema: { type: "object",
      properties: { a: { type: "number" }, b: { type: "number" } } } }],
  }));
  server.setRequestHandler(CallToolRequestSchema, async (req) => {
    const { a = 0, b = 0 } = req.params.arguments ?? {};
    return { content: [{ type: "text", text: String(a + b) }], structuredContent: { sum: a + b } };
  });
  return server;
}

const httpServer = http.createServer(async (req, res) => {
  let body = "";
  for await (const chunk of req) body += chunk;
  // Stateless: one server and transport per request.
  const server = makeServer();
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined });
  res.on("close", () => { transport.close(); server.close(); });
  await server.connect(transport);
  await transport.handleRequest(req, res, body ? JSON.parse(body) : undefined);
});
httpServer.listen(0, "127.0.0.1", () => console.log("port " + httpServer.address().port));
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
