// The official MCP TypeScript SDK client against tessary-mcp with answers past the client's 10 MiB
// message cap: a note of 12 MiB comes back cut with the note of what was left out, and the session
// goes on. Environment: SDK_DIR, TESSARY_MCP_PROGRAM, MCP_DATA_DIR (seeded by the calling test),
// MESSAGE_ID (a stored message there).
"use strict";
const assert = require("node:assert/strict");
const path = require("node:path");
const { createRequire } = require("node:module");

const sdk = createRequire(path.join(process.env.SDK_DIR, "package.json"));
const { Client } = sdk("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = sdk("@modelcontextprotocol/sdk/client/stdio.js");

const mebibyte = 1024 * 1024;
// A lost answer fails the call here instead of at the SDK's minute.
const options = { timeout: 30000 };

function assertCut(result) {
    assert.equal(result.isError, false);
    const text = result.content[0].text;
    const marker = /\n\[…内容过长，已截断 (\d+) 字节\]$/.exec(text);
    assert.ok(marker, text.slice(-200));
    assert.ok(Number(marker[1]) > 0);
    assert.ok(Buffer.byteLength(text.slice(0, marker.index)) <= 8 * mebibyte);
}

async function main() {
    const transport = new StdioClientTransport({
        command: process.env.TESSARY_MCP_PROGRAM,
        args: [],
        env: { PATH: process.env.PATH, HOME: process.env.HOME || "/tmp", TZ: "UTC",
               TESSARY_STORAGE_DIR: process.env.MCP_DATA_DIR },
        stderr: "inherit",
    });
    const client = new Client({ name: "tessary-sdk-long-answer", version: "1.0.0" });
    await client.connect(transport);
    const id = process.env.MESSAGE_ID;

    // Emoji, so that a cut inside a character would show as a broken one.
    const note = "😀".repeat((12 * mebibyte) / 4);
    assertCut(await client.callTool({ name: "set_email_note", arguments: { message_id: id, note } }, undefined, options));
    console.log("ok set_email_note");
    assertCut(await client.callTool({ name: "read_message", arguments: { message_id: id } }, undefined, options));
    console.log("ok read_message");
    assertCut(await client.callTool({ name: "list_todo_emails", arguments: {} }, undefined, options));
    console.log("ok list_todo_emails");

    assert.deepEqual(await client.ping(options), {});
    const cleared = await client.callTool({ name: "set_email_note", arguments: { message_id: id } }, undefined, options);
    assert.deepEqual(JSON.parse(cleared.content[0].text), { status: "updated", message_id: id, private_note: "" });
    const todo = await client.callTool({ name: "list_todo_emails", arguments: {} }, undefined, options);
    assert.deepEqual(JSON.parse(todo.content[0].text), []);
    console.log("ok session goes on");
    await client.close();
    console.log("ok close");
}

main().then(
    () => process.exit(0),
    (error) => {
        console.error(error && error.stack ? error.stack : String(error));
        process.exit(1);
    });
