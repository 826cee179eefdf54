/*
 * Message boxes, file choosers and the colour chooser go through one shared answerer object. The
 * free functions copy the pointer to it before each call, and SetStandardDialogs swaps it. The
 * default answerer builds Qt dialogs, and its file list goes through a proxy that writes sizes,
 * kinds and dates in Swedish. A translator installed once on the application looks up Qt's own
 * texts in the Swedish catalogues, then under the button box's context, then in a built-in table.
 * TQueuedDialogs answers from queues and records calls instead, and TScopedQueuedDialogs installs
 * it, with the message teller and asker, for one scope.
 */
#include "foundation/controls/F_StandardDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The static is created on first use, so an answerer exists before anyone asks. Returning a
// reference lets SetStandardDialogs replace it in place.
std::shared_ptr<TStandardDialogs>& Installed()
{
    static std::shared_ptr<TStandardDialogs> Dialogs = std::make_shared<TStandardDialogs>();
    return Dialogs;
}

// A value outside the four named cases falls through the switch to NoIcon.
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

// Texts of the dialogs the program shows that Qt's Swedish catalogue lacks
// (it dates from older Qt versions, whose texts partly sat elsewhere).
struct TQtText {
    // Context and Source are compared with qstrcmp against Qt's own lookup keys, so they must
    // match exactly. Swedish is UTF-8 text, converted with fromUtf8.
    const char* Context;
    const char* Source;
    const char* Swedish;
};

// Searched in order, only after the catalogues fail. Only context and source are compared, so
// disambiguation and plural count play no part.
const TQtText MissingQtTexts[] = {
    {"QFileDialog", "Look in:", "Sök i:"},
    {"QFileDialog", "&Choose", "&Välj"},
    {"QFileDialog", "&New Folder", "&Ny mapp"},
    {"QFileDialog", "Go back", "Gå tillbaka"},
    {"QFileDialog", "Go forward", "Gå framåt"},
    {"QFileDialog", "Go to the parent directory", "Gå till föräldrakatalogen"},
    {"QFileDialog", "Create a New Folder", "Skapa en ny mapp"},
    {"QFileDialog", "Change to list view mode", "Visa som lista"},
    {"QFileDialog", "Change to detail view mode", "Visa med detaljer"},
    {"QAbstractFileIconProvider", "Folder", "Mapp"},
    {"QAbstractFileIconProvider", "File Folder", "Filmapp"},
    {"QAbstractFileIconProvider", "%1 File", "%1-fil"},
    {"QAbstractFileIconProvider", "File", "Fil"},
    {"QAbstractFileIconProvider", "Drive", "Enhet"},
    {"QFileSystemModel", "Computer", "Dator"},
    {"QColorDialog", "Select Color", "Välj färg"},
    {"QColorDialog", "&HTML:", "&HTML:"},
    {"QColorDialog", "&Pick Screen Color", "&Hämta färg från skärmen"},
    {"QColorDialog", "Cursor at %1, %2\nPress ESC to cancel", "Markören vid %1, %2\nTryck Esc för att avbryta"},
    {"QPrintDialog", "&Options >>", "&Alternativ >>"},
    {"QPrintDialog", "&Options <<", "&Alternativ <<"},
    {"QPrintDialog", "&Print", "Skriv &ut"},
    {"QPrintDialog", "Print to File (PDF)", "Skriv ut till fil (PDF)"},
    {"QPrintDialog", "Local file", "Lokal fil"},
    {"QPrintDialog", "Write PDF file", "Skriv PDF-fil"},
    {"QPrintDialog", "All Pages", "Alla sidor"},
    {"QPrintDialog", "Odd Pages", "Udda sidor"},
    {"QPrintDialog", "Even Pages", "Jämna sidor"},
    {"QPrintWidget", "&Name:", "&Namn:"},
    {"QPrintWidget", "P&roperties", "&Egenskaper"},
    {"QPrintWidget", "Location:", "Plats:"},
    {"QPrintWidget", "Preview", "Förhandsgranska"},
    {"QPrintWidget", "Type:", "Typ:"},
    {"QPrintWidget", "Output &file:", "Utdata&fil:"},
    {"QPrintSettingsOutput", "Current Page", "Aktuell sida"},
    {"QPrintSettingsOutput", "Pages", "Sidor"},
    {"QPrintSettingsOutput", "Output Settings", "Utdatainställningar"},
    {"QPrintSettingsOutput", "Copies:", "Kopior:"},
    {"QPrintSettingsOutput", "Reverse", "Omvänd ordning"},
    {"QPrintSettingsOutput", "Options", "Alternativ"},
    {"QPrintSettingsOutput", "Color Mode", "Färgläge"},
    {"QPrintSettingsOutput", "Color", "Färg"},
    {"QPrintSettingsOutput", "Grayscale", "Gråskala"},
    {"QPrintSettingsOutput", "Duplex Printing", "Dubbelsidig utskrift"},
    {"QPrintSettingsOutput", "None", "Ingen"},
    {"QPrintSettingsOutput", "Long side", "Långsida"},
    {"QPrintSettingsOutput", "Short side", "Kortsida"},
    {"QPageSetupWidget", "Paper", "Papper"},
    {"QPageSetupWidget", "Width:", "Bredd:"},
    {"QPageSetupWidget", "Height:", "Höjd:"},
    {"QPageSetupWidget", "Orientation", "Orientering"},
    {"QPageSetupWidget", "Reverse landscape", "Omvänt liggande"},
    {"QPageSetupWidget", "Reverse portrait", "Omvänt stående"},
    {"QPageSetupWidget", "Margins", "Marginaler"},
    {"QPageSetupWidget", "Units:", "Enheter:"},
    {"QPageSetupWidget", "Page Layout", "Sidlayout"},
    {"QPageSetupWidget", "Page order:", "Sidordning:"},
    {"QPageSetupWidget", "Pages per sheet:", "Sidor per ark:"},
};

