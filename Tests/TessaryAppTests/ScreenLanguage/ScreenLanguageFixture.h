// The texts of every window the application shows, read as a person meets them in English or in
// Japanese: visible texts, tooltips, accessible names, placeholders, window titles, menu entries and
// the rows of item views. A text in the wrong language is one with Chinese in it that is not the
// person's own data (mail, names, the demo workspace) and not an error's own description.
#pragma once

#include "Localization/L10n.h"
#include "Localization/TranslationTable.h"
#include "QtTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tessary::testing {

// One text on screen and where it is: the kind of text and the widget's chain of classes.
struct ShownText {
    QString where;
    QString text;
    // The widget's own class and the classes of its parents, innermost first.
    QStringList classes;
};

inline bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2FA1F);
}

// Han, kana, CJK punctuation and full-width forms: nothing an English screen writes.
inline bool isCJK(char32_t c) {
    return isHan(c) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// A Han character that Japanese writing has (JIS X 0208); the simplified forms of Chinese mostly
// are not among them.
inline bool isJapaneseHan(char32_t c) {
    static UConverter* const converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* opened = ucnv_open("Shift_JIS", &status);
        ucnv_setFromUCallBack(opened, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        return opened;
    }();
    UChar units[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(units, length, c);
    char bytes[8];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    ucnv_fromUChars(converter, bytes, sizeof bytes, units, length, &status);
    return U_SUCCESS(status);
}

// The Chinese keys of the table whose Japanese text is another text: shown as they are, they are
// an untranslated text even where every character of them is also Japanese.
inline const std::set<QString>& keysJapaneseWritesOtherwise() {
    static const std::set<QString> keys = [] {
        std::set<QString> found;
        for (const TranslationRow& row : translationRows())
            if (std::string_view(row.key) != std::string_view(row.japanese)) found.insert(QString::fromUtf8(row.key));
        return found;
    }();
    return keys;
}

// The texts that name the languages each in its own, so that a person finds their language in a
// menu whatever language is in effect.
inline bool namesLanguagesInTheirOwn(const QString& text) {
    QString rest = text;
    for (const AppLanguage language : allCases<AppLanguage>()) rest.replace(nativeMenuLabel(language), QString());
    for (const char* name : {"简体中文", "日本語", "English", "语言", "言語", "Language", "/"}) rest.remove(QString::fromUtf8(name));
    return rest.trimmed().isEmpty();
}

// Whether `text` (without the person's data) is not in `language`.
inline bool readsAsChinese(const QString& text, AppLanguage language) {
    if (namesLanguagesInTheirOwn(text)) return false;
    const std::u32string points = text.toStdU32String();
    if (language == AppLanguage::en) return std::any_of(points.begin(), points.end(), isCJK);
    if (std::any_of(points.begin(), points.end(), [](char32_t c) { return isHan(c) && !isJapaneseHan(c); }))
        return true;
    return keysJapaneseWritesOtherwise().contains(text.trimmed());
}

// The person's data a text may quote: subjects, names, addresses, file names, folders they made.
class UserData {
public:
    void add(const QString& text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty()) m_texts.push_back(trimmed);
    }
    void add(const std::string& text) { add(QString::fromStdString(text)); }
    void add(const std::optional<std::string>& text) {
        if (text) add(*text);
    }

    // A text made from the data by a pattern (a template's subject with its variables filled).
    void addPattern(const QString& pattern) { m_patterns.emplace_back(QRegularExpression::anchoredPattern(pattern)); }

    // The text with every quoted piece of data taken out; an elided text ("…") also loses the
    // start or end of a piece it cut.
    QString without(QString text) const {
        for (const QRegularExpression& pattern : m_patterns)
            if (pattern.match(text.trimmed()).hasMatch()) return QString();
        std::vector<QString> sorted = m_texts;
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& piece : sorted) text.replace(piece, QStringLiteral(" "));
        if (text.contains(QChar(u'…'))) {
            QStringList parts = text.split(QChar(u'…'));
            for (QString& part : parts) {
                const QString trimmed = part.trimmed();
                for (const QString& piece : sorted) {
                    if (trimmed.size() >= 2 && piece.contains(trimmed)) {
                        part.clear();
                        break;
                    }
                }
            }
            text = parts.join(QChar(u'…'));
        }
        return text;
    }

private:
    std::vector<QString> m_texts;
    std::vector<QRegularExpression> m_patterns;
};

