// The official MCP TypeScript SDK client against tessary-mcp: spawns it through the SDK's stdio
// transport, initializes, lists the tools and calls every tool, asserting the answers.
// Environment: SDK_DIR (folder whose node_modules holds the SDK), TESSARY_MCP_PROGRAM,
// MCP_DATA_DIR (a data directory seeded by the calling test), MCP_SCENARIO (a JSON file naming
// what the test stored there), SSL_CERT_FILE (the rig's test CA, handed to tessary-mcp).
"use strict";
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { createRequire } = require("node:module");

const sdk = createRequire(path.join(process.env.SDK_DIR, "package.json"));
const { Client } = sdk("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = sdk("@modelcontextprotocol/sdk/client/stdio.js");

const scenario = JSON.parse(fs.readFileSync(process.env.MCP_SCENARIO, "utf8"));

const toolNames = [
    "list_accounts", "list_messages", "search_messages", "read_message", "sync_accounts", "send_email",
    "mark_messages", "list_templates", "save_template", "delete_template", "set_email_label",
    "set_email_snooze", "set_email_note", "list_todo_emails",
];
const summaryKeys = [
    "account_email", "account_name", "color_label", "date", "folder_role", "from", "has_attachments", "id",
    "is_read", "is_starred", "private_note", "smart_highlights", "snippet", "snooze_until", "subject",
];
const isoSeconds = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/;

function step(name) {
    console.log("ok " + name);
}

async function main() {
    const transport = new StdioClientTransport({
        command: process.env.TESSARY_MCP_PROGRAM,
        args: [],
        env: {
            PATH: process.env.PATH,
            HOME: process.env.HOME || "/tmp",
            TZ: "UTC",
            TESSARY_STORAGE_DIR: process.env.MCP_DATA_DIR,
            SSL_CERT_FILE: process.env.SSL_CERT_FILE,
        },
        stderr: "inherit",
    });
    const client = new Client({ name: "tessary-sdk-test", version: "1.0.0" });
    await client.connect(transport);
    assert.deepEqual(client.getServerVersion(), { name: "tessary-mcp", version: "4.2.0" });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    step("initialize");

    assert.deepEqual(await client.ping(), {});
    step("ping");

    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name), toolNames);
    for (const tool of tools) {
        assert.equal(tool.inputSchema.type, "object");
        assert.equal(typeof tool.description, "string");
    }
    assert.deepEqual(tools[8].inputSchema.required, ["name", "subject", "body"]);
    assert.equal(tools[5].inputSchema.properties.to.items.type, "string");
    step("tools/list");

    // The value of a tool that succeeds: one text item holding pretty-printed JSON.
    async function call(name, args = {}) {
        const result = await client.callTool({ name, arguments: args });
        assert.equal(result.isError, false, name + ": " + JSON.stringify(result));
        assert.equal(result.content.length, 1);
        assert.equal(result.content[0].type, "text");
        return JSON.parse(result.content[0].text);
    }
    async function failure(name, args = {}) {
        const result = await client.callTool({ name, arguments: args });
        assert.equal(result.isError, true, name + ": " + JSON.stringify(result));
        return result.content[0].text;
    }

    const accounts = await call("list_accounts");
    assert.equal(accounts.length, 7);
    assert.equal(accounts.filter((account) => account.is_demo).length, 4);
    const dovecot = accounts.find((account) => account.email_address === scenario.dovecotEmail);
    assert.ok(dovecot);
    assert.equal(dovecot.folder_count, 1);
    assert.equal(dovecot.inbox_unread, 1);
    assert.equal(dovecot.auth_method, "password");
    assert.equal(dovecot.last_sync, null);
    step("list_accounts");

    const inbox = await call("list_messages");
    assert.ok(inbox.length > 0 && inbox.length <= 20);
    for (const row of inbox) {
        assert.deepEqual(Object.keys(row).sort(), summaryKeys);
        assert.equal(row.folder_role, "inbox");
        assert.match(row.date, isoSeconds);
    }
    const everything = await call("list_messages", { folder_role: "all", limit: 100 });
    assert.ok(everything.some((row) => row.id === scenario.messageId));
    assert.equal((await call("list_messages", { limit: 0 })).length, 1);
    assert.equal(await failure("list_messages", { folder_role: "INBOX" }),
        "Error: 无效的 folder_role「INBOX」，支持：inbox、sent、drafts、archive、trash、junk、all");
    step("list_messages");

    const found = await call("search_messages", { query: scenario.subject });
    assert.deepEqual(found.map((row) => row.id), [scenario.messageId]);
    assert.equal(found[0].account_email, scenario.dovecotEmail);
    assert.equal(await failure("search_messages", { query: "   " }), "Error: query 参数不能为空");
    step("search_messages");

    const demoMessage = inbox.find((row) => row.account_email !== scenario.dovecotEmail);
    const demoRead = await call("read_message", { message_id: demoMessage.id });
    assert.equal(demoRead.id, demoMessage.id);
    assert.equal(demoRead.subject, demoMessage.subject);
    assert.equal(typeof demoRead.text_body, "string");
    assert.ok(demoRead.text_body.length > 0);
    const networkRead = await call("read_message", { message_id: scenario.messageId });
    assert.equal(networkRead.is_read, false);
    assert.equal(networkRead.text_body, scenario.expectedBody);
    assert.equal(await failure("read_message", { message_id: "no such id" }), "Error: 未找到邮件：no such id");
    step("read_message");

    assert.deepEqual(await call("sync_accounts", { account_email: "matches-no-account" }), []);
    assert.deepEqual(await call("sync_accounts", { account_email: scenario.disabledEmail }), []);
    const demoSync = await call("sync_accounts", { account_email: scenario.demoAccountEmail });
    assert.deepEqual(demoSync, [{ account_email: scenario.demoAccountEmail, status: "ok", new_unread_count: 0, new_subjects: [] }]);
    // Every enabled account in store order: the demo ones, the rig account with its new mail,
    // and the one whose password is wrong, which fails alone.
    const synced = await call("sync_accounts");
    assert.deepEqual(synced.map((row) => row.account_email), scenario.enabledEmails);
    for (const row of synced.slice(0, 4))
        assert.deepEqual(row, { account_email: row.account_email, status: "ok", new_unread_count: 0, new_subjects: [] });
    assert.deepEqual(synced[4], {
        account_email: scenario.dovecotEmail, status: "ok", new_unread_count: 1, new_subjects: [scenario.newSubject],
    });
    assert.equal(synced[5].status, "error");
    assert.equal(typeof synced[5].error, "string");
    assert.ok(synced[5].error.length > 0);
    assert.deepEqual(Object.keys(synced[5]).sort(), ["account_email", "error", "status"]);
    step("sync_accounts");

    assert.equal(await failure("send_email", { to: [] }), "Error: 请至少提供一位有效收件人 (to)");
    assert.equal(await failure("send_email", { to: ["a@example.com", 3] }), "Error: 请至少提供一位有效收件人 (to)");
    const sent = await call("send_email", {
        from_account: scenario.dovecotAccountId.toLowerCase(),
        to: "Ann Example <ann@example.com>, bob@example.com",
        cc: ["carol@example.com"],
        template_name: "follow-up",
        template_variables: { "项目名": "Tessary" },
    });
    assert.deepEqual(sent, {
        status: "sent", from: scenario.dovecotEmail, to: ["ann@example.com", "bob@example.com"],
        subject: "Quick Follow-Up: Tessary",
    });
    const plain = await call("send_email", { from_account: scenario.dovecotEmail, to: ["dan@example.com"], body: "Plain body" });
    assert.equal(plain.subject, "（无主题）");
    assert.equal(await failure("send_email", { to: "a@example.com", template_name: "no such template" }),
        "Error: 未找到名为「no such template」的邮件模板");
    step("send_email");

    assert.equal(await failure("mark_messages", { message_ids: [scenario.messageId] }),
        "Error: 请至少指定 is_read 或 is_starred 参数之一");
    assert.deepEqual(await call("mark_messages", { message_ids: [scenario.messageId, "missing"], is_read: true }),
        { updated: 1 });
    step("mark_messages");

    const templates = await call("list_templates");
    assert.equal(templates.length, 6);
    assert.ok(templates.every((t) => t.is_built_in));
    const saved = await call("save_template", { name: " SDK template ", subject: "Hi {{收件人}}", body: "Body" });
    assert.equal(saved.status, "saved");
    assert.equal(saved.name, "SDK template");
    const withSaved = await call("list_templates");
    assert.equal(withSaved.length, 7);
    assert.deepEqual(withSaved[0], {
        body: "Body", category: "自定义", id: saved.id, is_built_in: false, name: "SDK template", subject: "Hi {{收件人}}",
    });
    assert.equal(await failure("save_template", { name: "x", subject: "" }), "Error: name、subject、body 参数必填");
    step("save_template");
    assert.deepEqual(await call("delete_template", { id: saved.id.toLowerCase() }),
        { status: "deleted", id: saved.id.toLowerCase() });
    assert.equal((await call("list_templates")).length, 6);
    assert.equal(await failure("delete_template", { id: "nope" }), "Error: 请提供有效的模板 UUID (id)");
    step("delete_template");

    assert.deepEqual(await call("set_email_label", { message_id: scenario.messageId, label: " Orange" }),
        { status: "updated", message_id: scenario.messageId, color_label: "orange" });
    step("set_email_label");
    assert.deepEqual(
        await call("set_email_snooze", { message_id: scenario.messageId, snooze_until_iso: "2026-12-02T09:00:00+01:00" }),
        { status: "updated", message_id: scenario.messageId, snooze_until: "2026-12-02T08:00:00Z" });
    assert.equal(await failure("set_email_snooze", { message_id: scenario.messageId, snooze_until_iso: "2026-12-02T09:00:00.5Z" }),
        "Error: 无效的 ISO-8601 时间格式：2026-12-02T09:00:00.5Z");
    step("set_email_snooze");
    assert.deepEqual(await call("set_email_note", { message_id: scenario.messageId, note: "  ask the SDK  " }),
        { status: "updated", message_id: scenario.messageId, private_note: "ask the SDK" });
    step("set_email_note");

    const todo = await call("list_todo_emails");
    assert.equal(todo[0].id, scenario.messageId);
    assert.equal(todo[0].color_label, "orange");
    assert.equal(todo[0].snooze_until, "2026-12-02T08:00:00Z");
    assert.equal(todo[0].private_note, "ask the SDK");
    assert.equal(todo[0].is_read, true);
    step("list_todo_emails");

    assert.equal(await failure("List_Accounts"), "Error: Unknown tool: List_Accounts");
    step("unknown tool");

    await client.close();
    step("close");
}

main().then(
    () => process.exit(0),
    (error) => {
        console.error(error && error.stack ? error.stack : String(error));
        process.exit(1);
    });
