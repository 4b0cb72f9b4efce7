// The official MCP TypeScript SDK client starting the server exactly as the copied configuration
// snippet says: its "command" and "args", nothing else. Initializes, lists the tools, prints their
// names as one JSON line and closes.
// Environment: SDK_DIR (folder whose node_modules holds the SDK), SNIPPET_FILE (the copied text),
// TESSARY_STORAGE_DIR (the data directory handed to the server).
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { createRequire } = require("node:module");

const sdk = createRequire(path.join(process.env.SDK_DIR, "package.json"));
const { Client } = sdk("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = sdk("@modelcontextprotocol/sdk/client/stdio.js");

async function main() {
    const config = JSON.parse(fs.readFileSync(process.env.SNIPPET_FILE, "utf8"));
    const server = config.mcpServers.tessary;
    const transport = new StdioClientTransport({
        command: server.command,
        args: server.args,
        env: { PATH: process.env.PATH, HOME: process.env.HOME || "/tmp", TESSARY_STORAGE_DIR: process.env.TESSARY_STORAGE_DIR },
        stderr: "inherit",
    });
    const client = new Client({ name: "tessary-snippet-test", version: "1.0.0" });
    await client.connect(transport);
    const info = client.getServerVersion();
    const tools = await client.listTools();
    console.log(JSON.stringify({ server: info.name, tools: tools.tools.map((tool) => tool.name) }));
    await client.close();
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
