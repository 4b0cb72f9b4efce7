// The template page in a window of its own over the real view model and a store in a folder of its
// own, which seeds the built-in templates.
#pragma once

#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/InMemorySecretStore.h"
#include "Storage/MailStore.h"
#include "Storage/SQLiteDatabase.h"
#include "StoredWorkspace.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/Workspace/TemplateManagerControls.h"
#include "Views/Workspace/TemplateManagerView.h"

#include <QApplication>
#include <QCoroTask>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tessary {
// Runs the template page over a view model whose store lies in a temporary folder, with helpers to
// seed, operate and read it. ownTemplate() and execute() write to the database behind the view
// model, so their effect reaches its list through reload(), and open() then builds a page over
// that list. The helpers that touch the page need open() first. Saving is recognised by a change
// of banner, and panels are fetched again after a change of mode because the page replaces them.
// PrintTo makes a failed comparison of modes print a name.
inline void PrintTo(TemplateManagerView::Mode mode, std::ostream* out) {
    // Indexed by the value of the mode, so the names must follow the order of the enum, and a new
    // mode needs an entry here.
    static const char* const names[] = {"preview", "newTemplate", "copyOfTemplate", "editingOwnTemplate", "editorWithoutTemplate"};
    *out << names[int(mode)];
}
} // namespace tessary

namespace tessary::testing {

class TemplateManagerTest : public ::testing::Test {
protected:
    using Mode = TemplateManagerView::Mode;

    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(directory / "mail.sqlite");
        // The templates are now in the database, but the view model's list stays empty until
        // reload(); a test without it sees a page with no templates.
        store->ensureBuiltInTemplatesSeeded();
        model = std::make_unique<MailViewModel>(
            MailWorkspace::over(store, std::make_shared<InMemorySecretStore>()), desktop.services());
    }
    void TearDown() override {
        // Page, model and store are let go in this order before the folder that holds their
        // database is removed.
        window.reset();
        model.reset();
        store.reset();
        std::filesystem::remove_all(directory);
        L10n::shared().setPreference(AppLanguage::system);
        QSettings().clear();
    }

    void reload() { ASSERT_TRUE(finish([&] { return model->reloadAll(); })); }
    // The times are fixed far in the past, created at second 50 and updated at 100 by default, so
    // a save made during a test is newer and a kept creation date can be recognised.
    MailTemplate ownTemplate(const std::string& name, double updatedAt = 100) {
        MailTemplate made{.id = Uuid::random(), .name = name, .category = "工作沟通", .subject = "Subject of " + name,
                          .body = "Body of " + name, .createdAt = Date::fromSecondsSince1970(50),
                          .updatedAt = Date::fromSecondsSince1970(updatedAt)};
        store->upsertTemplate(made);
        return made;
    }
    const std::vector<MailTemplate>& templates() const { return model->workspace().templates(); }
    // A statement on a second connection: what makes the view model's next write fail.
    void execute(const std::string& sql) {
        sqlite::Database db;
        db.open((directory / "mail.sqlite").string());
        // Waits up to five seconds for a lock held by the view model's connection instead of
        // failing at once. This connection closes when the function returns.
        db.exec("PRAGMA busy_timeout = 5000;");
        db.exec(sql);
    }
    QString banner() const {
        return model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message
                                                    : QString();
    }

    // Replaces the window together with the page of an earlier call. Without a dismissAction the
    // page has no close button.
    TemplateManagerView& open(bool showPageHeader = true, std::function<void()> dismissAction = {}) {
        window = std::make_unique<QWidget>();
        window->resize(1180, 760);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new TemplateManagerView(model->workspace(), model->accountsArea(), model->preferences(), model->windows(),
                                       std::move(dismissAction), showPageHeader, window.get());
        layout->addWidget(page);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *page;
    }
    // Waits for replaced panels to go.
    void settle() { spinFor(std::chrono::milliseconds(20)); }
    // Settles first, because after a change of mode the old panel may still be waiting to go. Call
    // it again after each such change and do not keep the reference.
    TemplateEditorForm& editor() {
        settle();
        EXPECT_NE(page->editorForm(), nullptr);
        return *page->editorForm();
    }
    TemplatePreviewPanel& preview() {
        settle();
        EXPECT_NE(page->previewPanel(), nullptr);
        return *page->previewPanel();
    }
    // Null when no row shows this template, which is how a test sees that a deleted one has left
    // the list.
    TemplateListRow* row(const Uuid& id) const {
        for (TemplateListRow* each : page->rows())
            if (each->mailTemplate().id == id) return each;
        return nullptr;
    }
    std::optional<Uuid> highlightedRow() const {
        for (TemplateListRow* each : page->rows())
            if (each->isSelected()) return each->mailTemplate().id;
        return std::nullopt;
    }
    // Types as a person would, replacing what the field holds; text beyond ASCII comes as an input
    // method's commit.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        // With everything selected, one Backspace empties the field, so typed blanks end up alone
        // in it.
        QTest::keyClick(field, Qt::Key_Backspace);
        bool ascii = true;
        // One character from 0x80 up is enough to send the whole text as a commit: " 商务 " arrives
        // in one piece with both of its spaces.
        for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(field, text);
            return;
        }
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }
    static void replaceBody(QPlainTextEdit* body, const QString& text) { body->setPlainText(text); }
    // Clicks save and waits for the view model's banner.
    void save() {
        // A failed save changes the banner as well, so the wait ends either way and the caller has
        // to check which banner came.
        const std::optional<BannerNotice> before = model->presentation().bannerNotice();
        QTest::mouseClick(page->editorForm()->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return model->presentation().bannerNotice() != before; }));
        settle();
    }

    // The random id gives each test a folder of its own, so tests running at the same time do not
    // share a database.
    std::filesystem::path directory = std::filesystem::temp_directory_path() / ("tessary-templates-" + Uuid::random().string());
    std::shared_ptr<MailStore> store;
    // Declared before the model, which is given its services, so that it outlives it.
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<QWidget> window;
    TemplateManagerView* page = nullptr;
};

} // namespace tessary::testing
