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
    // A sorted box keeps its entries in the program's alphabetical order; an unsorted one keeps them as
    // given. The text starts as a single space.
    explicit SimpleComboBox(bool sorted, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // The entries in the order shown.
    const NameList& names() const;
    QStringList entries() const { return names().toStringList(); }
    int count() const;
    bool isSorted() const { return m_sorted; }

    QLineEdit* lineEdit() const { return m_edit; }
    QListView* listView() const { return m_list; }

    // NameListSink
    void clear() override;
    void setEntries(NameList entries) override;

signals:
    // A double click on an entry (after it became the text), or Enter in the edit line or the list,
    // whatever modifier keys are held.
    void activated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeEntry(const QModelIndex& index);
    void followTypedText(const QString& text);
    // Takes the one name by which `entries` falls short of the last fill out of the sorted entries;
    // false (and nothing changed) when `entries` is not the last fill less one name.
    bool takeOutRemovedName(const NameList& entries);

    const NameList m_none; // shown while empty
    bool m_sorted;
    bool m_following = false;
    QLineEdit* m_edit;
    QListView* m_list;
    NameListModel* m_model;
    // The entries of the last fill as given, and the same sorted (one text, in two orders). The model
    // shows one of them, or nothing after a clear, without a copy.
    NameList m_lastFill;
    NameList m_lastSorted;
};

// Fills an editable drop-down QComboBox as a name list. The box is set up so that its entries are only
// those filled in: typed text is never added as an entry and never completed to an entry, and a fill
// leaves the text as it was (empty after the clear that starts every fill).
class ComboBoxNameList : public NameListSink
{
public:
    explicit ComboBoxNameList(QComboBox* box);

    void clear() override;
    void setEntries(NameList entries) override;

private:
    QComboBox* m_box;
};
