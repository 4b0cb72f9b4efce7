// The contacts page in light and dark, kept as screenshots under build/screenshots/contacts for a
// look by eye: a filled address book with VIP marks, groups and notes, and the empty page.
#include "ContactsPageFixture.h"

#include "ScreenshotChecks.h"

#include <QDir>

namespace tessary::testing {
namespace {

// Renders the page with the same address book in two looks and saves a filled and an empty picture
// of each as PNG. Each round opens the page, grabs it, picks a group without members and grabs it
// again, while checks on size, scheme and the share of differing pixels catch gross failures
// without a look by eye. A round ends by rebuilding the workspace, because open() seeds and starts
// it anew.
QImage saveShot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/contacts");
    QDir().mkpath(folder);
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    return image;
}

// Names in several scripts, one empty name, and rows with and without notes and VIP marks, so the
// different forms of a row show in one picture.
std::vector<MailContact> addressBook() {
    return {contact("王芳", "wang.fang@example.cn", "客户", true, "季度报价对接人"),
            contact("Ann Lee", "ann.lee@example.com", "VIP", true),
            contact("张伟", "zhang.wei@example.cn", "同事", false, "周会"),
            contact("", "billing@vendor.example", "供应商"),
            contact("Renée Dupont", "renee@example.fr", "Clients"),
            contact("李娜", "li.na@example.cn", "同事"),
            contact("Yuki Sato", "yuki@example.jp", "常用联系人", false, "東京オフィス")};
}

TEST_F(ContactsPage, ScreenshotsLightAndDark) {
    const struct {
        VisualVibe vibe;
        ColorScheme scheme;
        const char* name;
    } looks[] = {{VisualVibe::swiss, ColorScheme::light, "contacts-swiss-light"},
                 {VisualVibe::oceanMidnight, ColorScheme::dark, "contacts-ocean-dark"}};
    QImage previous;
    for (const auto& look : looks) {
        ContactsManagerView& p = open(addressBook(), {EmailAddress{.name = "Old Friend", .address = "friend@example.org"}},
                                      look.scheme, look.vibe);
        spinFor(std::chrono::milliseconds(300)); // the backdrop's fade
        const QString name = QString::fromLatin1(look.name);
        const QImage shot = saveShot(p, name);
        expectDrawn(shot, name, QSize(1100, 820));
        expectScheme(shot, look.scheme == ColorScheme::dark, name);
        // The first round has nothing to compare with; the second must differ from it by more than
        // 0.05, or the new look did not take hold.
        if (!previous.isNull()) {
            EXPECT_GT(differingShare(previous, shot), 0.05) << name.toStdString();
        }
        previous = shot;

        // None of the seven contacts belongs to this group, so the list has no rows left.
        p.selectGroup(QStringLiteral("Nobody"));
        spinFor(std::chrono::milliseconds(50));
        const QImage empty = saveShot(p, name + QStringLiteral("-empty"));
        expectDrawn(empty, name, QSize(1100, 820));
        EXPECT_GT(differingShare(shot, empty), 0.02) << name.toStdString() << ": the empty card looks as the list";
        // The page goes before the model it shows. The last SetUp leaves a fresh workspace for the
        // fixture's own TearDown to take down.
        page.reset();
        model.reset();
        seed.reset();
        StoredWorkspace::TearDown();
        StoredWorkspace::SetUp();
        banners.clear();
    }
}

} // namespace
} // namespace tessary::testing
