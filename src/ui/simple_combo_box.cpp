#include "simple_combo_box.h"

#include "name_list_model.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <algorithm>

SimpleComboBox::SimpleComboBox(bool sorted, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_list(new QListView(this)),
      m_model(new NameListModel(sorted, this))
{
    m_edit->setText(QStringLiteral(" "));
    m_list->setModel(m_model);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // One tab stop for the whole box, as the edit line; the list takes the focus by a click.
    m_list->setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_edit);
    setFocusPolicy(m_edit->focusPolicy());

    m_edit->installEventFilter(this);
    m_list->installEventFilter(this);
    // The double click is taken from the viewport itself, whatever presses came before it.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, &SimpleComboBox::takeEntry);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!m_movingFromCode)
                    takeEntry(current);
            });
    connect(m_edit, &QLineEdit::textEdited, this, &SimpleComboBox::followTypedText);
}

QString SimpleComboBox::text() const
{
    return m_edit->text();
}

void SimpleComboBox::setText(const QString& text)
{
    m_edit->setText(text);
}

const QStringList& SimpleComboBox::names() const
{
    return m_model->names();
}

bool SimpleComboBox::hasExactEntry(const QString& text) const
{
    return m_model->hasExactEntry(text);
}

bool SimpleComboBox::isSorted() const
{
    return m_model->isSorted();
}

void SimpleComboBox::clear()
{
    m_model->clear();
    m_edit->clear();
}

template <class Change> void SimpleComboBox::changeEntries(const Change& change)
{
    // Rows that move while the entries change must not put an entry into the text.
    m_movingFromCode = true;
    change();
    m_list->selectionModel()->clear();
    m_movingFromCode = false;
    m_edit->clear();
}

void SimpleComboBox::refill(QStringList entries)
{
    changeEntries([&] { m_model->setEntries(std::move(entries)); });
}

const std::vector<std::uint64_t>* SimpleComboBox::entryKeys() const
{
    return &m_model->entryKeys();
}

void SimpleComboBox::replaceEntries(qsizetype first, qsizetype removed, QStringList added,
                                    std::vector<std::uint64_t> addedKeys)
{
    changeEntries([&] { m_model->replaceEntries(first, removed, std::move(added), std::move(addedKeys)); });
}

void SimpleComboBox::takeEntry(const QModelIndex& index)
{
    if (index.isValid())
        m_edit->setText(names().at(index.row()));
}

void SimpleComboBox::followTypedText(const QString& text)
{
    // Only shows the nearest entry; the text stays exactly as typed.
    if (!isSorted() || text.isEmpty() || count() == 0)
        return;
    // The entries that begin with the text, letter case aside, stand together in the sorted list, but the
    // text as typed may sort among them or after them ("anna" after "ANNA" and "Anna"): go back to the
    // first of them.
    const auto matches = [&](int row) { return names().at(row).startsWith(text, Qt::CaseInsensitive); };
    int row = std::min(m_model->lowerBound(text), count() - 1);
    if (!matches(row) && row > 0 && matches(row - 1))
        --row;
    if (matches(row))
        while (row > 0 && matches(row - 1))
            --row;
    const QModelIndex index = m_model->index(row);
    m_movingFromCode = true;
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_movingFromCode = false;
    m_list->scrollTo(index, QAbstractItemView::PositionAtTop);
}

bool SimpleComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        if (mouse->button() != Qt::LeftButton || !index.isValid())
            return false;
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        takeEntry(index);
        // The release that ends the double click would count as a click on the row under the pointer and
        // put its entry back into the text that the activation has emptied. The view has seen a whole
        // click already; it sees neither the double click nor its release.
        m_endingDoubleClick = true;
        emit activated();
        return true;
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease && m_endingDoubleClick) {
        m_endingDoubleClick = false;
        return true;
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        m_endingDoubleClick = false;
    if (watched == m_list && event->type() == QEvent::FocusIn) {
        // A list that takes the focus with no current row makes its first row current (a window that is
        // active again after a search gives it the focus back): no entry the user chose goes into the text.
        const QScopedValueRollback fromCode(m_movingFromCode, true);
        static_cast<QObject*>(m_list)->event(event);
        return true;
    }
    if ((watched == m_edit || watched == m_list) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            emit activated();
            return true;
        }
        // Up and down in the edit line walk the list, as in the list itself.
        if (watched == m_edit && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                                  key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SimpleComboBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int editHeight = std::min(m_edit->sizeHint().height(), height());
    m_edit->setGeometry(0, 0, width(), editHeight);
    m_list->setGeometry(0, editHeight, width(), height() - editHeight);
}

ComboBoxNameList::ComboBoxNameList(QComboBox* box) : m_box(box)
{
    m_box->setEditable(true);
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_box->setCompleter(nullptr);
}

void ComboBoxNameList::refill(QStringList entries)
{
    m_box->clear();
    m_box->addItems(entries);
    // Adding to an empty box makes the first entry current, and so the text: the text stays empty.
    m_box->setCurrentIndex(-1);
    m_box->setEditText(QString());
}
