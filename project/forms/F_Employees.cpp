/*
 * A docked side form for the employees: a list with each employee's hours, level and dose (plus an
 * average-level column in TWA mode), the dose settings, and a grid of the selected employee's
 * positions ending in a sum row. The section fills it through Initialize, AddItem, RemoveItem,
 * SetValues, SetSelection and RefreshAll. Changes go back through the one FOnAction callback,
 * while selection and deletion go to the observer. FItems keeps the employees in the same order as
 * the list rows. FDontReact is set while the form fills its own controls, so the signals this
 * raises are not reported back as user edits.
 */
#include "project/forms/F_Employees.h"

#include "containers/L_GENList.h"
#include "foundation/L_Strings.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/L_PelkForm.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "view/forms/F_Viewer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Shown instead of a number where there is no level or dose: in the list when the total level is
// negative, in dose cells holding no positive dose, and in the grid's hours, reduction and level
// cells whose value is zero or less.
const QString NoValueText = QStringLiteral("--");

// Only the name column of the list is edited in place.
class TNameOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Returning no editor for the other columns means the list's edit triggers can only ever open
    // the name for editing.
    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override
    {
        if (AIndex.column() != TfrmEmployees::lcName)
            return nullptr;
        return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
    }
};

// The shortest decimal text of a value rounded to two decimals.
QString HoursText(double AHours)
{
    return FloatToStrDigits(TExposure::Rounded(AHours, 2), -1);
}

QLabel* Label(const QString& AText, QWidget* AParent)
{
    return new QLabel(AText, AParent);
}

}  // namespace

// Each call of the registered factory makes a new TfrmEmployees docked in the dock site it is
// given.
void InstallEmployeesForm()
{
    SetEmployeesFormFactory([](QWidget* DockSite) -> std::unique_ptr<TEmployeesSideForm> {
        return NewDockedForm<TfrmEmployees>(DockSite);
    });
}

