// The contacts page over a started view model and its stored address book, shown at a desktop
// size, with a record of every banner and a way to make the store refuse contact writes.
#pragma once

#include "QtTestSupport.h"
#include "StoredWorkspace.h"

#include "Localization/L10n.h"
#include "Storage/SQLiteDatabase.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/ColorSchemeController.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/Workspace/ContactsList.h"
#include "Views/Workspace/ContactsManagerView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLabel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace tessary::testing {

// Puts the contacts page on screen over a stored workspace and lets tests act on it as a user
// would. A test calls open(), which stores the records, starts the model, then builds and shows
// the page. From then on the notices of the model land in `banners`, and the click helpers wait
// for that list to grow instead of for a fixed time. A trigger written over a separate database
// connection makes contact inserts fail, which is how a test reaches the error paths.
struct Banner {
    QString message;
    bool isError = false;
    bool operator==(const Banner&) const = default;
};

// GoogleTest finds this overload through the argument's namespace, so a failed comparison prints
// the text and not raw bytes.
inline void PrintTo(const Banner& banner, std::ostream* out) {
    *out << (banner.isError ? "error: " : "") << banner.message.toStdString();
}

// Each call draws a new random id, so two calls with the same address still give two records.
inline MailContact contact(std::string name, std::string email, std::string group = "同事", bool vip = false,
                           std::string note = {}) {
    return MailContact{.id = Uuid::random(),
                       .name = std::move(name),
                       .email = std::move(email),
                       .groupName = std::move(group),
                       .note = std::move(note),
                       .isVIP = vip,
                       .createdAt = Date::now()}
        .normalized();
}

inline std::vector<std::string> emailsOf(const std::vector<MailContact>& contacts) {
    std::vector<std::string> emails;
    for (const MailContact& c : contacts) emails.push_back(c.email);
    return emails;
}

class ContactsPage : public StoredWorkspace {
protected:
    void SetUp() override {
        StoredWorkspace::SetUp();
        L10n::shared().setPreference(AppLanguage::zhHans);
    }
    void TearDown() override {
        // The page was built on the model's areas, so it goes before the base class takes the
        // workspace down.
        page.reset();
        L10n::shared().setPreference(AppLanguage::zhHans);
        StoredWorkspace::TearDown();
    }

    // Stores the contacts and the mail of the correspondents, starts the model and shows the page.
    ContactsManagerView& open(const std::vector<MailContact>& contacts = {},
                              const std::vector<EmailAddress>& correspondents = {},
                              ColorScheme scheme = ColorScheme::light, VisualVibe vibe = VisualVibe::swiss) {
        for (const MailContact& c : contacts) seed->upsertContact(c);
        seedCorrespondents(correspondents);
        // The model starts only once the rows are stored, so its first load can find them.
        MailViewModel& m = started();
        m.preferences().setVisualVibe(vibe);
        // EXPECT and not ASSERT, since a fatal assertion cannot stand in a function that returns a
        // value. Seven contacts and one correspondent make this wait for at least 8 entries.
        EXPECT_TRUE(waitUntil([&] { return m.workspace().recentContacts().size() >= contacts.size() + correspondents.size(); }));
        // Connected after the wait, so banners raised before it are not recorded. A cleared notice
        // is null and adds nothing. With the model as context, the connection ends when the model
        // goes.
        QObject::connect(&m.presentation(), &PresentationArea::bannerChanged, &m, [this, &m] {
            if (const auto& notice = m.presentation().bannerNotice())
                banners.push_back({notice->message, notice->isError});
        });
        page = std::make_unique<ContactsManagerView>(m.workspace(), m.preferences(), m.presentation(), m.windows(),
                                                      m.desktop(), nullptr);
        QPalette colors = scheme == ColorScheme::dark ? ColorSchemeController::darkPalette()
                                                      : ColorSchemeController::lightPalette();
        colors.setColor(QPalette::Highlight, accentTint(vibe, scheme));
        page->setPalette(colors);
        page->resize(1100, 820);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return *page;
    }

    void seedCorrespondents(const std::vector<EmailAddress>& senders) {
        if (senders.empty()) return;
        MailAccount account = makeAccount(90);
        account.isEnabled = false;
        seed->upsertAccount(account);
        const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        seed->upsertFolders({inbox});
        std::uint32_t uid = 0;
        for (const EmailAddress& sender : senders) {
            MailMessage message = makeMessage(inbox, ++uid, "from " + sender.address);
            message.from = sender;
            // open() waits for one recent contact per sender; further addresses in the mail could
            // reach that count too early.
            message.to.clear();
            seed->upsertMessage(message);
        }
    }

    // The store refuses new contacts (those matching `when`, an SQL condition on NEW, when given).
    static void refuseContacts(const std::string& when = "1") {
        // `when` goes into the SQL as written, and the default 1 holds for every row. The
        // trigger's name is fixed, so a second call needs allowContacts() first.
        execute("CREATE TRIGGER refuse_contacts BEFORE INSERT ON contacts WHEN " + when +
                " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    static void allowContacts() { execute("DROP TRIGGER refuse_contacts"); }

    // Waits for the next banner after `count` were shown.
    std::optional<Banner> bannerAfter(std::size_t count) {
        if (!waitUntil([&] { return banners.size() > count; })) return std::nullopt;
        return banners.back();
    }
    // Clicks the button and waits for the banner that follows.
    std::optional<Banner> clickForBanner(QAbstractButton* button) {
        // Counted before the click, so a banner raised inside the click's own handler is not
        // missed.
        const std::size_t before = banners.size();
        QTest::mouseClick(button, Qt::LeftButton);
        return bannerAfter(before);
    }
    const std::vector<MailContact>& stored() const { return model->workspace().contacts(); }

    // Types the text; what the keyboard cannot type comes in as an input method would commit it.
    void type(QLineEdit* field, const QString& text) {
        field->clear();
        bool ascii = true;
        // One character from 0x80 up sends the whole text through insert(): "Ann Lee" is typed key
        // by key, "Renée" goes in at once.
        for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii) QTest::keyClicks(field, text);
        else field->insert(text);
    }

    // Clicks a point of a list row (a rectangle of the row's geometry).
    void clickRow(int row, const std::function<QRectF(const ContactRowGeometry&)>& part) {
        QListView* list = page->listView();
        // visualRect answers in viewport coordinates, which is why the click goes to the viewport
        // and not to the list. The row must be scrolled into view, or the point lies outside.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        const QPointF at = part(ContactRowDelegate::geometry(QRectF(rect))).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.toPoint());
    }

    std::unique_ptr<ContactsManagerView> page;
    std::vector<Banner> banners;
    QTemporaryDir files;

private:
    static void execute(const std::string& sql) {
        sqlite::Database db;
        db.open(StorageLocationManager::activeDatabaseURL().string());
        // Another connection may hold the lock; wait up to 5000 ms for it instead of failing at
        // once.
        db.exec("PRAGMA busy_timeout = 5000;");
        db.exec(sql);
    }
};

inline Banner info(const char* text) { return {QString::fromUtf8(text), false}; }
inline Banner error(const char* text) { return {QString::fromUtf8(text), true}; }

} // namespace tessary::testing
