/*
 * Builds the project information side form: read-only creation and change dates and authors, a
 * two-column grid of history lines, and a memo. SetProjectInfo copies a project's info into the
 * controls with reactions off. GetProjectInfo writes the controls back into the same object and
 * returns it. The add and delete buttons write the info back first, change its lines, then show it
 * again. Each history line is stored as name=value and split at its first separator for the grid,
 * and after adding or deleting a line the lines become the default for new projects in the
 * configuration file.
 */
#include "project/forms/F_ProjectInfo.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "foundation/controls/C_Memo.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "foundation/controls/L_PelkForm.h"
#include "model/ConfigData.h"
#include "model/ProjectInfo.h"
#include "project/forms/GridFormTools.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The separator of a history line's name and value.
const QChar NameValueSeparator = QLatin1Char('=');

QLineEdit* NewReadOnlyEdit(QWidget* AParent)
{
    auto* E = new QLineEdit(AParent);
    E->setReadOnly(true);
    return E;
}

} // namespace

QString TfrmProjectInfo::FormatDate(double ADate)
{
    // Dates are Swedish, as every text of the program, whatever the user's locale.
    return QLocale(QLocale::Swedish, QLocale::Sweden)
        .toString(TBinaryStreamer::DoubleToDateTime(ADate), QStringLiteral("dd MMM yyyy hh:mm"));
}

TfrmProjectInfo::TfrmProjectInfo(QWidget* AOwner) : QWidget(AOwner)
{
    setWindowTitle(QStringLiteral("Projekt Info"));
    resize(399, 690);
    setMaximumWidth(500);
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(4, 4, 4, 4);

    auto* Dates = new QGridLayout;
    edCreatedOn = NewReadOnlyEdit(this);
    edCreatedBy = NewReadOnlyEdit(this);
    edModifiedOn = NewReadOnlyEdit(this);
    edModifiedBy = NewReadOnlyEdit(this);
    Dates->addWidget(new QLabel(QStringLiteral("Skapad"), this), 0, 0);
    Dates->addWidget(edCreatedOn, 0, 1);
    Dates->addWidget(new QLabel(QStringLiteral("av"), this), 0, 2);
    Dates->addWidget(edCreatedBy, 0, 3);
    Dates->addWidget(new QLabel(QString::fromUtf8("Ändrad"), this), 1, 0);
    Dates->addWidget(edModifiedOn, 1, 1);
    Dates->addWidget(new QLabel(QStringLiteral("av"), this), 1, 2);
    Dates->addWidget(edModifiedBy, 1, 3);
    Dates->setColumnStretch(1, 3);
    Dates->setColumnStretch(3, 2);
    Main->addLayout(Dates);

    // The project name is not changed here.
    lblProjectName = new QLabel(QStringLiteral("Namn"), this);
    edProjectName = new QLineEdit(this);
    lblProjectName->hide();
    edProjectName->hide();
    // Sends patProjectName with index 0 on every text change while a callback is set.
    connect(edProjectName, &QLineEdit::textChanged, this, [this] {
        if (FOnAction)
            FOnAction(patProjectName, 0);
    });

    Main->addWidget(new QLabel(QStringLiteral("Historik"), this));
    grdMeta = new TpelkGrid(this);
    // No fixed rows or columns: grid row r is history line r, with its name in column 0 and its
    // value in column 1.
    grdMeta->SetFixedRows(0);
    grdMeta->SetFixedCols(0);
    grdMeta->SetColCount(2);
    grdMeta->SetRowCount(0);
    grdMeta->SetColWidths(0, ColumnWidth);
    grdMeta->SetColWidths(1, ColumnWidth);
    grdMeta->SetEditing(true);
    grdMeta->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grdMeta->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every cell may be edited; only names are checked, in NameValidate.
    grdMeta->OnCanEditCell = [](int, int, bool& CanEdit) { CanEdit = true; };
    grdMeta->OnCellValidate = [this](int ACol, int, QString& Value, bool& Valid) { NameValidate(ACol, Value, Valid); };
    Main->addWidget(grdMeta, 1);

    auto* Buttons = new QHBoxLayout;
    btnDelete = NewButton(QStringLiteral("Radera"), this);
    btnAdd = NewButton(QString::fromUtf8("Lägg till"), this);
    btnDefault = NewButton(QString::fromUtf8("Gör som Standard"), this);
    btnDefault->hide();
    Buttons->addWidget(btnDelete);
    Buttons->addStretch(1);
    Buttons->addWidget(btnDefault);
    Buttons->addWidget(btnAdd);
    Main->addLayout(Buttons);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });

    Main->addWidget(new QLabel(QStringLiteral("PM"), this));
    memoProject = new TPelkMemo(this);
    memoProject->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Main->addWidget(memoProject, 1);

    // Starts with no project, so every control is empty and the grid, the add button and the memo
    // are locked.
    SetProjectInfo(nullptr);
}

TfrmProjectInfo::~TfrmProjectInfo() = default;

void TfrmProjectInfo::Initialize(TOnProjectActionProc OnProjectProc)
{
    FOnAction = std::move(OnProjectProc);
}