TfrmEmployees::TfrmEmployees(QWidget* AParent)
    : QWidget(AParent), FLastChange(QDateTime::currentDateTime()), FItems(std::make_unique<TIDObjectList>(false))
{
    setWindowTitle(QStringLiteral("Anställda"));
    // Only a form without a parent becomes a floating tool window.
    setWindowFlag(Qt::Tool, AParent == nullptr);
    resize(357, 460);
    setMaximumWidth(450);

    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(4, 4, 4, 4);

    // Top panel: the employees and the dose settings.
    lvEmployeeList = new QTreeWidget(this);
    lvEmployeeList->setRootIsDecorated(false);
    lvEmployeeList->setUniformRowHeights(true);
    lvEmployeeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvEmployeeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvEmployeeList->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked |
                                    QAbstractItemView::DoubleClicked);
    lvEmployeeList->setItemDelegate(new TNameOnlyDelegate(lvEmployeeList));
    // The average column stays hidden until TWA mode; UpdateColumns shows it and moves it next to
    // the dose.
    lvEmployeeList->setColumnCount(5);
    lvEmployeeList->setHeaderLabels({QStringLiteral("Anställd"), QStringLiteral("T [h]"),
                                     QStringLiteral("Lex,8h [dB]"), QStringLiteral("Dos [%]"), QStringLiteral("TWA")});
    lvEmployeeList->header()->setStretchLastSection(false);
    const int Widths[] = {85, 50, 65, 65, 65};
    for (int c = 0; c < 5; ++c) {
        lvEmployeeList->setColumnWidth(c, Widths[c]);
        if (c > 0)
            lvEmployeeList->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    lvEmployeeList->setColumnHidden(lcAverage, true);
    lvEmployeeList->setMinimumHeight(110);
    Main->addWidget(lvEmployeeList, 2);

    chkToggleDraw = new QCheckBox(QStringLiteral("Visa"), this);
    chkToggleDraw->setChecked(true);
    Main->addWidget(chkToggleDraw);

    auto* Settings = new QGridLayout();
    Settings->setVerticalSpacing(2);
    edWorkHours = new TPelkIntegerEdit(this);
    edWorkHours->SetMinValue(TEmployeeSection::MinWorkDayLength);
    edWorkHours->SetMaxValue(TEmployeeSection::MaxWorkDayLength);
    edWorkHours->SetEmptyValue(0);
    edWorkHours->SetAlignment(Qt::AlignRight);
    edWorkHours->Loaded();
    cbLc = new QComboBox(this);
    cbLc->setMaxVisibleItems(20);
    cbEr = new QComboBox(this);
    cbEr->setMaxVisibleItems(20);
    // Lc offers 80 to 90 and Er offers 3 to 5. FLcCount and FErCount record how many of these
    // standard entries there are, so SelectValue can tell them apart from one appended extra
    // value.
    for (int v = 80; v <= 90; ++v)
        cbLc->addItem(QString::number(v));
    for (int v = 3; v <= 5; ++v)
        cbEr->addItem(QString::number(v));
    FLcCount = cbLc->count();
    FErCount = cbEr->count();
    rbLex = new QRadioButton(QStringLiteral("Lex"), this);
    rbTWA = new QRadioButton(QStringLiteral("TWA"), this);
    rbLex->setChecked(true);
    chkThreshold = new QCheckBox(QStringLiteral("tröskel"), this);
    edThreshold = new TPelkIntegerEdit(this);
    edThreshold->SetMinValue(TEmployeeSection::MinDoseLevel);
    edThreshold->SetMaxValue(TEmployeeSection::MaxDoseLevel);
    // An empty threshold edit both shows and stands for 85.
    edThreshold->SetEmptyValue(85);
    edThreshold->SetEmptyString(QStringLiteral("85"));
    edThreshold->SetAlignment(Qt::AlignRight);
    edThreshold->Loaded();
    for (QWidget* W : std::initializer_list<QWidget*>{edWorkHours, cbLc, cbEr, edThreshold})
        W->setMaximumWidth(70);

    Settings->addWidget(Label(QStringLiteral("Längd på arbetsdag"), this), 0, 0);
    Settings->addWidget(edWorkHours, 0, 1);
    Settings->addWidget(Label(QStringLiteral("[timmar]"), this), 0, 2);
    Settings->addWidget(Label(QStringLiteral("Kriterium nivå"), this), 1, 0);
    Settings->addWidget(cbLc, 1, 1);
    Settings->addWidget(Label(QStringLiteral("[dB]"), this), 1, 2);
    Settings->addWidget(Label(QStringLiteral("Växlingshastighet"), this), 2, 0);
    Settings->addWidget(cbEr, 2, 1);
    Settings->addWidget(Label(QStringLiteral("[dB]"), this), 2, 2);
    auto* Dose = new QHBoxLayout();
    Dose->addWidget(rbLex);
    Dose->addWidget(rbTWA);
    Dose->addStretch(1);
    Settings->addLayout(Dose, 3, 0);
    auto* Threshold = new QHBoxLayout();
    Threshold->addWidget(chkThreshold);
    Threshold->addStretch(1);
    Settings->addLayout(Threshold, 4, 0);
    Settings->addWidget(edThreshold, 4, 1);
    Settings->addWidget(Label(QStringLiteral("[dB]"), this), 4, 2);
    Settings->setColumnStretch(3, 1);
    Main->addLayout(Settings);

    // Grid panel: the positions of one employee.
    grdEmployeeDetails = new TpelkGrid(this);
    // Row 0 holds the headers and the one fixed footer is the sum row. With n positions the grid
    // has n + 2 rows: positions in rows 1 to n and the sum in row n + 1.
    grdEmployeeDetails->SetColCount(5);
    grdEmployeeDetails->SetRowCount(2);
    grdEmployeeDetails->SetFixedFooters(1);
    grdEmployeeDetails->SetEditing(true);
    grdEmployeeDetails->SetFloatFormat(QStringLiteral("%.2f"));
    const char* Headers[] = {"Pos", "T [h]", "Röd [dB]", "SPL [dB]", "Dos [%]"};
    const int GridWidths[] = {45, 45, 60, 60, 60};
    for (int c = 0; c < 5; ++c) {
        grdEmployeeDetails->SetCells(c, 0, QString::fromUtf8(Headers[c]));
        grdEmployeeDetails->SetColWidths(c, GridWidths[c]);
    }
    // The first column also holds the footer's "Summa": wide enough for it in this font.
    grdEmployeeDetails->SetColWidths(
        0, std::max(GridWidths[0], grdEmployeeDetails->fontMetrics().horizontalAdvance(QStringLiteral("Summa")) + 12));
    grdEmployeeDetails->setMinimumHeight(100);
    Main->addWidget(grdEmployeeDetails, 3);
    lblIncomplete = new QLabel(this);
    lblIncomplete->setWordWrap(true);
    {
        QPalette Pal = lblIncomplete->palette();
        Pal.setColor(QPalette::WindowText, QColor(192, 0, 0));
        lblIncomplete->setPalette(Pal);
    }
    lblIncomplete->hide();
    Main->addWidget(lblIncomplete);

    // Button panel.
    actInputEmployee = new QAction(QStringLiteral("Ny Medarbetare"), this);
    btnEmployeeAdd = new QPushButton(QStringLiteral("Ny"), this);
    btnEmployeeAdd->setToolTip(actInputEmployee->text());
    btnEmployeeDelete = new QPushButton(QStringLiteral("Radera"), this);
    auto* Buttons = new QHBoxLayout();
    Buttons->addWidget(btnEmployeeAdd);
    Buttons->addWidget(btnEmployeeDelete);
    Buttons->addStretch(1);
    Main->addLayout(Buttons);

    // Events.
    connect(lvEmployeeList, &QTreeWidget::itemSelectionChanged, this, [this] { lvEmployeeListSelectItem(); });
    connect(lvEmployeeList, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* I, int C) { lvEmployeeListEdited(I, C); });
    // The button and the view's pop-up menu both start a new employee through this one action. The
    // action's changed signal keeps the button's enabled state equal to the action's.
    connect(actInputEmployee, &QAction::triggered, this, [this] { DoAction(eatInput, 0); });
    connect(actInputEmployee, &QAction::changed, this,
            [this] { btnEmployeeAdd->setEnabled(actInputEmployee->isEnabled()); });
    connect(btnEmployeeAdd, &QPushButton::clicked, actInputEmployee, &QAction::trigger);
    connect(btnEmployeeDelete, &QPushButton::clicked, this, [this] { btnEmployeeDeleteClick(); });
    connect(chkToggleDraw, &QCheckBox::clicked, this, [this] { chkToggleDrawClick(); });
    edWorkHours->OnExit = [this](QObject*) { edWorkHoursExit(); };
    edThreshold->OnExit = [this](QObject*) { edThresholdExit(); };
    connect(cbLc, &QComboBox::activated, this, [this] { cbLcChange(); });
    connect(cbEr, &QComboBox::activated, this, [this] { cbErChange(); });
    connect(chkThreshold, &QCheckBox::clicked, this, [this] { chkThresholdClick(); });
    connect(rbLex, &QRadioButton::clicked, this, [this] { rbDoseClick(); });
    connect(rbTWA, &QRadioButton::clicked, this, [this] { rbDoseClick(); });

    // Only the hours and reduction cells of position rows can be edited. The header row and the
    // sum footer cannot.
    grdEmployeeDetails->OnCanEditCell = [this](int ACol, int ARow, bool& CanEdit) {
        CanEdit = ARow >= 1 && ARow < grdEmployeeDetails->RowCount() - 1 && (ACol == gcHours || ACol == gcReduction);
    };
    grdEmployeeDetails->OnGetDisplText = [](int ACol, int ARow, QString& Value) {
        // Headers, the position column and empty cells keep their text. Example: a level of 0
        // parses as 0 and is shown as "--".
        if (ARow == 0 || ACol < gcHours || ACol > gcDose || Value.isEmpty())
            return;
        // A dose is written as it is shown, "--" without one: a small dose
        // that shows as 0 is still a dose.
        if (ACol == gcDose)
            return;
        double V = 0;
        if (TNumberText::TryTextToFloat(Value, V) && V <= 0)
            Value = NoValueText;
    };
    // The position column is plain text. Doses use one decimal in position rows and none in the
    // sum row; every other number keeps the grid's two decimals.
    grdEmployeeDetails->OnGetFloatFormat = [this](int ACol, int ARow, bool& IsFloat, QString& Format) {
        if (ACol == gcPos)
            IsFloat = false;
        else if (ACol == gcDose)
            Format = ARow == grdEmployeeDetails->RowCount() - 1 ? QStringLiteral("%.0f") : QStringLiteral("%.1f");
    };
    // Only the horizontal part of the alignment is replaced, so the vertical alignment the grid
    // chose is kept.
    grdEmployeeDetails->OnGetAlignment = [](int ACol, int, Qt::Alignment& A) {
        if (ACol >= gcHours && ACol <= gcDose)
            A = (A & ~Qt::AlignHorizontal_Mask) | Qt::AlignRight;
    };
    grdEmployeeDetails->OnCustomCellDraw = [this](QPainter* Canvas, int ACol, int ARow, QStyle::State,
                                                  const QRect& ARect, bool) {
        // The sum row has no total reduction, so this cell is painted over with the plain base
        // colour.
        if (ACol == gcReduction && ARow == grdEmployeeDetails->RowCount() - 1)
            Canvas->fillRect(ARect, palette().color(QPalette::Base));
    };
    grdEmployeeDetails->OnEditCellDone = [this](int ACol, int ARow) { grdEditCellDone(ACol, ARow); };

    // ClearAll leaves an empty list and a grid holding only the sum row, and rbDoseClick applies
    // Lex mode. Any action it raises here goes nowhere, because FOnAction is still empty until
    // Initialize.
    ClearAll();
    UpdateControls();
    rbDoseClick();
    // New employees can also be started from the view's pop-up menu.
    if (ViewForm) {
        ViewForm->AddContextAction(actInputEmployee);
        FView = ViewForm;
    }
}

