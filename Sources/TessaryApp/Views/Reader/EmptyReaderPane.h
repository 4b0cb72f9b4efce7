// What the reader shows while no message is: the themed backdrop with an icon, a title, an
// explanation and, in the ordinary case, three shortcut hints. Three variants: the to-do
// reminders mailbox, a search that found nothing, and nothing selected.
#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tessary {

class AmbientAuraBackdrop;
class ReaderContext;
class SymbolBadge;

class EmptyReaderPane : public QWidget {
    Q_OBJECT

public:
    enum class Variant { todo, noMatch, ordinary };
    // The to-do flag wins over the no-match flag.
    static Variant variant(bool isTodo, bool isNoMatch);

    EmptyReaderPane(ReaderContext& context, QWidget* parent = nullptr);
    // Follows the context's flags, theme and language.
    void refresh();

    Variant shownVariant() const { return m_variant; }
    QString titleText() const;
    QString explanationText() const;
    // The key and label texts of the hints, empty when none are shown.
    QStringList hintTexts() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* explanationLabel() const { return m_explanation; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ReaderContext& m_context;
    Variant m_variant = Variant::ordinary;
    AmbientAuraBackdrop* m_backdrop;
    SymbolBadge* m_badge;
    QLabel* m_title;
    QLabel* m_explanation;
    QWidget* m_hints;
    QVBoxLayout* m_hintsHost;
};

} // namespace tessary
