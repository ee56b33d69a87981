#include "followed_name_list.h"

#include "data/database.h"
#include "ui/simple_combo_box.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// Where the user stands in an edit line: the text, the cursor, and the selection (which may run backwards).
struct EditState
{
    QString text;
    int cursor = 0;
    int selectionStart = -1;
    int selectionLength = 0;

    static EditState of(const QLineEdit* edit)
    {
        if (!edit)
            return {};
        return {edit->text(), edit->cursorPosition(), edit->selectionStart(), edit->selectionLength()};
    }
    void restore(QLineEdit* edit) const
    {
        if (!edit)
            return;
        // setText would also put the cursor at the end and drop the selection: both are set again after it.
        if (edit->text() != text)
            edit->setText(text);
        if (selectionStart >= 0 && selectionLength > 0) {
            if (cursor == selectionStart)
                edit->setSelection(selectionStart + selectionLength, -selectionLength);
            else
                edit->setSelection(selectionStart, selectionLength);
        } else {
            edit->setCursorPosition(cursor);
        }
    }
};

// One list that follows its table.
class Follower : public QObject
{
public:
    Follower(QWidget* box, QString table, std::function<void()> refill)
        : QObject(box), m_table(std::move(table)), m_refill(std::move(refill))
    {
        box->installEventFilter(this);
    }
    const QString& table() const { return m_table; }
    void refill() { m_refill(); }
    // Called when the box shows.
    std::function<void()> onShow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && onShow)
            onShow();
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_table;
    std::function<void()> m_refill;
};

// The followers of one database, and the refills they are owed.
class Coordinator : public QObject
{
public:
    explicit Coordinator(Database& db) : QObject(&db.tableChanges()), m_db(db), m_settle(new QTimer(this))
    {
        setObjectName(QStringLiteral("FollowedNameListCoordinator"));
        m_settle->setSingleShot(true);
        m_sinceRead.start();
        // What changed before any list followed its table: read when one shows.
        m_stale = db.tableChanges().heard();
        connect(&db.tableChanges(), &TableChanges::changedElsewhere, this, [this](const QString& table) {
            m_heard.insert(table);
            // Not restarted by later changes: a steady stream of them still refills every interval.
            if (!m_settle->isActive())
                m_settle->start(nextWait());
        });
        connect(m_settle, &QTimer::timeout, this, &Coordinator::settle);
    }

    static Coordinator& of(Database& db)
    {
        auto* found = db.tableChanges().findChild<Coordinator*>(QString(), Qt::FindDirectChildrenOnly);
        return found ? *found : *new Coordinator(db);
    }

    void add(Follower* follower)
    {
        m_followers.push_back(follower);
        // The database (and this with it) may go before the window does.
        follower->onShow = [self = QPointer<Coordinator>(this), table = follower->table()] {
            // Changed while no list of it was loaded, or heard and not yet read: read again before the
            // window's own fill reads it.
            if (self && (self->m_stale.contains(table) || self->m_heard.remove(table)))
                self->readAgain(table);
        };
    }

private:
    // The record set of a table, or none.
    RecordSet* records(const QString& table)
    {
        try {
            if (table == Schema::name(Schema::Profiles))
                return &m_db.ProfileRecords();
            if (table == Schema::name(Schema::Accounts))
                return &m_db.AccountRecords();
        } catch (const std::exception&) {
        }
        return nullptr;
    }

    void settle()
    {
        // Not under a message box or an open drop-down (the user is in the middle of a step that may
        // stand on the current record), nor over a change not yet stored: a little later.
        const QSet<QString> tables = std::exchange(m_heard, {});
        QSet<QString> later;
        for (const QString& table : tables) {
            RecordSet* set = records(table);
            if (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
                (set && set->HasPendingChange()))
                later.insert(table);
            else
                readAgain(table);
        }
        if (!later.isEmpty()) {
            m_heard.unite(later);
            m_settle->start(FollowedNameList::SettleMs);
        }
    }

