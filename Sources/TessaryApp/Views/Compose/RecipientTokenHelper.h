// The grammar of a recipient row's raw text: finished tokens before the last separator, the entry
// being typed after it, the form the field writes back, and the address check that marks a token.
// Sending reads the same split, so what a row shows as tokens is what goes out.
#pragma once

#include "Models/MailMessage.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tessary::RecipientTokenHelper {

struct Split {
    QStringList committed;
    QString draft;

    bool operator==(const Split&) const = default;
};

// Whether the character is a separator: ",", "，", ";", "；", or a line feed or carriage return
// (so CR LF separates once: the empty piece between them gives no token).
bool isSeparator(QChar character);
// Whether the text holds a separator outside a double-quoted display name.
bool containsSeparator(const QString& text);

Split split(const QString& rawText);
QString join(const QStringList& committed, const QString& draft);
// The address part of one token: between its last "<" and last ">", else the token.
QString extractRawEmail(const QString& token);
bool isValidEmail(const QString& token);
// Every invalid token of the texts, in order; a non-blank draft counts, trimmed.
QStringList findInvalidTokens(const QStringList& rawTexts);

// The tokens a send takes from one row: the finished ones and a non-blank draft.
QStringList sendingTokens(const QString& rawText);
// Those tokens as addresses; a token without a usable address is skipped.
std::vector<EmailAddress> parseRecipients(const QString& rawText);

// The edits of a row's input, each giving the new raw text.
// The input's text `value` written over the draft: separators in it commit what stands before
// them, without adding a token the row already holds.
QString writeDraft(const QString& rawText, const QString& value);
// The trimmed draft becomes a token (a duplicate is dropped); a blank draft changes nothing.
QString commitDraft(const QString& rawText);
// Removes the token at `index`; any other index changes nothing.
QString removeToken(const QString& rawText, qsizetype index);

// A contact as a token: "name <address>", the name quoted when it holds a separator or a quote.
QString contactToken(const EmailAddress& contact);
// At most `limit` contacts, in the list's order, whose address or name holds the entry being
// typed; contacts already standing as bare tokens of the row are left out.
std::vector<EmailAddress> autocompleteSuggestions(const std::vector<EmailAddress>& contacts, const QString& rawText,
                                                  std::size_t limit = 5);
// The chosen contact in place of the entry being typed, as a finished token.
QString applyAutocompleteContact(const QString& rawText, const EmailAddress& contact);

} // namespace tessary::RecipientTokenHelper