TfrmEmployees::~TfrmEmployees()
{
    if (auto* View = qobject_cast<TViewForm*>(FView.data()))
        View->RemoveContextAction(actInputEmployee);
    FDontReact = true;
    FOnAction = nullptr;
    // The controls go after the form's own fields: they must not call back
    // into it meanwhile (a focus leaving an edit, a list being emptied).
    for (QObject* Child : findChildren<QObject*>())
        Child->blockSignals(true);
    // These callbacks capture this, so they are emptied before the form's members are destroyed.
    edWorkHours->OnExit = nullptr;
    edThreshold->OnExit = nullptr;
    grdEmployeeDetails->OnEditCellDone = nullptr;
    grdEmployeeDetails->OnCanEditCell = nullptr;
    grdEmployeeDetails->OnGetFloatFormat = nullptr;
    grdEmployeeDetails->OnGetDisplText = nullptr;
    grdEmployeeDetails->OnCustomCellDraw = nullptr;
}

// Does nothing before Initialize and after the destructor has emptied FOnAction.
void TfrmEmployees::DoAction(TEmployeeActionType ActionType, int AIndex)
{
    if (FOnAction)
        FOnAction(ActionType, AIndex);
}

void TfrmEmployees::Initialize(TOnEmployeeActionProc OnEmployeeAction)
{
    FOnAction = std::move(OnEmployeeAction);
    // The form starts from an 8-hour workday, the same value Lex mode forces.
    edWorkHours->SetValue(8);
}

