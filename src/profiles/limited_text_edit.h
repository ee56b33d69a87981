// A multi-line text box with a maximum length: Enter starts a new line, Tab moves the focus on.
#pragma once

#include <QPlainTextEdit>

class LimitedTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LimitedTextEdit(int maxLength, QWidget* parent = nullptr);

    int maxLength() const { return m_maxLength; }
    // The text as typed, every line break as "\n" (no other character changed, non-breaking spaces kept).
    QString text() const;
    void setText(const QString& text);

private:
    void enforceLimit();

    int m_maxLength;
    int m_lastEditEnd = 0;
    bool m_enforcing = false;
};
