/*
 * Decides from the HTML text, by pattern matching and without building a document, whether a mail
 * needs white paper. A reader's override comes first, then a quick test for styled tables, then a
 * scan of colours. The scan reads style blocks and then tags, gathers each rule's or element's
 * colours in a ColorUse and merges them into one PageColors, from which the verdict is taken.
 * Colour values are turned into a relative luminance and compared with a single threshold.
 */
#include "Views/DesignSystem/LightPaperRule.h"

#include <QColor>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tessary {
namespace {

// Text darker than this reads badly on the dark page.
constexpr double kDarkTextLuminance = 0.4;

const QRegularExpression& styleBlockPattern() {
    // The lazy group ends at the first closing tag, so two style blocks aren't joined into one;
    // the dot must match line breaks because style sheets span lines.
    static const QRegularExpression pattern(QStringLiteral(R"(<style\b[^>]*>(.*?)</style\s*>)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// A tag's attributes one after the other, so that "color=" inside a quoted value (a link's query)
// is never taken for an attribute.
const QRegularExpression& attributePattern() {
    // The value lands in group 2, 3 or 4 depending on whether it is in double quotes, single
    // quotes or none. An attribute without a value leaves all three unset.
    static const QRegularExpression pattern(
        QStringLiteral(R"re(([^\s"'<>/=]+)\s*(?:=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))?)re"));
    return pattern;
}

const QRegularExpression& tagPattern() {
    // A letter must follow the opening bracket, which leaves out closing tags and comments. Group
    // 1 is the text after the tag name.
    static const QRegularExpression pattern(QStringLiteral(R"(<[a-zA-Z][^\s/>]*([^>]*)>)"));
    return pattern;
}

const QRegularExpression& declarationPattern() {
    // The lookbehind stops "color" from matching inside "border-color" or "background-color". The
    // value runs to the next semicolon or brace.
    static const QRegularExpression pattern(QStringLiteral(R"((?<![\w-])(color|background-color|background)\s*:\s*([^;}{]*))"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// What one element's colours (or one style rule's) say.
struct ColorUse {
    // Both flags are only ever raised, so the order of the declarations doesn't matter.
    bool darkText = false;
    bool background = false;
};

// These values paint nothing of their own, so they must not count as a background under dark text.
bool isNoBackground(QStringView value) {
    const QString v = value.trimmed().toString().toLower();
    return v.isEmpty() || v == u"transparent" || v == u"none" || v == u"inherit" || v == u"initial" ||
           v == u"unset" || v == u"revert";
}

void noteText(QStringView value, ColorUse& use) {
    // A value that can't be judged leaves the flag alone. "#333333" has a luminance of about 0.03
    // and counts as dark; "#aaaaaa" is about 0.402 and just misses.
    const std::optional<double> luminance = colorLuminance(value);
    if (luminance && *luminance < kDarkTextLuminance) use.darkText = true;
}

void noteDeclarations(QStringView css, ColorUse& use) {
    QRegularExpressionMatchIterator it = declarationPattern().globalMatch(css);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QStringView value = match.capturedView(2);
        // Cuts off "!important", which the colour parsers would otherwise reject as part of the
        // value.
        if (const qsizetype important = value.indexOf(u'!'); important >= 0) value = value.left(important);
        if (match.capturedView(1).compare(u"color", Qt::CaseInsensitive) == 0)
            noteText(value, use);
        else if (!isNoBackground(value))
            use.background = true;
    }
}

// One rule of a style block: its selectors and its declarations (rules inside @media included).
const QRegularExpression& rulePattern() {
    // Neither group may contain a brace, so the innermost pair matches: inside @media the nested
    // rules are found, not the outer block.
    static const QRegularExpression pattern(QStringLiteral(R"(([^{}]*)\{([^{}]*)\})"));
    return pattern;
}

const QRegularExpression& pageSelectorPattern() {
    // The lookarounds keep out "tbody", ".body", "#body" and "body-text".
    static const QRegularExpression pattern(QStringLiteral(R"((?<![\w.#-])(html|body)(?![\w-]))"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isPageTag(QStringView tag) {
    // Takes the four characters after the opening bracket; the next one must not continue the
    // name, so a longer tag name starting with "body" is refused.
    const QStringView name = tag.mid(1, 4);
    return (name.compare(u"body", Qt::CaseInsensitive) == 0 || name.compare(u"html", Qt::CaseInsensitive) == 0) &&
           (tag.size() == 5 || !tag[5].isLetterOrNumber());
}

// Dark text anywhere is dark on the dark page unless its own element paints a background under it,
// or the page as a whole has one (html or body). A background on some other element (a badge, a
// callout) leaves the text around it on the page.
struct PageColors {
    bool darkTextWithoutBackground = false;
    bool pageBackground = false;

    // Each call takes one element or one rule, so a background excuses the dark text set beside it
    // but not the dark text of another element.
    void note(const ColorUse& use, bool onPage) {
        if (use.darkText && !use.background) darkTextWithoutBackground = true;
        if (onPage && use.background) pageBackground = true;
    }
};

// Undoes the sRGB encoding of a channel between 0 and 1, since luminance is a weighted sum of
// linear light.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminanceOf(const QColor& color) {
    // The weights add up to 1, so white gives 1 and black 0.
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// "rgb(51, 51, 51)", "rgba(0 0 0 / 80%)", "rgb(20%,20%,20%)".
std::optional<QColor> parseRGBFunction(const QString& value) {
    // Expects lower-case input, which colorLuminance provides. Alpha is accepted but ignored.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^rgba?\(\s*([\d.]+)(%?)\s*[,\s]\s*([\d.]+)(%?)\s*[,\s]\s*([\d.]+)(%?)\s*(?:[,/].*)?\)$)"));
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch()) return std::nullopt;
    double channels[3];
    for (int i = 0; i < 3; ++i) {
        const double number = match.captured(1 + 2 * i).toDouble();
        const bool percent = !match.capturedView(2 + 2 * i).isEmpty();
        // 51 and 20% both become 0.2; numbers out of range are clamped, so 300 becomes 1.
        channels[i] = std::clamp(percent ? number / 100.0 : number / 255.0, 0.0, 1.0);
    }
    return QColor::fromRgbF(float(channels[0]), float(channels[1]), float(channels[2]));
}

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" as CSS writes them (the alpha last), and bare hex digits as
// old mail writes colour attributes.
std::optional<QColor> parseHex(QStringView digits) {
    if (digits.size() == 3 || digits.size() == 4) {
        QString wide;
        // Each digit is doubled, so "f00" becomes "ff0000". The loop stops after three digits,
        // which drops a fourth one for alpha.
        for (int i = 0; i < 3; ++i) wide += QString(2, digits[i]);
        bool ok = false;
        const uint rgb = wide.toUInt(&ok, 16);
        return ok ? std::optional<QColor>(QColor::fromRgb(QRgb(rgb))) : std::nullopt;
    }
    if (digits.size() == 6 || digits.size() == 8) {
        bool ok = false;
        // The first six digits are the colour and an alpha pair is dropped; a character that isn't
        // hex clears ok and gives no colour.
        const uint rgb = digits.left(6).toUInt(&ok, 16);
        return ok ? std::optional<QColor>(QColor::fromRgb(QRgb(rgb))) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> colorLuminance(QStringView value) {
    // Trimmed and lower-cased once, as the prefix tests and the rgb pattern below compare in lower
    // case.
    const QString v = value.trimmed().toString().toLower();
    if (v.isEmpty() || v == u"transparent") return std::nullopt;
    std::optional<QColor> color;
    if (v.startsWith(u'#'))
        color = parseHex(QStringView(v).mid(1));
    else if (v.startsWith(u"rgb"))
        color = parseRGBFunction(v);
    else if (QColor::isValidColorName(v))
        color = QColor::fromString(v);
    else if (v.size() == 6 && std::all_of(v.begin(), v.end(), [](QChar c) { return std::isxdigit(static_cast<unsigned char>(c.toLatin1())) != 0; }))
        color = parseHex(v); // color=333333, as old mail writes it without the "#"
    if (!color || !color->isValid()) return std::nullopt;
    return luminanceOf(*color);
}

bool setsDarkTextWithoutBackground(const QString& html) {
    // Most bodies name no colour at all: those are decided without a pattern.
    if (!html.contains(QLatin1String("color"), Qt::CaseInsensitive)) return false;
    PageColors page;
    QRegularExpressionMatchIterator blocks = styleBlockPattern().globalMatch(html);
    while (blocks.hasNext()) {
        QRegularExpressionMatchIterator rules = rulePattern().globalMatch(blocks.next().capturedView(1));
        while (rules.hasNext()) {
            const QRegularExpressionMatch rule = rules.next();
            ColorUse use;
            noteDeclarations(rule.capturedView(2), use);
            // A rule's background counts for the page when its selector names html or body.
            page.note(use, pageSelectorPattern().match(rule.capturedView(1)).hasMatch());
        }
    }
    QRegularExpressionMatchIterator tags = tagPattern().globalMatch(html);
    // A page background settles the verdict as false, so the scan stops there, or never starts if
    // a style block already had one.
    while (tags.hasNext() && !page.pageBackground) {
        const QRegularExpressionMatch tag = tags.next();
        ColorUse use;
        QRegularExpressionMatchIterator attributes = attributePattern().globalMatch(tag.capturedView(1));
        while (attributes.hasNext()) {
            const QRegularExpressionMatch attribute = attributes.next();
            // An unmatched group gives a null view, while an empty quoted value is empty but not
            // null, so isNull() tells the two apart.
            QStringView value = attribute.capturedView(2);
            if (value.isNull()) value = attribute.capturedView(3);
            if (value.isNull()) value = attribute.capturedView(4);
            const QStringView name = attribute.capturedView(1);
            if (value.isNull()) continue;
            if (name.compare(u"style", Qt::CaseInsensitive) == 0)
                noteDeclarations(value, use);
            else if (name.compare(u"color", Qt::CaseInsensitive) == 0)
                noteText(value, use);
            else if ((name.compare(u"bgcolor", Qt::CaseInsensitive) == 0 ||
                      name.compare(u"background", Qt::CaseInsensitive) == 0) &&
                     !isNoBackground(value))
                use.background = true;
        }
        // One ColorUse covers the tag's style and colour attributes together: a cell with
        // bgcolor="#ffffff" and style="color:#333" raises no flag, but a font tag with just
        // color="#333333" does.
        page.note(use, isPageTag(tag.capturedView(0)));
    }
    return page.darkTextWithoutBackground && !page.pageBackground;
}

bool isLightDesignedHTML(const QString& html) {
    const auto contains = [&](const char* needle) { return html.contains(QLatin1String(needle), Qt::CaseInsensitive); };
    // A table with any of these marks is enough, whatever its colours are. A table without them
    // falls through to the text colour check.
    if (contains("<table") && (contains("bgcolor") || contains("background-color") || contains("<style"))) return true;
    return setsDarkTextWithoutBackground(html);
}

bool lightPaperInEffect(std::optional<bool> forceLightPaper, const QString& html) {
    // An override of false wins even over a styled table. The argument of value_or is evaluated
    // first, so the HTML is scanned even when an override is set.
    return forceLightPaper.value_or(isLightDesignedHTML(html));
}

} // namespace tessary