// The file list of Qt's own file dialog with sizes, kinds and dates in
// Swedish (Qt writes them in the system's language), each also as the cell's
// tooltip for when its column is too narrow.
class TSwedishFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only display and tooltip cells of columns 1 to 3 are rewritten, and only when the source is
    // a QFileSystemModel. The name column and every other role pass through unchanged.
    QVariant data(const QModelIndex& AIndex, int ARole) const override
    {
        const auto* Files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if ((ARole == Qt::DisplayRole || ARole == Qt::ToolTipRole) && Files != nullptr && AIndex.column() >= 1
            && AIndex.column() <= 3) {
            // The file model's own queries need the source index, not the proxy's.
            const QModelIndex Source = mapToSource(AIndex);
            const QLocale Swedish(QLocale::Swedish, QLocale::Sweden);
            const bool Folder = Files->isDir(Source);
            switch (AIndex.column()) {
            case 1:
                // Folders get an empty size; a file's byte count is formatted by the Swedish
                // locale's data-size rules.
                return Folder ? QString() : Swedish.formattedDataSize(Files->size(Source));
            case 2: {
                const QString Suffix = Files->fileInfo(Source).suffix();
                // For a file "report.pdf" the suffix "pdf" gives "pdf-fil", keeping the suffix's
                // case; a file without a suffix gets the fixed file word.
                return Folder ? QStringLiteral("Mapp")
                              : Suffix.isEmpty() ? QStringLiteral("Fil") : Suffix + QStringLiteral("-fil");
            }
            default:
                // Column 3, the modification time, in the Swedish short format.
                return Swedish.toString(Files->lastModified(Source), QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(AIndex, ARole);
    }
};

class TSwedishQtTexts : public QTranslator {
public:
    // Each catalogue that loads is kept in the order tried, so qtbase_sv is asked before qt_sv.
    // The result is true when at least one loaded.
    bool Load()
    {
        const QString Folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Newer catalogues keep the widgets' texts in "qtbase_sv".
        for (const char* Name : {"qtbase_sv", "qt_sv"}) {
            auto Catalogue = std::make_unique<QTranslator>();
            if (Catalogue->load(QLatin1String(Name), Folder))
                FCatalogues.push_back(std::move(Catalogue));
        }
        return !FCatalogues.empty();
    }

    // Always reported as non-empty, since the built-in table can answer even when no catalogue
    // loaded.
    bool isEmpty() const override { return false; }

    QString translate(const char* AContext, const char* ASource, const char* ADisambiguation, int n) const override
    {
        // An empty result from every step lets Qt fall back to the English source text.
        if (QString Text = FromCatalogues(AContext, ASource, ADisambiguation, n); !Text.isEmpty())
            return Text;
        // Older catalogues hold the standard buttons' texts under the button box.
        if (qstrcmp(AContext, "QPlatformTheme") == 0)
            if (QString Text = FromCatalogues("QDialogButtonBox", ASource, ADisambiguation, n); !Text.isEmpty())
                return Text;
        // For example, QColorDialog asking for "Select Color" matches a table row and gets its
        // Swedish text.
        for (const TQtText& T : MissingQtTexts)
            if (qstrcmp(AContext, T.Context) == 0 && qstrcmp(ASource, T.Source) == 0)
                return QString::fromUtf8(T.Swedish);
        return {};
    }

private:
    // The first non-empty answer in load order wins.
    QString FromCatalogues(const char* AContext, const char* ASource, const char* ADisambiguation, int n) const
    {
        for (const auto& Catalogue : FCatalogues)
            if (QString Text = Catalogue->translate(AContext, ASource, ADisambiguation, n); !Text.isEmpty())
                return Text;
        return {};
    }

    // The catalogues are owned here and never installed on the application themselves; they are
    // reached only through translate.
    std::vector<std::unique_ptr<QTranslator>> FCatalogues;
};

} // namespace

// The statics make the install happen once. Later calls only return the first load's result, even
// if a catalogue appears afterwards.
bool InstallSwedishQtTexts()
{
    static TSwedishQtTexts* Installed = nullptr;
    static bool Found = false;
    if (!Installed) {
        Installed = new TSwedishQtTexts;
        Found = Installed->Load();
        // The application frees it at the end.
        Installed->setParent(QCoreApplication::instance());
        // Installed even when no catalogue loaded, so the built-in table still answers.
        QCoreApplication::installTranslator(Installed);
    }
    return Found;
}

QMessageBox::StandardButton TStandardDialogs::MessageBox(const TMessageBoxCall& ACall, QWidget* AParent)
{
    QMessageBox Box(QtIcon(ACall.Icon), ACall.Caption, ACall.Text, ACall.Buttons, AParent);
    // Texts may carry names and contents of files: never read as markup.
    Box.setTextFormat(Qt::PlainText);
    // NoButton leaves the choice of default button to Qt.
    if (ACall.DefaultButton != QMessageBox::NoButton)
        Box.setDefaultButton(ACall.DefaultButton);
    // exec returns the pressed standard button's value as an int.
    return QMessageBox::StandardButton(Box.exec());
}

QString TStandardDialogs::ChooseFile(const TFileChooserCall& ACall, QWidget* AParent)
{
    QFileDialog Dialog(AParent, ACall.Caption, ACall.FileName, ACall.Filter);
    const bool Save = ACall.Kind == TFileChooserKind::Save;
    // Save accepts any name, including a new file; Open accepts only an existing file.
    Dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    Dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Parented to the dialog, so it is freed with it.
    Dialog.setProxyModel(new TSwedishFileList(&Dialog));
    if (Dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string when the list is empty.
    return Dialog.selectedFiles().value(0);
}

bool TStandardDialogs::ChooseColour(QColor& AColour, const QString& ACaption, QWidget* AParent)
{
    // getColor returns an invalid colour on cancel, and then AColour is left unchanged.
    const QColor Chosen = QColorDialog::getColor(AColour, AParent, ACaption);
    if (!Chosen.isValid())
        return false;
    AColour = Chosen;
    return true;
}

std::shared_ptr<TStandardDialogs> SetStandardDialogs(std::shared_ptr<TStandardDialogs> ADialogs)
{
    auto Previous = Installed();
    // A null argument installs a fresh default answerer, so Installed() is never null afterwards.
    // The old one is returned so the caller can put it back.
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

void TellInMessageBox(const TUserMessage& AMessage)
{
    // Uses the default Ok button and no parent.
    ShowMessageBox(AMessage.Icon, AMessage.Caption, AMessage.Text);
}

bool AskInMessageBox(const TUserMessage& AQuestion)
{
    // Any result other than Yes, including a box closed without a choice, counts as false.
    return ShowMessageBox(AQuestion.Icon, AQuestion.Caption, AQuestion.Text, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No) == QMessageBox::Yes;
}

QString FileFilterBothCases(const QString& AName, const QStringList& AExtensions)
{
    QStringList Patterns;
    for (const QString& Ext : AExtensions) {
        // For "Pictures" with {"png", "Jpg"} this gives "Pictures (*.png *.PNG *.jpg *.JPG)". An
        // extension with no letters, such as "7", has equal cases and is added once.
        Patterns << QStringLiteral("*.") + Ext.toLower();
        if (Ext.toUpper() != Ext.toLower())
            Patterns << QStringLiteral("*.") + Ext.toUpper();
    }
    return AName + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QMessageBox::StandardButton TQueuedDialogs::MessageBox(const TMessageBoxCall& ACall, QWidget*)
{
    // The call is recorded before answering, so Boxes also holds calls that found the queue empty.
    // An empty queue answers the default button, or Ok when none was set.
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
    // An empty queue answers like a cancelled chooser, but the call is still recorded.
    if (FileAnswers.empty())
        return {};
    QString Answer = FileAnswers.front();
    FileAnswers.pop_front();
    return Answer;
}

bool TQueuedDialogs::ChooseColour(QColor& AColour, const QString&, QWidget*)
{
    // Only a count is kept for colour calls, not their captions or parents.
    ++ColourCalls;
    if (ColourAnswers.empty())
        return false;
    AColour = ColourAnswers.front();
    ColourAnswers.pop_front();
    return true;
}

TScopedQueuedDialogs::TScopedQueuedDialogs() : FDialogs(std::make_shared<TQueuedDialogs>())
{
    // Each previous answerer, teller and asker is kept for the destructor to restore.
    FPrevious = SetStandardDialogs(FDialogs);
    FPreviousTeller = SetUserMessageTeller(&TellInMessageBox);
    FPreviousAsker = SetUserQuestionAsker(&AskInMessageBox);
}

TScopedQueuedDialogs::~TScopedQueuedDialogs()
{
    // Restored in the reverse order of installing.
    SetUserQuestionAsker(std::move(FPreviousAsker));
    SetUserMessageTeller(std::move(FPreviousTeller));
    SetStandardDialogs(FPrevious);
}
