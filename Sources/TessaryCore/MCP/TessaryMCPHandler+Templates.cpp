// The template tools: list, save (create or overwrite by id) and delete, in the local store only.
#include "MCP/TessaryMCPHandler.h"

#include "MCP/MCPArguments.h"
#include "MCP/MCPToolError.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"

namespace tessary {

namespace {

// Serves the mail templates that toolSendEmail later picks by name. Listing returns whole rows
// with their ids, and those ids are what saving over a template and deleting one take as input.
// Arguments are checked before the store is touched, and a failed check throws for callTool to
// report.
constexpr std::string_view defaultCategory = "自定义";

} // namespace

Json TessaryMCPHandler::toolListTemplates() {
    Json rows = Json::array();
    for (const MailTemplate& mailTemplate : m_store.fetchTemplates()) {
        rows.push_back({
            {"id", mailTemplate.id.string()},
            {"name", mailTemplate.name},
            {"category", mailTemplate.category},
            {"subject", mailTemplate.subject},
            {"body", mailTemplate.body},
            {"is_built_in", mailTemplate.isBuiltIn},
        });
    }
    return rows;
}

Json TessaryMCPHandler::toolSaveTemplate(const Json& args) {
    std::optional<std::string> name = mcp::textArgument(args, "name");
    std::optional<std::string> subject = mcp::textArgument(args, "subject");
    std::optional<std::string> body = mcp::textArgument(args, "body");
    std::string trimmedName = name ? text::trimmed(*name) : "";
    // The name must hold more than blanks, while subject and body need only be present: an empty
    // string passes for either.
    if (trimmedName.empty() || !subject || !body)
        throw MCPToolError(MCPToolError::Kind::templateFieldsMissing);
    std::string category = text::trimmed(mcp::textArgument(args, "category").value_or(""));
    // Covers a missing category and a blank one alike.
    if (category.empty())
        category = defaultCategory;
    std::optional<Uuid> id;
    if (std::optional<std::string> idText = mcp::textArgument(args, "id"))
        id = Uuid::parse(*idText);
    Date now = Date::now();
    MailTemplate mailTemplate{
        .id = id.value_or(Uuid::random()),
        .name = trimmedName,
        .category = category,
        .subject = *subject,
        .body = *body,
        .isBuiltIn = false,
        .createdAt = now,
        .updatedAt = now,
    };
    m_store.upsertTemplate(mailTemplate);
    return {{"status", "saved"}, {"id", mailTemplate.id.string()}, {"name", mailTemplate.name}};
}

Json TessaryMCPHandler::toolDeleteTemplate(const Json& args) {
    std::optional<std::string> idText = mcp::textArgument(args, "id");
    std::optional<Uuid> id = idText ? Uuid::parse(*idText) : std::nullopt;
    // A missing id and one that does not parse give the same error.
    if (!id)
        throw MCPToolError(MCPToolError::Kind::invalidTemplateId);
    m_store.deleteTemplate(*id);
    return {{"status", "deleted"}, {"id", *idText}};
}

} // namespace tessary
