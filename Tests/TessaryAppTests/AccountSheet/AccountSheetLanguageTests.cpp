// The sheet in the person's language and on their screen: no Chinese text left in English or
// Japanese in any state of the form (visible texts, tooltips, accessible names, the clear-text
// question), the parts that must show whole, the test result brought into view and dropped when
// what it tested changes, the sheet under the privacy lock, and whole-screen screenshots in the
// three languages at the main window's default and minimum size, under
// build/screenshots/accountsheet.
#include "AccountSheetFixture.h"

#include "Localization/TranslationTable.h"
#include "LockIntents.h"
#include "MailModelBuilders.h"
#include "ScreenshotChecks.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/AccountSheet/AccountCredentialsSection.h"
#include "Views/AccountSheet/AccountSheetParts.h"
#include "Views/DesignSystem/CleanAccordionCard.h"
#include "Views/DesignSystem/ModernInputField.h"
#include "Views/DesignSystem/ProviderMonogram.h"
#include "Views/MainWindow/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

#include <set>

namespace tessary::testing {
namespace {

// Covers Extension A, the unified ideographs and the compatibility ideographs. U+4E2D falls in the
// second range, while the kana U+3042 falls in none of them, and expectNoChinese relies on that
// difference to tell Chinese from Japanese.
bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}
// Hiragana and katakana are neighbouring blocks, so one range takes both. The range also holds the
// long vowel mark U+30FC, so a text with that mark counts as having kana.
bool isKana(char32_t c) { return c >= 0x3040 && c <= 0x30FF; }
// Han, kana, CJK punctuation and full-width forms.
bool isCJK(char32_t c) { return isHan(c) || isKana(c) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF); }

// Every text the sheet (and a question it asks) shows or tells assistive technology, with the
// widget it came from.
std::vector<std::pair<QString, QString>> shownTexts(QWidget& sheet) {
    // The first of each pair is "objectName/ClassName" for the failure message, the second is the
    // text itself.
    std::vector<std::pair<QString, QString>> texts;
    const auto add = [&](const QWidget* from, const QString& text) {
        // Empty texts are dropped here, so the count in expectNoChinese stands for texts that were
        // really read.
        if (!text.isEmpty()) texts.emplace_back(from->objectName() + QLatin1Char('/') + QLatin1String(from->metaObject()->className()), text);
    };
    add(&sheet, sheet.windowTitle());
    // The search is recursive, so a message box that is a child of the sheet is read along with
    // the form. The sheet itself is not among its own children, which is why its title is added
    // separately above.
    for (QWidget* widget : sheet.findChildren<QWidget*>()) {
        // Folded parts of the form are skipped here. A caller that wants the guide or the server
        // settings checked has to open them first.
        if (!widget->isVisible()) continue;
        add(widget, widget->toolTip());
        add(widget, widget->accessibleName());
        add(widget, widget->accessibleDescription());
        if (auto* text = qobject_cast<SheetText*>(widget)) add(widget, text->text());
        if (auto* label = qobject_cast<QLabel*>(widget)) add(widget, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(widget, button->text());
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            add(widget, edit->placeholderText());
            // A field that masks its input shows no readable text, so its content is left out; its
            // placeholder is still read.
            if (edit->echoMode() == QLineEdit::Normal) add(widget, edit->text());
        }
        // The entries of a closed picker are not on screen yet, but a click would show them, so
        // the whole list is read and not just the current entry.
        if (auto* picker = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < picker->count(); ++i) add(widget, picker->itemText(i));
        if (auto* mark = qobject_cast<ProviderMonogram*>(widget)) add(widget, mark->displayedText());
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            add(widget, box->windowTitle());
            add(widget, box->text());
        }
    }
    return texts;
}

