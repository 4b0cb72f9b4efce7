/*
 * Builds the sentences the update service and its banner, menus and version card show. Each
 * function hands a Chinese source sentence to L10n::shared().t together with the values for its %1
 * and %2 placeholders, so the order of the arguments must match the numbering. Nothing is cached:
 * a caller gets a new string on every call and keeps it as long as it is shown. The percentage
 * helper is the one function that returns a number, and the service's progress line uses it too.
 */
#include "ViewModels/AppUpdateTexts.h"

#include "Localization/L10n.h"
#include "Models/TessaryVersion.h"

#include <algorithm>
#include <cmath>

namespace tessary::updatetexts {
namespace {

// The length is passed explicitly, so the version text need not end in a null byte.
QString current() { return QString::fromUtf8(TessaryVersion::current.data(), qsizetype(TessaryVersion::current.size())); }
QString build() { return QString::fromUtf8(TessaryVersion::build.data(), qsizetype(TessaryVersion::build.size())); }

const QString dot = QStringLiteral(" · ");

} // namespace

int percent(double progress) {
    // A NaN would pass through clamp unchanged, and converting it to int is undefined. Infinity
    // gives 0 here as well, not 100.
    if (!std::isfinite(progress)) return 0;
    // Rounding comes before clamping: 0.125 gives 13, 1.2 gives 100 and -0.1 gives 0. From 0.995
    // upwards the result is about 100, so 100 does not prove that the work is finished.
    return static_cast<int>(std::clamp(std::round(progress * 100), 0.0, 100.0));
}

QString checkFailed(const QString& description) {
    return L10n::shared().t(QStringLiteral("检查更新失败：%1"), description);
}
// Stands for an answer whose status lies outside 200 to 299; the code itself is not shown.
// Connection and decoding errors go through checkFailed, which carries their description.
QString checkUnavailable() {
    return L10n::shared().t(QStringLiteral("检查更新失败：服务器暂时不可用"));
}
QString checkFailedTitle() {
    return L10n::shared().t(QStringLiteral("检查更新失败"));
}
QString checkReady(const QString& v) {
    return L10n::shared().t(QStringLiteral("新版本 Tessary v%1 已下载就绪，重启即可生效"), v);
}
// Announces a background download, so checkForUpdates uses it just where it queues one; a build
// without a key gets bannerAvailable instead.
QString checkFound(const QString& v) {
    return L10n::shared().t(QStringLiteral("发现新版本 Tessary v%1，正在后台静默下载…"), v);
}
QString upToDate() {
    return L10n::shared().t(QStringLiteral("当前已是最新版本（v%1 Build %2）"), current(), build());
}
QString upToDateTitle() {
    return L10n::shared().t(QStringLiteral("当前已是最新版本"));
}
QString upToDateMessage() {
    return L10n::shared().t(QStringLiteral("Tessary v%1（Build %2）已是最新版本，无需更新。"), current(), build());
}

QString urlRefused() {
    return L10n::shared().t(QStringLiteral("更新下载地址无效（仅允许 HTTPS），已中止更新"));
}
QString digestMissing() {
    return L10n::shared().t(QStringLiteral("更新源缺少 SHA-256 完整性校验值，已拒绝下载"));
}
// The detail arrives already formatted: version 1.2.0 with "25% (5.0 / 20.0 MB)" ends in "v1.2.0 ·
// 25% (5.0 / 20.0 MB)".
QString downloading(const QString& v, const QString& detail) {
    return L10n::shared().t(QStringLiteral("正在下载 Tessary v%1 · %2"), v, detail);
}
QString httpStatus(long status) {
    const QString s = QString::number(status);
    return L10n::shared().t(QStringLiteral("后台下载更新失败（HTTP %1），请稍后重试"), s);
}
QString otherFailure(const QString& reason) {
    return L10n::shared().t(QStringLiteral("后台下载更新失败：%1"), reason);
}
QString verifying() {
    return L10n::shared().t(QStringLiteral("正在校验安装包完整性 (SHA-256)…"));
}
QString digestMismatch() {
    return L10n::shared().t(QStringLiteral("安装包 SHA-256 校验未通过，已取消更新"));
}
QString extracting() {
    return L10n::shared().t(QStringLiteral("正在验证并解压新版 Tessary 安装包…"));
}
QString unpackFailed() {
    return L10n::shared().t(QStringLiteral("更新包校验或解压失败，请稍后重试"));
}
QString signatureFailed() {
    return L10n::shared().t(QStringLiteral("更新包签名校验失败，已中止安装"));
}
QString stagedReady(const QString& v) {
    return L10n::shared().t(QStringLiteral("新版本 Tessary v%1 已就绪，重启即可生效"), v);
}

QString stagedMissing() {
    return L10n::shared().t(QStringLiteral("更新包尚未就绪，请重新检查更新"));
}
QString openingPackageFolder() {
    return L10n::shared().t(QStringLiteral("正在打开已校验安装包（安装目录不可写，请手动替换安装目录）"));
}
QString noPackage() {
    return L10n::shared().t(QStringLiteral("安装目录不可写，无法原地更新"));
}
QString applying() {
    return L10n::shared().t(QStringLiteral("正在原地更新并重启 Tessary…"));
}
QString launchFailed(const QString& reason) {
    return L10n::shared().t(QStringLiteral("启动更新替换脚本失败：%1"), reason);
}
QString openedInBrowser() { return L10n::shared().t(QStringLiteral("已在浏览器中打开下载链接")); }

// The six hours are part of the sentence and do not follow Environment::checkPeriod, so a change
// of that default needs a change here too.
QString automaticChecksOn() {
    return L10n::shared().t(QStringLiteral("已开启自动检测更新（启动时及每 6 小时检查一次官网最新版本）"));
}
QString noFeed() {
    return L10n::shared().t(QStringLiteral("此版本未配置更新源，不会检查更新"));
}

QString bannerAvailable(const QString& v) {
    return L10n::shared().t(QStringLiteral("发现新版本 Tessary v%1"), v);
}
// The banner's title while downloading is the status line of the download.
QString bannerDownloading(const QString& v, const QString& detail) { return downloading(v, detail); }
QString bannerReady(const QString& v) {
    return L10n::shared().t(QStringLiteral("Tessary v%1 已下载就绪，重启即可生效"), v);
}
// Names the version in the label, whereas actionRestart offers the same restart without it.
QString restartToUpdate(const QString& v) {
    return L10n::shared().t(QStringLiteral("立即重启更新 (v%1)"), v);
}
QString checkForUpdatesRow() { return L10n::shared().t(QStringLiteral("检查更新…")); }
QString actionApplying() {
    return L10n::shared().t(QStringLiteral("正在重启更新…"));
}
QString actionRetry() {
    return L10n::shared().t(QStringLiteral("重试更新"));
}
QString actionRestart() {
    return L10n::shared().t(QStringLiteral("立即重启更新"));
}
QString actionUpdate() {
    return L10n::shared().t(QStringLiteral("更新并重启"));
}
QString actionDownload() { return L10n::shared().t(QStringLiteral("下载并安装")); }

} // namespace tessary::updatetexts
