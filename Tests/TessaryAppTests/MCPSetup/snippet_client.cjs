// The official MCP TypeScript SDK client starting the server exactly as the copied configuration
// snippet says, the way AI clients do: its "command" and "args", and an environment of only HOME,
// LOGNAME, PATH, SHELL, TERM and USER from its own with the snippet's "env" on top. Initializes,
// lists the tools and the accounts, prints them as one JSON line and closes.
// Environment: SDK_DIR (folder whose node_modules holds the SDK), SNIPPET_FILE (the copied text).
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { createRequire } = require("node:module");

const sdk = createRequire(path.join(process.env.SDK_DIR, "package.json"));
const { Client } = sdk("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = sdk("@modelcontextprotocol/sdk/client/stdio.js");

const inherited = ["HOME", "LOGNAME", "PATH", "SHELL", "TERM", "USER"];

async function main() {
    const config = JSON.parse(fs.readFileSync(process.env.SNIPPET_FILE, "utf8"));
    const server = config.mcpServers.tessary;
    const env = {};
    for (const name of inherited)
        if (process.env[name] !== undefined) env[name] = process.env[name];
    Object.assign(env, server.env || {});
    const transport = new StdioClientTransport({ command: server.command, args: server.args, env, stderr: "inherit" });
    const client = new Client({ name: "tessary-snippet-test", version: "1.0.0" });
    await client.connect(transport);
    const info = client.getServerVersion();
    const tools = await client.listTools();
    const accounts = await client.callTool({ name: "list_accounts", arguments: {} });
    console.log(JSON.stringify({
        server: info.name,
        tools: tools.tools.map((tool) => tool.name),
        accounts: JSON.parse(accounts.content[0].text).map((account) => account.email_address),
    }));
    await client.close();
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