int TfrmEmployees::ItemCount() const
{
    return FItems->GetCount();
}

TEmployeeED* TfrmEmployees::Item(int AIndex) const
{
    // Out-of-range indexes, among them the -1 that SelectedRow returns when nothing is selected,
    // give null. Every caller checks for that.
    if (AIndex < 0 || AIndex >= FItems->GetCount())
        return nullptr;
    return static_cast<TEmployeeED*>(FItems->Data(AIndex));
}

bool TfrmEmployees::IsTWA() const
{
    return rbTWA->isChecked();
}

// First drops every non-standard entry past AStandardCount, then appends AValue only if it is not
// a standard one. Example: Lc 92 is appended after 80 to 90 and selected; a later call with 85
// removes 92 and selects the standard 85.
void TfrmEmployees::SelectValue(QComboBox* ABox, int AValue, int AStandardCount)
{
    while (ABox->count() > AStandardCount)
        ABox->removeItem(ABox->count() - 1);
    const QString Text = QString::number(AValue);
    int Index = ABox->findText(Text);
    if (Index < 0) {
        ABox->addItem(Text);
        Index = ABox->count() - 1;
    }
    ABox->setCurrentIndex(Index);
}

// The sign of Threshold carries whether it is in use: 88 checks the box and shows 88, while -88
// leaves it unchecked and still shows 88. edThresholdExit encodes the value the same way.
void TfrmEmployees::SetValues(int Lc, int Er, int Threshold, TNoiseDoseType DoseType)
{
    const bool Saved = FDontReact;
    // Under FDontReact nothing set here is reported back, including rbDoseClick's dose type. In
    // Lex mode, rbDoseClick still overwrites the shown Er with 3 and the workday with 8 hours.
    FDontReact = true;
    SelectValue(cbLc, Lc, FLcCount);
    SelectValue(cbEr, Er, FErCount);
    chkThreshold->setChecked(Threshold > 0);
    // The magnitude; the least Integer (from a damaged file) has none.
    edThreshold->SetValue(Threshold == INT_MIN ? INT_MAX : std::abs(Threshold));
    UpdateThresholdControls();
    if (DoseType == ndTWA)
        rbTWA->setChecked(true);
    else
        rbLex->setChecked(true);
    rbDoseClick();
    FDontReact = Saved;
}

