/*
 * Cuts a recipient row's raw text into finished tokens and a draft, and puts it back together
 * after an edit. Both split and the autocomplete search rest on pieces, the one place that knows
 * quoting, so they agree on where a token ends. Each edit takes the raw text and returns a new one
 * without keeping state: it splits, changes the token list or draft, and joins. Since join writes
 * a separator after the last token, an edited text splits into finished tokens again on the next
 * pass.
 */
#include "Views/Compose/RecipientTokenHelper.h"

#include "MIME/MIMEHeaderDecoding.h"
#include "Views/DesignSystem/BlankText.h"

#include <QSet>

#include <algorithm>

namespace tessary::RecipientTokenHelper {
namespace {

// Controls the mail transport refuses in an address: C0, DEL, C1 and the two Unicode line breaks.
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

// The pieces between separators that stand outside double quotes. A backslash inside quotes
// escapes the next character, so an escaped quote does not end the name.
QStringList pieces(const QString& text) {
    QStringList result;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is appended as an ordinary
        // character.
        if (quoted && c == u'\\' && i + 1 < text.size()) {
            current.append(c);
            current.append(text.at(++i));
            continue;
        }
        if (c == u'"') quoted = !quoted;
        if (!quoted && isSeparator(c)) {
            result.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    result.append(current);
    return result;
}

} // namespace

bool isSeparator(QChar c) {
    // A pasted column of addresses separates by its line breaks: LF, CR and CR LF (an empty piece).
    return c == u',' || c == QChar(0xFF0C) || c == u';' || c == QChar(0xFF1B) || c == u'\n' || c == u'\r';
}

bool containsSeparator(const QString& text) { return pieces(text).size() > 1; }

Split split(const QString& rawText) {
    const QStringList cut = pieces(rawText);
    // Without a separator the text is all draft and returned untouched, blanks included. The
    // trimming below applies once something has been cut.
    if (cut.size() == 1) return {{}, rawText};
    Split result;
    for (qsizetype i = 0; i + 1 < cut.size(); ++i) {
        QString token = trimmedBlank(cut.at(i));
        if (!token.isEmpty()) result.committed.append(std::move(token));
    }
    result.draft = trimmedSpaces(cut.last());
    return result;
}

QString join(const QStringList& committed, const QString& draft) {
    if (committed.isEmpty()) return draft;
    return committed.join(QStringLiteral(", ")) + QStringLiteral(", ") + draft;
}

QString extractRawEmail(const QString& token) {
    const QString trimmed = trimmedBlank(token);
    const qsizetype open = trimmed.lastIndexOf(u'<');
    const qsizetype close = trimmed.lastIndexOf(u'>');
    if (open >= 0 && close >= 0 && open < close) return trimmedBlank(trimmed.mid(open + 1, close - open - 1));
    return trimmed;
}

bool isValidEmail(const QString& token) {
    // The whole token is checked, name included, before the address is taken out of it.
    for (QChar c : token) {
        if (isControl(c)) return false;
    }
    const QString address = extractRawEmail(token);
    if (address.isEmpty() || address.contains(u' ')) return false;
    const QStringList parts = address.split(u'@');
    if (parts.size() != 2) return false;
    const QString& local = parts.at(0);
    const QString& domain = parts.at(1);
    return !local.isEmpty() && domain.contains(u'.') && !domain.startsWith(u'.') && !domain.endsWith(u'.');
}

QStringList findInvalidTokens(const QStringList& rawTexts) {
    QStringList invalid;
    for (const QString& rawText : rawTexts) {
        const Split parts = split(rawText);
        for (const QString& token : parts.committed) {
            if (!isValidEmail(token)) invalid.append(token);
        }
        const QString draft = trimmedBlank(parts.draft);
        if (!draft.isEmpty() && !isValidEmail(draft)) invalid.append(draft);
    }
    return invalid;
}

QStringList sendingTokens(const QString& rawText) {
    Split parts = split(rawText);
    QString draft = trimmedBlank(parts.draft);
    if (!draft.isEmpty()) parts.committed.append(std::move(draft));
    return parts.committed;
}

std::vector<EmailAddress> parseRecipients(const QString& rawText) {
    std::vector<EmailAddress> addresses;
    for (const QString& token : sendingTokens(rawText)) {
        // One token is one mailbox: a comma left inside its quoted name stays in the name.
        for (EmailAddress& address : MIMEParser::parseAddressList(token.toStdString()))
            addresses.push_back(std::move(address));
    }
    return addresses;
}

QString writeDraft(const QString& rawText, const QString& value) {
    QStringList tokens = split(rawText).committed;
    const Split typed = split(value);
    // The second test catches a value such as ",", which yields no token but does hold a
    // separator. It goes on to the final join, where the stray separator is dropped instead of
    // being stored as a draft.
    if (typed.committed.isEmpty() && !containsSeparator(value)) return join(tokens, value);
    for (const QString& token : typed.committed) {
        if (!tokens.contains(token)) tokens.append(token);
    }
    return join(tokens, typed.draft);
}

QString commitDraft(const QString& rawText) {
    Split parts = split(rawText);
    const QString draft = trimmedBlank(parts.draft);
    if (draft.isEmpty()) return rawText;
    if (!parts.committed.contains(draft)) parts.committed.append(draft);
    // Joining with an empty draft clears the entry line, also when the draft was a duplicate and
    // added nothing.
    return join(parts.committed, {});
}

QString removeToken(const QString& rawText, qsizetype index) {
    Split parts = split(rawText);
    if (index < 0 || index >= parts.committed.size()) return rawText;
    parts.committed.removeAt(index);
    return join(parts.committed, parts.draft);
}

QString contactToken(const EmailAddress& contact) {
    const QString address = QString::fromStdString(contact.address);
    if (!contact.name || contact.name->empty()) return address;
    const QString name = QString::fromStdString(*contact.name);
    // A name holding a separator would split the token; quoted, it stays one.
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return isSeparator(c) || c == u'"'; }))
        return QString::fromStdString(contact.formattedRFC5322());
    return name + QStringLiteral(" <") + address + u'>';
}

std::vector<EmailAddress> autocompleteSuggestions(const std::vector<EmailAddress>& contacts, const QString& rawText,
                                                  std::size_t limit) {
    const QStringList cut = pieces(rawText);
    const QString query = trimmedBlank(cut.last()).toLower();
    if (query.isEmpty()) return {};
    QSet<QString> excluded;
    for (qsizetype i = 0; i + 1 < cut.size(); ++i) excluded.insert(trimmedBlank(cut.at(i)).toLower());
    std::vector<EmailAddress> taken;
    for (const EmailAddress& contact : contacts) {
        // Tested before a contact is added, so a limit of 0 gives no suggestions.
        if (taken.size() >= limit) break;
        const QString address = QString::fromStdString(contact.address).toLower();
        if (excluded.contains(address)) continue;
        const QString name = QString::fromStdString(contact.name.value_or(std::string())).toLower();
        if (address.contains(query) || name.contains(query)) taken.push_back(contact);
    }
    return taken;
}

QString applyAutocompleteContact(const QString& rawText, const EmailAddress& contact) {
    QStringList tokens = split(rawText).committed;
    tokens.append(contactToken(contact));
    return join(tokens, {});
}

} // namespace tessary::RecipientTokenHelper
