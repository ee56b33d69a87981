// A change of the database key that a kill at any moment cannot break: the database always opens with the
// key that vitacard.ini holds once FinishInterruptedKeyChange has run.
//
// The change is prepared beside the database: a complete copy under the new key (NewDatabaseName), then
// the settings file with the new key (NewSettingsName). Putting the copy in place of vitacard.db is the
// one step that decides: while the copy is still there, the change has not happened and both prepared
// files are dropped; once it is gone, the database has the new key and the prepared settings file
// replaces vitacard.ini.
#pragma once

#include <QByteArray>
#include <QString>

namespace KeyChange {

inline const QString NewDatabaseName = QStringLiteral("vitacard.db.rekey");
inline const QString NewSettingsName = QStringLiteral("vitacard.ini.rekey");
// The settings file as it was before the change, kept until the new key has opened the database (an
// undone change removes it, being the same as vitacard.ini).
inline const QString OldSettingsName = QStringLiteral("vitacard.ini.old");
// The copy is written under a temporary name starting so; one left by a kill is removed.
inline const QString CopyPrefix = QStringLiteral("vitacard.db.rekey-");

// A restore (vitacard-cli restore) builds the restored database under a name starting so, and keeps the
// database it replaces under RestoredKeptName (with its side files) until the restored one has opened.
inline const QString RestorePrefix = QStringLiteral("vitacard.db.restore-");
inline const QString RestoreKeptName = QStringLiteral("vitacard.db.before-restore");

// Finishes a change that a killed process left after its deciding step, or undoes one left before it; and
// removes what a killed restore left (vitacard.db is then the old database or the restored one, whole).
// Call it while holding the folder's lock (FolderLock), before the key is read. Throws DatabaseError when
// a file cannot be renamed or removed.
void FinishInterruptedKeyChange(const QString& programFolder);

// A change that a killed process left: FinishInterruptedKeyChange has something to do.
bool IsInterrupted(const QString& programFolder);

// Puts `from` in place of `to` in one step, replacing `to` when it exists. False when it cannot.
bool ReplaceFile(const QString& from, const QString& to);

} // namespace KeyChange
