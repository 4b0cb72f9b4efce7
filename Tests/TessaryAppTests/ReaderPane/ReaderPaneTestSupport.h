// A started view model over a seeded store and a reader pane in its own window, with the helpers
// the reader's tests click through.
#pragma once

#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "ReaderAreasOf.h"
#include "StoredWorkspace.h"

#include "Localization/L10n.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "Views/Reader/MessageHeaderView.h"
#include "Views/Reader/ReaderPaneView.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace tessary::testing {

class ReaderPaneTest : public StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::zhHans);
        account = makeAccount(1);
        // Nothing listens there: sending fails at once.
        account.smtpHost = "127.0.0.1";
        account.smtpPort = 9;
        inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        seed->upsertAccount(account);
        seed->upsertFolders({inbox});
    }
    void TearDown() override {
        windows.clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        StoredWorkspace::TearDown();
    }

    MailMessage message(std::uint32_t uid, const std::string& subject) {
        MailMessage m = makeMessage(inbox, uid, subject);
        m.textBody = "Body of " + subject;
        m.isBodyLoaded = true;
        return m;
    }

    // Seeds the messages, starts the view model and opens the main window's reader.
    ReaderPaneView& open(const std::vector<MailMessage>& messages, QSize size = {1000, 760}) {
        seed->upsertMessages(messages);
        started();
        return *newWindow(size, [&](QWidget* host) { return new ReaderPaneView(readerAreasOf(*model), host); });
    }
    template <typename Make> ReaderPaneView* newWindow(QSize size, Make make) {
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        ReaderPaneView* pane = make(window.get());
        layout->addWidget(pane);
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        windows.push_back(std::move(window));
        return pane;
    }

    // Selects the message and waits until the reader shows it.
    void select(ReaderPaneView& pane, const std::string& id) {
        ASSERT_TRUE(finish([&] { return model->list().selectMessage(id, false); }));
        ASSERT_TRUE(waitUntil([&] {
            const ReaderAnalysis* a = pane.context().analysis();
            return a && a->message.id == id && !a->isLoading;
        }));
    }
    static QAbstractButton* button(QWidget* root, const char* name) {
        return root->findChild<QAbstractButton*>(QLatin1String(name));
    }
    static void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Saves the widget's picture and returns it for the test to check.
    static QImage saveScreenshot(QWidget& widget, const QString& name) {
        const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/reader");
        QDir().mkpath(folder);
        const QPixmap shot = widget.grab();
        EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        return shot.toImage();
    }

    MailAccount account;
    MailFolder inbox;
    std::vector<std::unique_ptr<QWidget>> windows;
};

} // namespace tessary::testing