    // A large table takes long to read: under a steady stream of changes the window thread reads at most
    // a fifth of the time, so that the user can still work between the refills.
    int nextWait() const
    {
        const qint64 rest = 4 * m_readMs - m_sinceRead.elapsed();
        return int(std::max<qint64>(FollowedNameList::SettleMs, rest));
    }

    void readAgain(const QString& table)
    {
        std::erase_if(m_followers, [](const QPointer<Follower>& follower) { return follower.isNull(); });
        std::vector<Follower*> followers;
        for (const QPointer<Follower>& follower : m_followers)
            if (follower->table() == table)
                followers.push_back(follower);
        if (followers.empty()) {
            // Nobody shows the table: read when somebody does, not for every change.
            m_stale.insert(table);
            return;
        }
        RecordSet* set = records(table);
        if (!set)
            return;
        QElapsedTimer reading;
        reading.start();
        // Only the rows told of, when the notices named them; the whole table when they did not (or after
        // the listening came back, or when nothing was told: a list that shows a table changed meanwhile).
        TableChanges::Rows changed = m_db.tableChanges().take(table);
        try {
            if (changed.all || !changed.any())
                set->Requery();
            else
                set->RequeryRows(changed.rowids);
        } catch (const std::exception&) {
            // The server is away: the lists stay as they are, and the next change heard tries again.
            m_db.tableChanges().giveBack(table, changed);
            return;
        }
        m_stale.remove(table);
        for (Follower* follower : followers) {
            try {
                follower->refill();
            } catch (const std::exception&) {
            }
        }
        m_readMs = reading.elapsed();
        m_sinceRead.restart();
    }

    Database& m_db;
    QTimer* m_settle;
    qint64 m_readMs = 0;       // the last refill's time, reading and filling
    QElapsedTimer m_sinceRead; // since it ended
    QSet<QString> m_heard;
    QSet<QString> m_stale;
    std::vector<QPointer<Follower>> m_followers;
};

} // namespace

namespace FollowedNameList {

void follow(Database& db, const QString& table, SimpleComboBox* box, std::function<void()> fill)
{
    auto* follower = new Follower(box, table, [box, fill = std::move(fill)] {
        const EditState typed = EditState::of(box->lineEdit());
        QListView* list = box->listView();
        const QModelIndex current = list->currentIndex();
        const bool selected = current.isValid() && list->selectionModel()->isSelected(current);
        const QString chosen = current.isValid() ? box->names().value(current.row()) : QString();
        const int scrolled = list->verticalScrollBar()->value();

        fill();

        const qsizetype row = current.isValid() ? box->names().indexOf(chosen) : -1;
        if (row >= 0) {
            const QModelIndex index = list->model()->index(int(row), 0);
            // Making it current puts the entry into the text, which is set back below.
            list->selectionModel()->setCurrentIndex(index, selected ? QItemSelectionModel::ClearAndSelect
                                                                    : QItemSelectionModel::NoUpdate);
            list->verticalScrollBar()->setValue(scrolled);
            list->scrollTo(index);
        } else {
            list->verticalScrollBar()->setValue(scrolled);
        }
        typed.restore(box->lineEdit());
    });
    Coordinator::of(db).add(follower);
}

void follow(Database& db, const QString& table, QComboBox* box, std::function<void()> fill)
{
    auto* follower = new Follower(box, table, [box, fill = std::move(fill)] {
        const EditState typed = EditState::of(box->lineEdit());
        const QString chosen = box->currentIndex() >= 0 ? box->itemText(box->currentIndex()) : QString();
        const bool hadChosen = box->currentIndex() >= 0;

        fill();

        const int index = hadChosen ? box->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
        box->setCurrentIndex(index);
        typed.restore(box->lineEdit());
    });
    Coordinator::of(db).add(follower);
}

} // namespace FollowedNameList