// English holds no CJK character at all. Japanese holds no Chinese: a text with Han characters
// also has kana, or is a Japanese text of the table or a Japanese name of the application.
void expectNoChinese(QWidget& sheet, AppLanguage language, const char* state) {
    // Kanji-only Japanese words cannot be told from Chinese by their characters, so they are
    // accepted by exact match of the whole text. The localizedName calls take no language, so the
    // caller must have set the preference to the language it checks. The English branch does not
    // read this set.
    std::set<QString> japaneseTexts;
    for (const TranslationRow& row : translationRows()) japaneseTexts.insert(QString::fromUtf8(row.japanese));
    for (SecurityMode mode : allCases<SecurityMode>()) japaneseTexts.insert(localizedName(mode));
    for (AuthMethod method : allCases<AuthMethod>()) japaneseTexts.insert(localizedName(method));
    for (AccountColor color : allCases<AccountColor>()) japaneseTexts.insert(localizedName(color));
    int checked = 0;
    for (const auto& [from, text] : shownTexts(sheet)) {
        ++checked;
        bool han = false, kana = false, cjk = false;
        for (char32_t c : text.toUcs4()) {
            han = han || isHan(c);
            kana = kana || isKana(c);
            cjk = cjk || isCJK(c);
        }
        // In English one full-width bracket is enough to fail. In Japanese a text without Han
        // passes, and so does "保存する", which has Han and kana; "保存" passes if it is exactly one of
        // the collected texts, and "添加邮箱账号", with Han and no kana, fails unless it is one of them.
        if (language == AppLanguage::en)
            EXPECT_FALSE(cjk) << state << " " << from.toStdString() << ": " << text.toStdString();
        else
            EXPECT_TRUE(!han || kana || japaneseTexts.count(text))
                << state << " " << from.toStdString() << ": " << text.toStdString();
    }
    // Without a floor on the count, a sheet that was hidden or still empty would pass with nothing
    // read.
    EXPECT_GT(checked, 30) << state;
}

