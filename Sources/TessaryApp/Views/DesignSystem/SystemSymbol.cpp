// The symbol table and its drawing. Names unknown to the table draw nothing rather than a
// stray ligature text.
#include "Views/DesignSystem/SystemSymbol.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace tessary::SystemSymbol {
namespace {

// Sorted by name for the binary search.
constexpr Entry kTable[] = {
    {"antenna.radiowaves.left.and.right", "sensors"},
    {"app.badge", "notifications_active"},
    {"archivebox", "archive"},
    {"archivebox.fill", "archive"},
    {"arrow.clockwise", "refresh"},
    {"arrow.counterclockwise", "undo"},
    {"arrow.down.circle", "arrow_circle_down"},
    {"arrow.down.circle.fill", "arrow_circle_down"},
    {"arrow.down.doc.fill", "file_download"},
    {"arrow.down.right.and.arrow.up.left", "close_fullscreen"},
    {"arrow.down.to.line", "vertical_align_bottom"},
    {"arrow.right", "arrow_forward"},
    {"arrow.triangle.2.circlepath", "sync"},
    {"arrow.triangle.2.circlepath.circle.fill", "change_circle"},
    {"arrow.up.arrow.down", "swap_vert"},
    {"arrow.up.circle", "arrow_circle_up"},
    {"arrow.up.forward.app", "open_in_new"},
    {"arrow.up.left.and.arrow.down.right", "open_in_full"},
    {"arrow.uturn.backward.circle", "undo"},
    {"arrow.uturn.right.circle", "redo"},
    {"arrowshape.turn.up.left", "reply"},
    {"arrowshape.turn.up.left.2", "reply_all"},
    {"arrowshape.turn.up.right", "forward"},
    {"bell.badge", "notifications_active"},
    {"bell.badge.fill", "notifications_active"},
    {"bell.fill", "notifications"},
    {"bell.slash", "notifications_off"},
    {"bold", "format_bold"},
    {"bolt.horizontal.circle.fill", "offline_bolt"},
    {"bolt.slash", "flash_off"},
    {"book.pages", "menu_book"},
    {"bookmark", "bookmark_border"},
    {"bookmark.badge.plus", "bookmark_add"},
    {"bookmark.fill", "bookmark"},
    {"bubble.left.and.bubble.right", "forum"},
    {"bubble.left.and.bubble.right.fill", "forum"},
    {"calendar.badge.clock", "schedule_send"},
    {"calendar.badge.plus", "event"},
    {"camera.macro", "local_florist"},
    {"chart.bar.doc.horizontal.fill", "slideshow"},
    {"checklist", "checklist"},
    {"checkmark", "check"},
    {"checkmark.circle.fill", "check_circle"},
    {"checkmark.icloud", "cloud_done"},
    {"checkmark.message.fill", "mark_chat_read"},
    {"checkmark.seal", "verified"},
    {"checkmark.seal.fill", "verified"},
    {"checkmark.shield", "verified_user"},
    {"checkmark.shield.fill", "verified_user"},
    {"chevron.down", "expand_more"},
    {"chevron.left", "chevron_left"},
    {"chevron.left.forwardslash.chevron.right", "code"},
    {"chevron.right", "chevron_right"},
    {"chevron.up", "expand_less"},
    {"chevron.up.chevron.down", "unfold_more"},
    {"circle", "radio_button_unchecked"},
    {"circle.lefthalf.filled", "contrast"},
    {"clock", "schedule"},
    {"clock.arrow.2.circlepath", "update"},
    {"clock.arrow.circlepath", "history"},
    {"clock.badge.checkmark", "alarm_on"},
    {"clock.badge.checkmark.fill", "alarm_on"},
    {"clock.fill", "watch_later"},
    {"command", "terminal"}, // the palette: this desktop has no Command key to picture
    {"cpu", "memory"},
    {"cpu.fill", "memory"},
    {"doc", "insert_drive_file"},
    {"doc.on.doc", "content_copy"},
    {"doc.plaintext.fill", "receipt_long"},
    {"doc.richtext", "article"},
    {"doc.richtext.fill", "article"},
    {"doc.text", "description"},
    {"doc.text.fill", "description"},
    {"doc.zipper", "folder_zip"},
    {"ellipsis", "more_horiz"},
    {"ellipsis.circle", "more_horiz"},
    {"envelope", "mail_outline"},
    {"envelope.badge", "mark_email_unread"},
    {"envelope.badge.fill", "mark_email_unread"},
    {"envelope.badge.shield.half.filled", "gpp_good"},
    {"envelope.fill", "mail"},
    {"envelope.open", "drafts"},
    {"envelope.open.fill", "drafts"},
    {"exclamationmark.octagon.fill", "report"},
    {"exclamationmark.triangle.fill", "warning"},
    {"externaldrive.badge.icloud", "backup"},
    {"eye", "visibility"},
    {"eye.fill", "visibility"},
    {"eye.slash", "visibility_off"},
    {"folder", "folder_open"},
    {"folder.badge.plus", "create_new_folder"},
    {"folder.fill", "folder"},
    {"globe", "language"},
    {"hand.raised", "pan_tool"},
    {"hand.raised.slash", "do_not_touch"},
    {"highlighter", "format_color_fill"},
    {"icloud", "cloud_queue"},
    {"icloud.and.arrow.down", "cloud_download"},
    {"icloud.and.arrow.up.fill", "cloud_upload"},
    {"icloud.fill", "cloud"},
    {"info.circle", "info_outline"},
    {"info.circle.fill", "info"},
    {"internaldrive", "storage"},
    {"italic", "format_italic"},
    {"key", "key"},
    {"key.fill", "vpn_key"},
    {"key.viewfinder", "password"},
    {"keyboard", "keyboard"},
    {"leaf.fill", "eco"},
    {"line.3.horizontal.decrease.circle", "filter_list"},
    {"line.3.horizontal.decrease.circle.fill", "filter_list"},
    {"link", "link"},
    {"list.bullet", "format_list_bulleted"},
    {"list.bullet.rectangle", "view_list"},
    {"lock", "lock_outline"},
    {"lock.fill", "lock"},
    {"lock.laptopcomputer", "screen_lock_landscape"},
    {"lock.open", "lock_open"},
    {"lock.shield.fill", "admin_panel_settings"},
    {"macwindow.badge.plus", "open_in_new"},
    {"magnifyingglass", "search"},
    {"magnifyingglass.circle.fill", "manage_search"},
    {"mappin.and.ellipse", "place"},
    {"minus", "remove"},
    {"moon.stars", "dark_mode"},
    {"nosign", "block"},
    {"note.text", "sticky_note_2"},
    {"paintpalette", "palette"},
    {"paintpalette.fill", "palette"},
    {"paperclip", "attach_file"},
    {"paperclip.circle.fill", "attachment"},
    {"paperplane", "send"},
    {"paperplane.circle.fill", "send"},
    {"paperplane.fill", "send"},
    {"pencil", "edit"},
    {"pencil.and.outline", "edit_note"},
    {"person", "person_outline"},
    {"person.2", "people_outline"},
    {"person.2.fill", "people"},
    {"person.badge.key", "manage_accounts"},
    {"person.badge.plus", "person_add"},
    {"person.crop.circle.badge.plus", "person_add_alt"},
    {"person.crop.circle.fill", "account_circle"},
    {"photo", "image"},
    {"photo.badge.exclamationmark", "broken_image"},
    {"photo.badge.plus", "add_photo_alternate"},
    {"photo.fill", "image"},
    {"photo.on.rectangle.angled", "collections"},
    {"play.fill", "play_arrow"},
    {"plus", "add"},
    {"plus.circle", "add_circle_outline"},
    {"plus.circle.fill", "add_circle"},
    {"power", "power_settings_new"},
    {"printer", "print"},
    {"questionmark.circle", "help_outline"},
    {"questionmark.circle.fill", "help"},
    {"quote.opening", "format_quote"},
    {"rectangle.compress.vertical", "unfold_less"},
    {"safari", "explore"},
    {"safari.fill", "explore"},
    {"server.rack", "dns"},
    {"shield.slash", "remove_moderator"},
    {"shippingbox.fill", "local_shipping"},
    {"sidebar.left", "view_sidebar"},
    {"signature", "draw"},
    {"slider.horizontal.3", "tune"},
    {"sparkles", "auto_awesome"},
    {"sparkles.rectangle.stack", "auto_awesome_motion"},
    {"square.and.arrow.down", "download"},
    {"square.and.arrow.up", "ios_share"},
    {"square.and.pencil", "edit_note"},
    {"square.grid.2x2", "grid_view"},
    {"star", "star_border"},
    {"star.fill", "star"},
    {"star.slash", "star_outline"},
    {"strikethrough", "format_strikethrough"},
    {"sun.horizon.fill", "wb_twilight"},
    {"sun.max", "light_mode"},
    {"tablecells", "table_chart"},
    {"tablecells.fill", "table_chart"},
    {"tag", "sell"},
    {"tag.fill", "local_offer"},
    {"terminal", "terminal"},
    {"text.aligncenter", "format_align_center"},
    {"text.alignleft", "format_align_left"},
    {"text.alignright", "format_align_right"},
    {"text.append", "playlist_add"},
    {"text.quote", "format_quote"},
    {"textformat", "text_format"},
    {"textformat.abc", "sort_by_alpha"},
    {"textformat.size", "format_size"},
    {"textformat.size.larger", "text_increase"},
    {"textformat.size.smaller", "text_decrease"},
    {"ticket.fill", "confirmation_number"},
    {"touchid", "fingerprint"},
    {"translate", "translate"},
    {"trash", "delete_outline"},
    {"trash.fill", "delete"},
    {"tray", "inbox"},
    {"tray.2", "all_inbox"},
    {"tray.2.fill", "all_inbox"},
    {"tray.and.arrow.down", "move_to_inbox"},
    {"tray.fill", "inbox"},
    {"tray.full.fill", "markunread_mailbox"},
    {"underline", "format_underlined"},
    {"wand.and.stars", "auto_fix_high"},
    {"water.waves", "waves"},
    {"xmark", "close"},
    {"xmark.circle.fill", "cancel"},
    {"xmark.octagon.fill", "dangerous"},
    {"yensign.circle.fill", "currency_yen"},
};

// An icon font fills more of its em box than text glyphs do; this keeps symbols at the optical
// size of the text beside them.
constexpr qreal kTextToIconScale = 1.2;

// The font compiled into the program, registered with the application once, before the first
// symbol font is made; the system's copy of the same family serves only when that fails.
void registerBundledFont() {
    // The initialiser of a function-local static runs once, even when two threads arrive together,
    // so later calls of font() pay only for a check. A failed attempt is not repeated either: the
    // flag is set whichever way it went, and font() goes on to ask for the family by name.
    static const bool registered = [] {
        // The call gives -1 when the font cannot be loaded, while 0 is a valid id; that is why the
        // next line tests for id >= 0 and not for a nonzero id.
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kBundledFontResource));
        return id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QString::fromLatin1(kFontFamily));
    }();
    (void)registered;
}

} // namespace

