// The tool catalogue of "tools/list": names, the descriptions shown to the AI model and the
// argument schemas. Static data; defaults and limits live only in the description texts.
#include "MCP/TessaryMCPHandler.h"

#include <string_view>
#include <vector>

namespace tessary {

namespace {

// Turns a static table of tool descriptors into the JSON array that handleRequest puts in its
// "tools/list" reply. toolSchemas walks the table in order and descriptorJson builds one object
// per entry, so the table order is the order the client sees. Nothing here checks a call: callTool
// compares the names with its own literals, and the tool methods read and test their arguments
// themselves. A new or renamed tool therefore needs an entry here and a matching branch in
// callTool, and a changed limit or default needs its description text changed too.
struct ArgumentSchema {
    std::string_view name;
    // A JSON Schema type name, written out as it stands; only "array" makes descriptorJson add
    // something further.
    std::string_view type;
    std::string_view description;
};

// The views point at string literals, which live as long as the program. Text built at run time
// would have to outlive the static table.
struct ToolDescriptor {
    std::string_view name;
    std::string_view description;
    std::vector<ArgumentSchema> arguments;
    // Must repeat names from `arguments` exactly; nothing compares the two lists. Left empty, the
    // schema gets no "required" key at all.
    std::vector<std::string_view> required;
};

// Copies the views into JSON strings, so the result does not depend on the descriptor afterwards.
Json descriptorJson(const ToolDescriptor& tool) {
    // Starts as an object, so a tool without arguments still gets "properties": {} and not null,
    // as list_accounts does.
    Json properties = Json::object();
    for (const ArgumentSchema& argument : tool.arguments) {
        Json schema = {{"type", argument.type}};
        // The element type is fixed to string: "to" becomes {"type": "array", "items": {"type":
        // "string"}, ...}. An array of anything else would need a new field in ArgumentSchema.
        if (argument.type == "array")
            schema["items"] = {{"type", "string"}};
        schema["description"] = argument.description;
        properties[std::string(argument.name)] = std::move(schema);
    }
    Json inputSchema = {{"type", "object"}, {"properties", std::move(properties)}};
    if (!tool.required.empty()) {
        Json required = Json::array();
        for (std::string_view name : tool.required)
            required.push_back(name);
        inputSchema["required"] = std::move(required);
    }
    return {{"name", tool.name}, {"description", tool.description}, {"inputSchema", std::move(inputSchema)}};
}

} // namespace

// Builds a fresh array on each call; only the descriptor table is kept between calls.
Json TessaryMCPHandler::toolSchemas() {
    // Initialised once, on the first call, because the vectors inside need construction at run
    // time. An entry reads: name, description, arguments, required names; for search_messages the
    // last list is {"query"}.
    static const ToolDescriptor tools[] = {
        {"list_accounts",
         "列出 Tessary 中已接入的全部邮箱账号、服务商、未读数与最近同步状态。",
         {
         },
         {}},
        {"list_messages",
         "查询统一收件箱或指定邮箱账号/文件夹的邮件列表，支持筛选未读与星标邮件。",
         {
             {"account_email", "string", "可选，按邮箱地址或显示名称过滤"},
             {"folder_role", "string", "inbox / sent / drafts / archive / trash / all（默认 inbox）"},
             {"unread_only", "boolean", "仅返回未读邮件"},
             {"starred_only", "boolean", "仅返回星标邮件"},
             {"limit", "integer", "返回数量上限，默认 20，最大 100"},
         },
         {}},
        {"search_messages",
         "跨所有邮箱账号全文检索主题、发件人、摘要与正文。",
         {
             {"query", "string", "搜索关键词"},
             {"account_email", "string", "可选，限定单个邮箱账号"},
             {"limit", "integer", "返回数量上限，默认 20"},
         },
         {"query"}},
        {"read_message",
         "读取指定邮件的完整正文、附件清单，并自动提取验证码、快递单号和金额。",
         {
             {"message_id", "string", "list_messages 或 search_messages 返回的邮件 id"},
         },
         {"message_id"}},
        {"sync_accounts",
         "立即触发 IMAP 增量同步，拉取全部或指定邮箱的最新邮件。",
         {
             {"account_email", "string", "可选，不传则同步全部已启用账号"},
         },
         {}},
        {"send_email",
         "通过指定邮箱账号发送真实邮件，支持直接填写内容或套用 Tessary 内置/自定义模板。",
         {
             {"from_account", "string", "发件邮箱地址或显示名（可选，默认首个账号）"},
             {"to", "array", "收件人邮箱列表"},
             {"cc", "array", "抄送列表（可选）"},
             {"bcc", "array", "密送列表（可选）"},
             {"subject", "string", "邮件主题（若使用模板可留空）"},
             {"body", "string", "邮件正文（若使用模板可留空）"},
             {"template_name", "string", "可选，套用已保存的模板名称"},
             {"template_variables", "object", "可选，模板占位符键值映射，如 {\"项目名\": \"Tessary\"}"},
         },
         {"to"}},
        {"mark_messages",
         "批量将指定邮件标记为已读/未读或星标/取消星标，并同步至 IMAP 服务器。",
         {
             {"message_ids", "array", "要操作的邮件 id 列表"},
             {"is_read", "boolean", "可选，true 标为已读，false 标为未读"},
             {"is_starred", "boolean", "可选，true 添加星标，false 取消星标"},
         },
         {"message_ids"}},
        {"list_templates",
         "列出 Tessary 中全部内置与自定义邮件发送模板。",
         {
         },
         {}},
        {"save_template",
         "新增或更新自定义邮件发送模板，支持 {{日期}}、{{发件人}}、{{收件人}}、{{项目名}} 占位符。",
         {
             {"id", "string", "可选，传入已有模板 UUID 表示更新"},
             {"name", "string", "模板名称"},
             {"category", "string", "模板分类（默认：自定义）"},
             {"subject", "string", "默认主题"},
             {"body", "string", "正文内容"},
         },
         {"name", "subject", "body"}},
        {"delete_template",
         "按 UUID 删除指定的邮件发送模板。",
         {
             {"id", "string", "模板 UUID"},
         },
         {"id"}},
        {"set_email_label",
         "为指定邮件设置或清除彩色分类标签（red 重要 / orange 待办 / green 财务 / blue 工作 / purple 个人）。",
         {
             {"message_id", "string", "邮件 id"},
             {"label", "string", "red / orange / green / blue / purple，留空或传 clear 表示清除"},
         },
         {"message_id"}},
        {"set_email_snooze",
         "为指定邮件设置或清除稍后提醒（Snooze）时间。",
         {
             {"message_id", "string", "邮件 id"},
             {"snooze_until_iso", "string", "ISO-8601 提醒时间（如 2026-12-02T09:00:00Z），留空表示清除提醒"},
         },
         {"message_id"}},
        {"set_email_note",
         "为指定邮件写入或清除本地私人备注（仅本地可见，不发送给对方）。",
         {
             {"message_id", "string", "邮件 id"},
             {"note", "string", "备注正文，留空表示清除"},
         },
         {"message_id"}},
        {"list_todo_emails",
         "列出所有已设置稍后提醒、彩色分类标签或私人备注的待办邮件。",
         {
             {"account_email", "string", "可选，限定单个邮箱账号"},
             {"limit", "integer", "返回数量上限，默认 30"},
         },
         {}},
    };
    Json result = Json::array();
    for (const ToolDescriptor& tool : tools)
        result.push_back(descriptorJson(tool));
    return result;
}

} // namespace tessary
