/*
 * A modal, resizable tool dialog listing the timers of a TTimerSet. Execute keeps a pointer to the
 * set, restores the column widths from settings, fills the tree and runs the dialog, then stores
 * the widths again. Reset clears the set and refills the list; Copy puts the same figures on the
 * clipboard as tab-separated text. Close and Escape both accept the dialog.
 */
#include "foundation/controls/F_Timers.h"

#include "foundation/L_INI.h"
#include "foundation/L_Strings.h"
#include "foundation/L_Timers.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shared by the header, the width table and the fill loops, so all three must agree.
const int ColumnCount = 5;
// Designed column widths; the last column has the list view's default width.
const int DesignedWidths[ColumnCount] = {120, 75, 75, 75, 50};
// Floor for widths read back from settings, so a stored zero cannot hide a column.
const int MinColumnWidth = 30;

// For example, 2.5 s over 4 intervals gives 0.625, formatted to six digits; no intervals gives
// "--" instead of dividing by zero.
QString AverageText(double spent, int count)
{
    return count < 1 ? QStringLiteral("--") : FloatToStrDigits(spent / count, 6);
}

// For example, column 2 (Count) gives the key "lvTimers2".
QString ColumnKey(int Column)
{
    return QStringLiteral("lvTimers") + QString::number(Column);
}

} // namespace

TfrmTimers::TfrmTimers(QWidget* AOwner) : TStorePosForm(AOwner)
{
    setObjectName(QStringLiteral("frmTimers"));
    setWindowTitle(QStringLiteral("Timers"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(444, 396);

    lvTimers = new QTreeWidget(this);
    lvTimers->setObjectName(QStringLiteral("lvTimers"));
    lvTimers->setRootIsDecorated(false);
    lvTimers->setUniformRowHeights(true);
    lvTimers->setSelectionMode(QAbstractItemView::SingleSelection);
    lvTimers->setColumnCount(ColumnCount);
    lvTimers->setHeaderLabels({QStringLiteral("Namn"), QStringLiteral("Time [s]"), QStringLiteral("Count"),
                               QStringLiteral("Average"), QStringLiteral("Max")});
    // Without stretching, the last column keeps its set width instead of filling the view.
    lvTimers->header()->setStretchLastSection(false);
    for (int c = 0; c < ColumnCount; ++c) {
        lvTimers->setColumnWidth(c, DesignedWidths[c]);
        if (c > 0)
            lvTimers->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }

    pnlMsg = new QFrame(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    pnlMsg->setFrameShape(QFrame::NoFrame);
    pnlMsg->setFixedHeight(32);

    btnReset = new QPushButton(QStringLiteral("Reset"), pnlMsg);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnCopy = new QPushButton(QStringLiteral("Copy"), pnlMsg);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnClose = new QPushButton(QStringLiteral("Stäng"), pnlMsg);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {btnReset, btnCopy, btnClose}) {
        b->setFixedSize(75, 23);
        // With auto-default off, Enter presses none of the buttons.
        b->setAutoDefault(false);
    }

    // Reset at 7, Copy at 88 and Close 7 from the right edge, all 5 from the top.
    auto* buttons = new QHBoxLayout(pnlMsg);
    buttons->setContentsMargins(7, 5, 7, 4);
    buttons->setSpacing(6);
    buttons->addWidget(btnReset);
    buttons->addWidget(btnCopy);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lvTimers, 1);
    layout->addWidget(pnlMsg);

    connect(btnReset, &QPushButton::clicked, this, &TfrmTimers::btnResetClick);
    connect(btnCopy, &QPushButton::clicked, this, &TfrmTimers::btnCopyClick);
    // Close ends the dialog with the Accepted result.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmTimers::keyPressEvent(QKeyEvent* event)
{
    // Escape presses the close button, which closes with the OK result.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btnClose->click();
        return;
    }
    // All other keys go to the base form.
    TStorePosForm::keyPressEvent(event);
}

int TfrmTimers::Execute(TTimerSet& ATimerSet)
{
    // The set is only borrowed. FillList, TableText and Reset read it through this pointer, which
    // stays set after Execute returns.
    FTimers = &ATimerSet;
    RestoreColumnWidths();
    FillList();
    const int result = exec();
    // Widths are stored whatever the dialog's result.
    StoreColumnWidths();
    return result;
}

void TfrmTimers::FillList()
{
    lvTimers->clear();
    // Without a set the list stays empty.
    if (!FTimers)
        return;
    const int n = FTimers->Count();
    for (int i = 0; i < n; ++i) {
        const double spent = FTimers->TimeSpent(i);
        const int count = FTimers->Intervals(i);
        auto* item = new QTreeWidgetItem(lvTimers);
        item->setText(0, FTimers->Description(i));
        item->setText(1, FloatToStrDigits(spent, 4));
        item->setText(2, QString::number(count));
        item->setText(3, AverageText(spent, count));
        item->setText(4, FloatToStrDigits(FTimers->MaxInterval(i), 4));
        // Columns 1 to 4 hold numbers and are right-aligned.
        for (int c = 1; c < ColumnCount; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void TfrmTimers::btnResetClick()
{
    if (FTimers)
        FTimers->ResetAll();
    // The list is refilled even without a set, so it always matches the set's state.
    FillList();
}

QString TfrmTimers::TableText() const
{
    QStringList rows{QStringLiteral("Name\tTime [s]\tCount\tAverage\tMax")};
    // Without a set only the header row is produced.
    const int n = FTimers ? FTimers->Count() : 0;
    for (int i = 0; i < n; ++i) {
        const double spent = FTimers->TimeSpent(i);
        const int count = FTimers->Intervals(i);
        rows.append(QStringList{FTimers->Description(i), FloatToStrDigits(spent, 4), QString::number(count),
                                AverageText(spent, count), FloatToStrDigits(FTimers->MaxInterval(i), 4)}
                        .join(u'\t'));
    }
    return rows.join(QStringLiteral("\r\n"));
}

void TfrmTimers::btnCopyClick()
{
    QGuiApplication::clipboard()->setText(TableText());
}

void TfrmTimers::RestoreColumnWidths()
{
    for (int c = 0; c < ColumnCount; ++c)
        lvTimers->setColumnWidth(c, std::max(MinColumnWidth, Config().ReadInteger(ColumnKey(c), DesignedWidths[c])));
}

void TfrmTimers::StoreColumnWidths()
{
    for (int c = 0; c < ColumnCount; ++c)
        Config().WriteInteger(ColumnKey(c), lvTimers->columnWidth(c));
}

void ShowTimers(TTimerSet& ATimerSet)
{
    // No owner; the dialog lives on the stack and is freed on return.
    TfrmTimers dlg(nullptr);
    dlg.Execute(ATimerSet);
}
