// The add profile window: a new person's card is typed in and stored, optionally saved as a page.
#pragma once

#include <QString>
#include <QWidget>

struct AppContext;
class LimitedTextEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class Form3 : public QWidget
{
    Q_OBJECT

public:
    explicit Form3(AppContext& app, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when at least one of the five boxes holds a character (a single space counts).
    bool AnyText() const;
    // True when none of the five boxes is empty.
    bool AllFilled() const;
    void Command1_Click(); // "Submit"
    void Command4_Click(); // "Save and Submit"
    void Command2_Click(); // "RESET"
    // Adds the record of the boxes to the profiles; throws when it cannot be stored, leaving nothing.
    void StoreRecord();
    // Empties the boxes after a stored record, in the order Text1, Text5, Text4, Text2, Text3.
    void EmptyBoxes();

    AppContext& m_app;
    // SelectedSex: "Male", "Female" or empty; set by the option buttons, emptied after every record.
    QString m_selectedSex;
    // IsComplete: the any-text test as it stood when "Submit" last gained the focus.
    bool m_isComplete = false;

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QLabel* Label3;
    LimitedTextEdit* Text3;
    QLabel* Label4;
    QLineEdit* Text4;
    QLabel* Label5;
    QLineEdit* Text5;
    QGroupBox* Frame1;
    QRadioButton* Option1;
    QRadioButton* Option2;
    QPushButton* Command1;
    QPushButton* Command4;
    QPushButton* Command2;
    QLabel* Image1;
    QLabel* Label6;
};
