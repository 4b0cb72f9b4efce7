// The update service's texts, each in the language in force when it is built; a text already
// shown is not rebuilt when the language changes.
#pragma once

#include <QString>

namespace tessary::updatetexts {

// The progress as a whole percentage, halves away from zero, within 0 to 100.
int percent(double progress);

QString checkFailed(const QString& description);
QString checkUnavailable();
QString checkFailedTitle();
QString checkReady(const QString& version);
QString checkFound(const QString& version);
QString upToDate();
QString upToDateTitle();
QString upToDateMessage();

QString urlRefused();
QString digestMissing();
QString downloading(const QString& version, const QString& detail);
QString httpStatus(long status);
QString otherFailure(const QString& reason);
QString verifying();
QString digestMismatch();
QString extracting();
QString unpackFailed();
QString signatureFailed();
QString stagedReady(const QString& version);

QString stagedMissing();
QString openingPackageFolder();
QString noPackage();
QString applying();
QString launchFailed(const QString& reason);
QString openedInBrowser();

// The version card's status line while the service has said nothing: the checks a build with a
// feed runs, or that a build without one checks nothing.
QString automaticChecksOn();
QString noFeed();

// The update banner and the update rows of the menus.
QString bannerAvailable(const QString& version);
QString bannerDownloading(const QString& version, const QString& detail);
QString bannerReady(const QString& version);
QString restartToUpdate(const QString& version);
QString checkForUpdatesRow();
QString actionApplying();
QString actionRetry();
QString actionRestart();
QString actionUpdate();
// The install action of a build without a key, which opens the download link in the browser.
QString actionDownload();

} // namespace tessary::updatetexts