void TfrmProjectInfo::SetProjectInfo(TProjectInfo* Value)
{
    {
        // FDOntReact is held for the whole refill, so a GetProjectInfo called meanwhile returns
        // the object without overwriting it from half-filled controls.
        TFlagScope Quiet(FDOntReact);
        FProjectInfo = Value;
        const bool bShown = Value != nullptr;
        edProjectName->setText(bShown ? Value->ProjectName() : QString());
        edCreatedBy->setText(bShown ? Value->CreateBy() : QString());
        edCreatedOn->setText(bShown ? FormatDate(Value->CreatedDate()) : QString());
        edModifiedBy->setText(bShown ? Value->ChangedBy() : QString());
        edModifiedOn->setText(bShown ? FormatDate(Value->ChangedDate()) : QString());
        memoProject->setPlainText(bShown ? Value->Memo().join(QLatin1Char('\n')) : QString());
        const QStringList Lines = bShown ? Value->MetaInfo() : QStringList();
        // An open cell editor is closed before the rows are replaced.
        grdMeta->HideInplaceEdit();
        grdMeta->SetRowCount(int(Lines.size()));
        for (int r = 0; r < int(Lines.size()); ++r) {
            const QString& Line = Lines[r];
            // Split at the first '=', so a value may hold more: "Site=A=B" gives name Site and
            // value A=B. A line without one is all name, with an empty value.
            const qsizetype Eq = Line.indexOf(NameValueSeparator);
            grdMeta->SetCells(0, r, Eq < 0 ? Line : Line.left(Eq));
            grdMeta->SetCells(1, r, Eq < 0 ? QString() : Line.mid(Eq + 1));
        }
        // Column 1 takes the width the grid leaves over, and resizeEvent does the same on each
        // resize.
        FitColumnToClientWidth(grdMeta, 1);
        grdMeta->setEnabled(bShown);
        btnAdd->setEnabled(bShown);
        memoProject->SetReadOnly(!bShown);
    }
    UpdateDeleteButton();
}

TProjectInfo* TfrmProjectInfo::GetProjectInfo()
{
    // While a refill runs, or with no project, the object is returned without taking the controls.
    if (FDOntReact || !FProjectInfo)
        return FProjectInfo;
    grdMeta->HideInplaceEdit();
    FProjectInfo->SetProjectName(edProjectName->text());
    const QString Text = memoProject->toPlainText();
    // An empty memo gives no lines rather than one empty line.
    FProjectInfo->Memo() = Text.isEmpty() ? QStringList() : Text.split(QLatin1Char('\n'));
    QStringList& Meta = FProjectInfo->MetaInfo();
    Meta.clear();
    for (int r = 0; r < grdMeta->RowCount(); ++r)
        Meta.append(grdMeta->Cells(0, r) + NameValueSeparator + grdMeta->Cells(1, r));
    return FProjectInfo;
}

void TfrmProjectInfo::NameValidate(int ACol, QString& Value, bool& Valid)
{
    // The line is stored as name=value: a name holding the separator would
    // split there when the line is read again.
    if (ACol != 0 || !Value.contains(NameValueSeparator))
        return;
    // Only a name holding '=' is refused, with a warning; a value may hold it, since the split
    // takes the first one.
    Valid = false;
    ShowMessageBox(TBoxIcon::Warning, windowTitle(),
                   QString::fromUtf8("Namnet \"%1\" kan inte sparas: ett namn i historiken får inte innehålla \"=\".")
                       .arg(Value),
                   QMessageBox::Ok, QMessageBox::Ok, this);
}

void TfrmProjectInfo::UpdateDeleteButton()
{
    // The button is enabled only with two lines or more, so the last line cannot be deleted with
    // it.
    btnDelete->setEnabled(FProjectInfo && grdMeta->RowCount() >= 2);
}

void TfrmProjectInfo::btnAddClick()
{
    // The controls are written back first, so edits in the grid and memo are kept when the info is
    // shown again.
    TProjectInfo* Info = GetProjectInfo();
    if (!Info)
        return;
    // The new line is named after the new count: with 3 lines it is "Legend 4=xxxx".
    Info->MetaInfo().append(QStringLiteral("Legend ") + QString::number(Info->MetaInfo().size() + 1) +
                            NameValueSeparator + QStringLiteral("xxxx"));
    SetProjectInfo(Info);
    // Focus goes to the name of the new last row.
    grdMeta->FocusCell(0, grdMeta->RowCount() - 1);
    btnDefaultClick();
}

void TfrmProjectInfo::btnDeleteClick()
{
    const int Row = grdMeta->Row();
    // The grid's current row must lie among the rows, or nothing is removed; the lines still
    // become the default below.
    if (FProjectInfo && grdMeta->RowCount() > 0 && Row >= 0 && Row < grdMeta->RowCount()) {
        TProjectInfo* Info = GetProjectInfo();
        Info->MetaInfo().removeAt(Row);
        SetProjectInfo(Info);
        if (grdMeta->RowCount() > 0)
            grdMeta->FocusCell(0, std::min(Row, grdMeta->RowCount() - 1));
    }
    UpdateDeleteButton();
    btnDefaultClick();
}

void TfrmProjectInfo::btnDefaultClick()
{
    if (!FProjectInfo)
        return;
    // The project's lines are copied into the configuration and saved at once; a failed save only
    // warns, and the copy stays in memory.
    ConfigFile().MetaInfo() = FProjectInfo->MetaInfo();
    try {
        ConfigFile().Save();
    } catch (const Exception& E) {
        ShowMessageBox(TBoxIcon::Warning, windowTitle(),
                       QString::fromUtf8("Historikens rader kunde inte sparas som standard för nya projekt: %1")
                           .arg(ExceptionMessage(E)),
                       QMessageBox::Ok, QMessageBox::Ok, this);
    }
}

void TfrmProjectInfo::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    if (grdMeta)
        FitColumnToClientWidth(grdMeta, 1);
}

void InstallProjectInfoForm()
{
    // The section calls the factory with its dock site, and the form is made docked there.
    SetProjectInfoFormFactory([](QWidget* DockSite) -> std::unique_ptr<TProjectInfoSideForm> {
        return NewDockedForm<TfrmProjectInfo>(DockSite);
    });
}