void TfrmEmployees::SetWorkingHours(int NrHours)
{
    edWorkHours->SetValue(NrHours);
}

void TfrmEmployees::AddItem(TEmployeeED* AEmployee, bool bNew)
{
    if (!AEmployee)
        return;
    const bool Saved = FDontReact;
    FDontReact = true;
    // The new employee is taken to be the last entry of FItems. The list grows to the same count,
    // and that last row is filled.
    FItems->AddData(AEmployee->ElementId(), AEmployee);
    while (lvEmployeeList->topLevelItemCount() < FItems->GetCount())
        lvEmployeeList->addTopLevelItem(new QTreeWidgetItem());
    const int Row = FItems->GetCount() - 1;
    FillRow(Row);
    FDontReact = Saved;
    // Selecting the new row raises the list's selection signal, which shows its positions and
    // passes the selection on to the observer, because FDontReact has been restored by then.
    if (bNew) {
        QTreeWidgetItem* I = lvEmployeeList->topLevelItem(Row);
        lvEmployeeList->clearSelection();
        lvEmployeeList->setCurrentItem(I);
        I->setSelected(true);
        ShowPositions(Row);
    }
    UpdateControls();
}

void TfrmEmployees::RemoveItem(TElementData* AItem)
{
    if (!AItem)
        return;
    const int Index = FItems->IndexOf(AItem->ElementId());
    if (Index < 0)
        return;
    const bool Saved = FDontReact;
    FDontReact = true;
    FItems->Delete(Index);
    delete lvEmployeeList->takeTopLevelItem(Index);
    // FLastSelected must keep naming the same employee's row. Example: with row 3 selected,
    // removing row 1 moves it to row 2.
    if (FLastSelected == Index) {
        // The positions shown were the removed employee's.
        FLastSelected = -1;
        ClearGrid();
    } else if (FLastSelected > Index) {
        --FLastSelected;
    }
    if (FItems->GetCount() == 0)
        ClearGrid();
    FDontReact = Saved;
    UpdateControls();
}

void TfrmEmployees::SetSelection(TElementDataList* ItemList)
{
    // When this form's own ExecuteSetSelection comes back here, FDontReact is still set, so the
    // loop ends at this point.
    if (FDontReact)
        return;
    // Only a selection of exactly one employee is mirrored in the list. Any other selection leaves
    // the list as it is, but the grid's focus still goes to its first cell.
    if (ItemList && ItemList->Count() == 1) {
        const int Index = FItems->IndexOf(ItemList->GetElementData(0)->ElementId());
        if (Index >= 0) {
            QTreeWidgetItem* I = lvEmployeeList->topLevelItem(Index);
            lvEmployeeList->clearSelection();
            lvEmployeeList->setCurrentItem(I);
            I->setSelected(true);
        }
    }
    grdEmployeeDetails->FocusCell(0, 0);
}

void TfrmEmployees::RefreshAll()
{
    const bool Saved = FDontReact;
    FDontReact = true;
    UpdateColumns();
    // The rows are added or removed at the end until they match FItems, and then every row is
    // filled again.
    while (lvEmployeeList->topLevelItemCount() < FItems->GetCount())
        lvEmployeeList->addTopLevelItem(new QTreeWidgetItem());
    while (lvEmployeeList->topLevelItemCount() > FItems->GetCount())
        delete lvEmployeeList->takeTopLevelItem(lvEmployeeList->topLevelItemCount() - 1);
    for (int i = 0; i < FItems->GetCount(); ++i)
        FillRow(i);
    // This keeps the selection in range: -1 when the list is empty, otherwise at most the last
    // row.
    FLastSelected = std::min(FLastSelected, FItems->GetCount() - 1);
    if (FLastSelected < 0 && FItems->GetCount() > 0) {
        // FLastSelected is set before the row is selected. The selection handler then sees no
        // change, so it only shows the positions and sends nothing to the observer.
        FLastSelected = 0;
        QTreeWidgetItem* I = lvEmployeeList->topLevelItem(0);
        lvEmployeeList->setCurrentItem(I);
        I->setSelected(true);
        ShowPositions(0);
    } else if (FLastSelected >= 0) {
        ShowPositions(FLastSelected);
    }
    FDontReact = Saved;
}