// Every text of `root` and the widgets in it that are shown, and of the actions of its menus.
inline void collectTexts(QWidget* root, const QString& screen, std::vector<ShownText>& into) {
    const auto classesOf = [](const QObject* object) {
        QStringList classes;
        for (const QObject* at = object; at; at = at->parent()) classes << QLatin1String(at->metaObject()->className());
        return classes;
    };
    const auto add = [&](const QObject* owner, const char* what, const QString& text) {
        if (text.trimmed().isEmpty()) return;
        const QString name = owner->objectName().isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(owner->objectName());
        into.push_back({QStringLiteral("%1: %2 of %3%4").arg(screen, QLatin1String(what),
                                                             QLatin1String(owner->metaObject()->className()), name),
                        text, classesOf(owner)});
    };
    const auto addActions = [&](const QWidget* owner, const QList<QAction*>& actions, auto& self) -> void {
        for (const QAction* action : actions) {
            if (!action->isVisible()) continue;
            add(action, "menu entry", action->text());
            add(action, "entry tool tip", action->toolTip() == action->text() ? QString() : action->toolTip());
            if (QMenu* sub = action->menu()) {
                emit sub->aboutToShow();
                add(sub, "menu title", sub->title());
                self(sub, sub->actions(), self);
            }
        }
        (void)owner;
    };
    // A menu filled as it opens may replace the widgets after it in the list.
    QList<QPointer<QWidget>> widgets{root};
    for (QWidget* child : root->findChildren<QWidget*>()) widgets.push_back(child);
    for (const QPointer<QWidget>& held : widgets) {
        QWidget* widget = held.data();
        if (!widget || (widget != root && !widget->isVisibleTo(root))) continue;
        if (widget->isWindow()) add(widget, "window title", widget->windowTitle());
        add(widget, "tool tip", widget->toolTip());
        add(widget, "accessible name", widget->accessibleName());
        add(widget, "accessible description", widget->accessibleDescription());
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(widget, "text", button->text());
        if (auto* label = qobject_cast<QLabel*>(widget)) add(widget, "text", label->text());
        if (auto* group = qobject_cast<QGroupBox*>(widget)) add(widget, "title", group->title());
        if (auto* line = qobject_cast<QLineEdit*>(widget)) add(widget, "placeholder", line->placeholderText());
        if (auto* edit = qobject_cast<QTextEdit*>(widget)) add(widget, "placeholder", edit->placeholderText());
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) add(widget, "placeholder", edit->placeholderText());
        if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i) add(widget, "tab", tabs->tabText(i));
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i) add(widget, "choice", combo->itemText(i));
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < std::min(model->rowCount(), 60); ++row) {
                const QModelIndex index = model->index(row, 0);
                add(widget, "row", model->data(index, Qt::DisplayRole).toString());
                add(widget, "row tool tip", model->data(index, Qt::ToolTipRole).toString());
                add(widget, "row accessible text", model->data(index, Qt::AccessibleTextRole).toString());
            }
        }
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            emit menu->aboutToShow();
            add(widget, "menu title", menu->title());
        }
        addActions(widget, widget->actions(), addActions);
    }
}

// The texts of every window that is shown now, the menus among them included.
inline std::vector<ShownText> textsOfShownWindows(const QString& screen) {
    std::vector<ShownText> texts;
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) windows.push_back(window);
    for (const QPointer<QWidget>& window : windows)
        if (window && window->isVisible()) collectTexts(window, screen, texts);
    return texts;
}

// The findings: texts not in `language`, each named by its screen and widget.
struct LanguageFindings {
    std::vector<ShownText> wrong;
};

inline LanguageFindings findChinese(const std::vector<ShownText>& texts, AppLanguage language, const UserData& data) {
    LanguageFindings findings;
    std::set<std::pair<QString, QString>> seen;
    for (const ShownText& shown : texts) {
        if (!readsAsChinese(data.without(shown.text), language)) continue;
        // The main window stays open behind the other screens: each of its texts counts once.
        const QString widget = shown.where.mid(shown.where.indexOf(QStringLiteral(": ")));
        if (!seen.insert({widget, shown.text}).second) continue;
        findings.wrong.push_back(shown);
    }
    return findings;
}

inline std::string describe(const std::vector<ShownText>& texts) {
    std::string out;
    for (const ShownText& shown : texts) out += "\n  " + shown.where.toStdString() + ": " + shown.text.toStdString();
    return out;
}

} // namespace tessary::testing
