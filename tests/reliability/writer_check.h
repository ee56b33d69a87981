// Checks shared by the crash-safety test and the soak: what the writers acknowledged, and whether the
// database holds it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TestProgram;

// The keys of the complete lines a writer printed.
QStringList AcknowledgedKeys(const QByteArray& output);

// Empty when the program folder's database passes its integrity check, opens as the program opens it, and
// holds only whole records of the writers' pattern, each once, among them every acknowledged key;
// otherwise what is wrong.
QString CheckWriterRecords(const TestProgram& program, const QStringList& acknowledged);
