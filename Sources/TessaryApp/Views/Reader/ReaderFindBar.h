// The find bar under the reader's action bar: a field, previous and next, and close (Escape).
// It hands the web view a query, a direction and a counter raised once per requested search.
#pragma once

#include <QWidget>

class QLineEdit;
class QAbstractButton;

namespace tessary {

class ReaderContext;

class ReaderFindBar : public QWidget {
    Q_OBJECT

public:
    ReaderFindBar(ReaderContext& context, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QAbstractButton* previousButton() const { return m_previous; }
    QAbstractButton* nextButton() const { return m_next; }
    QAbstractButton* closeButton() const { return m_close; }

private:
    void refresh();
    void requestSearch(bool backwards);
    void close();

    ReaderContext& m_context;
    QLineEdit* m_field;
    QAbstractButton* m_previous;
    QAbstractButton* m_next;
    QAbstractButton* m_close;
};

} // namespace tessary
