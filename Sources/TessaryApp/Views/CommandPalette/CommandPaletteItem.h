// The entries of the command palette: the command table, built afresh on every read from the
// view model's state and the language in effect, and the filter that turns a query into the rows
// the palette lists (matching commands, then up to five messages of the loaded list).
#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPalette;

namespace tessary {

class MailViewModel;
struct MailMessage;

struct CommandPaletteItem {
    QString id;       // row identity; fixed commands have literal ids, generated rows a prefix
    QString title;    // in the language in effect
    QString subtitle; // in the language in effect
    std::string icon; // symbol name
    QColor tint;
    std::optional<QString> shortcut; // a caption only: the palette binds no key to it
    std::function<void()> action;    // run after the palette has closed
};

// The 29 fixed commands, then one row per language, per visual theme and per account. The
// palette supplies the accent and secondary colours some rows are tinted with. No side effects.
std::vector<CommandPaletteItem> commandPaletteItems(MailViewModel& viewModel, const QPalette& palette);

// The needle of a query: trimmed at both ends, lower-cased.
QString commandPaletteNeedle(const QString& query);

// The entries whose title or subtitle holds the needle, in table order; from two user-perceived
// characters on, followed by rows for the first five loaded messages that match it.
std::vector<CommandPaletteItem> filterCommandPaletteItems(MailViewModel& viewModel,
                                                          std::vector<CommandPaletteItem> items,
                                                          const QString& query);

// The row that opens a loaded message.
CommandPaletteItem messagePaletteItem(MailViewModel& viewModel, const MailMessage& message);

} // namespace tessary
