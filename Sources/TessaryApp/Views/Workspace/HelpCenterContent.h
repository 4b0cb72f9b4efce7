// The help centre's content: five topics and sixteen shortcut rows in three languages, their
// search. Key chords show as this desktop names them.
#pragma once

#include "Localization/AppLanguage.h"
#include "Models/MailAccount.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tessary {

struct HelpTopic {
    QString id;
    QString icon; // a symbol name of the symbol table
    AccountColor tint;
    QString title;
    QString summary;
    QStringList steps;
    bool operator==(const HelpTopic&) const = default;
};

struct HelpShortcut {
    QString keys; // as shown; the row's identity
    QString title;
    bool operator==(const HelpShortcut&) const = default;
};

// `lockLabel` is what the privacy lock asks for (its biometryLabel), named where the lock is.
std::vector<HelpTopic> helpTopics(ResolvedLanguage language, const QString& lockLabel);
std::vector<HelpShortcut> helpShortcuts(ResolvedLanguage language);

// The entries whose shown texts hold the query, trimmed, in any case; all of them for a blank query.
std::vector<HelpTopic> filteredHelpTopics(std::vector<HelpTopic> topics, const QString& query);
std::vector<HelpShortcut> filteredHelpShortcuts(std::vector<HelpShortcut> shortcuts, const QString& query);

} // namespace tessary
