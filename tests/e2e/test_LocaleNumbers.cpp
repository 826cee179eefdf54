// The numbers the program shows and prints under the desktop languages C,
// Swedish and Pashto, whose decimal separator "٫" (U+066B) takes two bytes
// in UTF-8. The program takes its language from the environment when it
// starts (Qt's system locale and the C library's locale), so the demo is
// opened by this test program started again under each language, the same
// test run as a child. The child types as a user would and writes what the
// program shows; the test compares each language's texts with those under
// C: the same values, digits 0-9 and the language's separator where the
// user's separator is shown.

#include "tests/e2e/e2e_support.h"

#include "app/GroupBar.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/L_GDIFieldKinds.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"
#include "model/forms/F_ConfigIndicators.h"
#include "print/PrintTypes.h"
#include "project/Measurements.h"
#include "project/Sources.h"
#include "project/forms/F_BackgroundPDF.h"
#include "project/forms/F_Measurements.h"
#include "project/forms/F_Sources.h"
#include "tests/foundation/controls/user_input.h"
#include "tests/foundation/locale_test_support.h"
#include "tests/print/print_test_support.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Set in the child: the file it writes what the program showed into.
const char* const ChildOutputVariable = "QIR_LOCALE_NUMBERS_OUT";

QString ChildOutput() { return qEnvironmentVariable(ChildOutputVariable); }

// The parent starts no program window: its children take turns on the
// program's settings folder, which the fixture would hold.
class LocaleNumbers : public TProgramTest {
protected:
    void SetUp() override
    {
        if (!ChildOutput().isEmpty())
            TProgramTest::SetUp();
    }
    void TearDown() override
    {
        if (!ChildOutput().isEmpty())
            TProgramTest::TearDown();
    }

    void RunChild();
};

// What the program shows under one language, by name.
using TShown = QMap<QString, QString>;

// AText with every "." between two digits written as ASeparator.
QString WithSeparator(const QString& AText, const QString& ASeparator)
{
    static const QRegularExpression Point(QStringLiteral("(?<=\\d)\\.(?=\\d)"));
    return QString(AText).replace(Point, ASeparator);
}

// The words of a text, as pdftotext lays them out.
QStringList Words(const QString& AText)
{
    static const QRegularExpression Blanks(QStringLiteral("\\s+"));
    return AText.split(Blanks, Qt::SkipEmptyParts);
}

// Digits of other scripts, the "«" that the separator's second byte gave,
// and Pashto's thousands separator.
bool HasForeignMarks(const QString& AText)
{
    for (const QChar C : AText) {
        const char16_t U = C.unicode();
        if ((U >= 0x0660 && U <= 0x0669) || (U >= 0x06F0 && U <= 0x06F9) || U == 0x00AB || U == 0x066C)
            return true;
    }
    return false;
}

// AText typed into AWidget key by key; a character no key of an American
// keyboard gives (the separator "٫") comes as the key event of a keyboard
// that has it, with the character as its text.
void TypeKeys(QWidget* AWidget, const QString& AText)
{
    for (const QChar C : AText) {
        if (C.unicode() < 128)
            QTest::keyClick(AWidget, char(C.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, AWidget, Qt::Key_unknown, QString(C), Qt::NoModifier);
    }
}

} // namespace

