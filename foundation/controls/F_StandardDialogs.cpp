#include "foundation/controls/F_StandardDialogs.h"

#include <QColorDialog>
#include <QFileDialog>

namespace {

std::shared_ptr<TStandardDialogs>& Installed()
{
    static std::shared_ptr<TStandardDialogs> Dialogs = std::make_shared<TStandardDialogs>();
    return Dialogs;
}

QMessageBox::Icon QtIcon(TBoxIcon AIcon)
{
    switch (AIcon) {
    case TBoxIcon::Information:
        return QMessageBox::Information;
    case TBoxIcon::Warning:
        return QMessageBox::Warning;
    case TBoxIcon::Critical:
        return QMessageBox::Critical;
    case TBoxIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QMessageBox::StandardButton TStandardDialogs::MessageBox(const TMessageBoxCall& ACall, QWidget* AParent)
{
    QMessageBox Box(QtIcon(ACall.Icon), ACall.Caption, ACall.Text, ACall.Buttons, AParent);
    // Texts may carry names and contents of files: never read as markup.
    Box.setTextFormat(Qt::PlainText);
    if (ACall.DefaultButton != QMessageBox::NoButton)
        Box.setDefaultButton(ACall.DefaultButton);
    return QMessageBox::StandardButton(Box.exec());
}

QString TStandardDialogs::ChooseFile(const TFileChooserCall& ACall, QWidget* AParent)
{
    if (ACall.Kind == TFileChooserKind::Save)
        return QFileDialog::getSaveFileName(AParent, ACall.Caption, ACall.FileName, ACall.Filter);
    return QFileDialog::getOpenFileName(AParent, ACall.Caption, ACall.FileName, ACall.Filter);
}

bool TStandardDialogs::ChooseColour(QColor& AColour, const QString& ACaption, QWidget* AParent)
{
    const QColor Chosen = QColorDialog::getColor(AColour, AParent, ACaption);
    if (!Chosen.isValid())
        return false;
    AColour = Chosen;
    return true;
}

std::shared_ptr<TStandardDialogs> SetStandardDialogs(std::shared_ptr<TStandardDialogs> ADialogs)
{
    auto Previous = Installed();
    Installed() = ADialogs ? std::move(ADialogs) : std::make_shared<TStandardDialogs>();
    return Previous;
}

QMessageBox::StandardButton ShowMessageBox(TBoxIcon AIcon, const QString& ACaption, const QString& AText,
                                           QMessageBox::StandardButtons AButtons,
                                           QMessageBox::StandardButton ADefault, QWidget* AParent)
{
    // A copy keeps the answerer alive should the call replace it.
    const auto Dialogs = Installed();
    return Dialogs->MessageBox({AIcon, ACaption, AText, AButtons, ADefault}, AParent);
}

QString ChooseOpenFile(const QString& ACaption, const QString& AFileName, const QString& AFilter, QWidget* AParent)
{
    const auto Dialogs = Installed();
    return Dialogs->ChooseFile({TFileChooserKind::Open, ACaption, AFileName, AFilter}, AParent);
}

QString ChooseSaveFile(const QString& ACaption, const QString& AFileName, const QString& AFilter, QWidget* AParent)
{
    const auto Dialogs = Installed();
    return Dialogs->ChooseFile({TFileChooserKind::Save, ACaption, AFileName, AFilter}, AParent);
}

bool ChooseColour(QColor& AColour, const QString& ACaption, QWidget* AParent)
{
    const auto Dialogs = Installed();
    return Dialogs->ChooseColour(AColour, ACaption, AParent);
}

QString FileFilterBothCases(const QString& AName, const QStringList& AExtensions)
{
    QStringList Patterns;
    for (const QString& Ext : AExtensions) {
        Patterns << QStringLiteral("*.") + Ext.toLower();
        if (Ext.toUpper() != Ext.toLower())
            Patterns << QStringLiteral("*.") + Ext.toUpper();
    }
    return AName + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QMessageBox::StandardButton TQueuedDialogs::MessageBox(const TMessageBoxCall& ACall, QWidget*)
{
    Boxes.push_back(ACall);
    if (BoxAnswers.empty())
        return ACall.DefaultButton != QMessageBox::NoButton ? ACall.DefaultButton : QMessageBox::Ok;
    const auto Answer = BoxAnswers.front();
    BoxAnswers.pop_front();
    return Answer;
}

QString TQueuedDialogs::ChooseFile(const TFileChooserCall& ACall, QWidget*)
{
    Choosers.push_back(ACall);
    if (FileAnswers.empty())
        return {};
    QString Answer = FileAnswers.front();
    FileAnswers.pop_front();
    return Answer;
}

bool TQueuedDialogs::ChooseColour(QColor& AColour, const QString&, QWidget*)
{
    ++ColourCalls;
    if (ColourAnswers.empty())
        return false;
    AColour = ColourAnswers.front();
    ColourAnswers.pop_front();
    return true;
}

TScopedQueuedDialogs::TScopedQueuedDialogs() : FDialogs(std::make_shared<TQueuedDialogs>())
{
    FPrevious = SetStandardDialogs(FDialogs);
}

TScopedQueuedDialogs::~TScopedQueuedDialogs()
{
    SetStandardDialogs(FPrevious);
}