void TfrmEmployees::ClearGrid()
{
    // The grid goes back to the header row plus an empty sum row.
    grdEmployeeDetails->SetRowCount(2);
    for (int c = 0; c < 5; ++c)
        grdEmployeeDetails->SetCells(c, 1, QString());
    grdEmployeeDetails->SetCells(gcPos, 1, QStringLiteral("Summa"));
    lblIncomplete->clear();
    lblIncomplete->hide();
}

void TfrmEmployees::ClearAll()
{
    const bool Saved = FDontReact;
    FDontReact = true;
    FItems->Clear();
    lvEmployeeList->clear();
    FLastSelected = -1;
    ClearGrid();
    FDontReact = Saved;
}

bool TfrmEmployees::AllowDraw() const
{
    return chkToggleDraw->isChecked();
}

void TfrmEmployees::SetAllowDraw(bool Value)
{
    chkToggleDraw->setChecked(Value);
    UpdateControls();
}

void TfrmEmployees::UpdateControls()
{
    // New employees can be started only while drawing is on. Delete needs at least one employee.
    actInputEmployee->setEnabled(chkToggleDraw->isChecked());
    btnEmployeeAdd->setEnabled(actInputEmployee->isEnabled());
    btnEmployeeDelete->setEnabled(FItems->GetCount() > 0);
}

// ---------------------------------------------------------------------------

void TfrmEmployees::FillRow(int AIndex)
{
    TEmployeeED* E = Item(AIndex);
    QTreeWidgetItem* I = lvEmployeeList->topLevelItem(AIndex);
    if (!E || !I)
        return;
    const bool Saved = FDontReact;
    FDontReact = true;
    const TEmployeePositions* P = E->Positions();
    I->setFlags(I->flags() | Qt::ItemIsEditable);
    I->setText(lcName, E->ShortName());
    I->setText(lcHours, HoursText(P->TotalTime()));
    // A negative total level means no level could be worked out. Level and dose then show "--" and
    // the average stays empty.
    if (P->TotalDoseNoiseLevel() < 0) {
        I->setText(lcLevel, NoValueText);
        I->setText(lcDose, NoValueText);
        I->setText(lcAverage, QString());
    } else {
        I->setText(lcLevel, TExposure::RoundedText(P->TotalDoseNoiseLevel(), 1));
        I->setText(lcDose, TExposure::RoundedText(P->TotalDose(), 0));
        I->setText(lcAverage, TExposure::RoundedText(P->AverageNoiseLevel(), 1));
    }
    for (int c = lcHours; c <= lcAverage; ++c)
        I->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // An employee with a position without a level, or with more hours than
    // a day has, is marked.
    const QString Remarks = TEmployeeSection::Remarks(E).join(QLatin1Char('\n'));
    I->setIcon(lcName, Remarks.isEmpty() ? QIcon() : style()->standardIcon(QStyle::SP_MessageBoxWarning));
    I->setToolTip(lcName, Remarks);
    // Each row keeps the index it was filled at in its user data.
    I->setData(lcName, Qt::UserRole, AIndex);
    FDontReact = Saved;
}

void TfrmEmployees::UpdateColumns()
{
    QTreeWidgetItem* H = lvEmployeeList->headerItem();
    // The level column's header follows the dose type, and the average column is visible only in
    // TWA mode.
    H->setText(lcLevel, IsTWA() ? QStringLiteral("TWA,x") : QStringLiteral("Lex,8h"));
    lvEmployeeList->setColumnHidden(lcAverage, !IsTWA());
    if (IsTWA()) {
        // Name, hours, TWA over the workday, TWA over the hours worked, dose.
        QHeaderView* Header = lvEmployeeList->header();
        // The average column is moved to the dose column's visual place, which pushes the dose one
        // step to the right.
        Header->moveSection(Header->visualIndex(lcAverage), lcDose);
    }
}

