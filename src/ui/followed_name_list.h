// Name lists that follow their table. While a window with such a list is loaded, a change that another
// program makes to the table (Database::tableChanges, heard on the database server) has the record set read
// the rows it changed (the whole table when the notice did not name them) and the list filled again soon
// after, only its changed names moving, without the user doing anything: the text being
// typed, its cursor and selection, and the entry chosen in the list all stay as they were. Several changes
// close together make one refill, and a table that takes long to read is read at most a fifth of the time. A
// list whose table changed while no window of it was loaded is filled afresh when one shows. On the database
// file nothing is heard, and the lists stay as filled.
#pragma once

#include <QString>

#include <functional>

class Database;
class QComboBox;
class SimpleComboBox;

namespace FollowedNameList {

// How long after the first change heard the refill comes, so that a burst of changes makes one.
inline constexpr int SettleMs = 150;

// `fill` is the window's own FillNameList (it fills `box` from the table's record set); `table` is the
// table's name (Schema::name). The following ends with the box.
void follow(Database& db, const QString& table, SimpleComboBox* box, std::function<void()> fill);
void follow(Database& db, const QString& table, QComboBox* box, std::function<void()> fill);

} // namespace FollowedNameList
