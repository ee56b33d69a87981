// The name of every window of the program, by which the window set knows it.
#pragma once

#include <QString>

namespace WindowName {
inline const QString frmSplash = QStringLiteral("frmSplash");
inline const QString frmLogin = QStringLiteral("frmLogin");
inline const QString MDIForm1 = QStringLiteral("MDIForm1");
inline const QString frmSplash1 = QStringLiteral("frmSplash1");
inline const QString Form1 = QStringLiteral("Form1");
inline const QString Form2 = QStringLiteral("Form2");
inline const QString Form3 = QStringLiteral("Form3");
inline const QString Form4 = QStringLiteral("Form4");
inline const QString Dialog = QStringLiteral("Dialog");
inline const QString Dialog1 = QStringLiteral("Dialog1");
// The first-run window, which makes the first account when there is none.
inline const QString FirstAccount = QStringLiteral("FirstAccountWindow");
// The About window: version, maker and where the data lives (F1 on the main window).
inline const QString About = QStringLiteral("AboutWindow");
} // namespace WindowName
