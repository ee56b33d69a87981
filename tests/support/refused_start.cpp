#include "refused_start.h"

#include "app/program.h"
#include "app/splash_window.h"
#include "app/window_registry.h"
#include "data/database.h"
#include "support/test_program.h"
#include "ui/user_interaction.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void CheckRefusedStart(const TestProgram& folder, const QString& reason, const QString& alsoSays)
{
    const QString path = folder.databasePath();
    const QByteArray before = ReadFile(path);

    ScriptedInteraction user;
    Program program(user, folder.folder());
    program.start();

    QCOMPARE(user.messages.size(), 1);
    const QString message = user.messages.first();
    QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.contains(alsoSays), qPrintable(message));
    QCOMPARE(user.processEnds, 1);
    QVERIFY(!program.db().isOpen());

    // Nothing follows the message, whatever the splash's timer does.
    auto* splash = program.windows().find<frmSplash>(WindowName::frmSplash);
    QVERIFY(splash && !splash->Timer1->isActive());
    for (int i = 0; i < 60; ++i)
        QMetaObject::invokeMethod(splash->Timer1, "timeout", Qt::DirectConnection);
    QVERIFY(!program.windows().isLoaded(WindowName::frmLogin));
    QVERIFY(!program.windows().isLoaded(WindowName::FirstAccount));
    QVERIFY(!program.windows().isLoaded(WindowName::MDIForm1));
    QCOMPARE(user.messages.size(), 1);
    QCOMPARE(user.processEnds, 1);

    // The file is evidence: the program neither repairs, replaces nor empties it.
    QCOMPARE(ReadFile(path), before);
}