// A view of constant static data: nothing is copied, and the span and the names in it stay valid
// for the whole run.
std::span<const Entry> table() { return kTable; }

// A binary search, so it depends on the rows being in byte order. The dot sorts before digits and
// letters, which puts "key.viewfinder" before "keyboard" and "text.quote" before "textformat". A
// row added out of place can go unfound, or hide others, with no error at compile time. Names are
// matched exactly, case included.
std::optional<std::string_view> ligature(std::string_view name) {
    // Finds the first row whose name is not less than the key, which need not be a match: "bell"
    // has no row of its own and lands on "bell.badge".
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), name,
                                     [](const Entry& entry, std::string_view key) { return entry.name < key; });
    // The end test has to come first, because the end iterator must not be dereferenced; "zebra"
    // sorts after the last row and arrives there. The name test then turns a mere neighbour, as
    // "bell.badge" is for "bell", into no result instead of a wrong symbol.
    if (it == std::end(kTable) || it->name != name) return std::nullopt;
    // The view points into a string literal, so a caller may keep it without copying the text.
    return it->ligature;
}

// Builds a new font at each call, from the size of the text beside the symbol and not from the
// size of the glyph. Registration comes first, so that the family name below can find the bundled
// font.
QFont font(qreal textPixelSize) {
    registerBundledFont();
    QFont iconFont(QString::fromLatin1(kFontFamily));
    // Pixel sizes are whole numbers and QFont accepts only those above zero. A text size of 16
    // gives 19.2 and is rounded to 19; a size of 0.3 gives 0.36, which rounds to 0 and is raised
    // to 1.
    iconFont.setPixelSize(std::max(1, qRound(textPixelSize * kTextToIconScale)));
    // Keeps Qt from borrowing glyphs from another family for characters this font lacks, which
    // would mix ordinary letters into a symbol.
    iconFont.setStyleStrategy(QFont::NoFontMerging);
    return iconFont;
}

