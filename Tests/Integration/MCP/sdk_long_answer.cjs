// The official MCP TypeScript SDK client against tessary-mcp with answers past the client's 10 MiB
// message cap: after a note of 12 MiB every result parses, the note cut inside it with the note of
// what was left out (a list shows only its first 16 KiB), and the session goes on. Environment:
// SDK_DIR, TESSARY_MCP_PROGRAM, MCP_DATA_DIR (seeded by the calling test), MESSAGE_ID (a stored
// message there).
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
const marker = /\n\[…内容过长，已截断 (\d+) 字节\]$/;

// The result's text as the JSON it is, within 8 MiB.
function parsed(result) {
    assert.equal(result.isError, false);
    const text = result.content[0].text;
    assert.ok(Buffer.byteLength(text) <= 8 * mebibyte);
    return JSON.parse(text);
}

// A note cut inside the result: a beginning of the original, then the mark of what it lost.
function assertCutNote(shown, note, atMost) {
    const found = marker.exec(shown);
    assert.ok(found, shown.slice(-200));
    const kept = shown.slice(0, found.index);
    assert.ok(note.startsWith(kept));
    assert.equal(Number(found[1]), Buffer.byteLength(note) - Buffer.byteLength(kept));
    assert.ok(Buffer.byteLength(kept) <= atMost);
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
    const call = (name, args) => client.callTool({ name, arguments: args }, undefined, options);
    const saved = parsed(await call("set_email_note", { message_id: id, note }));
    assert.equal(saved.message_id, id);
    assertCutNote(saved.private_note, note, 8 * mebibyte);
    console.log("ok set_email_note");
    const read = parsed(await call("read_message", { message_id: id }));
    assert.equal(read.subject, "Long answers");
    assertCutNote(read.private_note, note, 8 * mebibyte);
    console.log("ok read_message");
    const lists = [
        ["list_todo_emails", {}],
        ["list_messages", { limit: 50 }],
        ["list_messages", { folder_role: "all", limit: 50 }],
        ["search_messages", { query: "Long answers" }],
    ];
    for (const [name, args] of lists) {
        const rows = parsed(await call(name, args));
        assert.equal(rows.length, 1, name);
        assertCutNote(rows[0].private_note, note, 16 * 1024);
        console.log("ok " + name);
    }
    assert.equal(parsed(await call("list_accounts", {})).length, 1);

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
