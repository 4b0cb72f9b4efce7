// Launch-to-answer time of an MCP server under the official SDK client: spawn, initialize, and for
// the full run tools/list and one search_messages call. Prints one line of milliseconds per run.
// Arguments: <sdk-dir> <runs> <mode: full|initialize> <command> [args...]; TESSARY_STORAGE_DIR passes on.
"use strict";
const path = require("node:path");
const { createRequire } = require("node:module");
const [sdkDir, runs, mode, command, ...args] = process.argv.slice(2);
const sdk = createRequire(path.join(sdkDir, "package.json"));
const { Client } = sdk("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = sdk("@modelcontextprotocol/sdk/client/stdio.js");

async function once() {
    const started = process.hrtime.bigint();
    const transport = new StdioClientTransport({
        command, args, env: { PATH: process.env.PATH, TESSARY_STORAGE_DIR: process.env.TESSARY_STORAGE_DIR || "" },
    });
    const client = new Client({ name: "tessary-bench", version: "1.0.0" });
    await client.connect(transport);
    if (mode === "full") {
        await client.listTools();
        const result = await client.callTool({ name: "search_messages", arguments: { query: "budget review" } });
        if (result.isError) throw new Error(result.content[0].text);
    }
    const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
    await client.close();
    return elapsed;
}

(async () => {
    for (let i = 0; i < Number(runs); ++i)
        console.log((await once()).toFixed(2));
})().catch((error) => { console.error(error); process.exit(1); });
