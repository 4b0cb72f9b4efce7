#include "Views/Reader/ReaderBarTexts.h"

#include "Localization/L10n.h"

namespace tessary::ReaderBarTexts {

QString resumeDraft() {
    return L10n::shared().pick(QStringLiteral("继续编辑草稿"), QStringLiteral("Resume Draft"),
                               QStringLiteral("下書きを編集"));
}

QString archiveHelp() {
    return L10n::shared().pick(QStringLiteral("归档邮件 (E)"), QStringLiteral("Archive (E)"),
                               QStringLiteral("アーカイブ (E)"));
}

QString markUnreadHelp() {
    return L10n::shared().pick(QStringLiteral("标为未读 (U)"), QStringLiteral("Mark Unread (U)"),
                               QStringLiteral("未読にする (U)"));
}

QString markReadHelp() {
    return L10n::shared().pick(QStringLiteral("标为已读 (U)"), QStringLiteral("Mark Read (U)"),
                               QStringLiteral("既読にする (U)"));
}

QString deleteHelp() {
    return L10n::shared().pick(QStringLiteral("删除邮件 (可 Ctrl+Z 撤销)"), QStringLiteral("Delete (Ctrl+Z to undo)"),
                               QStringLiteral("削除 (Ctrl+Z で取消)"));
}

QString moreMenuHelp() {
    return L10n::shared().pick(QStringLiteral("字号缩放、排版切换与更多操作"), QStringLiteral("Font size, rendering & more actions"),
                               QStringLiteral("文字サイズ・表示切替・その他"));
}

QString openInNewWindowHelp() {
    return L10n::shared().pick(QStringLiteral("在独立窗口打开此邮件 (Ctrl+Shift+O)"), QStringLiteral("Open in New Window (Ctrl+Shift+O)"),
                               QStringLiteral("別ウィンドウで開く (Ctrl+Shift+O)"));
}

QString enterFocusHelp() {
    return L10n::shared().pick(QStringLiteral("进入沉浸专注阅读 (Ctrl+\\)"), QStringLiteral("Enter Focus Mode (Ctrl+\\)"),
                               QStringLiteral("集中モードに入る (Ctrl+\\)"));
}

QString exitFocusHelp() {
    return L10n::shared().pick(QStringLiteral("退出沉浸专注阅读 (Ctrl+\\)"), QStringLiteral("Exit Focus Mode (Ctrl+\\)"),
                               QStringLiteral("集中モードを終了 (Ctrl+\\)"));
}

QString previousMessageHelp() {
    return L10n::shared().pick(QStringLiteral("上一封邮件 (Ctrl+Up)"), QStringLiteral("Previous Message (Ctrl+Up)"),
                               QStringLiteral("前のメール (Ctrl+Up)"));
}

QString nextMessageHelp() {
    return L10n::shared().pick(QStringLiteral("下一封邮件 (Ctrl+Down)"), QStringLiteral("Next Message (Ctrl+Down)"),
                               QStringLiteral("次のメール (Ctrl+Down)"));
}

QString zoomIn() {
    return L10n::shared().pick(QStringLiteral("放大字号 (Ctrl++)"), QStringLiteral("Zoom In (Ctrl++)"),
                               QStringLiteral("文字を大きく (Ctrl++)"));
}

QString zoomOut() {
    return L10n::shared().pick(QStringLiteral("缩小字号 (Ctrl+-)"), QStringLiteral("Zoom Out (Ctrl+-)"),
                               QStringLiteral("文字を小さく (Ctrl+-)"));
}

QString resetSize() {
    return L10n::shared().pick(QStringLiteral("重置默认字号 (Ctrl+0)"), QStringLiteral("Reset Size (Ctrl+0)"),
                               QStringLiteral("デフォルトに戻す (Ctrl+0)"));
}

QString htmlRenderingHeader() {
    return L10n::shared().pick(QStringLiteral("HTML 排版"), QStringLiteral("HTML Rendering"),
                               QStringLiteral("HTML 表示"));
}

QString switchToAdaptiveDark() {
    return L10n::shared().pick(QStringLiteral("切换为深色自适应"), QStringLiteral("Switch to Adaptive Dark"),
                               QStringLiteral("ダークモード適応に切替"));
}

QString switchToLightPaper() {
    return L10n::shared().pick(QStringLiteral("切换为原始白底纸张"), QStringLiteral("Switch to Original Light Paper"),
                               QStringLiteral("元の白背景で表示"));
}

QString viewInBrowser() {
    return L10n::shared().pick(QStringLiteral("在浏览器中查看原 HTML"), QStringLiteral("View Original HTML in Browser"),
                               QStringLiteral("ブラウザで元の HTML を開く"));
}

QString colorLabelMenu() {
    return L10n::shared().pick(QStringLiteral("标记颜色标签"), QStringLiteral("Color Label"),
                               QStringLiteral("カラーラベル"));
}

QString clearLabel() {
    return L10n::shared().pick(QStringLiteral("清除颜色标签"), QStringLiteral("Clear Label"),
                               QStringLiteral("ラベルを解除"));
}

QString snoozeMenu() {
    return L10n::shared().pick(QStringLiteral("稍后提醒 (Snooze)"), QStringLiteral("Snooze"),
                               QStringLiteral("スヌーズ"));
}

QString clearReminder() {
    return L10n::shared().pick(QStringLiteral("清除待办提醒"), QStringLiteral("Clear Reminder"),
                               QStringLiteral("リマインダーを解除"));
}

QString moveToFolderMenu() {
    return L10n::shared().pick(QStringLiteral("移动到文件夹"), QStringLiteral("Move to Folder"),
                               QStringLiteral("フォルダへ移動"));
}

QString findInMessage() {
    return L10n::shared().pick(QStringLiteral("在正文中查找 (Ctrl+Alt+F)"), QStringLiteral("Find in Message (Ctrl+Alt+F)"),
                               QStringLiteral("本文を検索 (Ctrl+Alt+F)"));
}

QString editPrivateNote() {
    return L10n::shared().pick(QStringLiteral("编辑私人备注"), QStringLiteral("Edit Private Note"),
                               QStringLiteral("メモを編集"));
}

QString addPrivateNote() {
    return L10n::shared().pick(QStringLiteral("添加私人备注"), QStringLiteral("Add Private Note"),
                               QStringLiteral("メモを追加"));
}

QString forwardAsEml() {
    return L10n::shared().pick(QStringLiteral("作为 .eml 附件转发"), QStringLiteral("Forward as .eml Attachment"),
                               QStringLiteral(".eml 添付で転送"));
}

QString exportEml() {
    return L10n::shared().pick(QStringLiteral("导出为 .eml 邮件文件"), QStringLiteral("Export as .eml File"),
                               QStringLiteral(".eml ファイルに書き出す"));
}

QString addSenderToContacts() {
    return L10n::shared().pick(QStringLiteral("将发件人存入通讯录"), QStringLiteral("Add Sender to Contacts"),
                               QStringLiteral("差出人を連絡先に追加"));
}

QString copyPlainText() {
    return L10n::shared().pick(QStringLiteral("复制邮件纯文本"), QStringLiteral("Copy Plain Text"),
                               QStringLiteral("テキストをコピー"));
}

QString printOrPdf() {
    return L10n::shared().pick(QStringLiteral("打印 / 导出 PDF (Ctrl+P)"), QStringLiteral("Print / Save PDF (Ctrl+P)"),
                               QStringLiteral("印刷 / PDF 書き出し (Ctrl+P)"));
}

QString messageInfo() {
    return L10n::shared().pick(QStringLiteral("查看邮件技术信息"), QStringLiteral("Message Info & Headers"),
                               QStringLiteral("技術情報・ヘッダーを見る"));
}

QString viewRawSource() {
    return L10n::shared().pick(QStringLiteral("查看邮件原始源码 (MIME)"), QStringLiteral("View Raw Source (MIME)"),
                               QStringLiteral("元のソース (MIME) を表示"));
}

QString filterBySender() {
    return L10n::shared().pick(QStringLiteral("筛选此发件人的全部邮件"), QStringLiteral("Filter All Mail from Sender"),
                               QStringLiteral("この差出人のメールを絞り込む"));
}

QString blockSenderMenu() {
    return L10n::shared().pick(QStringLiteral("拉黑 / 拒收发件人"), QStringLiteral("Block Sender"),
                               QStringLiteral("差出人を拒否"));
}

QString blockSenderOpening() {
    return L10n::shared().pick(QStringLiteral("拒收此发件人 ("), QStringLiteral("Block Sender ("),
                               QStringLiteral("この差出人を拒否 ("));
}

QString blockDomainOpening() {
    return L10n::shared().pick(QStringLiteral("拒收整个域名 (@"), QStringLiteral("Block Domain (@"),
                               QStringLiteral("ドメイン全体を拒否 (@"));
}

QString emailBodyLabel() {
    return L10n::shared().pick(QStringLiteral("邮件正文"), QStringLiteral("Email Body"),
                               QStringLiteral("メール本文"));
}

QString findPlaceholder() {
    return L10n::shared().pick(QStringLiteral("在当前邮件正文中查找关键词…"), QStringLiteral("Find inside this message…"),
                               QStringLiteral("このメール本文内を検索…"));
}

QString previousMatchHelp() {
    return L10n::shared().pick(QStringLiteral("上一个匹配"), QStringLiteral("Previous match"),
                               QStringLiteral("前の一致"));
}

QString nextMatchHelp() {
    return L10n::shared().pick(QStringLiteral("下一个匹配 (Enter)"), QStringLiteral("Next match (Enter)"),
                               QStringLiteral("次の一致 (Enter)"));
}

QString saveAll() {
    return L10n::shared().pick(QStringLiteral("全部保存"), QStringLiteral("Save All"),
                               QStringLiteral("すべて保存"));
}

QString remoteImagesPaused() {
    return L10n::shared().pick(QStringLiteral("已按隐私设置暂停加载外部图片。"), QStringLiteral("Remote images paused for privacy."),
                               QStringLiteral("プライバシー保護のため外部画像を非表示にしています。"));
}

QString loadImages() {
    return L10n::shared().pick(QStringLiteral("加载本封图片"), QStringLiteral("Load Images"),
                               QStringLiteral("画像を読み込む"));
}

QString quotesCollapsed() {
    return L10n::shared().pick(QStringLiteral("已折叠历史引用 · 展开全部"), QStringLiteral("Quotes Collapsed · Show All"),
                               QStringLiteral("引用を折りたたみ中・すべて表示"));
}

QString collapseQuotes() {
    return L10n::shared().pick(QStringLiteral("收起历史引用"), QStringLiteral("Collapse Quotes"),
                               QStringLiteral("引用を折りたたむ"));
}

QString collapseHelp() {
    return L10n::shared().pick(QStringLiteral("仅聚焦最新回复或展开历史引用正文"), QStringLiteral("Toggle historical quoted replies"),
                               QStringLiteral("過去の引用文の表示を切り替え"));
}

QString translateLatestReply() {
    return L10n::shared().pick(QStringLiteral("翻译最新回复"), QStringLiteral("Translate Latest Reply"),
                               QStringLiteral("最新返信を翻訳"));
}

QString showOriginal() {
    return L10n::shared().pick(QStringLiteral("查看原文"), QStringLiteral("Show Original"),
                               QStringLiteral("原文を表示"));
}

QString showTranslation() {
    return L10n::shared().pick(QStringLiteral("查看最新回复译文"), QStringLiteral("Show Translation"),
                               QStringLiteral("訳文を表示"));
}

QString translateHelp() {
    return L10n::shared().pick(QStringLiteral("仅翻译最新一轮回复，不包含历史引用，支持原文/译文切换"), QStringLiteral("Translates only the latest reply without quoted history"),
                               QStringLiteral("引用を除いた最新の返信のみを翻訳します"));
}

QString threadHelp() {
    return L10n::shared().pick(QStringLiteral("展开底部往来记录列表"), QStringLiteral("Expand correspondence history drawer"),
                               QStringLiteral("やり取り履歴を展開"));
}

QString viewThreadOpening() {
    return L10n::shared().pick(QStringLiteral("查看本次往来 ("), QStringLiteral("View Thread ("),
                               QStringLiteral("やり取りを見る ("));
}

QString translatingLatest() {
    return L10n::shared().pick(QStringLiteral("正在使用系统离线翻译引擎翻译最新回复…"), QStringLiteral("Translating latest reply on-device…"),
                               QStringLiteral("最新の返信を翻訳中…"));
}

QString copyLatestReply() {
    return L10n::shared().pick(QStringLiteral("复制最新回复原文"), QStringLiteral("Copy Latest Reply"),
                               QStringLiteral("最新返信をコピー"));
}

QString translationTitleEnglish() {
    return L10n::shared().pick(QStringLiteral("最新回复译文（译为 English）"), QStringLiteral("Latest Reply Translation (English)"),
                               QStringLiteral("最新返信の翻訳（English）"));
}

QString translationTitleChinese() {
    return L10n::shared().pick(QStringLiteral("最新回复译文（译为简体中文）"), QStringLiteral("Latest Reply Translation (Chinese)"),
                               QStringLiteral("最新返信の翻訳（中国語）"));
}

QString translationScope() {
    return L10n::shared().pick(QStringLiteral("仅译最新回复 · 历史引用保持原文"), QStringLiteral("Latest reply only"),
                               QStringLiteral("最新返信のみ翻訳"));
}

QString switchLanguage() {
    return L10n::shared().pick(QStringLiteral("切换目标语言"), QStringLiteral("Switch Language"),
                               QStringLiteral("翻訳先を切替"));
}

QString copyTranslation() {
    return L10n::shared().pick(QStringLiteral("复制译文"), QStringLiteral("Copy"),
                               QStringLiteral("コピー"));
}

QString fontSizeHeader(int percent) {
    const QString n = QString::number(percent);
    return L10n::shared().pick(QStringLiteral("正文字号（当前 ") + n + QStringLiteral("%）"), QStringLiteral("Font Size (") + n + QStringLiteral("%)"),
                               QStringLiteral("文字サイズ（現在 ") + n + QStringLiteral("%）"));
}

QString attachmentCount(int count) {
    const QString n = QString::number(count);
    return L10n::shared().t(QStringLiteral("共 %1 个附件"), n);
}

} // namespace tessary::ReaderBarTexts
