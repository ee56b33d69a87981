// The combo box with its list always shown (an edit line over a list), and the name-list adapter for the
// ordinary drop-down combo boxes.
#pragma once

#include "data/name_list.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QListView;
class QModelIndex;
class NameListModel;

class SimpleComboBox : public QWidget, public NameListSink
{
    Q_OBJECT
public:
    // A sorted box keeps its entries in the name order; an unsorted one keeps them as given. The text
    // starts as a single space.
    explicit SimpleComboBox(bool sorted, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // The entries in the order shown.
    const QStringList& names() const;
    int count() const { return int(names().size()); }
    // The exact-match rule: `text` equals one of the entries exactly.
    bool hasExactEntry(const QString& text) const;
    bool isSorted() const;

    QLineEdit* lineEdit() const { return m_edit; }
    QListView* listView() const { return m_list; }
    NameListModel* model() const { return m_model; }

    // Removes every entry and empties the text.
    void clear();
    // NameListSink
    void refill(QStringList entries) override;
    const std::vector<std::uint64_t>* entryKeys() const override;
    void replaceEntries(qsizetype first, qsizetype removed, QStringList added,
                        std::vector<std::uint64_t> addedKeys) override;

signals:
    // A double click on an entry (after it became the text), or Enter in the edit line or the list,
    // whatever modifier keys are held.
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Changes the entries as `change` does, then clears the selection and the text.
    template <class Change> void changeEntries(const Change& change);
    void takeEntry(const QModelIndex& index);
    void followTypedText(const QString& text);

    // True while the list's current entry is moved from code: it then does not become the text.
    bool m_endingDoubleClick = false; // a double click was taken; its release is not a click
    bool m_movingFromCode = false;
    QLineEdit* m_edit;
    QListView* m_list;
    NameListModel* m_model;
};

// Fills an editable drop-down QComboBox as a name list. The box is set up so that its entries are only
// those filled in: typed text is never added as an entry and never completed to an entry.
class ComboBoxNameList : public NameListSink
{
public:
    explicit ComboBoxNameList(QComboBox* box);

    void refill(QStringList entries) override;

private:
    QComboBox* m_box;
};
