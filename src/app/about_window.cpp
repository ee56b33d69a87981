/*
 * Shows the program's identity beside the paths of its data, all read once while the constructor
 * runs. Name, version and maker come from QCoreApplication, and the paths are built from the
 * program folder in the application context. Small helpers make uniform labels, the constructor
 * fills them and nests them in layouts, and the finished layout then sets the window's size.
 * Nothing refreshes the labels afterwards, so the application's details must be set before the
 * window is built. OK and Escape share one way out, through the window set.
 */
#include "about_window.h"

#include "app/program_icon.h"
#include "app/program_identity.h"
#include "app/window_registry.h"
#include "data/database.h"
#include "data/settings.h"
#include "pages/profile_page.h"
#include "ui/app_context.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/window_set.h"

#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
QLabel* NamedLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Folder names and the like as they are: a folder may be named like markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// A path the user may select and copy.
QLabel* PathLabel(const QString& name, const QString& path, QWidget* parent)
{
    // On Windows "D:/Cards/Pages" is shown as "D:\Cards\Pages", the form a user expects to paste
    // there; on other systems the text is unchanged.
    QLabel* label = NamedLabel(name, QDir::toNativeSeparators(path), parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}
} // namespace

AboutWindow::AboutWindow(AppContext& app, QWidget* parent)
    : QWidget(parent, FixedDialogFlags(TaskBar::Shown)), m_app(app)
{
    setObjectName(QStringLiteral("AboutWindow"));
    const QString product = QCoreApplication::applicationName();
    setWindowTitle(QStringLiteral("About ") + product);
    SetBackground(this, Qt::white);

    lblIcon = NamedLabel(QStringLiteral("lblIcon"), QString(), this);
    lblIcon->setPixmap(ProgramIcon().pixmap(64, 64));
    // A label that holds only a picture has no text for a screen reader, so it borrows the product
    // name.
    lblIcon->setAccessibleName(product);
    lblIcon->setAccessibleDescription(QStringLiteral("The program's icon"));
    lblProduct = NamedLabel(QStringLiteral("lblProduct"), product, this);
    lblProduct->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 15.75, true));
    SetTextColour(lblProduct, QColor(128, 128, 255));
    lblVersion = NamedLabel(QStringLiteral("lblVersion"),
                            QStringLiteral("Version ") + QCoreApplication::applicationVersion(), this);
    lblCompany = NamedLabel(QStringLiteral("lblCompany"), QCoreApplication::organizationName(), this);
    lblCompany->setFont(DesignFont(QStringLiteral("Comic Sans MS"), 9.75, true));
    SetTextColour(lblCompany, QColor(0, 0, 255));
    lblWeb = NamedLabel(QStringLiteral("lblWeb"), ProgramWebAddress(), this);
    SetTextColour(lblWeb, QColor(0, 0, 255));

    // filePath only joins names: the folder "D:/Cards" and a file "a.db" give "D:/Cards/a.db". The
    // disk is not consulted, so a file that does not exist is still listed.
    const QDir folder(m_app.programFolder);
    lblDataTitle =
        NamedLabel(QStringLiteral("lblDataTitle"),
                   QStringLiteral("Everything %1 keeps is in its program folder:").arg(product), this);
    lblFolder = PathLabel(QStringLiteral("lblFolder"), m_app.programFolder, this);
    lblDatabase = PathLabel(QStringLiteral("lblDatabase"), folder.filePath(DatabaseFileName), this);
    lblPages = PathLabel(QStringLiteral("lblPages"), PageFolderPath(m_app.programFolder), this);
    lblSetting = PathLabel(QStringLiteral("lblSetting"), folder.filePath(SettingsFileName), this);
    // Wrapping labels can ask for little width; the minimum keeps paths from breaking into many
    // short lines when the layout works out its size.
    for (QLabel* path : {lblFolder, lblDatabase, lblPages, lblSetting})
        path->setMinimumWidth(360);
    // One arg call fills both places marked %1, because QString replaces every occurrence of the
    // lowest-numbered marker.
    lblKey = NamedLabel(QStringLiteral("lblKey"),
                        QStringLiteral("The database is encrypted with the password in %1, a random one made "
                                       "for this folder on its first run. Only you can read these files. "
                                       "Back up %1 with the database: without it the database cannot be "
                                       "opened.")
                            .arg(SettingsFileName),
                        this);
    lblKey->setWordWrap(true);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    connect(cmdOK, &QPushButton::clicked, this, &AboutWindow::closeWindow);
    // A plain QWidget, unlike a QDialog, does nothing on Escape by itself, so the key needs its
    // own shortcut.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &AboutWindow::closeWindow);

    auto* names = new QVBoxLayout;
    names->addWidget(lblProduct);
    names->addWidget(lblVersion);
    names->addWidget(lblCompany);
    names->addWidget(lblWeb);
    auto* top = new QHBoxLayout;
    top->addWidget(lblIcon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(names, 1);

    auto* places = new QFormLayout;
    places->addRow(QStringLiteral("Program folder:"), lblFolder);
    places->addRow(QStringLiteral("Database:"), lblDatabase);
    places->addRow(QStringLiteral("Page folder:"), lblPages);
    places->addRow(QStringLiteral("Database password setting:"), lblSetting);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addWidget(lblDataTitle);
    layout->addLayout(places);
    layout->addSpacing(8);
    layout->addWidget(lblKey);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Ties the window to the layout's size hint: the user cannot resize it, and a path that wraps
    // makes it taller.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    cmdOK->setFocus();
    // The size has to be settled before centring, or the position would be worked out from a size
    // the window does not keep.
    adjustSize();
    CentreOnScreen(this);
}

void AboutWindow::closeWindow()
{
    RunReported(m_app.user, [&] { m_app.windows.unload(WindowName::About); });
}