// The child: the demo opened under the language of its environment. A
// value is typed into the calculation height edit (in the user's format)
// and 86 into the first measurement's value cell; the label of the first
// measurement, the cells of the measurement and source grids, typed
// fields' texts and the report printed to a PDF file are written out.
void LocaleNumbers::RunChild()
{
    const QString Sep = QLocale().decimalPoint();
    QStringList Out;
    const auto Show = [&Out](const QString& AName, const QString& AText) {
        Out << AName + QLatin1Char('\t') + QString(AText).replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    Show(QStringLiteral("dir"), Dir.path());

    TfrmMain* Main = MakeForm({CopyDemo(Dir.path())});
    ASSERT_TRUE(WaitForCalculation(Main));
    TProjectData* Project = Main->Project();

    // The typed fields' texts: a float field takes a number typed in the
    // user's format and shows it again.
    struct {
        const char* CText;
        int Precision;
    } const Fields[] = {{"85.25", -1}, {"85.25", 2}, {"-0.0625", -1}, {"1E20", -1}, {"13.5", 2}, {"101.02", 2}};
    for (const auto& F : Fields) {
        TGDIFloatField Field(QStringLiteral("V"));
        Field.SetPrecision(F.Precision);
        Field.SetAsText(QString::fromLatin1(F.CText).replace(QLatin1Char('.'), Sep));
        Show(QStringLiteral("field %1 %2").arg(QLatin1String(F.CText)).arg(F.Precision), Field.AsString());
    }

    // The label of the first measurement in the view: its value, 1 decimal.
    TMeasurementED* First = GetModelElements().GetMeasurements(false)->GetMeasurement(0);
    ASSERT_NE(First, nullptr);
    Show(QStringLiteral("label"), Project->Measurements()->LabelText(First, 2));

    // The source side form's calculation height, typed in the user's format.
    Main->rzgSources->Open();
    auto* SourceForm = dynamic_cast<TfrmSources*>(Project->Sources()->Form());
    ASSERT_NE(SourceForm, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([SourceForm] { return SourceForm->isVisible(); }, StateGuardMs));
    TPelkDoubleEdit* Height = SourceForm->CalcHeightEdit();
    QTest::mouseClick(Height, Qt::LeftButton);
    Height->selectAll();
    QTest::keyClick(Height, Qt::Key_Delete);
    TypeKeys(Height, QStringLiteral("2") + Sep + QStringLiteral("25"));
    QTest::keyClick(Height, Qt::Key_Tab);
    ProcessEvents();
    Show(QStringLiteral("edit"), Height->text());
    Show(QStringLiteral("edit value"), QString::number(Height->Value(), 'g', 17));
    for (int r = 0; r < SourceForm->Grid()->RowCount(); ++r)
        for (int c = 0; c < SourceForm->Grid()->ColCount(); ++c)
            Show(QStringLiteral("sources %1 %2").arg(r).arg(c), SourceForm->Grid()->Cells(c, r));

    // 86 typed into the first measurement's value cell.
    Main->rzgMeasurements->Open();
    auto* MeasurementForm = dynamic_cast<TfrmMeasurements*>(Project->Measurements()->Form());
    ASSERT_NE(MeasurementForm, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([MeasurementForm] { return MeasurementForm->isVisible(); }, StateGuardMs));
    TpelkGrid* Grid = MeasurementForm->Grid();
    ASSERT_EQ(MeasurementForm->RowMeasurement(1), First);
    TypeInGridCell(Grid, Grid->ColCount() - 1, 1, QStringLiteral("86"));
    EXPECT_DOUBLE_EQ(First->GetMeasuredValue().FValues[0], 86);
    for (int r = 0; r < Grid->RowCount(); ++r)
        for (int c = 0; c < Grid->ColCount(); ++c)
            Show(QStringLiteral("measurements %1 %2").arg(r).arg(c), Grid->Cells(c, r));
    ASSERT_TRUE(WaitForCalculation(Main));
    Show(QStringLiteral("label typed"), Project->Measurements()->LabelText(First, 2));
    const QString Language = qEnvironmentVariable("LC_ALL");
    GrabWindow(Main, QStringLiteral("locale_numbers_%1.png").arg(Language));
    GrabWindow(MeasurementForm, QStringLiteral("locale_numbers_measurements_%1.png").arg(Language));
    GrabWindow(SourceForm, QStringLiteral("locale_numbers_sources_%1.png").arg(Language));

    // Every text the widgets show, with the indicator settings (a spin box)
    // and the wait for a rendered page (a progress bar) open, and the main
    // window's parts that are hidden now: no digits of another script.
    {
        QStringList Texts;
        const auto Collect = [&Texts] {
            for (QWidget* W : QApplication::allWidgets()) {
                if (const auto* Bar = qobject_cast<QProgressBar*>(W))
                    Texts << (Bar->isTextVisible() ? Bar->text() : QString());
                else if (const auto* Spin = qobject_cast<QAbstractSpinBox*>(W))
                    Texts << Spin->text();
                else if (const auto* Edit = qobject_cast<QLineEdit*>(W))
                    Texts << Edit->text();
                else if (const auto* Label = qobject_cast<QLabel*>(W))
                    Texts << Label->text();
                else if (const auto* Combo = qobject_cast<QComboBox*>(W))
                    Texts << Combo->currentText();
                else if (const auto* Button = qobject_cast<QAbstractButton*>(W))
                    Texts << Button->text();
            }
        };
        TfrmRenderProgress Rendering(
            QStringLiteral("Sidan ritas"), [] { return TRenderPollState{false, 45}; }, Main);
        bool bIndicators = false;
        WhenModal<TfrmConfigIndicators>([&](TfrmConfigIndicators* D) {
            bIndicators = true;
            Collect();
            D->grab().save(ScreenshotPath(QStringLiteral("locale_numbers_indicators_%1.png").arg(Language)));
            Rendering.grab().save(ScreenshotPath(QStringLiteral("locale_numbers_rendering_%1.png").arg(Language)));
            D->btnCancel->click();
        });
        Main->mnuIndicatorConfig->trigger();
        EXPECT_TRUE(bIndicators) << "the indicator settings did not open";
        Texts.removeAll(QString());
        Show(QStringLiteral("widgets"), Texts.join(QStringLiteral(" | ")));
    }

    // The report, every part, printed "till PDF".
    TPrintSettings& Settings = *Project->PrintSettings();
    Settings.Measurements().SetPrint(true);
    Settings.Sources().SetPrint(true);
    Settings.NoiseDose().SetPrint(true);
    const QString Pdf = Dir.filePath(QStringLiteral("rapport.pdf"));
    PrintReportToPdf(Pdf);
    ASSERT_TRUE(QFileInfo(Pdf).isFile());
    Show(QStringLiteral("report"), RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf,
                                                                          QStringLiteral("-")}));

    QFile File(ChildOutput());
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Out.join(QLatin1Char('\n')).toUtf8());
}

