/*
 * Shows a form of five text boxes and a sex choice, and turns its content into a profile record,
 * with or without a saved HTML page. The event filter watches two focus changes, which decide when
 * the store buttons are enabled and whether "Submit" accepts the form. Both store commands go
 * through StoreRecord and then EmptyBoxes; "Save and Submit" writes the page before either. The
 * chosen sex is kept apart from the option buttons, in m_selectedSex, which the record and the
 * page read.
 */
#include "add_profile_window.h"

#include "data/database.h"
#include "data/database_error.h"
#include "pages/profile_page.h"
#include "profiles/limited_text_edit.h"
#include "profiles/option_frame.h"
#include "profiles/page_file_name.h"
#include "ui/accessible_names.h"
#include "ui/app_context.h"
#include "ui/banner.h"
#include "ui/control_behaviour.h"
#include "ui/design_helpers.h"
#include "ui/failure_policy.h"
#include "ui/twips.h"

#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString kIncomplete = QStringLiteral("Incomplete Data");

// Font and text must be set before adjustSize(), which measures them; the result replaces the zero
// width and height that the callers pass to Placed.
QLabel* AutoSized(QLabel* label, const QString& text, const QFont& font)
{
    label->setFont(font);
    label->setText(text);
    label->adjustSize();
    return label;
}

// The starting space is real content: an untouched box makes AnyText() true and passes
// AllFilled(), and is stored as " ". Once cleared, a box is truly empty, as the space is not put
// back.
QLineEdit* Box(QLineEdit* box, int maxLength)
{
    box->setMaxLength(maxLength);
    box->setText(QStringLiteral(" "));
    return box;
}

} // namespace