class AccountSheetOnScreen : public AccountSheetTest {
protected:
    void TearDown() override {
        // The window was built over *model, so it goes before the base fixture's teardown runs.
        window.reset();
        // The default locale belongs to the whole process. The port test changes it, and it must
        // not carry over into later tests.
        QLocale::setDefault(QLocale::c());
        AccountSheetTest::TearDown();
    }
    // The main window over one stored account.
    MainWindow& showWindow(QSize size = {1260, 780}) {
        // The account is put in place before the window is built, so the window finds it from the
        // start.
        startOver({makeAccount(1)});
        return openWindow(size);
    }
    // Builds the window over the model as it stands. It is separate from showWindow so that a test
    // can prepare the model its own way in between, as the privacy lock test does.
    MainWindow& openWindow(QSize size = {1260, 780}) {
        window = std::make_unique<MainWindow>(*model);
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }
    // Asks through the view model, as the program does, and waits until the window has built and
    // shown the sheet. It also sets `sheet`, which inView reads. After a timeout the result can be
    // null, so callers assert it before use.
    AddAccountSheet* present(std::optional<MailAccount> editing = std::nullopt) {
        if (editing)
            model->presentation().editAccount(*editing);
        else
            model->presentation().showAddAccount();
        EXPECT_TRUE(waitUntil([&] { return window->accountSheet() && window->accountSheet()->isVisible(); }));
        sheet = window->accountSheet();
        return window->accountSheet();
    }
    // Ends the request and waits until the window has let go of the sheet. `sheet` is not
    // reassigned here, so inView must not be called again before the next sheet has been stored in
    // it.
    void dismiss() {
        model->presentation().dismissAccountSheet();
        EXPECT_TRUE(waitUntil([&] { return !window->accountSheet(); }));
    }
    // Whether `widget` lies wholly inside the sheet's scrolling form as it shows now.
    bool inView(QWidget* widget) const {
        auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("accountSheetScroll"));
        const QRect shown = scroll->viewport()->rect();
        // mapTo gives the position after scrolling: a card 900 pixels down a form scrolled by 700
        // sits at 200. In a viewport 500 high, a card at 420 with height 100 ends at 520 and is
        // not in view. A card taller than the viewport can never be.
        const QRect at(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
        return shown.contains(at);
    }
    // The details are Chinese on purpose. In the English and Japanese runs they pass
    // expectNoChinese if the sheet translates them, and fail if it shows them as they are.
    static ConnectionTestResult passedResult() {
        ConnectionTestResult result;
        result.imapSuccess = true;
        result.imapDetail = "IMAP 连接与收件箱验证成功（发现 5 个文件夹）";
        result.imapFolderCount = 5;
        result.smtpSuccess = true;
        result.smtpDetail = "SMTP 发信服务认证成功";
        return result;
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(AccountSheetOnScreen, EnglishAndJapaneseShowNoChineseInAnyStateOfTheForm) {
    // Simplified Chinese is left out because Chinese text is what belongs there.
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ja}) {
        SCOPED_TRACE(std::string(rawValue(language)));
        // Set before the window is built, so that the window and the sheet are created in this
        // language from the start.
        L10n::shared().setPreference(language);
        showWindow();

        // Adding on the first preset, its guide and the server settings open, no encryption chosen,
        // and the question a test then asks.
        AddAccountSheet* adding = present();
        ASSERT_TRUE(adding);
        AccountSheetForm& form = adding->form();
        // Both folds are opened because shownTexts reads visible widgets alone.
        form.setShowAuthGuide(true);
        form.setShowAdvancedServer(true);
        form.setEmailAddress(QStringLiteral("li.lei@qq.com"));
        form.setPassword(QStringLiteral("secret"));
        // With no encryption on the IMAP side, pressing the test button brings up the clear-text
        // question that is checked next.
        form.setImapSecurity(SecurityMode::none);
        spinFor(100ms);
        expectNoChinese(*adding, language, "qq preset");
        button("accountSheetTest")->click();
        ASSERT_TRUE(waitUntil([&] { return clearTextQuestion() != nullptr; }));
        expectNoChinese(*adding, language, "clear-text question");
        // Answering with cancel closes the question, so the preset rounds below start on the plain
        // form and their texts are not mixed with those of the box.
        clearTextQuestion()->findChild<QPushButton*>(QStringLiteral("clearTextCancel"))->click();
        ASSERT_TRUE(waitUntil([&] { return clearTextQuestion() == nullptr; }));

        // Every preset of the list with its guide, by hand.
        for (const auto& group : AccountSheetForm::providerGroups()) {
            for (const std::string& id : group.presetIds) {
                SCOPED_TRACE(id);
                QTest::mouseClick(child<QWidget>(("presetRow_" + id).c_str()), Qt::LeftButton);
                // Set again after each pick, so the guide is open for the check whatever picking a
                // preset does to it.
                form.setShowAuthGuide(true);
                spinFor(50ms);
                expectNoChinese(*adding, language, id.c_str());
            }
        }
        // Browser sign-in with the user's own client, for each provider description.
        for (const char* id : {"outlook", "gmail", "custom"}) {
            SCOPED_TRACE(id);
            // Here the form is driven directly and not by clicks, since the texts of the sign-in
            // state are the subject and not the way to reach it.
            form.pickPreset(ProviderCatalog::preset(id));
            form.setAuthMethod(AuthMethod::oauth2);
            form.setUseCustomOAuthClient(true);
            form.setShowAuthGuide(true);
            form.setOauthError(std::nullopt);
            spinFor(50ms);
            expectNoChinese(*adding, language, id);
        }
        dismiss();

        // Editing, the server moved, and a test that passed.
        MailAccount edited = makeAccount(8);
        // The account names a known provider while its IMAP host is then changed to another one,
        // which puts the form in the state where server and preset disagree.
        edited.providerId = "netease-163";
        AddAccountSheet* editing = present(edited);
        ASSERT_TRUE(editing);
        editing->form().setImapHost(QStringLiteral("imap.elsewhere.example"));
        editing->form().setTestResult(passedResult());
        spinFor(100ms);
        // Makes sure the result card exists before the texts are read; without it the check could
        // pass with no result text on the sheet.
        ASSERT_TRUE(editing->findChild<QWidget*>(QStringLiteral("accountSheetResultCard")));
        expectNoChinese(*editing, language, "editing");
        dismiss();
        // The next round starts the model over in showWindow, and no window should still be
        // holding the model then.
        window.reset();
    }
}

