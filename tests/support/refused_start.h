// Starting the program on a database it must refuse (damaged, wrong password setting, missing table...).
#pragma once

#include <QByteArray>
#include <QString>

class TestProgram;

// A whole file's bytes (empty when it cannot be read), and writing them back.
QByteArray ReadFile(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);

// Starts the program in `folder` and checks the orderly end: exactly one message, naming the database file
// and holding `reason` and `alsoSays`; the end of the process with the database closed; no sign-in, first
// run or main window, however often the splash's timer still fires; and the database file as it was.
void CheckRefusedStart(const TestProgram& folder, const QString& reason, const QString& alsoSays);
