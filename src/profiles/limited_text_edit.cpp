#include "limited_text_edit.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

LimitedTextEdit::LimitedTextEdit(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Every way text arrives (typing, paste, drop, input methods, undo) ends in a change of the document;
    // what goes over the limit is taken off the end of the text that arrived.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { m_lastEditEnd = position + added; });
    connect(this, &QPlainTextEdit::textChanged, this, &LimitedTextEdit::enforceLimit);
}

QString LimitedTextEdit::text() const
{
    // The raw text holds a paragraph separator between lines (and a line separator for Shift+Enter);
    // toPlainText() would also turn non-breaking spaces into spaces.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw;
}

void LimitedTextEdit::setText(const QString& text)
{
    setPlainText(text);
}

void LimitedTextEdit::enforceLimit()
{
    if (m_enforcing)
        return;
    // The document counts one character per line break, as text() does, plus its own closing one.
    const int length = document()->characterCount() - 1;
    const int excess = length - m_maxLength;
    if (excess <= 0)
        return;
    int end = std::clamp(m_lastEditEnd, excess, length);
    int start = end - excess;
    // Never split a character made of two halves.
    const QString raw = document()->toRawText();
    if (start > 0 && start < raw.size() && raw.at(start).isLowSurrogate())
        --start;
    if (end < raw.size() && raw.at(end).isLowSurrogate())
        ++end;
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_enforcing = true;
    cursor.removeSelectedText();
    m_enforcing = false;
}