void TfrmEmployees::ShowPositions(int AIndex)
{
    TEmployeeED* E = Item(AIndex);
    if (!E)
        return;
    const bool Saved = FDontReact;
    FDontReact = true;
    TEmployeePositions* P = E->Positions();
    const int n = P->Count();
    TpelkGrid* G = grdEmployeeDetails;
    // The rows are resized only when the number of positions changed, which spares the grid a
    // rebuild on every refresh.
    if (G->RowCount() != n + 2)
        G->SetRowCount(n + 2);
    for (int i = 0; i < n; ++i) {
        G->SetCells(gcPos, i + 1, QString::number(i + 1));
        G->SetFloats(gcHours, i + 1, P->GetTimeAtPos(i));
        G->SetFloats(gcReduction, i + 1, P->GetReductionAtPos(i));
        G->SetFloats(gcLevel, i + 1, P->GetNoiseAtPos(i));
        SetDoseCell(i + 1, P->GetDoseAtPos(i));
    }
    const int Sum = n + 1;
    G->SetCells(gcPos, Sum, QStringLiteral("Summa"));
    G->SetFloats(gcHours, Sum, TExposure::Rounded(P->TotalTime(), 2));
    // The sum row has no reduction; OnCustomCellDraw paints that cell blank.
    G->SetCells(gcReduction, Sum, QString());
    G->SetFloats(gcLevel, Sum, TExposure::Rounded(P->AverageNoiseLevel(), 2));
    SetDoseCell(Sum, P->TotalDose());
    const QString Remarks = TEmployeeSection::Remarks(E).join(QLatin1Char('\n'));
    lblIncomplete->setText(Remarks);
    lblIncomplete->setVisible(!Remarks.isEmpty());
    FDontReact = Saved;
}

void TfrmEmployees::SetDoseCell(int ARow, double ADose)
{
    // A dose of zero or less, which means no dose, is written as "--" text, not as a number.
    if (ADose > 0)
        grdEmployeeDetails->SetFloats(gcDose, ARow, ADose);
    else
        grdEmployeeDetails->SetCells(gcDose, ARow, NoValueText);
}

int TfrmEmployees::SelectedRow() const
{
    QTreeWidgetItem* I = lvEmployeeList->currentItem();
    // A current item that is not selected does not count, so -1 is returned then.
    if (!I || !I->isSelected())
        return -1;
    return lvEmployeeList->indexOfTopLevelItem(I);
}

void TfrmEmployees::UpdateThresholdControls()
{
    // The threshold can be switched only in TWA mode. Its value can be edited only when it is also
    // checked.
    chkThreshold->setEnabled(IsTWA());
    edThreshold->SetReadOnly(!(chkThreshold->isChecked() && IsTWA()));
}

// ---------------------------------------------------------------------------
// Events

void TfrmEmployees::lvEmployeeListSelectItem()
{
    // There is no FDontReact check on entry, so rows selected from code also show their positions
    // here.
    const int Index = SelectedRow();
    if (Index < 0)
        return;
    const bool Saved = FDontReact;
    FDontReact = true;
    ShowPositions(Index);
    // The observer hears only about a change of row. Selecting the same row again sends nothing,
    // and FDontReact stops the observer's call back into SetSelection.
    if (Index != FLastSelected) {
        FLastSelected = Index;
        TIDObjectList IDs(false);
        IDs.Add(Item(Index)->ElementId());
        GetObserver().ExecuteSetSelection(&IDs);
    }
    FDontReact = Saved;
}

void TfrmEmployees::lvEmployeeListEdited(QTreeWidgetItem* AItem, int AColumn)
{
    // setText while filling rows also raises itemChanged; FDontReact keeps that from being taken
    // as a rename.
    if (FDontReact || AColumn != lcName || !AItem)
        return;
    TEmployeeED* E = Item(lvEmployeeList->indexOfTopLevelItem(AItem));
    if (!E)
        return;
    // The edited text becomes both the short and the long name.
    E->SetShortName(AItem->text(lcName));
    E->SetLongName(AItem->text(lcName));
}

void TfrmEmployees::btnEmployeeDeleteClick()
{
    TElementDataList Selected(false);
    for (QTreeWidgetItem* I : lvEmployeeList->selectedItems()) {
        if (TEmployeeED* E = Item(lvEmployeeList->indexOfTopLevelItem(I)))
            Selected.Add(E);
    }
    // The form removes no rows itself here; it only hands the selected employees to the observer
    // to delete.
    if (Selected.Count() > 0)
        GetObserver().ExecuteDeleteElements(&Selected);
}

