#include "model/forms/F_SelectFields.h"

#include "foundation/controls/C_PELKButton.h"
#include "model/FieldStatusList.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

TfrmSelectFields::TfrmSelectFields(QWidget* AOwner) : TAutoPosForm(AOwner)
{
    setWindowTitle(QString::fromUtf8("Fält"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    setFont(F);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(3, 3, 3, 4);
    clFields = new QListWidget(this);
    clFields->setObjectName(QStringLiteral("clFields"));
    // The filter goes on the viewport because the list's mouse events arrive there; eventFilter
    // tests for exactly this object.
    clFields->viewport()->installEventFilter(this);
    Layout->addWidget(clFields, 1);

    Layout->addLayout(CreateOkCancelRow(this, btnOK, btnCancel));
    resize(204, 344);
}

bool TfrmSelectFields::Execute(TFieldStatusList& FieldsList)
{
    // An empty list returns at once, without showing the dialog or touching FFields.
    if (FieldsList.Count() == 0)
        return false;
    FFields = &FieldsList;
    ShowFields();
    // Any result other than Accepted, such as Cancel or the close button, leaves every status as
    // it was.
    if (exec() != QDialog::Accepted)
        return false;
    StoreFields();
    return true;
}

void TfrmSelectFields::ShowFields()
{
    clFields->clear();
    for (int I = 0; I < FFields->Count(); ++I) {
        const TFieldStatus* S = FFields->GetStatus(I);
        auto* Item = new QListWidgetItem(S->FieldHeader(), clFields);
        Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        Item->setCheckState(S->Visible() ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmSelectFields::StoreFields()
{
    // Normally both counts are equal, since ShowFields added one item per status; the minimum
    // keeps a difference from indexing past either one.
    const int N = std::min(FFields->Count(), clFields->count());
    for (int I = 0; I < N; ++I)
        FFields->GetStatus(I)->SetVisible(clFields->item(I)->checkState() == Qt::Checked);
    // At least one field stays visible. For example, with three fields all unticked, field 0
    // becomes visible and fields 1 and 2 stay hidden.
    if (FFields->NrFieldsVisible() == 0 && FFields->Count() > 0)
        FFields->GetStatus(0)->SetVisible(true);
}

bool TfrmSelectFields::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Events for any other object go to the base class's filter.
    if (AWatched != clFields->viewport())
        return TAutoPosForm::eventFilter(AWatched, AEvent);
    const QEvent::Type T = AEvent->type();
    // Only press, release and double click are handled; moves, wheel and other events go on to the
    // list unchanged.
    if (T != QEvent::MouseButtonPress && T != QEvent::MouseButtonRelease && T != QEvent::MouseButtonDblClick)
        return false;
    auto* E = static_cast<QMouseEvent*>(AEvent);
    if (E->button() == Qt::LeftButton) {
        QListWidgetItem* Item = clFields->itemAt(E->position().toPoint());
        // A click below the last item falls through to the list's own handling.
        if (Item == nullptr)
            return false;
        // The list's own toggling on release or double click would count the
        // click twice: the press alone toggles.
        if (T == QEvent::MouseButtonPress) {
            clFields->setCurrentItem(Item);
            Item->setCheckState(Item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        return true;
    }
    // Every button other than the left one lands here, not only the right one: a press ticks all
    // items, or unticks all when every item is already ticked. For example, with 2 of 3 ticked the
    // first press ticks all three and the next one clears them.
    if (T == QEvent::MouseButtonPress) {
        bool AllChecked = true;
        // AllChecked starts true, so an empty list counts as all ticked, and the second loop then
        // has nothing to do.
        for (int I = 0; I < clFields->count(); ++I)
            AllChecked = AllChecked && clFields->item(I)->checkState() == Qt::Checked;
        for (int I = 0; I < clFields->count(); ++I)
            clFields->item(I)->setCheckState(AllChecked ? Qt::Unchecked : Qt::Checked);
        return true;
    }
    return false;
}