TEST_F(LocaleNumbers, TheProgramShowsAndPrintsTheSameValuesUnderEveryLanguage)
{
    if (!ChildOutput().isEmpty()) {
        RunChild();
        return;
    }
    REQUIRE_TEST_LOCALES();
    QMap<QString, TShown> Shown;
    for (const TTestLocale& L : TestLocales()) {
        SCOPED_TRACE(L.Name);
        QTemporaryDir Work;
        ASSERT_TRUE(Work.isValid());
        QProcessEnvironment Env = LocaleEnvironment(L);
        Env.insert(QLatin1String(ChildOutputVariable), Work.filePath(QStringLiteral("shown.txt")));
        QProcess Child;
        Child.setProcessEnvironment(Env);
        Child.setProcessChannelMode(QProcess::MergedChannels);
        const QString Filter = QStringLiteral("--gtest_filter=") + QLatin1String(::testing::UnitTest::GetInstance()
                                                                                      ->current_test_info()
                                                                                      ->test_suite_name())
                               + QLatin1Char('.')
                               + QLatin1String(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Child.start(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), {Filter});
        // The bound only ends a hang: the slowest child seen in the sanitizer
        // build under a CPU load of twice the cores took 34 s.
        ASSERT_TRUE(Child.waitForFinished(400000)) << "the child under " << L.Name << " did not end: "
                                                   << Child.errorString().toStdString();
        const QString Log = QString::fromUtf8(Child.readAll());
        ASSERT_EQ(Child.exitStatus(), QProcess::NormalExit) << Log.toStdString();
        ASSERT_EQ(Child.exitCode(), 0) << Log.toStdString();
        QFile File(Work.filePath(QStringLiteral("shown.txt")));
        ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << Log.toStdString();
        TShown& Texts = Shown[QLatin1String(L.Name)];
        for (const QString& Line : QString::fromUtf8(File.readAll()).split(QLatin1Char('\n'))) {
            const qsizetype Tab = Line.indexOf(QLatin1Char('\t'));
            ASSERT_GT(Tab, 0) << Line.toStdString();
            Texts.insert(Line.left(Tab), Line.mid(Tab + 1));
        }
        // The child's folder is named in the report.
        Texts[QStringLiteral("report")].replace(Texts.value(QStringLiteral("dir")), QStringLiteral("<dir>"));
        Texts.remove(QStringLiteral("dir"));
    }

    // Under C, the values as the demo and the typing give them.
    const TShown& C = Shown[QStringLiteral("C")];
    EXPECT_EQ(C.value(QStringLiteral("label")), QStringLiteral("88.4"));
    EXPECT_EQ(C.value(QStringLiteral("label typed")), QStringLiteral("86.0"));
    EXPECT_EQ(C.value(QStringLiteral("edit")), QStringLiteral("2.25"));
    EXPECT_EQ(C.value(QStringLiteral("edit value")), QStringLiteral("2.25"));
    EXPECT_EQ(C.value(QStringLiteral("field 85.25 -1")), QStringLiteral("85.25"));
    EXPECT_EQ(C.value(QStringLiteral("field 85.25 2")), QStringLiteral("85.25"));
    EXPECT_EQ(C.value(QStringLiteral("field -0.0625 -1")), QStringLiteral("-0.0625"));
    EXPECT_EQ(C.value(QStringLiteral("field 1E20 -1")), QStringLiteral("1E20"));
    EXPECT_EQ(C.value(QStringLiteral("field 13.5 2")), QStringLiteral("13.50"));
    EXPECT_EQ(C.value(QStringLiteral("field 101.02 2")), QStringLiteral("101.02"));
    EXPECT_EQ(C.value(QStringLiteral("measurements 1 3")), QStringLiteral("86.0"));
    EXPECT_EQ(C.value(QStringLiteral("measurements 1 1")), QStringLiteral("13.50"));
    const QStringList CReport = Words(C.value(QStringLiteral("report")));
    for (const char* Number : {"13.50", "101.02", "1.50", "0.15"})
        EXPECT_TRUE(CReport.contains(QLatin1String(Number))) << Number << "\n"
                                                            << C.value(QStringLiteral("report")).toStdString();

    // Under every language, the same with its separator.
    for (const TTestLocale& L : TestLocales()) {
        SCOPED_TRACE(L.Name);
        const TShown& Texts = Shown[QLatin1String(L.Name)];
        ASSERT_EQ(Texts.keys(), C.keys());
        for (auto It = C.cbegin(); It != C.cend(); ++It) {
            const QString& Text = Texts.value(It.key());
            EXPECT_FALSE(HasForeignMarks(Text)) << It.key().toStdString() << ": " << Text.toStdString();
            if (It.key() == QLatin1String("widgets"))
                continue; // the same widgets, in no fixed order
            if (It.key() == QLatin1String("report"))
                EXPECT_EQ(Words(Text), Words(WithSeparator(It.value(), L.Separator)))
                    << "under C:\n" << It.value().toStdString() << "\nunder " << L.Name << ":\n" << Text.toStdString();
            else if (It.key() == QLatin1String("edit value"))
                EXPECT_EQ(Text, It.value());
            else
                EXPECT_EQ(Text.toStdString(), WithSeparator(It.value(), L.Separator).toStdString())
                    << It.key().toStdString();
        }
    }
}
