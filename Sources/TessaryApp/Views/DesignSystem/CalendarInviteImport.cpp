// Invitations go into a private folder of this user (never a shared one in /tmp) under a fresh
// name that no existing file or planted link can stand in for.
#include "Views/DesignSystem/CalendarInviteImport.h"

#include "Platform/Files.h"
#include "Platform/Graphemes.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"

#include <QChar>

#include <exception>

namespace tessary {

namespace {

constexpr std::size_t maximumNameCharacters = 48;
// NAME_MAX less the unique prefix ("XXXXXXXX-") and ".ics": a name of 48 long clusters still fits.
constexpr std::size_t maximumNameBytes = 255 - 9 - 4;

bool isControlCharacter(char32_t c) {
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

std::string withoutControlCharacters(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = text::nextCodePoint(text, i);
        if (!isControlCharacter(c))
            text::appendUtf8(result, c);
    }
    return result;
}

std::string cutToFit(std::string name) {
    name = text::graphemePrefix(name, maximumNameCharacters);
    if (name.size() <= maximumNameBytes)
        return name;
    std::string fitting;
    for (std::string_view cluster : text::graphemeClusters(name)) {
        if (fitting.size() + cluster.size() > maximumNameBytes)
            break;
        fitting.append(cluster);
    }
    return fitting;
}

} // namespace

QString calendarInviteFileName(const std::string& summary) {
    std::string name = text::replacingAll(text::replacingAll(summary, "/", "-"), ":", "-");
    name = text::trimmed(withoutControlCharacters(name));
    // A leading dot would hide the file; the cleaned name stands on its own too.
    name = text::trimmed(name.substr(std::min(name.find_first_not_of('.'), name.size())));
    name = name.empty() ? std::string("Tessary-Invite") : cutToFit(name);
    return QString::fromStdString(name + ".ics");
}

bool importCalendarInviteToMacOS(const CalendarInviteInfo& invite, const std::function<bool(const QUrl&)>& open) {
    const std::string fileName = Uuid::random().string().substr(0, 8) + "-" +
                                 calendarInviteFileName(invite.summary).toStdString();
    std::filesystem::path path;
    try {
        const auto folder = files::privateTemporarySubdirectory("TessaryInvites");
        files::writeNewFile(folder, fileName, stringViewFromBytes(invite.rawICSData));
        path = folder / fileName;
    } catch (const std::exception&) {
        return false;
    }
    return open(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

} // namespace tessary