// The symbol is drawn as text: the name becomes a ligature word, and the icon font replaces that
// whole word with one glyph. icon() goes through here too, so both follow the same table and the
// same rule for unknown names.
void draw(QPainter& painter, const QRectF& rect, std::string_view name, qreal textPixelSize, const QColor& color) {
    const auto lig = ligature(name);
    // Leaving before save() keeps save and restore paired and the painter untouched.
    if (!lig) return;
    painter.save();
    painter.setFont(font(textPixelSize));
    // Text takes its colour from the pen, alpha included, so a translucent colour gives a
    // translucent symbol. The brush plays no part.
    painter.setPen(color);
    // A string view need not end in a null character, so its length is passed along. The ligature
    // words are plain ASCII, which the Latin-1 conversion keeps unchanged.
    painter.drawText(rect, Qt::AlignCenter, QString::fromLatin1(lig->data(), qsizetype(lig->size())));
    painter.restore();
}

// The colour is painted into the pixels, so an icon does not follow a later palette change; the
// caller has to ask for a new one. An unknown name gives a fully transparent picture of the same
// size, which still takes up its place in a menu.
QIcon icon(std::string_view name, const QColor& color, int side) {
    // The application reports the highest ratio among its screens, so the icon is sharp on the
    // densest one and scaled down on the others.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is allocated in device pixels: a side of 16 at a ratio of 2 makes 32 × 32.
    // Setting the ratio on it next, before a painter opens, lets the drawing below go on in
    // logical units from 0 to 16.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels, so it has to be cleared before the glyph is drawn over
    // it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // font() multiplies its size by the scale, so dividing here cancels that: a side of 16 passes
    // about 13.33, which comes back as 16. The glyph's em box then fills the square; passing the
    // side itself would give 19 and overrun it.
    draw(painter, QRectF(0, 0, side, side), name, side / kTextToIconScale, color);
    // Painting ends here so that the icon takes a finished pixmap that no painter still holds.
    painter.end();
    return QIcon(pixmap);
}

} // namespace tessary::SystemSymbol
