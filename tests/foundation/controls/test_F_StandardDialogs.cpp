#include "foundation/controls/F_StandardDialogs.h"
#include "tests/foundation/controls/qt_app.h"

#include <gtest/gtest.h>

#include <vector>

TEST(StandardDialogs, QueuedAnswererRecordsCallsAndAnswersInOrder)
{
    EnsureApp();
    TScopedQueuedDialogs Dialogs;
    Dialogs->BoxAnswers = {QMessageBox::No};
    Dialogs->FileAnswers = {QStringLiteral("/tmp/a.dxf")};
    EXPECT_EQ(ShowMessageBox(TBoxIcon::Question, "Q", "Sure?", QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes),
              QMessageBox::No);
    // An empty queue answers the default button.
    EXPECT_EQ(ShowMessageBox(TBoxIcon::Question, "Q", "Again?", QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes),
              QMessageBox::Yes);
    EXPECT_EQ(ChooseOpenFile("Open", "/tmp", "DXF (*.dxf *.DXF)"), QStringLiteral("/tmp/a.dxf"));
    EXPECT_EQ(ChooseSaveFile("Save", "/tmp", "DXF (*.dxf *.DXF)"), QString());
    QColor C(Qt::red);
    EXPECT_FALSE(ChooseColour(C));
    EXPECT_EQ(C, QColor(Qt::red));

    ASSERT_EQ(Dialogs->Boxes.size(), 2u);
    EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Sure?"));
    EXPECT_EQ(Dialogs->Boxes[0].Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Question);
    ASSERT_EQ(Dialogs->Choosers.size(), 2u);
    EXPECT_EQ(Dialogs->Choosers[1].Kind, TFileChooserKind::Save);
    EXPECT_EQ(Dialogs->ColourCalls, 1);
}

TEST(StandardDialogs, ScopedAnswererPutsThePreviousOneBack)
{
    EnsureApp();
    TScopedQueuedDialogs Outer;
    {
        TScopedQueuedDialogs Inner;
        ShowMessageBox(TBoxIcon::Warning, "W", "inner");
        EXPECT_EQ(Inner->Boxes.size(), 1u);
    }
    ShowMessageBox(TBoxIcon::Warning, "W", "outer");
    ASSERT_EQ(Outer->Boxes.size(), 1u);
    EXPECT_EQ(Outer->Boxes[0].Text, QStringLiteral("outer"));
}

// What a section tells the user: in the program, and under the tests'
// answerer, the standard box with the message's icon, caption and text, the
// button OK and no default, in order with the other dialogs; the teller
// before comes back with the answerer before.
TEST(StandardDialogs, TheSectionsMessagesAreStandardBoxes)
{
    EnsureApp();
    std::vector<TUserMessage> Before;
    const TUserMessageTeller Saved =
        SetUserMessageTeller([&Before](const TUserMessage& AMessage) { Before.push_back(AMessage); });
    {
        TScopedQueuedDialogs Dialogs;
        TellUser(TBoxIcon::Critical, QStringLiteral("Export av konturer"), QStringLiteral("kunde inte sparas"));
        ChooseSaveFile(QStringLiteral("Spara"), QString(), QStringLiteral("DXF (*.dxf *.DXF)"));
        TellUser(TBoxIcon::Information, QString(), QStringLiteral("sparad"));
        ASSERT_EQ(Dialogs->Boxes.size(), 2u);
        EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Critical);
        EXPECT_EQ(Dialogs->Boxes[0].Caption, QStringLiteral("Export av konturer"));
        EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("kunde inte sparas"));
        EXPECT_EQ(Dialogs->Boxes[0].Buttons, QMessageBox::Ok);
        EXPECT_EQ(Dialogs->Boxes[0].DefaultButton, QMessageBox::NoButton);
        EXPECT_EQ(Dialogs->Boxes[1].Icon, TBoxIcon::Information);
        EXPECT_EQ(Dialogs->Choosers.size(), 1u);
        EXPECT_TRUE(Before.empty());
    }
    TellUser(TBoxIcon::Warning, QStringLiteral("W"), QStringLiteral("efter"));
    ASSERT_EQ(Before.size(), 1u);
    EXPECT_EQ(Before[0].Text, QStringLiteral("efter"));

    // A teller that installs another while it tells still has its own state.
    const QString Kept = QStringLiteral("en text som tellern behåller");
    QString Told;
    SetUserMessageTeller([Kept, &Told](const TUserMessage&) {
        SetUserMessageTeller(nullptr);
        Told = Kept;
    });
    TellUser(TBoxIcon::Warning, QString(), QStringLiteral("x"));
    EXPECT_EQ(Told, Kept);
    // Without a teller the message goes to the log alone.
    TellUser(TBoxIcon::Warning, QString(), QStringLiteral("bara i loggen"));
    SetUserMessageTeller(Saved);
}

// What a section asks the user: under the tests' answerer the standard
// question box (Yes and No, No the default), answered from the queue; without
// an asker every question is answered No.
TEST(StandardDialogs, TheSectionsQuestionsAreStandardBoxes)
{
    EnsureApp();
    const TUserQuestionAsker Saved = SetUserQuestionAsker(nullptr);
    EXPECT_FALSE(AskUser(QStringLiteral("Q"), QStringLiteral("utan frågare")));
    {
        TScopedQueuedDialogs Dialogs;
        Dialogs->BoxAnswers = {QMessageBox::Yes, QMessageBox::No};
        EXPECT_TRUE(AskUser(QStringLiteral("Låsfil"), QStringLiteral("Öppna det ändå?")));
        TellUser(TBoxIcon::Information, QString(), QStringLiteral("mellan"));
        EXPECT_FALSE(AskUser(QStringLiteral("Låsfil"), QStringLiteral("Igen?")));
        ASSERT_EQ(Dialogs->Boxes.size(), 3u);
        EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Question);
        EXPECT_EQ(Dialogs->Boxes[0].Caption, QStringLiteral("Låsfil"));
        EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Öppna det ändå?"));
        EXPECT_EQ(Dialogs->Boxes[0].Buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(Dialogs->Boxes[0].DefaultButton, QMessageBox::No);
        EXPECT_EQ(Dialogs->Boxes[1].Text, QStringLiteral("mellan"));
        EXPECT_EQ(Dialogs->Boxes[2].Text, QStringLiteral("Igen?"));
    }
    // The asker before comes back with the answerer before.
    EXPECT_FALSE(AskUser(QStringLiteral("Q"), QStringLiteral("utan frågare igen")));
    SetUserQuestionAsker(Saved);
}

TEST(StandardDialogs, FilterListsBothLetterCases)
{
    EXPECT_EQ(FileFilterBothCases("Pictures", {"png", "JPG"}),
              QStringLiteral("Pictures (*.png *.PNG *.jpg *.JPG)"));
}