TEST_F(AccountSheetOnScreen, TheEncryptionPickersShowTheirWholeTextsInEveryLanguage) {
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::en, AppLanguage::ja}) {
        SCOPED_TRACE(std::string(rawValue(language)));
        L10n::shared().setPreference(language);
        showWindow();
        AddAccountSheet* adding = present();
        ASSERT_TRUE(adding);
        adding->form().setShowAdvancedServer(true);
        spinFor(100ms);
        for (const char* name : {"accountSheetImapSecurity", "accountSheetSmtpSecurity"}) {
            auto* picker = child<QComboBox>(name);
            ASSERT_TRUE(picker && picker->isVisible());
            // The option is filled by hand so that the style can be asked about entries that are
            // not selected. initFrom copies the picker's rectangle, font metrics and state, on
            // which the answer depends.
            QStyleOptionComboBox option;
            option.initFrom(picker);
            for (int i = 0; i < picker->count(); ++i) {
                option.currentText = picker->itemText(i);
                // Room for the longest option beside the arrow, as the picker itself measures it.
                const QRect textRoom = picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                       QStyle::SC_ComboBoxEditField, picker);
                // Compares the style's text area with the text's own width. An entry 130 pixels
                // wide in an area of 120 would be cut off on screen and fails here, even when it
                // is not the current entry.
                EXPECT_GE(textRoom.width(), picker->fontMetrics().horizontalAdvance(picker->itemText(i)))
                    << name << ": " << picker->itemText(i).toStdString();
            }
            // The host field keeps room to be typed into.
            EXPECT_GE(child<QLineEdit>("accountSheetImapHost")->width(), 120);
        }
        dismiss();
        window.reset();
    }
}

TEST_F(AccountSheetOnScreen, PortsShowAsPlainNumbersWhateverTheLocale) {
    // This locale groups thousands, so a port formatted through it would read "10,993". TearDown
    // puts the default back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    showWindow();
    AddAccountSheet* adding = present();
    ASSERT_TRUE(adding);
    adding->form().setShowAdvancedServer(true);
    // Five digits are needed to show the difference: a port such as 993 looks the same with and
    // without grouping.
    adding->form().setImapPort(10993);
    adding->form().setSmtpPort(10465);
    EXPECT_EQ(child<QLineEdit>("accountSheetImapPort")->text(), QStringLiteral("10993"));
    EXPECT_EQ(child<QLineEdit>("accountSheetSmtpPort")->text(), QStringLiteral("10465"));
    // Typed with a separator it is no port.
    auto* port = child<QLineEdit>("accountSheetImapPort");
    // Under this locale a locale-aware parser would read "1,143" as 1143. The port staying at
    // 10993 shows that the text was refused and not converted.
    port->setText(QStringLiteral("1,143"));
    // setText does not emit editingFinished, so the signal that ends a person's edit is sent by
    // hand.
    emit port->editingFinished();
    EXPECT_EQ(adding->form().imapPort(), 10993);
    // The same digits without the comma are taken, so the comma alone was the reason for the
    // refusal above.
    port->setText(QStringLiteral("1143"));
    emit port->editingFinished();
    EXPECT_EQ(adding->form().imapPort(), 1143);
}

