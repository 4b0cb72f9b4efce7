// The demo workspace. Everyone in it is made up: one owner with four mailboxes, a company with its
// own domain under the reserved .example top-level domain, colleagues and a few services.
#include "Demo/DemoDataSeeder.h"

#include "Models/TessaryVersion.h"
#include "Protocols/ModifiedUTF7.h"
#include "Providers/ProviderCatalog.h"
#include "Storage/MailStore.h"

#include "Platform/Uuid.h"


namespace tessary {

namespace {

// These constants are plain pointers, and two of them cannot be joined with +. That is why the
// texts below wrap one operand in std::string first.
constexpr const char* ownerFirstName = "知远";
constexpr const char* ownerFullName = "林知远";
constexpr const char* companyName = "云栈科技";
// Goes into the work account's address, the colleagues' addresses and one Message-ID, so changing
// it here keeps them in step.
constexpr const char* companyDomain = "yunzhan-tech.example";

// Shared by the subject, snippet, text and HTML of the sign-in message, which therefore show the
// same code.
constexpr const char* verificationCode = "482917";

// The member order matters: makeFolders fills this struct by position.
struct DemoFolders {
    MailFolder inbox, sent, drafts, trash;
};

// Builds the four folders of one account in memory; nothing is stored here. The account must
// already have its id, since each folder copies it.
DemoFolders makeFolders(const MailAccount& account) {
    auto folder = [&](std::string imapName, std::string displayName, FolderRole role) {
        return MailFolder{.accountId = account.id,
                          .imapName = std::move(imapName),
                          .displayName = std::move(displayName),
                          .delimiter = "/",
                          .role = role}
            .normalized();
    };
    // IMAP mailbox names use modified UTF-7, so the Chinese server names are encoded while the
    // display names stay readable. INBOX is plain ASCII and needs no encoding. The trash folder's
    // server name and display name differ.
    return {folder("INBOX", "收件箱", FolderRole::inbox),
            folder(ModifiedUTF7::encode("已发送"), "已发送", FolderRole::sent),
            folder(ModifiedUTF7::encode("草稿箱"), "草稿箱", FolderRole::drafts),
            folder(ModifiedUTF7::encode("已删除"), "废纸篓", FolderRole::trash)};
}

// Creation times must ascend in the order the accounts are built, even on a coarse clock.
Date nextCreationTime(Date& previous) {
    Date now = Date::now();
    // If the clock stands still at T and `previous` starts at T - 0.001, the four calls return T,
    // T + 0.001, T + 0.002 and T + 0.003. Without the step, accounts made within one tick would
    // share a creation time.
    if (now <= previous)
        now = previous.addingSeconds(0.001);
    previous = now;
    return now;
}

// Hosts come from the provider preset, while the SMTP port and security come from the caller and
// must fit each other: 465 goes with implicit TLS, 587 with STARTTLS.
MailAccount makeAccount(std::string displayName, std::string emailAddress, const std::string& providerId,
                        std::int64_t smtpPort, SecurityMode smtpSecurity, bool requiresIMAPID, AccountColor color,
                        Date lastSyncDate, Date createdAt) {
    const ProviderPreset& preset = ProviderCatalog::preset(providerId);
    MailAccount account;
    // A new random id on each run, so accounts seeded again after a removal do not get their old
    // ids back.
    account.id = Uuid::random();
    account.displayName = std::move(displayName);
    account.emailAddress = std::move(emailAddress);
    // Reads the member, not the parameter, which was moved from on the line above.
    account.username = account.emailAddress;
    account.providerId = providerId;
    account.authMethod = AuthMethod::password;
    account.imapHost = preset.imapHost;
    // IMAP is the same for every demo account: port 993 with TLS from the first byte.
    account.imapPort = 993;
    account.imapSecurity = SecurityMode::implicitTLS;
    account.smtpHost = preset.smtpHost;
    account.smtpPort = smtpPort;
    account.smtpSecurity = smtpSecurity;
    account.requiresIMAPID = requiresIMAPID;
    account.color = color;
    account.isEnabled = true;
    // Both the check for an earlier seeding and the removal go by this flag, so a demo account
    // without it would be seeded twice and never removed.
    account.isDemo = true;
    account.lastSyncDate = lastSyncDate;
    account.createdAt = createdAt;
    return account;
}

// One sample message in compact form, turned into a MailMessage by makeMessage. The specs are
// filled by position, so a new field has to be added at the same place in each of them.
struct MessageSpec {
    // Not owned. The account and folder must outlive the spec, because makeMessage reads their ids
    // through these pointers.
    const MailAccount* account;
    const MailFolder* folder;
    // Differs between messages of the same folder but says nothing about their age: in one inbox,
    // 1002 belongs to an older message than 1001.
    std::uint32_t uid;
    // Counted back from the start of the seeding, so 3300 means 55 minutes ago. A positive value
    // lies in the past.
    double secondsAgo;
    // Stands right before `isStarred` with the same type, so swapping the two values still
    // compiles.
    bool isRead;
    bool isStarred;
    // A chosen number of bytes for display, not measured from the bodies.
    std::int64_t size;
    std::string subject;
    EmailAddress from;
    std::vector<EmailAddress> to;
    std::vector<EmailAddress> cc;
    std::string snippet;
    std::string textBody;
    std::optional<std::string> htmlBody;
    std::optional<std::string> messageIdHeader;
};

// The attachment is tied to its message only by `messageId`, so the message must have its id
// before this is called.
MailAttachment textAttachment(const std::string& messageId, std::string filename, const std::string& content,
                              std::optional<std::int64_t> declaredSize) {
    MailAttachment attachment;
    attachment.id = Uuid::random().string();
    attachment.messageId = messageId;
    attachment.filename = std::move(filename);
    attachment.mimeType = "text/plain";
    // Without a declared size this is the number of UTF-8 bytes, not of characters; a Chinese
    // character of the schedule counts as three.
    attachment.size = declaredSize.value_or(static_cast<std::int64_t>(content.size()));
    attachment.isInline = false;
    attachment.data = bytesFromString(content);
    return attachment;
}

// Sets no id and no attachments. The id that seedDemoAccounts reads later comes from MailMessage
// itself; attachments and their flag are added there.
MailMessage makeMessage(const MessageSpec& spec, Date start) {
    return MailMessage{.accountId = spec.account->id,
                       .folderId = spec.folder->id,
                       .folderRole = spec.folder->role,
                       .uid = spec.uid,
                       .messageIdHeader = spec.messageIdHeader,
                       .subject = spec.subject,
                       .from = spec.from,
                       .to = spec.to,
                       .cc = spec.cc,
                       .date = start.addingSeconds(-spec.secondsAgo),
                       .snippet = spec.snippet,
                       .textBody = spec.textBody,
                       .htmlBody = spec.htmlBody,
                       .isRead = spec.isRead,
                       .isStarred = spec.isStarred,
                       .isBodyLoaded = true,
                       .size = spec.size}
        .normalized();
}

std::string companyAddress(const std::string& localPart) {
    return localPart + "@" + companyDomain;
}

} // namespace

// Builds everything in memory with ids that refer to each other, and stores accounts first, then
// folders, then messages, so that what a record points to is handed over before it.
void DemoDataSeeder::seedDemoAccounts(MailStore& store) {
    // One flagged account is enough to stop, even one left by a run that failed halfway;
    // removeDemoAccounts has to run before seeding can start over.
    for (const auto& account : store.fetchAccounts()) {
        if (account.isDemo)
            return;
    }

    // A single reference time for sync times and message dates, so the gaps between them are exact
    // however long the seeding takes.
    const Date start = Date::now();
    // Starts just below `start`, so the first account can take the current time even if the clock
    // has not moved.
    Date created = start.addingSeconds(-0.001);
    // Each account is built in its own statement, which fixes the order of the creation times as
    // a, b, c, d.
    MailAccount a = makeAccount("个人 QQ 邮箱", "zhiyuan.demo@qq.com", "qq", 465, SecurityMode::implicitTLS, false,
                                AccountColor::blue, start.addingSeconds(-120), nextCreationTime(created));
    MailAccount b = makeAccount("网易 163 主号", "zhiyuan_demo@163.com", "netease-163", 465, SecurityMode::implicitTLS,
                                true, AccountColor::red, start.addingSeconds(-90), nextCreationTime(created));
    MailAccount c = makeAccount(std::string(companyName) + " · 企业邮", companyAddress("zhiyuan.lin"),
                                "aliyun-enterprise", 465, SecurityMode::implicitTLS, false, AccountColor::orange,
                                start.addingSeconds(-45), nextCreationTime(created));
    MailAccount d = makeAccount("iCloud 个人邮箱", "zhiyuan.demo@icloud.com", "icloud", 587, SecurityMode::startTLS,
                                false, AccountColor::teal, start.addingSeconds(-60), nextCreationTime(created));

    // The storing order is not the creation order: the work account goes first here, though it was
    // created third. The folders below follow the same order.
    for (const MailAccount* account : {&c, &a, &b, &d})
        store.upsertAccount(*account);

    // The specs point into these objects and the store receives copies of them, so message folder
    // ids match the ids of the folders handed over.
    DemoFolders fa = makeFolders(a), fb = makeFolders(b), fc = makeFolders(c), fd = makeFolders(d);
    std::vector<MailFolder> folders;
    for (const DemoFolders* set : {&fc, &fa, &fb, &fd}) {
        for (const MailFolder* folder : {&set->inbox, &set->sent, &set->drafts, &set->trash})
            folders.push_back(*folder);
    }
    store.upsertFolders(folders);

    // The recipient of incoming mail. The name defaults to the first name; the English membership
    // mail passes the full name instead.
    auto owner = [](const MailAccount& account, const std::string& name = ownerFirstName) {
        return EmailAddress{.name = name, .address = account.emailAddress}.normalized();
    };
    // The sender of the sent mail and the draft, shown under the account's display name instead of
    // the person's name.
    auto self = [](const MailAccount& account) {
        return EmailAddress{.name = account.displayName, .address = account.emailAddress}.normalized();
    };

    // Positions matter: the attachments below are added to messages[1] and messages[3], so
    // inserting or moving a spec before those would attach the files to the wrong mail.
    std::vector<MessageSpec> specs;
    // Dated six minutes back, within the ten minutes its text gives the code. The wide digit
    // spacing in the HTML is pure styling, so the six digits stay one unbroken run in the markup.
    specs.push_back(MessageSpec{
        &b,
        &fb.inbox,
        2002,
        360,
        false,
        false,
        1620,
        std::string("【CodeHarbor】您的登录安全验证码：") + verificationCode,
        EmailAddress{.name = "CodeHarbor Security", .address = "noreply@codeharbor.example"}.normalized(),
        {owner(b)},
        {},
        std::string("验证码 ") + verificationCode + "，10 分钟内有效，请勿转发给任何人。",
        std::string(ownerFirstName) + "，你好：\n\n你正在登录 CodeHarbor，本次登录安全验证码为：" +
            verificationCode +
            "\n\n验证码 10 分钟内有效。如果这不是你本人的操作，请立即修改密码。\n\nCodeHarbor 安全团队",
        std::string("<html><body style=\"font-family:'Noto Sans CJK SC',sans-serif;color:#1d1d1f\">"
                    "<p>") +
            ownerFirstName +
            "，你好：</p><p>你正在登录 CodeHarbor，本次登录安全验证码为：</p>"
            "<div style=\"display:inline-block;margin:12px 0;padding:14px "
            "28px;font-size:30px;font-weight:600;"
            "letter-spacing:10px;color:#0A84FF;background:rgba(10,132,255,0.10);border:1px solid "
            "rgba(10,132,255,0.35);"
            "border-radius:12px\">" +
            verificationCode +
            "</div>"
            "<p>验证码 10 分钟内有效。如果这不是你本人的操作，请立即修改密码。</p><p>CodeHarbor "
            "安全团队</p></body></html>",
        std::nullopt});
    // The only spec with a Cc recipient and a Message-ID header, and the only one both unread and
    // starred. Its text mentions an attachment, which is added after the messages are built.
    specs.push_back(MessageSpec{
        &c,
        &fc.inbox,
        1001,
        1080,
        false,
        true,
        8420,
        "【评审确认】Q4 跨平台客户端架构方案与发布排期",
        EmailAddress{.name = "周明 · 产品总监", .address = companyAddress("zhou.ming")}.normalized(),
        {owner(c)},
        {EmailAddress{.name = "架构组", .address = companyAddress("architecture")}.normalized()},
        "下午评审会前请确认三个交付里程碑，排期表见附件。",
        std::string(ownerFirstName) +
            "，你好：\n\n下午三点的评审会之前，请帮忙确认 Q4 跨平台客户端的三个交付里程碑：\n\n"
            "1. 11 月 30 日：多账户统一收件箱完成联调\n2. 12 月 15 日：桌面端与移动端同步协议冻结\n"
            "3. 12 月 28 日：正式版发布候选包提交测试\n\n详细排期见附件，如有调整请在会前回复。\n\n周明",
        std::string("<html><body style=\"font-family:'Noto Sans CJK SC',sans-serif;color:#1d1d1f\"><p>") +
            ownerFirstName +
            "，你好：</p><p>下午三点的评审会之前，请帮忙确认 Q4 跨平台客户端的三个交付里程碑：</p><ul>"
            "<li>11 月 30 日：多账户统一收件箱完成联调</li><li>12 月 15 日：桌面端与移动端同步协议冻结</li>"
            "<li>12 月 28 日：正式版发布候选包提交测试</li></ul>"
            "<p style=\"margin:12px 0;padding:8px 12px;border-left:4px solid #FF9F0A;background:#FFF6E5\">"
            "详细排期见附件，如有调整请在会前回复。</p><p>周明</p></body></html>",
        std::string("<q4-plan@") + companyDomain + ">"});
    // The order number is repeated in the subject, snippet, text and HTML, and the amount in both
    // bodies; they are separate literals, so a change must be made in each place. The invoice date
    // is fixed text and does not move with `start`.
    specs.push_back(MessageSpec{
        &a,
        &fa.inbox,
        3001,
        3300,
        false,
        false,
        3120,
        "您的电子发票已开具：优选商城 订单 202611230517",
        EmailAddress{.name = "优选商城电子发票服务", .address = "invoice@youxuan-mall.example"}.normalized(),
        {owner(a)},
        {},
        "订单 202611230517 的电子发票已开具，可随时下载。",
        std::string(ownerFirstName) +
            "，你好：\n\n你在优选商城的订单已开具电子发票。\n\n订单号：202611230517\n"
            "开票金额：¥ 1,299.00\n开票日期：2026-11-23\n\n优选商城电子发票服务",
        std::string("<html><body style=\"font-family:'Noto Sans CJK SC',sans-serif;color:#1d1d1f\"><p>") +
            ownerFirstName +
            "，你好：</p><p>你在优选商城的订单已开具电子发票。</p>"
            "<table style=\"border-collapse:collapse\" cellpadding=\"6\">"
            "<tr><td style=\"color:#6e6e73\">订单号</td><td>202611230517</td></tr>"
            "<tr><td style=\"color:#6e6e73\">开票金额</td><td>¥ 1,299.00</td></tr>"
            "<tr><td style=\"color:#6e6e73\">开票日期</td><td>2026-11-23</td></tr></table>"
            "<p>优选商城电子发票服务</p></body></html>",
        std::nullopt});
    // Has a text body only, unlike the three before it, and its text also refers to an attachment
    // added below.
    specs.push_back(MessageSpec{
        &b,
        &fb.inbox,
        2001,
        9000,
        false,
        false,
        4210,
        "【安全提醒】网易 163 邮箱 IMAP/SMTP 服务已成功通过 RFC 2971 校验",
        EmailAddress{.name = "网易邮箱安全中心", .address = "security-center@mail.163.com"}.normalized(),
        {owner(b)},
        {},
        "你的邮箱已通过授权码登录，并完成客户端身份（RFC 2971 ID）校验。",
        std::string(ownerFirstName) +
            "，你好：\n\n你的邮箱刚刚通过客户端授权码登录 IMAP/SMTP 服务，"
            "客户端已按 RFC 2971 发送身份信息并通过校验。\n\n如非本人操作，请立即在网页端停用该授权码。"
            "登录详情见附件。\n\n网易邮箱安全中心",
        std::nullopt,
        std::nullopt});
    // The sample in English, already read and starred, dated five hours back.
    specs.push_back(MessageSpec{
        &d,
        &fd.inbox,
        4001,
        18000,
        true,
        true,
        2890,
        "Your Nimbus Developer Program membership has been renewed",
        EmailAddress{.name = "Nimbus Developer Program", .address = "membership@nimbus-developer.example"}
            .normalized(),
        {owner(d, ownerFullName)},
        {},
        "Thank you for renewing your membership for another year.",
        std::string("Dear ") + ownerFullName +
            ",\n\nThank you for renewing your Nimbus Developer Program membership. "
            "Your membership is now active for another year, with continued access to beta software, "
            "distribution tools and technical support.\n\nThe Nimbus Developer Program Team",
        std::nullopt,
        std::nullopt});
    // 79200 seconds is 22 hours, so depending on the time of day this lands on today or yesterday.
    specs.push_back(MessageSpec{
        &c,
        &fc.inbox,
        1002,
        79200,
        true,
        false,
        1940,
        "周报汇总：前端与原生客户端 11 月第 4 周进展",
        EmailAddress{.name = "王浩然", .address = companyAddress("wang.haoran")}.normalized(),
        {owner(c)},
        {},
        "本周完成统一收件箱性能优化，原生客户端进入联调阶段。",
        std::string(ownerFirstName) +
            "，本周进展汇总如下：\n\n1. 前端：统一收件箱列表渲染优化，万封邮件滚动保持流畅\n"
            "2. 原生客户端：IMAP IDLE 推送与后台同步进入联调\n3. 测试：补充多账户切换的回归用例 42 条\n\n"
            "下周重点是发布候选包的稳定性。\n\n浩然",
        std::nullopt,
        std::nullopt});
    // The parcel number stands in both the subject and the text, as two literals to be kept equal.
    specs.push_back(MessageSpec{
        &a,
        &fa.inbox,
        3002,
        100800,
        true,
        false,
        1200,
        "【迅达快递】运单 XD7730418826 已签收",
        EmailAddress{.name = "迅达快递通知", .address = "notify@xunda-express.example"}.normalized(),
        {owner(a)},
        {},
        "您的快件已由前台代收，如有疑问请联系派件员。",
        "您好，您的运单 XD7730418826 已于今日 10:42 "
        "签收，签收人：前台代收。\n\n如有疑问请联系派件员。\n\n迅达快递",
        std::nullopt,
        std::nullopt});
    // Lies in the sent folder, so the account is the sender and a colleague address the recipient;
    // it is marked as read.
    specs.push_back(MessageSpec{
        &c,
        &fc.sent,
        5001,
        10800,
        true,
        false,
        1680,
        "Re: 客户定制域名邮箱接入兼容性清单",
        self(c),
        {EmailAddress{.name = "客户成功部", .address = companyAddress("customer-success")}.normalized()},
        {},
        "兼容性清单已更新，新增三家服务商的接入说明。",
        "各位好：\n\n客户定制域名邮箱的接入兼容性清单已更新，新增三家服务商的 IMAP/SMTP 配置说明，"
        "并标注了需要授权码登录的情况。请在对接客户时以最新版为准。\n\n" +
            std::string(ownerFullName),
        std::nullopt,
        std::nullopt});
    // A draft with no recipients yet: both lists are empty. Its text takes the four addresses from
    // the accounts, so it follows any change made to them above.
    specs.push_back(MessageSpec{
        &b, &fb.drafts, 6001, 36000, true, false, 980,
        "【草稿】个人多邮箱迁移整理清单",
        self(b),
        {},
        {},
        "把四个邮箱的订阅、账单和通知逐一整理迁移。",
        std::string("迁移待办：\n\n- [ ] ") + a.emailAddress + "：整理购物与快递通知\n- [ ] " + b.emailAddress +
            "：迁移开发服务的登录通知\n- [ ] " + c.emailAddress + "：确认工作邮件的归档规则\n- [ ] " + d.emailAddress +
            "：更新开发者账号的联系邮箱",
        std::nullopt,
        std::nullopt});

    // Keeps the order of `specs`, which the index access below relies on.
    std::vector<MailMessage> messages;
    for (const auto& spec : specs)
        messages.push_back(makeMessage(spec, start));

    // Message 2: the release schedule, sized by its content.
    MailMessage& review = messages[1];
    // `review` refers into `messages`, so the vector must not grow while it is in use. The
    // attachment takes the id the message already has.
    review.attachments.push_back(textAttachment(
        review.id, "Q4_客户端发布排期.txt",
        "Q4 跨平台客户端发布排期\n1. 11 月 30 日 统一收件箱联调完成\n2. 12 月 15 日 同步协议冻结\n"
        "3. 12 月 28 日 发布候选包提交测试\n",
        std::nullopt));
    // Set by hand, since makeMessage leaves the flag alone and adding to the list does not change
    // it.
    review.hasAttachments = true;
    // Message 4: the sign-in report, with the size the server declared.
    MailMessage& notice = messages[3];
    // The passed 256 overrides the length of the content, so the shown size stays the same
    // whatever the length of the version text.
    notice.attachments.push_back(textAttachment(notice.id, "登录安全报告.txt",
                                                "Client: Tessary Linux " + std::string(TessaryVersion::current) +
                                                    "\nProtocol: IMAP4rev1 + TLS + RFC 2971 ID\nStatus: Verified\n",
                                                256));
    notice.hasAttachments = true;

    // Comes last, once the attachments are in place, so messages and files reach the store in one
    // call.
    store.upsertMessages(messages);
}

// Goes by the flag, not by address or provider, so a real account with a similar address is left
// alone. With no demo account it does nothing.
void DemoDataSeeder::removeDemoAccounts(MailStore& store) {
    for (const auto& account : store.fetchAccounts()) {
        // A store error ends the loop and leaves the remaining demo accounts; a later call finds
        // them by their flag.
        if (account.isDemo)
            store.deleteAccount(account.id);
    }
}

} // namespace tessary
