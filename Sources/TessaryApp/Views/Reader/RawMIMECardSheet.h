// The sheet with the raw source of the shown message: the message as the exporter writes it
// (rebuilt from the stored record, not the bytes the server delivered), at most 120,000
// user-perceived characters of it, with buttons that copy the whole source and export it.
#pragma once

#include "Models/MailMessage.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QPlainTextEdit;

namespace tessary {

class PresentationArea;
class ShapeButton;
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
// Exports the message on the worker pool (a message with large attachments takes long) and puts
// the whole repaired source on the clipboard with the banner "已复制 邮件原始源码 到剪贴板".
QCoro::Task<> copyToClipboard(PresentationArea& presentation, MailMessage message);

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
    // The text as shown; empty until the first export (made on the worker pool) is in.
    QString shownText() const;
    bool hasText() const { return m_shownGeneration == m_generation; }

private:
    void build();
    void setMessage(const MailMessage& message);
    void showText(const QString& text, int generation);
    void retranslate();
    friend QCoro::Task<> fillRawSourceSheet(QPointer<RawMIMECardSheet>, MailMessage, int);

    MailMessage m_message;
    std::function<void()> m_onCopy;
    std::function<void()> m_onExport;
    SheetTitleBar* m_bar = nullptr;
    ShapeButton* m_copy = nullptr;
    ShapeButton* m_export = nullptr;
    ShapeButton* m_close = nullptr;
    QPlainTextEdit* m_text = nullptr;
    int m_generation = 0;      // raised for every message shown
    int m_shownGeneration = -1; // the generation whose text is in the view
};

} // namespace tessary