// The widgets created here have this window or Frame1 as parent, so Qt deletes them with it. The
// application context is kept by reference and must outlive the window.
Form3::Form3(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Add Vitacard"));
    SetBackground(this, Qt::white);
    resize(TwipsSize(7455, 5730));

    const QFont labelFont = DesignFont(QStringLiteral("MS Sans Serif"), 8.25);
    const QFont buttonFont = DesignFont(QStringLiteral("MS Sans Serif"), 9.75);

    // clang-format off
    Label1 = AutoSized(Placed(new QLabel(this), "Label1", 600, 240, 0, 0), "Name:", labelFont);
    Text1 = Box(Placed(new QLineEdit(this), "Text1", 1560, 120, 2775, 375), 253);
    Label2 = Placed(new QLabel(QStringLiteral("Age"), this), "Label2", 480, 720, 855, 375);
    Text2 = Box(Placed(new QLineEdit(this), "Text2", 1560, 720, 975, 375), 3);
    Label3 = AutoSized(Placed(new QLabel(this), "Label3", 480, 1320, 0, 0), "Address", labelFont);
    // A plain text edit has no maximum length of its own, so LimitedTextEdit cuts the text back to
    // 253 characters after each change.
    Text3 = Placed(new LimitedTextEdit(253, this), "Text3", 1560, 1200, 3015, 1215);
    Label4 = AutoSized(Placed(new QLabel(this), "Label4", 480, 2640, 0, 0), "Phone", labelFont);
    Text4 = Box(Placed(new QLineEdit(this), "Text4", 1560, 2520, 2655, 375), 20);
    Label5 = AutoSized(Placed(new QLabel(this), "Label5", 480, 3120, 0, 0), "Email", labelFont);
    Text5 = Box(Placed(new QLineEdit(this), "Text5", 1560, 3000, 2055, 375), 60);
    Frame1 = Placed(MakeOptionFrame(QStringLiteral("Sex:"), this), "Frame1", 480, 3600, 3135, 975);
    // Both options are children of Frame1, so their positions count from its corner, and Qt lets
    // only one of them be checked at a time.
    Option1 = Placed(new QRadioButton(QStringLiteral("Male"), Frame1), "Option1", 600, 240, 1935, 255);
    Option2 = Placed(new QRadioButton(QStringLiteral("Female"), Frame1), "Option2", 600, 600, 1935, 255);
    Command1 = Placed(new QPushButton(QStringLiteral("SUBMIT"), this), "Command1", 4920, 720, 1935, 495);
    Command4 = Placed(new QPushButton(QStringLiteral("Save and Submit"), this), "Command4", 4920, 1320, 1935, 495);
    Command2 = Placed(new QPushButton(QStringLiteral("RESET"), this), "Command2", 1560, 4800, 1935, 495);
    Image1 = Placed(MakeBannerLabel(this), "Image1", 840, 6120, 5400, 1080);
    Label6 = AutoSized(Placed(new QLabel(this), "Label6", 9720, 10440, 0, 0), "www.tavrel.example",
                       DesignFont(QStringLiteral("Comic Sans MS"), 8.25));
    // clang-format on

    Label2->setFont(labelFont);
    NameByLabel(Label1, Text1);
    NameByLabel(Label2, Text2);
    NameByLabel(Label3, Text3);
    NameByLabel(Label4, Text4);
    NameByLabel(Label5, Text5);
    // Box() takes only line edits, so the address gets its starting space here.
    Text3->setText(QStringLiteral(" "));
    // Each box starts with a space, which the first key typed replaces.
    for (QWidget* box :
         {static_cast<QWidget*>(Text1), static_cast<QWidget*>(Text2), static_cast<QWidget*>(Text3),
          static_cast<QWidget*>(Text4), static_cast<QWidget*>(Text5)})
        SelectAllOnFocus(box);
    for (QWidget* w :
         {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Option1), static_cast<QWidget*>(Option2)})
        w->setFont(labelFont);
    for (QPushButton* button : {Command1, Command4, Command2}) {
        button->setFont(buttonFont);
        SetBackground(button, Qt::white);
    }
    SetTextColour(Label6, QColor(128, 128, 255));
    // Both store buttons stay disabled until Text5 first loses the focus, even though the starting
    // spaces already count as text.
    Command1->setEnabled(false);
    Command4->setEnabled(false);

    // Load: the tab order, then the caption of the first store button.
    QWidget::setTabOrder(Text1, Text2);
    QWidget::setTabOrder(Text2, Text3);
    QWidget::setTabOrder(Text3, Text4);
    QWidget::setTabOrder(Text4, Text5);
    QWidget::setTabOrder(Text5, Option1);
    QWidget::setTabOrder(Option1, Option2);
    QWidget::setTabOrder(Option2, Command1);
    QWidget::setTabOrder(Command1, Command4);
    QWidget::setTabOrder(Command4, Command2);
    Command1->setText(QStringLiteral("Submit"));
    WidenToCaptions({Command1, Command4});

    Text5->installEventFilter(this);
    Command1->installEventFilter(this);
    connect(Command1, &QPushButton::clicked, this, &Form3::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &Form3::Command4_Click);
    connect(Command2, &QPushButton::clicked, this, &Form3::Command2_Click);
    // clicked is not emitted when code changes the checked state, so m_selectedSex follows the
    // user's choice only.
    connect(Option1, &QRadioButton::clicked, this, [this] { m_selectedSex = QStringLiteral("Male"); });
    connect(Option2, &QRadioButton::clicked, this, [this] { m_selectedSex = QStringLiteral("Female"); });
}

bool Form3::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text5 && event->type() == QEvent::FocusOut) {
        // The only place that enables or disables the two store buttons.
        const bool any = AnyText();
        Command1->setEnabled(any);
        Command4->setEnabled(any);
    } else if (watched == Command1 && event->type() == QEvent::FocusIn) {
        // After a stored record the button can still be enabled over empty boxes; the next focus
        // on it then sets this to false, and the click reports incomplete data.
        m_isComplete = AnyText();
    }
    // The base class returns false, so the watched widget still handles its own focus event.
    return QWidget::eventFilter(watched, event);
}

