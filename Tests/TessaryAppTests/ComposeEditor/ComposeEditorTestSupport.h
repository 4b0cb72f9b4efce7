// A compose window's editor pieces on screen: the state, the real view model with a recording
// desktop, and a window holding what a test puts in it; pictures made on the spot.
#pragma once

#include "ClipboardOwner.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "ScopedTimeZone.h"

#include "Localization/L10n.h"
#include "ViewModels/MailViewModel.h"
#include "Views/Compose/ComposeSheetState.h"
#include "Views/Compose/RichTextComposeEditor.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tessary::testing {

inline QImage pictureOf(int width, int height, QColor color = QColor(40, 120, 200)) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::white);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

inline bool isPNG(const Bytes& data) {
    static const std::uint8_t magic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return data.size() > sizeof magic && std::equal(std::begin(magic), std::end(magic), data.begin());
}

// Runs a task of the window to its end.
inline bool finish(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> running, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(running);
        *flag = true;
    }(std::move(task), done);
    return waitUntil([&] { return *done; });
}

class ComposeEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        L10n::shared().setPreference(AppLanguage::zhHans);
        model = std::make_unique<MailViewModel>(desktop.services());
        window = std::make_unique<QWidget>();
        window->resize(760, 560);
        layout = new QVBoxLayout(window.get());
    }
    void TearDown() override {
        window.reset();
        model.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
    }

    // Shows `widget` in the test's window and waits until both are on screen (the widget only
    // when it is meant to be shown at once).
    template <typename Widget> Widget* show(Widget* widget, bool shownAtOnce = true) {
        layout->addWidget(widget);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (shownAtOnce) {
            EXPECT_TRUE(waitUntil([&] { return widget->isVisible(); }));
        }
        return widget;
    }

    // A rich editor over the state's body, shown.
    RichTextComposeEditor* showRichEditor(const QString& initialText = {}) {
        state.setBodyText(initialText);
        auto* editor = new RichTextComposeEditor(
            controller, [this] { return state.bodyText(); }, [this](const QString& text) { state.setBodyText(text); },
            initialText);
        state.setRichController(&controller);
        return show(editor);
    }

    // Selects the first occurrence of `word` in the editor.
    void select(QTextEdit* editor, const QString& word) {
        const int at = editor->toPlainText().indexOf(word);
        ASSERT_GE(at, 0) << word.toStdString();
        QTextCursor cursor(editor->document());
        cursor.setPosition(at);
        cursor.setPosition(at + int(word.size()), QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }
    void placeCursorAtEnd(QTextEdit* editor) {
        QTextCursor cursor(editor->document());
        cursor.movePosition(QTextCursor::End);
        editor->setTextCursor(cursor);
    }

    ScopedTimeZone zone{"UTC"};
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    ComposeSheetState state;
    RichTextEditorController controller;
    std::unique_ptr<QWidget> window;
    QVBoxLayout* layout = nullptr;
};

} // namespace tessary::testing
