// The rich body of a compose window: a text edit over a QTextDocument, the controller the toolbar,
// signatures and templates edit it through, and the export of the body as plain text, mail HTML
// and inline images.
#pragma once

#include "Models/OutgoingMessage.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <vector>

namespace tessary {

class RichTextComposeEditor;

// The host name after "@" in every Content-ID the editor makes: it marks the ID as made here.
inline constexpr char inlineContentIdDomain[] = "compose.tessary.local";
// The widest an inline image is shown, in pixels; wider ones are scaled down to it.
inline constexpr int inlineImageMaximumWidth = 520;
// The width an exported image element gets when its shown width is unknown.
inline constexpr int inlineImageFallbackWidth = 480;

struct RichTextExport {
    QString plainText;
    QString htmlBody;
    std::vector<OutgoingAttachment> inlineAttachments;
};

// The character format of text the controller writes without formatting of its own.
QTextCharFormat plainBodyCharFormat();

class RichTextEditorController {
public:
    // The editor on screen; empty before one exists and after it is gone (every operation then
    // does nothing).
    QPointer<QTextEdit> textView;

    // Act on the selection, or on the typing format when nothing is selected.
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void toggleStrikethrough();
    void setFontSize(qreal points);
    void setTextColor(const QColor& color);
    // None removes the highlight.
    void setHighlightColor(const std::optional<QColor>& color);
    // Over the paragraphs of the selection.
    void setAlignment(Qt::Alignment alignment);

    // Replace the selection.
    void insertBulletList();
    void insertTable(int rows, int columns);
    // Nothing when the trimmed title is blank or the trimmed address does not parse.
    void insertLink(const QString& title, const QString& urlString);
    // The image is encoded as PNG once, here; the export sends those bytes under `filename`.
    void insertInlineImage(const QImage& image, const QString& filename);

    // The whole text as unformatted body text (formatting, links, tables and images go).
    void setPlainText(const QString& text);
    // The last occurrence of `target`, or appended at the end when it does not occur.
    void replacePlainSubstring(const QString& target, const QString& replacement);

    RichTextExport exportPayload();

private:
    struct StoredImage {
        QString filename; // empty: the export names it
        QByteArray png;   // encoded once, when the image comes in
    };
    friend class RichTextComposeEditor;
    QString addImageResource(const QImage& image, const QString& filename);
    void applyToSelectionOrTyping(const std::function<void(QTextCharFormat&)>& mutate);
    QTextCharFormat activeFormat() const;
    void reportChange() const;
    void focus() const;

    QHash<QString, StoredImage> m_images; // by resource name
    int m_nextImage = 0;
};

class RichTextComposeEditor final : public QTextEdit {
    Q_OBJECT

public:
    // `mirrorRead` and `mirrorWrite` reach the window's plain body text, which follows every change.
    RichTextComposeEditor(RichTextEditorController& controller, std::function<QString()> mirrorRead,
                          std::function<void(const QString&)> mirrorWrite, const QString& initialText,
                          QWidget* parent = nullptr);

    // The text without the object characters images stand for.
    static QString plainTextOf(const QTextDocument& document);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    friend class RichTextEditorController;
    void mirror();

    RichTextEditorController& m_controller;
    std::function<QString()> m_mirrorRead;
    std::function<void(const QString&)> m_mirrorWrite;
};

} // namespace tessary
