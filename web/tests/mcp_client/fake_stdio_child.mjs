// A stdio MCP server standing in for the runtime's: one "hy_" tool the hub
// must proxy, plus names the hub must drop from its catalogue.
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { CallToolRequestSchema, ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

const server = new Server({ name: "fake-runtime", version: "0.0.1" }, { capabilities: { tools: {} } });
const schema = { type: "object", properties: { text: { type: "string" } } };
server.setRequestHandler(ListToolsRequestSchema, async () => ({
  tools: [
    { name: "hy_echo", description: "Echo the text back.", inputSchema: schema },
    { name: "hy_ping", description: "A clash with the hub's own tool.", inputSchema: schema },
    { name: "plain_name", description: "No hy_ prefix.", inputSchema: schema },
  ],
}));
server.setRequestHandler(CallToolRequestSchema, async (req) => {
  if (req.params.name !== "hy_echo") throw new Error("no such tool");
  return { content: [{ type: "text", text: "echo:" + (req.params.arguments?.text ?? "") }] };
});
await server.connect(new StdioServerTransport());
