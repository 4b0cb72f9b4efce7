/*
 * Looks up interface phrases by their Chinese source text: a function hands its literal to the
 * shared L10n object and returns what comes back. Nothing is kept here, so a change of language
 * shows the next time a caller asks. fontSizeHeader and attachmentCount also pass a number,
 * already turned into text, for the %1 in their phrase. Three phrases stop at an open bracket and
 * are finished by the caller. The literal is itself what is looked up, so rewording one here
 * changes the lookup too.
 */
#include "Views/Reader/ReaderBarTexts.h"

#include "Localization/L10n.h"

namespace tessary::ReaderBarTexts {

QString resumeDraft() {
    return L10n::shared().t(QStringLiteral("继续编辑草稿"));
}

// The shortcut in brackets is plain text; no key is bound here, so a changed binding needs this
// literal changed as well.
QString archiveHelp() {
    return L10n::shared().t(QStringLiteral("归档邮件 (E)"));
}

// Names the same key as markReadHelp: the caller picks the one that fits the message's present
// state.
QString markUnreadHelp() {
    return L10n::shared().t(QStringLiteral("标为未读 (U)"));
}

QString markReadHelp() {
    return L10n::shared().t(QStringLiteral("标为已读 (U)"));
}

QString deleteHelp() {
    return L10n::shared().t(QStringLiteral("删除邮件 (可 Ctrl+Z 撤销)"));
}

QString moreMenuHelp() {
    return L10n::shared().t(QStringLiteral("字号缩放、排版切换与更多操作"));
}

QString openInNewWindowHelp() {
    return L10n::shared().t(QStringLiteral("在独立窗口打开此邮件 (Ctrl+Shift+O)"));
}

QString enterFocusHelp() {
    return L10n::shared().t(QStringLiteral("进入沉浸专注阅读 (Ctrl+\\)"));
}

QString exitFocusHelp() {
    return L10n::shared().t(QStringLiteral("退出沉浸专注阅读 (Ctrl+\\)"));
}

QString previousMessageHelp() {
    return L10n::shared().t(QStringLiteral("上一封邮件 (Ctrl+Up)"));
}

QString nextMessageHelp() {
    return L10n::shared().t(QStringLiteral("下一封邮件 (Ctrl+Down)"));
}

// The second plus sign is the key to press, not a typing slip.
QString zoomIn() {
    return L10n::shared().t(QStringLiteral("放大字号 (Ctrl++)"));
}

QString zoomOut() {
    return L10n::shared().t(QStringLiteral("缩小字号 (Ctrl+-)"));
}

QString resetSize() {
    return L10n::shared().t(QStringLiteral("重置默认字号 (Ctrl+0)"));
}

QString htmlRenderingHeader() {
    return L10n::shared().t(QStringLiteral("HTML 排版"));
}

QString switchToAdaptiveDark() {
    return L10n::shared().t(QStringLiteral("切换为深色自适应"));
}

QString switchToLightPaper() {
    return L10n::shared().t(QStringLiteral("切换为原始白底纸张"));
}

QString viewInBrowser() {
    return L10n::shared().t(QStringLiteral("在浏览器中查看原 HTML"));
}

QString colorLabelMenu() {
    return L10n::shared().t(QStringLiteral("标记颜色标签"));
}

QString clearLabel() {
    return L10n::shared().t(QStringLiteral("清除颜色标签"));
}

QString snoozeMenu() {
    return L10n::shared().t(QStringLiteral("稍后提醒 (Snooze)"));
}

QString clearReminder() {
    return L10n::shared().t(QStringLiteral("清除待办提醒"));
}

QString moveToFolderMenu() {
    return L10n::shared().t(QStringLiteral("移动到文件夹"));
}

QString findInMessage() {
    return L10n::shared().t(QStringLiteral("在正文中查找 (Ctrl+Alt+F)"));
}

QString editPrivateNote() {
    return L10n::shared().t(QStringLiteral("编辑私人备注"));
}

QString addPrivateNote() {
    return L10n::shared().t(QStringLiteral("添加私人备注"));
}

QString forwardAsEml() {
    return L10n::shared().t(QStringLiteral("作为 .eml 附件转发"));
}

QString exportEml() {
    return L10n::shared().t(QStringLiteral("导出为 .eml 邮件文件"));
}

QString addSenderToContacts() {
    return L10n::shared().t(QStringLiteral("将发件人存入通讯录"));
}

QString copyPlainText() {
    return L10n::shared().t(QStringLiteral("复制邮件纯文本"));
}

QString printOrPdf() {
    return L10n::shared().t(QStringLiteral("打印 / 导出 PDF (Ctrl+P)"));
}

QString messageInfo() {
    return L10n::shared().t(QStringLiteral("查看邮件技术信息"));
}

QString viewRawSource() {
    return L10n::shared().t(QStringLiteral("查看邮件原始源码 (MIME)"));
}

// The part from @@ on belongs to the string handed to t(), so it has to stay when the phrase is
// edited.
QString filterBySender() {
    return L10n::shared().t(QStringLiteral("筛选此发件人的全部邮件@@阅读栏"));
}

QString blockSenderMenu() {
    return L10n::shared().t(QStringLiteral("拉黑 / 拒收发件人"));
}

// Ends in an open bracket: the caller adds the sender and the closing bracket.
QString blockSenderOpening() {
    return L10n::shared().t(QStringLiteral("拒收此发件人 ("));
}

// The @ is already in the text, so the caller adds the bare domain and the closing bracket; a
// domain with its own @ would show two.
QString blockDomainOpening() {
    return L10n::shared().t(QStringLiteral("拒收整个域名 (@"));
}

QString emailBodyLabel() {
    return L10n::shared().t(QStringLiteral("邮件正文"));
}

QString findPlaceholder() {
    return L10n::shared().t(QStringLiteral("在当前邮件正文中查找关键词…"));
}

QString previousMatchHelp() {
    return L10n::shared().t(QStringLiteral("上一个匹配"));
}

QString nextMatchHelp() {
    return L10n::shared().t(QStringLiteral("下一个匹配 (Enter)"));
}

QString saveAll() {
    return L10n::shared().t(QStringLiteral("全部保存"));
}

QString remoteImagesPaused() {
    return L10n::shared().t(QStringLiteral("已按隐私设置暂停加载外部图片。"));
}

QString loadImages() {
    return L10n::shared().t(QStringLiteral("加载本封图片"));
}

QString quotesCollapsed() {
    return L10n::shared().t(QStringLiteral("已折叠历史引用 · 展开全部"));
}

// The plain-text body's expander uses the same words with an @@ suffix, so the two are looked up
// as different strings.
QString collapseQuotes() {
    return L10n::shared().t(QStringLiteral("收起历史引用"));
}

QString collapseHelp() {
    return L10n::shared().t(QStringLiteral("仅聚焦最新回复或展开历史引用正文"));
}

QString translateLatestReply() {
    return L10n::shared().t(QStringLiteral("翻译最新回复"));
}

QString showOriginal() {
    return L10n::shared().t(QStringLiteral("查看原文"));
}

QString showTranslation() {
    return L10n::shared().t(QStringLiteral("查看最新回复译文"));
}

QString translateHelp() {
    return L10n::shared().t(QStringLiteral("仅翻译最新一轮回复，不包含历史引用，支持原文/译文切换"));
}

QString threadHelp() {
    return L10n::shared().t(QStringLiteral("展开底部往来记录列表"));
}

// Left open like the block texts: the caller adds the rest and the closing bracket.
QString viewThreadOpening() {
    return L10n::shared().t(QStringLiteral("查看本次往来 ("));
}

QString translatingLatest() {
    return L10n::shared().t(QStringLiteral("正在使用系统离线翻译引擎翻译最新回复…"));
}

QString copyLatestReply() {
    return L10n::shared().t(QStringLiteral("复制最新回复原文"));
}

// The target language is part of the phrase, so the caller chooses between this and
// translationTitleChinese.
QString translationTitleEnglish() {
    return L10n::shared().t(QStringLiteral("最新回复译文（译为 English）"));
}

QString translationTitleChinese() {
    return L10n::shared().t(QStringLiteral("最新回复译文（译为简体中文）"));
}

QString translationScope() {
    return L10n::shared().t(QStringLiteral("仅译最新回复 · 历史引用保持原文"));
}

QString switchLanguage() {
    return L10n::shared().t(QStringLiteral("切换目标语言"));
}

QString copyTranslation() {
    return L10n::shared().t(QStringLiteral("复制译文"));
}

// With 110, n is "110" and stands for %1; the percent sign after %1 is part of the phrase.
QString fontSizeHeader(int percent) {
    const QString n = QString::number(percent);
    return L10n::shared().t(QStringLiteral("正文字号（当前 %1%）"), n);
}

// Zero and one get no wording of their own: a count of 0 passes "0", so hiding the line for a
// message without attachments is up to the caller.
QString attachmentCount(int count) {
    const QString n = QString::number(count);
    return L10n::shared().t(QStringLiteral("共 %1 个附件"), n);
}

} // namespace tessary::ReaderBarTexts
