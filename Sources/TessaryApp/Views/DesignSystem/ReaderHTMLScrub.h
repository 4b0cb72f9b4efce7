// The two scrubs a message's HTML goes through before it leaves the reader: active content
// (scripts, frames, plugins, refresh and base tags, event handlers, script addresses) before the
// browser and printing, and remote resources (images, style sheets, backgrounds) before printing.
#pragma once

#include <QString>

namespace tessary::ReaderHTMLScrub {

QString sanitizeHTMLForExternalOrPrint(const QString& html);
QString stripRemoteResourcesForPrint(const QString& html);

} // namespace tessary::ReaderHTMLScrub