void TfrmEmployees::chkToggleDrawClick()
{
    // The callback receives -1 as its index here.
    DoAction(eatToggleDrawing, -1);
    UpdateControls();
}

void TfrmEmployees::edWorkHoursExit()
{
    // A value the edit refuses stays in the edit, marked, and is not sent.
    if (FDontReact || !edWorkHours->IsValid())
        return;
    DoAction(eatWorkHoursModified, edWorkHours->Value());
}

void TfrmEmployees::cbLcChange()
{
    if (FDontReact)
        return;
    // Picking a standard entry drops any extra value appended earlier. Example: with 92 appended,
    // picking 85 removes 92 and sends 85; picking 92 itself keeps it.
    if (cbLc->currentIndex() < FLcCount)
        SelectValue(cbLc, cbLc->currentText().toInt(), FLcCount);
    DoAction(eatLc, cbLc->currentText().toInt());
}

void TfrmEmployees::cbErChange()
{
    if (FDontReact)
        return;
    if (cbEr->currentIndex() < FErCount)
        SelectValue(cbEr, cbEr->currentText().toInt(), FErCount);
    DoAction(eatEr, cbEr->currentText().toInt());
}

void TfrmEmployees::chkThresholdClick()
{
    UpdateThresholdControls();
    // The threshold is sent again at once, with its sign now following the checkbox.
    edThresholdExit();
}

void TfrmEmployees::edThresholdExit()
{
    if (FDontReact || !edThreshold->IsValid())
        return;
    const int V = edThreshold->Value();
    // Example: a checked 88 is sent as 88, an unchecked one as -88.
    DoAction(eatThreshold, chkThreshold->isChecked() ? V : -V);
}

void TfrmEmployees::rbDoseClick()
{
    UpdateThresholdControls();
    UpdateColumns();
    // Lex mode fixes an 8-hour workday and an exchange rate of 3, and sends the hours through
    // edWorkHoursExit. TWA mode makes both editable again.
    if (!IsTWA()) {
        edWorkHours->SetValue(8);
        SelectValue(cbEr, 3, FErCount);
        edWorkHoursExit();
    }
    edWorkHours->SetReadOnly(!IsTWA());
    cbEr->setEnabled(IsTWA());
    QPalette Pal = cbEr->palette();
    // In TWA mode the Er box takes the entry background colour; in Lex mode it takes the window
    // colour.
    Pal.setColor(QPalette::Button, IsTWA() ? palette().color(QPalette::Base) : palette().color(QPalette::Window));
    cbEr->setPalette(Pal);
    if (!FDontReact)
        DoAction(eatDoseType, IsTWA() ? 1 : 0);
}

void TfrmEmployees::grdEditCellDone(int ACol, int ARow)
{
    if (FDontReact)
        return;
    // FLastChange is stamped for every finished cell edit, even when no employee is selected.
    FLastChange = QDateTime::currentDateTime();
    const int Row = SelectedRow();
    TEmployeeED* E = Item(Row);
    if (!E)
        return;
    FDontReact = true;
    TEmployeePositions* P = E->Positions();
    // Grid row 0 is the header, so grid row r holds position r - 1.
    const int Index = ARow - 1;
    double V = 0;
    const bool IsNumber = TNumberText::TryTextToFloat(grdEmployeeDetails->Cells(ACol, ARow), V);
    // Text that is not a number changes nothing; the cell is then rewritten with the stored value.
    // A reduction passes through BoundedReduction before it is stored.
    if (ACol == gcHours) {
        if (IsNumber)
            P->SetTimeAtPos(Index, V);
        grdEmployeeDetails->SetFloats(ACol, ARow, P->GetTimeAtPos(Index));
    } else if (ACol == gcReduction) {
        if (IsNumber)
            P->SetReductionAtPos(Index, TExposure::BoundedReduction(V));
        grdEmployeeDetails->SetFloats(ACol, ARow, P->GetReductionAtPos(Index));
    }
    // The section is told first. The row is then selected again and both the list row and the grid
    // are refilled, so the totals and doses follow the edit.
    DoAction(eatModified, 0);
    QTreeWidgetItem* I = lvEmployeeList->topLevelItem(Row);
    lvEmployeeList->setCurrentItem(I);
    I->setSelected(true);
    FillRow(Row);
    ShowPositions(Row);
    // The guard was clear on entry, so clearing it here restores its earlier state.
    FDontReact = false;
}
