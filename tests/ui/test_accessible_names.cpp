// Names for screen readers: the spoken form of a caption, and a label naming a box and its parts.
#include "ui/accessible_names.h"
#include "ui/simple_combo_box.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

// The table checks the caption conversion alone; the other test checks that the converted text
// reaches the widgets, including the inner parts of composite boxes, which can take the focus
// themselves.
class TestAccessibleNames : public QObject
{
    Q_OBJECT
private slots:
    void spokenCaption_data();
    void spokenCaption();
    void labelNamesTheBoxAndItsParts();
};

// Each row isolates one rule: a single ampersand goes, a doubled one leaves one, line breaks
// become spaces, and a colon goes with the spaces around it only at the end.
void TestAccessibleNames::spokenCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("access key and colon") << "&User Name:"
                                          << "User Name";
    QTest::newRow("access key inside") << "Password &again:"
                                       << "Password again";
    QTest::newRow("no marks") << "Your Answer"
                              << "Your Answer";
    QTest::newRow("doubled ampersand") << "Save && Submit"
                                       << "Save & Submit";
    // An ampersand with no letter after it marks no access key, yet it must not be read out.
    QTest::newRow("ampersand at the end") << "Name&"
                                          << "Name";
    QTest::newRow("colon and spaces at the end") << "Search : "
                                                 << "Search";
    QTest::newRow("two lines") << "If Password protected Account\nplease give password"
                               << "If Password protected Account please give password";
    // A carriage return by itself counts as a line break too.
    QTest::newRow("carriage return") << "first\rsecond"
                                     << "first second";
    // Both colons stand inside the text, so the caption comes out unchanged.
    QTest::newRow("colon inside") << "Time: 10:30"
                                  << "Time: 10:30";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAccessibleNames::spokenCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, spoken);
    QCOMPARE(SpokenCaption(caption), spoken);
}

void TestAccessibleNames::labelNamesTheBoxAndItsParts()
{
    // The window owns the labels and boxes as their parent, so they are destroyed with it.
    QWidget window;
    auto* nameLabel = new QLabel(QStringLiteral("Name:"), &window);
    auto* names = new SimpleComboBox(true, &window);
    NameByLabel(nameLabel, names);
    QCOMPARE(nameLabel->buddy(), names);
    // The casts give the three parts one pointer type, which the braced list needs. "Name:" must
    // arrive as "Name" on each of them.
    for (QWidget* part : {static_cast<QWidget*>(names), static_cast<QWidget*>(names->lineEdit()),
                          static_cast<QWidget*>(names->listView())})
        QCOMPARE(part->accessibleName(), QStringLiteral("Name"));

    auto* questionLabel = new QLabel(QStringLiteral("&Your Question:"), &window);
    auto* question = new QComboBox(&window);
    // A QComboBox has a line edit only while it is editable; without this, lineEdit() below would
    // return null.
    question->setEditable(true);
    NameByLabel(questionLabel, question);
    QCOMPARE(question->accessibleName(), QStringLiteral("Your Question"));
    QCOMPARE(question->lineEdit()->accessibleName(), QStringLiteral("Your Question"));

    auto* hint = new QLabel(QStringLiteral("If protected\nplease give password"), &window);
    auto* password = new QLineEdit(&window);
    // Here the name is given directly and the label serves as the description, so its line break
    // must turn into a space there as well.
    NameWithHint(password, QStringLiteral("Password"), hint);
    QCOMPARE(hint->buddy(), password);
    QCOMPARE(password->accessibleName(), QStringLiteral("Password"));
    QCOMPARE(password->accessibleDescription(), QStringLiteral("If protected please give password"));
}

QTEST_MAIN(TestAccessibleNames)
#include "test_accessible_names.moc"
