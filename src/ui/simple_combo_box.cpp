#include "simple_combo_box.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>

#include <algorithm>

// Shows a name list kept elsewhere: no per-item objects, and a name becomes a string only when painted.
class NameListModel : public QAbstractListModel
{
public:
    NameListModel(const NameList* names, QObject* parent) : QAbstractListModel(parent), m_names(names) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_names->size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_names->size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_names->at(index.row());
        return {};
    }
    const NameList& names() const { return *m_names; }
    // `names` must stay as it is until the next show().
    void show(const NameList* names)
    {
        beginResetModel();
        m_names = names;
        endResetModel();
    }

private:
    const NameList* m_names;
};

SimpleComboBox::SimpleComboBox(bool sorted, QWidget* parent)
    : QWidget(parent), m_sorted(sorted), m_edit(new QLineEdit(this)), m_list(new QListView(this)),
      m_model(new NameListModel(&m_none, this))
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
                if (!m_following)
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

const NameList& SimpleComboBox::names() const
{
    return m_model->names();
}

int SimpleComboBox::count() const
{
    return static_cast<int>(m_model->names().size());
}

void SimpleComboBox::clear()
{
    m_model->show(&m_none);
    m_edit->clear();
}

void SimpleComboBox::setEntries(NameList entries)
{
    // The model shows nothing while the lists it points at change.
    m_model->show(&m_none);
    if (!m_sorted) {
        m_lastFill = std::move(entries);
        m_model->show(&m_lastFill);
        return;
    }
    // The search refills its list after every lookup with the very names of the last fill, and the delete
    // window after a deletion with one name fewer: those keep the order they were sorted into (comparing
    // the lists is a small part of sorting a million names).
    if (!(entries == m_lastFill) && !takeOutRemovedName(entries)) {
        m_lastFill = std::move(entries);
        m_lastSorted = m_lastFill;
        SortNames(m_lastSorted);
    }
    m_model->show(&m_lastSorted);
}

bool SimpleComboBox::takeOutRemovedName(const NameList& entries)
{
    // The entries of the last fill with exactly one of them taken out?
    const NameList& before = m_lastFill;
    if (entries.size() + 1 != before.size())
        return false;
    qsizetype gone = 0;
    while (gone < entries.size() && entries.utf8(gone) == before.utf8(gone))
        ++gone;
    for (qsizetype i = gone; i < entries.size(); ++i)
        if (entries.utf8(i) != before.utf8(i + 1))
            return false;
    // Equal texts are interchangeable: take out one of them from the sorted entries.
    const std::string_view name = before.utf8(gone);
    qsizetype at = m_lastSorted.lowerBound(before.at(gone));
    if (at == m_lastSorted.size() || m_lastSorted.utf8(at) != name) {
        at = 0;
        while (at < m_lastSorted.size() && m_lastSorted.utf8(at) != name)
            ++at;
    }
    if (at == m_lastSorted.size())
        return false;
    m_lastSorted.removeAt(at);
    m_lastFill.removeAt(gone);
    return true;
}

void SimpleComboBox::takeEntry(const QModelIndex& index)
{
    if (index.isValid())
        m_edit->setText(names().at(index.row()));
}

void SimpleComboBox::followTypedText(const QString& text)
{
    // Only shows the nearest entry; the text stays exactly as typed.
    if (!m_sorted || text.isEmpty() || count() == 0)
        return;
    const int row = static_cast<int>(std::min(names().lowerBound(text), names().size() - 1));
    const QModelIndex index = m_model->index(row);
    m_following = true;
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_following = false;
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
        emit activated();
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

void ComboBoxNameList::clear()
{
    m_box->clear();
    m_box->setEditText(QString());
}

void ComboBoxNameList::setEntries(NameList entries)
{
    // Adding to an empty box would make the first entry current and so the text; keep the text instead.
    const QString text = m_box->currentText();
    m_box->addItems(entries.toStringList());
    m_box->setCurrentIndex(-1);
    m_box->setEditText(text);
}
