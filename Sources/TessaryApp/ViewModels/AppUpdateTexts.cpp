#include "ViewModels/AppUpdateTexts.h"

#include "Localization/L10n.h"
#include "Models/TessaryVersion.h"

#include <algorithm>
#include <cmath>

namespace tessary::updatetexts {
namespace {

QString pick(const QString& chinese, const QString& english, const QString& japanese) {
    return L10n::shared().pick(chinese, english, japanese);
}

QString current() { return QString::fromUtf8(TessaryVersion::current.data(), qsizetype(TessaryVersion::current.size())); }
QString build() { return QString::fromUtf8(TessaryVersion::build.data(), qsizetype(TessaryVersion::build.size())); }

const QString dot = QStringLiteral(" · ");

} // namespace

int percent(double progress) {
    if (!std::isfinite(progress)) return 0;
    return static_cast<int>(std::clamp(std::round(progress * 100), 0.0, 100.0));
}

QString checkFailed(const QString& description) {
    return L10n::shared().t(QStringLiteral("检查更新失败：%1"), description);
}
QString checkUnavailable() {
    return pick(QStringLiteral("检查更新失败：服务器暂时不可用"), QStringLiteral("Update check failed: server temporarily unavailable"),
                QStringLiteral("アップデート確認失敗：サーバーに接続できません"));
}
QString checkFailedTitle() {
    return pick(QStringLiteral("检查更新失败"), QStringLiteral("Update Check Failed"), QStringLiteral("アップデート確認失敗"));
}
QString checkReady(const QString& v) {
    return L10n::shared().t(QStringLiteral("新版本 Tessary v%1 已下载就绪，重启即可生效"), v);
}
QString checkFound(const QString& v) {
    return L10n::shared().t(QStringLiteral("发现新版本 Tessary v%1，正在后台静默下载…"), v);
}
QString upToDate() {
    return L10n::shared().t(QStringLiteral("当前已是最新版本（v%1 Build %2）"), current(), build());
}
QString upToDateTitle() {
    return pick(QStringLiteral("当前已是最新版本"), QStringLiteral("You're Up to Date"), QStringLiteral("最新バージョンです"));
}
QString upToDateMessage() {
    return L10n::shared().t(QStringLiteral("Tessary v%1（Build %2）已是最新版本，无需更新。"), current(), build());
}

QString urlRefused() {
    return pick(QStringLiteral("更新下载地址无效（仅允许 HTTPS），已中止更新"),
                QStringLiteral("Invalid update URL (HTTPS required) — update aborted"),
                QStringLiteral("無効な更新 URL（HTTPS 必須）のため中止しました"));
}
QString digestMissing() {
    return pick(QStringLiteral("更新源缺少 SHA-256 完整性校验值，已拒绝下载"),
                QStringLiteral("Update feed is missing SHA-256 checksum — update aborted"),
                QStringLiteral("更新情報に SHA-256 チェックサムがないため中止しました"));
}
QString downloading(const QString& v, const QString& detail) {
    return pick(QStringLiteral("正在下载 Tessary v") + v + dot + detail, QStringLiteral("Downloading Tessary v") + v + dot + detail,
                QStringLiteral("Tessary v") + v + QStringLiteral(" をダウンロード中 · ") + detail);
}
QString httpStatus(long status) {
    const QString s = QString::number(status);
    return L10n::shared().t(QStringLiteral("后台下载更新失败（HTTP %1），请稍后重试"), s);
}
QString otherFailure(const QString& reason) {
    return L10n::shared().t(QStringLiteral("后台下载更新失败：%1"), reason);
}
QString verifying() {
    return pick(QStringLiteral("正在校验安装包完整性 (SHA-256)…"), QStringLiteral("Verifying package integrity (SHA-256)…"),
                QStringLiteral("パッケージの整合性 (SHA-256) を検証中…"));
}
QString digestMismatch() {
    return pick(QStringLiteral("安装包 SHA-256 校验未通过，已取消更新"), QStringLiteral("SHA-256 verification failed — update aborted"),
                QStringLiteral("SHA-256 検証に失敗したため中止しました"));
}
QString extracting() {
    return pick(QStringLiteral("正在验证并解压新版 Tessary 安装包…"), QStringLiteral("Verifying and extracting the new Tessary package…"),
                QStringLiteral("新しい Tessary パッケージを検証・展開中…"));
}
QString unpackFailed() {
    return pick(QStringLiteral("更新包校验或解压失败，请稍后重试"), QStringLiteral("Failed to verify or extract the update package"),
                QStringLiteral("更新パッケージの検証または展開に失敗しました"));
}
QString signatureFailed() {
    return pick(QStringLiteral("更新包签名校验失败，已中止安装"), QStringLiteral("Update signature verification failed — update aborted"),
                QStringLiteral("署名検証に失敗したため更新を中止しました"));
}
QString stagedReady(const QString& v) {
    return L10n::shared().t(QStringLiteral("新版本 Tessary v%1 已就绪，重启即可生效"), v);
}

QString stagedMissing() {
    return pick(QStringLiteral("更新包尚未就绪，请重新检查更新"), QStringLiteral("Verified update package is unavailable — please retry"),
                QStringLiteral("検証済み更新パッケージが見つかりません"));
}
QString openingPackageFolder() {
    return pick(QStringLiteral("正在打开已校验安装包（安装目录不可写，请手动替换安装目录）"),
                QStringLiteral("Opening verified package (install folder is read-only)"),
                QStringLiteral("検証済みパッケージを開いています（インストールフォルダは読み取り専用）"));
}
QString noPackage() {
    return pick(QStringLiteral("安装目录不可写，无法原地更新"),
                QStringLiteral("Install folder is read-only and verified package is missing"),
                QStringLiteral("インストールフォルダが読み取り専用のため更新できません"));
}
QString applying() {
    return pick(QStringLiteral("正在原地更新并重启 Tessary…"), QStringLiteral("Applying update & restarting Tessary…"),
                QStringLiteral("アップデートを適用して再起動中…"));
}
QString launchFailed(const QString& reason) {
    return L10n::shared().t(QStringLiteral("启动更新替换脚本失败：%1"), reason);
}
QString openedInBrowser() { return L10n::shared().t(QStringLiteral("已在浏览器中打开下载链接")); }

QString automaticChecksOn() {
    return pick(QStringLiteral("已开启自动检测更新（启动时及每 6 小时检查一次官网最新版本）"),
                QStringLiteral("Automatic update checks enabled (on launch and every 6 hours)"),
                QStringLiteral("自動アップデート確認が有効です（起動時および 6 時間ごと）"));
}
QString noFeed() {
    return pick(QStringLiteral("此版本未配置更新源，不会检查更新"), QStringLiteral("This build has no update feed and does not check for updates"),
                QStringLiteral("このビルドには更新フィードがないため、更新を確認しません"));
}

QString bannerAvailable(const QString& v) {
    return L10n::shared().t(QStringLiteral("发现新版本 Tessary v%1"), v);
}
// The banner's title while downloading is the status line of the download.
QString bannerDownloading(const QString& v, const QString& detail) { return downloading(v, detail); }
QString bannerReady(const QString& v) {
    return L10n::shared().t(QStringLiteral("Tessary v%1 已下载就绪，重启即可生效"), v);
}
QString restartToUpdate(const QString& v) {
    return pick(QStringLiteral("立即重启更新 (v") + v + u')', QStringLiteral("Restart to Update (v") + v + u')',
                QStringLiteral("再起動して更新 (v") + v + u')');
}
QString checkForUpdatesRow() { return L10n::shared().t(QStringLiteral("检查更新…")); }
QString actionApplying() { return pick(QStringLiteral("正在重启更新…"), QStringLiteral("Restarting…"), QStringLiteral("再起動中…")); }
QString actionRetry() { return pick(QStringLiteral("重试更新"), QStringLiteral("Retry Update"), QStringLiteral("再試行")); }
QString actionRestart() { return pick(QStringLiteral("立即重启更新"), QStringLiteral("Restart to Update"), QStringLiteral("再起動して更新")); }
QString actionUpdate() { return pick(QStringLiteral("更新并重启"), QStringLiteral("Update & Restart"), QStringLiteral("更新して再起動")); }
QString actionDownload() { return L10n::shared().t(QStringLiteral("下载并安装")); }

} // namespace tessary::updatetexts
