// The sheet with the raw source of the shown message: the message as the exporter writes it
// (rebuilt from the stored record, not the bytes the server delivered), at most 120,000
// user-perceived characters of it, with buttons that copy the whole source and export it.
#pragma once

#include "Models/MailMessage.h"

#include <QDialog>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QPlainTextEdit;

namespace tessary {

class ReaderButton;
class ReaderContext;
class SheetTitleBar;

namespace RawSource {

// How many user-perceived characters the sheet shows at most.
inline constexpr std::size_t kShownCharacters = 120000;

// The exported message as UTF-8 text; every maximal invalid subsequence of its bytes has become
// one U+FFFD.
std::string repairedText(const MailMessage& message);
// The same as a QString (what the copy action puts on the clipboard, uncut).
QString fullText(const MailMessage& message);
// What the sheet shows of a repaired text: all of it up to kShownCharacters characters, else the
// first kShownCharacters followed by the note that points to the export.
QString shownText(std::string_view repaired);

} // namespace RawSource

class RawMIMECardSheet : public QDialog {
    Q_OBJECT

public:
    // The reader's shown message, its copy action and the view model's export.
    RawMIMECardSheet(ReaderContext& context, QWidget* parent = nullptr);
    // A message and the two actions the buttons run.
    RawMIMECardSheet(MailMessage message, std::function<void()> onCopy, std::function<void()> onExport,
                     QWidget* parent = nullptr);

    const MailMessage& message() const { return m_message; }
    QString shownText() const;

private:
    void build();
    void setMessage(const MailMessage& message);
    void retranslate();

    MailMessage m_message;
    std::function<void()> m_onCopy;
    std::function<void()> m_onExport;
    SheetTitleBar* m_bar = nullptr;
    ReaderButton* m_copy = nullptr;
    ReaderButton* m_export = nullptr;
    ReaderButton* m_close = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

} // namespace tessary