TEST_F(AccountSheetOnScreen, TheResultComesIntoViewAndGoesWhenWhatItTestedChanges) {
    showWindow();
    AddAccountSheet* adding = present();
    ASSERT_TRUE(adding);
    // The result comes from a real run of the connection test and not from setTestResult, hence
    // the long wait below.
    fillRigAccount("u61", SecurityMode::implicitTLS, SMTPRig::Listener::tls);
    // Opening both folds makes the form long. Together with the scroll back to the top, this
    // leaves the result a way to travel before it is in view.
    adding->form().setShowAdvancedServer(true);
    adding->form().setShowAuthGuide(true);
    spinFor(200ms);
    auto* scroll = adding->findChild<QScrollArea*>(QStringLiteral("accountSheetScroll"));
    scroll->verticalScrollBar()->setValue(0);
    button("accountSheetTest")->click();
    ASSERT_TRUE(waitUntil([&] { return adding->form().testResult().has_value(); }, 60s));
    QWidget* card = nullptr;
    // The card is looked up anew on each poll, because it may appear after the form has its result
    // and the scrolling may take longer still.
    ASSERT_TRUE(waitUntil([&] {
        card = adding->findChild<QWidget*>(QStringLiteral("accountSheetResultCard"));
        return card && card->isVisible() && inView(card);
    })) << "scrolled to " << scroll->verticalScrollBar()->value() << " of " << scroll->verticalScrollBar()->maximum();
    // Proves that the form moved. Without this, a card that happened to fit at the top would also
    // satisfy the wait.
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);

    // A name or a colour is not what was tested: the result stays.
    adding->form().setDisplayName(QStringLiteral("Renamed"));
    adding->form().setColor(AccountColor::green);
    EXPECT_TRUE(adding->form().testResult().has_value());
    // Each setting the test used drops it.
    struct Change {
        const char* name;
        std::function<void(AccountSheetForm&)> apply;
    };
    // Each value has to differ from what fillRigAccount sets, or the setter would have nothing to
    // change. The port is therefore counted up from its current value, and the security goes from
    // implicit TLS to STARTTLS.
    const Change changes[] = {
        {"IMAP port", [](AccountSheetForm& f) { f.setImapPort(f.imapPort() + 1); }},
        {"SMTP host", [](AccountSheetForm& f) { f.setSmtpHost(QStringLiteral("smtp.elsewhere.example")); }},
        {"IMAP security", [](AccountSheetForm& f) { f.setImapSecurity(SecurityMode::startTLS); }},
        {"password", [](AccountSheetForm& f) { f.setPassword(QStringLiteral("another")); }},
        {"login name", [](AccountSheetForm& f) { f.setUsername(QStringLiteral("someone-else")); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Filled in again because the previous round left one setting wrong, and because each
        // change needs a fresh result that it can drop.
        fillRigAccount("u61", SecurityMode::implicitTLS, SMTPRig::Listener::tls);
        button("accountSheetTest")->click();
        ASSERT_TRUE(waitUntil([&] { return adding->form().testResult().has_value(); }, 60s));
        change.apply(adding->form());
        // Checked with no waiting in between: the result must be gone when the setter returns, and
        // its card with it, so an outdated success is not shown even briefly.
        EXPECT_FALSE(adding->form().testResult().has_value());
        EXPECT_FALSE(adding->findChild<QWidget*>(QStringLiteral("accountSheetResultCard")));
    }
}

TEST_F(AccountSheetOnScreen, PickingTheCustomPresetTakesTheServersOfAnUnknownDomain) {
    struct Case {
        const char* name;
        std::function<void(AccountSheetForm&)> before;
        const char* address;
        const char* imapHost;
        const char* smtpHost;
    };
    const Case cases[] = {
        {"detected, then another domain", [](AccountSheetForm&) {}, "li@uni.example", "imap.uni.example", "smtp.uni.example"},
        {"custom picked first", [](AccountSheetForm& f) { f.pickPreset(ProviderCatalog::preset("custom")); }, "li@uni.example",
         "imap.uni.example", "smtp.uni.example"},
        {"163 picked, then custom", [](AccountSheetForm& f) {
             f.pickPreset(ProviderCatalog::preset("netease-163"));
             f.pickPreset(ProviderCatalog::preset("custom"));
         },
         "li@uni.example", "imap.uni.example", "smtp.uni.example"},
        {"a typed server stays", [](AccountSheetForm& f) {
             f.pickPreset(ProviderCatalog::preset("custom"));
             f.setImapHost(QStringLiteral("mail.uni.example"));
         },
         "li@uni.example", "mail.uni.example", "smtp.uni.example"},
        {"an enterprise preset keeps its servers", [](AccountSheetForm& f) { f.pickPreset(ProviderCatalog::preset("tencent-exmail")); },
         "li@uni.example", "imap.exmail.qq.com", "smtp.exmail.qq.com"},
    };
    showWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new sheet, since hosts typed or picked in one case would decide the
        // next.
        AddAccountSheet* adding = present();
        ASSERT_TRUE(adding);
        adding->form().setEmailAddress(QStringLiteral("li@163.com"));
        c.before(adding->form());
        // Typed into the address field as a person types it.
        ModernInputField* address = child<ModernInputField>("accountSheetAddress");
        address->lineEdit()->selectAll();
        QTest::keyClicks(address->lineEdit(), QString::fromUtf8(c.address));
        EXPECT_EQ(adding->form().imapHost(), QString::fromUtf8(c.imapHost));
        EXPECT_EQ(adding->form().smtpHost(), QString::fromUtf8(c.smtpHost));
        // The form holding the right host is not enough; the field on screen has to show it as
        // well.
        EXPECT_EQ(child<QLineEdit>("accountSheetImapHost")->text(), QString::fromUtf8(c.imapHost));
        dismiss();
    }
    // The address first, then the custom preset by hand: its servers follow the domain.
    AddAccountSheet* adding = present();
    adding->form().setEmailAddress(QStringLiteral("li@uni.example"));
    QTest::mouseClick(child<QWidget>("presetRow_qq"), Qt::LeftButton);
    // Confirms that the hosts have left the domain's values. Otherwise the checks after the custom
    // pick could pass on values that were never replaced.
    ASSERT_EQ(adding->form().imapHost(), QStringLiteral("imap.qq.com"));
    QTest::mouseClick(child<QWidget>("presetRow_custom"), Qt::LeftButton);
    EXPECT_EQ(adding->form().imapHost(), QStringLiteral("imap.uni.example"));
    EXPECT_EQ(adding->form().smtpHost(), QStringLiteral("smtp.uni.example"));
}

