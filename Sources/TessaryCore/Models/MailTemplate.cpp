// Template placeholders, rendering and the built-in templates.
#include "Models/MailTemplate.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <algorithm>

namespace tessary {

// Fills {{name}} placeholders in the subject and body of mail templates and supplies a fixed set
// of built-in templates. rendered() builds a map of variables from the date, sender, recipient and
// caller's extras, then passes subject and body through applyVariables(). samplePreviewRendered()
// goes the same way, but first uses extractPlaceholders() to find the names that need an invented
// value. normalized() turns a blank default sender into an absent one, which lets rendered() fall
// back to the sender name it is given.
MailTemplate MailTemplate::normalized() && {
    if (defaultSenderName) {
        std::string trimmed = text::trimmed(*defaultSenderName);
        if (trimmed.empty())
            defaultSenderName.reset();
        else
            defaultSenderName = std::move(trimmed);
    }
    return std::move(*this);
}

// The lazy group stops before trailing white space, so "{{ 项目名 }}" captures "项目名". A name needs at
// least one character and cannot contain braces or line breaks, which keeps a match inside one
// pair of braces. The static compiles the pattern once and shares it between calls.
static const Regex& placeholderRegex() {
    static const Regex regex(R"(\{\{\s*([^{}\r\n]+?)\s*\}\})");
    return regex;
}

// Returns each name once, in order of first appearance through the texts, so subject names come
// before body names when called with {subject, body}.
std::vector<std::string> MailTemplate::extractPlaceholders(const std::vector<std::string>& texts) {
    const Regex& regex = placeholderRegex();
    std::vector<std::string> names;
    if (!regex.isValid())
        return names;
    for (const std::string& text : texts) {
        for (const RegexMatch& match : regex.allMatches(text)) {
            std::string name = text::trimmed(match.group(1));
            // "{{ }}" does match the pattern: the leading white space gives back its blank so that
            // the group has a character to capture. Trimming leaves nothing, and the match is
            // dropped here.
            if (name.empty())
                continue;
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
    }
    return names;
}

std::string MailTemplate::applyVariables(const std::map<std::string, std::string>& variables,
                                         std::string_view text) {
    std::string result(text);
    for (const auto& [key, value] : variables) {
        // An empty value leaves its placeholder standing in the text instead of erasing it, so an
        // unfilled spot stays visible.
        if (value.empty())
            continue;
        // The key is escaped so that characters such as "." or "(" in a name are matched
        // literally. White space inside the braces is optional, as in placeholderRegex(), so
        // "{{date}}" and "{{ date }}" are both replaced.
        Regex pattern(R"(\{\{\s*)" + Regex::escapedPattern(key) + R"(\s*\}\})");
        result = pattern.replaceAll(result, value);
    }
    return result;
}

RenderedTemplate MailTemplate::rendered(std::string_view senderName,
                                        const std::optional<std::string>& recipientName,
                                        const std::map<std::string, std::string>& extraVariables,
                                        Date now) const {
    // The single M and d are not zero-padded: 7 March 2025 gives "2025年3月7日".
    std::string dateText = formatDate(now, "yyyy年M月d日", "zh_CN");
    std::string sender =
        defaultSenderName && !defaultSenderName->empty() ? *defaultSenderName : std::string(senderName);
    // Each value is stored under a Chinese and an English name, so a template may use either. A
    // new built-in variable also belongs in builtInNames in samplePreviewRendered(), or the
    // preview would replace its real value with sample text.
    std::map<std::string, std::string> variables{
        {"日期", dateText},
        {"date", dateText},
        {"发件人", sender},
        {"sender", sender},
    };
    // Without a recipient both keys stay out of the map, and their placeholders remain in the text
    // unless extraVariables supplies them.
    if (recipientName && !recipientName->empty()) {
        variables["收件人"] = *recipientName;
        variables["recipient"] = *recipientName;
    }
    // Extras go in last and win over the computed values, even when empty: an extra "sender" of ""
    // displaces the real sender, and applyVariables() then leaves {{sender}} as it is.
    for (const auto& [key, value] : extraVariables)
        variables[key] = value;
    return {applyVariables(variables, subject), applyVariables(variables, body)};
}

RenderedTemplate MailTemplate::samplePreviewRendered(std::string_view senderName, Date now) const {
    std::map<std::string, std::string> samples{
        {"项目名", "Q4 战略合作项目"},
        {"project", "Q4 Partnership"},
        {"客户姓名", "陈总"},
        {"对方姓名", "陈总"},
    };
    // These names are filled by rendered() itself. Since extras override its values, adding
    // samples for them would hide the real date and sender in the preview.
    static const std::vector<std::string> builtInNames{"日期",   "date",   "发件人",
                                                       "sender", "收件人", "recipient"};
    for (const std::string& name : extractPlaceholders({subject, body})) {
        if (samples.count(name) ||
            std::find(builtInNames.begin(), builtInNames.end(), name) != builtInNames.end())
            continue;
        // A name with no prepared sample gets one made from itself: {{部门}} is shown as "示例部门".
        samples[name] = "示例" + name;
    }
    return rendered(senderName, std::string("陈总"), samples, now);
}

// The two optional defaults are omitted when absent, which is why fromJson() reads just those two
// with optionalValue.
Json MailTemplate::toJson(JsonDateForm dateForm) const {
    Json json = Json::object();
    json["id"] = json::encode(id);
    json["name"] = name;
    json["category"] = category;
    json["subject"] = subject;
    json["body"] = body;
    json["isBuiltIn"] = isBuiltIn;
    if (defaultAccountId)
        json["defaultAccountId"] = json::encode(*defaultAccountId);
    if (defaultSenderName)
        json["defaultSenderName"] = *defaultSenderName;
    json["createdAt"] = json::encode(createdAt, dateForm);
    json["updatedAt"] = json::encode(updatedAt, dateForm);
    return json;
}

MailTemplate MailTemplate::fromJson(const Json& value, JsonDateForm dateForm) {
    const Json& object = json::requireObject(value);
    MailTemplate result;
    result.id = json::require<Uuid>(object, "id");
    result.name = json::require<std::string>(object, "name");
    result.category = json::require<std::string>(object, "category");
    result.subject = json::require<std::string>(object, "subject");
    result.body = json::require<std::string>(object, "body");
    result.isBuiltIn = json::require<bool>(object, "isBuiltIn");
    result.defaultAccountId = json::optionalValue<Uuid>(object, "defaultAccountId");
    result.defaultSenderName = json::optionalValue<std::string>(object, "defaultSenderName");
    result.createdAt = json::requireDate(object, "createdAt", dateForm);
    result.updatedAt = json::requireDate(object, "updatedAt", dateForm);
    return result;
}

// Prints dates in ISO 8601 form, unlike toJson() called with the dateForm default that its
// siblings in the other models use.
std::ostream& operator<<(std::ostream& out, const MailTemplate& mailTemplate) {
    return out << "MailTemplate" << json::writeCompact(mailTemplate.toJson(JsonDateForm::iso8601));
}

std::ostream& operator<<(std::ostream& out, const RenderedTemplate& rendered) {
    return out << "RenderedTemplate"
               << json::writeCompact(Json{{"subject", rendered.subject}, {"body", rendered.body}});
}

namespace {

// Plain pointers to string literals let the table be constexpr; BuiltInTemplates::all() turns the
// rows into MailTemplate objects.
struct BuiltInText {
    const char* id;
    const char* name;
    const char* category;
    const char* subject;
    const char* body;
};

// The ids are fixed so the same six templates keep their identity across launches and devices.
constexpr BuiltInText builtInTexts[] = {
    // Weekly report
    {"10000000-0000-0000-0000-000000000001", "工作周报汇报", "工作沟通",
     "【周报】{{发件人}} - {{日期}} 本周工作进展与下周计划",
     "各位好：\n\n以下为 {{日期}} 本周工作总结与下周计划，请查收：\n\n一、本周核心完成\n1. \n2. "
     "\n\n二、进行中与下周计划\n1. \n2. \n\n三、风险与需要协助\n- 暂无 / 请在此补充\n\n此致\n{{发件人}}"},
    // Meeting minutes
    {"10000000-0000-0000-0000-000000000002", "会议纪要与待办", "工作沟通",
     "【会议纪要】{{项目名}} 对齐会 - {{日期}}",
     "各位参会同事：\n\n感谢今天参加讨论，以下是本次会议核心结论与行动项：\n\n【会议时间】{{日期}}"
     "\n【核心结论】\n1. \n2. \n\n【行动项（Action Items）】\n- [ ] 负责人：___ | 事项：___ | "
     "截止日期：___\n- [ ] 负责人：___ | 事项：___ | "
     "截止日期：___\n\n如有遗漏或补充，欢迎直接回复本邮件。\n\nBest regards,\n{{发件人}}"},
    // Business follow-up
    {"10000000-0000-0000-0000-000000000003", "商务合作跟进", "商务合作",
     "关于 {{项目名}} 合作方案沟通与后续安排",
     "{{收件人}} 您好：\n\n非常感谢此前愉快的沟通！附件/下文为您整理的 {{项目名}} "
     "合作方案与报价说明，供您内部评估参考：\n\n- 合作亮点：\n- 预计排期：\n\n不知您本周哪天方便，我们可以约 "
     "20 分钟线上会议进一步确认细节？期待您的回复！\n\n祝商祺\n{{发件人}}"},
    // Leave request
    {"10000000-0000-0000-0000-000000000004", "请假 / 调休申请", "行政办公",
     "【请假申请】{{发件人}} - {{日期}}",
     "主管您好：\n\n因个人事宜，现申请休假/调休，具体安排如下：\n\n- 请假类型：年假 / 调休 / 事假\n- "
     "起止时间：____年__月__日 至 ____年__月__日（共 __ 天）\n- 工作交接：期间常规事项已同步交接给 "
     "____，紧急事务可通过手机/微信联系。\n\n望批准，感谢！\n\n{{发件人}}"},
    // Interview thanks
    {"10000000-0000-0000-0000-000000000005", "面试邀约 / 感谢跟进", "求职招聘",
     "感谢安排面试与后续沟通 - {{发件人}}",
     "{{收件人}} "
     "您好：\n\n非常感谢今天抽出宝贵时间与我交流，通过本次沟通我对贵团队的业务方向与技术文化有了更深入的了解"
     "，也更加期待有机会加入团队贡献价值。\n\n如后续需要补充作品集、代码或任何资料，请随时告知。祝您工作顺利"
     "！\n\n此致\n{{发件人}}"},
    // English follow-up
    {"10000000-0000-0000-0000-000000000006", "English Follow-Up", "English", "Quick Follow-Up: {{项目名}}",
     "Hi {{收件人}},\n\nHope your week is going well. I'm writing to briefly follow up on {{项目名}} and "
     "check if you need any additional details from our side.\n\nPlease let me know a convenient time to "
     "connect if you'd like to walk through the next steps together.\n\nBest regards,\n{{发件人}}"},
};

} // namespace

// Built on the first call and then shared, so the returned reference stays valid for later
// callers. The timestamps are the moment of that first call and differ between launches, so
// recognise a built-in template by its id, not by comparing whole objects or hashes.
const std::vector<MailTemplate>& BuiltInTemplates::all() {
    static const std::vector<MailTemplate> templates = [] {
        std::vector<MailTemplate> list;
        Date now = Date::now();
        for (const BuiltInText& text : builtInTexts) {
            // The parse result is dereferenced directly, so every id in the table must be a
            // well-formed UUID. Fields not named here, such as defaultSenderName, keep their
            // defaults, and rendered() then uses the caller's sender name.
            list.push_back(MailTemplate{.id = *Uuid::parse(text.id),
                                        .name = text.name,
                                        .category = text.category,
                                        .subject = text.subject,
                                        .body = text.body,
                                        .isBuiltIn = true,
                                        .createdAt = now,
                                        .updatedAt = now});
        }
        return list;
    }();
    return templates;
}

} // namespace tessary

// The timestamps and optional defaults count too, so two templates with the same id but different
// edit times feed different data into the hash.
std::size_t std::hash<tessary::MailTemplate>::operator()(const tessary::MailTemplate& t) const noexcept {
    std::size_t seed = 0;
    using tessary::hashCombine;
    hashCombine(seed, t.id);
    hashCombine(seed, t.name);
    hashCombine(seed, t.category);
    hashCombine(seed, t.subject);
    hashCombine(seed, t.body);
    hashCombine(seed, t.isBuiltIn);
    hashCombine(seed, t.defaultAccountId);
    hashCombine(seed, t.defaultSenderName);
    hashCombine(seed, t.createdAt);
    hashCombine(seed, t.updatedAt);
    return seed;
}