bool Form3::AnyText() const
{
    return !Text1->text().isEmpty() || !Text2->text().isEmpty() || !Text3->text().isEmpty() ||
           !Text4->text().isEmpty() || !Text5->text().isEmpty();
}

bool Form3::AllFilled() const
{
    return !Text1->text().isEmpty() && !Text2->text().isEmpty() && !Text3->text().isEmpty() &&
           !Text4->text().isEmpty() && !Text5->text().isEmpty();
}

void Form3::StoreRecord()
{
    RecordSet& records = m_app.db.ProfileRecords();
    try {
        records.AddNew();
        // The fields in the order of the record; the texts as typed, an empty box as the empty text.
        records.SetField(QStringLiteral("name"), Text1->text());
        records.SetField(QStringLiteral("age"), Text2->text());
        records.SetField(QStringLiteral("address"), Text3->text());
        records.SetField(QStringLiteral("phone"), Text4->text());
        records.SetField(QStringLiteral("email"), Text5->text());
        // Empty when neither option was picked; no check demands a choice.
        records.SetField(QStringLiteral("sex"), m_selectedSex);
        records.SetField(QStringLiteral("Who"), m_app.db.CurrentUser);
        records.Update();
    } catch (const DatabaseError& error) {
        // A row begun and not stored is dropped, so that no later move of the record set stores it.
        Skip([&] { records.CancelUpdate(); });
        throw DatabaseError(QStringLiteral("The record was not stored: %1").arg(error.message()));
    }
}

void Form3::EmptyBoxes()
{
    Text1->clear();
    Text5->clear();
    Text4->clear();
    Text2->clear();
    Text3->clear();
    m_selectedSex.clear();
    // The window shows no sex that the next record would not get.
    ClearOptions({Option1, Option2});
}

void Form3::Command1_Click()
{
    // One non-empty box is enough here, whereas "Save and Submit" needs all five.
    if (!m_isComplete) {
        m_app.user.report(kIncomplete);
        return;
    }
    // No handling of its own: a step that fails ends the command, and the user is told why.
    RunReported(m_app.user, [this] {
        // When storing throws, the two steps after it do not run, so the typed text stays for
        // another try.
        StoreRecord();
        EmptyBoxes();
        Text1->setFocus();
    });
}

void Form3::Command4_Click()
{
    if (!AllFilled()) {
        m_app.user.report(kIncomplete);
        return;
    }
    // No handling of its own: a page that cannot be written stores no record; the user is told why.
    RunReported(m_app.user, [this] {
        // The initializers must keep the order in which PageValues declares its members, with
        // email before age.
        const PageValues values{.name = Text1->text(),
                                .email = Text5->text(),
                                .age = Text2->text(),
                                .address = Text3->text(),
                                .sex = m_selectedSex,
                                .phone = Text4->text(),
                                .appfolder = QDir::toNativeSeparators(m_app.programFolder)};
        // PageName takes the name as typed, while the file name is derived from it by
        // PageFileName. It keeps the new name even if writing the page fails.
        m_app.db.PageName = Text1->text();
        const QString path = SavedPagePath(m_app.programFolder, PageFileName(m_app.db.PageName));
        try {
            WriteProfilePage(PageLayout::SavedPageLayout, values, path);
        } catch (const PageWriteError& error) {
            // The added line holds true only because StoreRecord comes after the page is written.
            throw PageWriteError(error.message() + QStringLiteral("\nThe record was not stored."));
        }
        // If this throws, the page already written stays on disk and the boxes keep their text.
        StoreRecord();
        EmptyBoxes();
    });
}

// Stores nothing. Clearing Text5 is no focus change, so the store buttons stay enabled or disabled
// as they were.
void Form3::Command2_Click()
{
    Text1->setFocus();
    Text1->clear();
    Text5->clear();
    Text2->clear();
    Text3->clear();
    Text4->clear();
}