TEST_F(AccountSheetOnScreen, TheSheetsHideUnderThePrivacyLockKeepWhatWasTypedAndSaveNothing) {
    // The test checks that the store takes no account, so the window's account is one listed
    // without a store row, which no reload produces.
    startOver({});
    MailViewModelProbe::setAccounts(*model, {makeAccount(1)});
    openWindow();
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "adding");
        MailAccount stored = makeAccount(9);
        // Loopback addresses, so that a save which got past the lock would not contact a server
        // outside this machine.
        stored.imapHost = "127.0.0.1";
        stored.imapPort = 1;
        stored.smtpHost = "127.0.0.1";
        stored.smtpPort = 1;
        AddAccountSheet* shown = editing ? present(stored) : present();
        ASSERT_TRUE(shown);
        AccountSheetForm& form = shown->form();
        if (!editing) {
            form.pickPreset(ProviderCatalog::preset("custom"));
            form.setImapHost(QStringLiteral("127.0.0.1"));
            form.setImapPort(1);
            form.setSmtpHost(QStringLiteral("127.0.0.1"));
            form.setSmtpPort(1);
        }
        form.setEmailAddress(QStringLiteral("typed@before.lock"));
        form.setPassword(QStringLiteral("typed-secret"));
        // Saving must be possible before the lock. If the button were disabled, the later check
        // that nothing was saved would prove nothing about the lock.
        ASSERT_TRUE(button("accountSheetSave")->isEnabled());

        // The sheet has to be hidden as soon as this call returns, so no event loop turn is
        // allowed before the next check.
        model->lock().lockNow();
        EXPECT_FALSE(shown->isVisible());
        // Return, the sheet's default action, saves nothing while locked.
        QTest::keyClick(shown, Qt::Key_Return);
        bool done = false;
        // Calls the save directly as well, past the button and the key, so the lock has to be
        // respected by saveAndDismiss itself. The lambda is kept in a variable because a coroutine
        // reaches its captures through the closure, which must live until `done` is set.
        auto save = [&]() -> QCoro::Task<> {
            co_await shown->saveAndDismiss();
            done = true;
        };
        save();
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // Leaves time for work that the Return key may have started to reach the store or bring
        // the sheet back.
        spinFor(300ms);
        EXPECT_TRUE(store->fetchAccounts().empty());
        EXPECT_FALSE(form.isSaving());
        EXPECT_FALSE(shown->isVisible());

        unlocked(*model);
        ASSERT_TRUE(waitUntil([&] { return shown->isVisible(); }));
        // The same sheet object returns, not a new one filled with copied values; the checks that
        // follow look at both the form and its visible field.
        EXPECT_EQ(window->accountSheet(), shown);
        EXPECT_EQ(form.emailAddress(), QStringLiteral("typed@before.lock"));
        EXPECT_EQ(child<ModernInputField>("accountSheetAddress")->text(), QStringLiteral("typed@before.lock"));
        dismiss();
    }

    // Asked for while locked, the sheet waits for the unlock; so does the question it was asking.
    model->lock().lockNow();
    model->presentation().showAddAccount();
    ASSERT_TRUE(waitUntil([&] { return window->accountSheet() != nullptr; }));
    // The sheet already exists at this point, so the pause gives it the chance to show itself by
    // mistake.
    spinFor(200ms);
    EXPECT_FALSE(window->accountSheet()->isVisible());
    unlocked(*model);
    ASSERT_TRUE(waitUntil([&] { return window->accountSheet()->isVisible(); }));
    // present() cannot be used here, as it waits for a visible sheet and the lock prevents that;
    // `sheet` is set by hand instead.
    sheet = window->accountSheet();
    AccountSheetForm& form = sheet->form();
    form.pickPreset(ProviderCatalog::preset("custom"));
    // The .invalid domain is reserved and does not resolve, so these hosts lead to no real mail
    // server.
    form.setEmailAddress(QStringLiteral("li@mail.invalid"));
    form.setImapHost(QStringLiteral("imap.mail.invalid"));
    form.setImapSecurity(SecurityMode::none);
    form.setSmtpHost(QStringLiteral("smtp.mail.invalid"));
    form.setPassword(QStringLiteral("secret"));
    button("accountSheetSave")->click();
    ASSERT_TRUE(waitUntil([&] { return clearTextQuestion() != nullptr; }));
    // The pointer is kept across the lock to show that the same question comes back, still waiting
    // for its answer.
    QMessageBox* question = clearTextQuestion();
    model->lock().lockNow();
    EXPECT_FALSE(question->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    unlocked(*model);
    ASSERT_TRUE(waitUntil([&] { return question->isVisible() && sheet->isVisible(); }));
    // Cancelling ends the save that asked the question, which is why the store must still be empty
    // afterwards.
    question->findChild<QPushButton*>(QStringLiteral("clearTextCancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return clearTextQuestion() == nullptr; }));
    EXPECT_TRUE(store->fetchAccounts().empty());
}

TEST_F(AccountSheetOnScreen, ScreenshotsInTheThreeLanguagesAtTheDefaultAndTheMinimumSize) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/accountsheet");
    QDir().mkpath(folder);
    struct Size {
        const char* name;
        QSize size;
    };
    const Size sizes[] = {{"default", {1260, 780}}, {"minimum", {MainWindow::kMinimumWidth, MainWindow::kMinimumHeight}}};
    for (AppLanguage language : {AppLanguage::zhHans, AppLanguage::en, AppLanguage::ja}) {
        for (const Size& size : sizes) {
            const QString name = QStringLiteral("%1-%2").arg(QString::fromLatin1(rawValue(language)), QLatin1String(size.name));
            SCOPED_TRACE(name.toStdString());
            L10n::shared().setPreference(language);
            showWindow(size.size);
            // A layout that needs more room than asked for would enlarge the window, so at the
            // minimum size this shows that the contents really fit.
            EXPECT_EQ(window->size(), size.size);
            AddAccountSheet* adding = present();
            ASSERT_TRUE(adding);
            AccountSheetForm& form = adding->form();
            form.setEmailAddress(QStringLiteral("li.lei@uni.example"));
            form.setPassword(QStringLiteral("secret"));
            form.setShowAdvancedServer(true);
            form.setImapPort(10993);
            form.setSmtpSecurity(SecurityMode::none);
            form.setTestResult(passedResult());
            spinFor(400ms); // the cards' fades and the scroll to the result
            QWidget* card = adding->findChild<QWidget*>(QStringLiteral("accountSheetResultCard"));
            ASSERT_TRUE(card);
            EXPECT_TRUE(inView(card));
            EXPECT_FALSE(button("accountSheetSave")->text().contains(QLatin1Char('_')));
            const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
            // Runs ImageMagick's import on the root window, so the picture shows the sheet as it
            // appears among everything else on the X display. The test needs that tool and a
            // display; a tool that cannot be started gives a negative code and fails here.
            ASSERT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
            const QImage screen(path);
            // Cropped to the part inside the screen, because copying beyond the image's edge would
            // add blank pixels. That the sheet does not reach past the edge is checked separately
            // below.
            const QImage shown = screen.copy(adding->frameGeometry().intersected(screen.rect()));
            expectDrawn(shown, name);
            // The whole sheet is on the screen.
            EXPECT_TRUE(screen.rect().contains(adding->frameGeometry())) << name.toStdString();
            dismiss();
            window.reset();
        }
    }
}

} // namespace
} // namespace tessary::testing
