/*
 * Lists each layer of a CAD drawing as one check box and writes every check change straight back
 * to that layer's visibility, then calls the callback given to Initialize. FillLayers has to run
 * before the list does anything: it stores the drawing and rebuilds the items, and row i always
 * stands for layer i. The toggle button and a right click in the list both flip all layers at
 * once. Changes take effect while the dialog is open, not when it closes.
 */
#include "project/forms/F_CADLayers.h"

#include "project/CADWrapper.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TfrmLayers::TfrmLayers(QWidget* AParent) : TStorePosForm(AParent)
{
    setWindowTitle(QStringLiteral("Område"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    auto* Main = new QVBoxLayout(this);
    lvLayers = new QListWidget(this);
    lvLayers->setObjectName(QStringLiteral("lvLayers"));
    lvLayers->setMinimumWidth(250);
    lvLayers->setToolTip(QStringLiteral("Lager"));
    // Mouse events on a QListWidget arrive at its viewport, so the right click is filtered there.
    lvLayers->viewport()->installEventFilter(this);
    Main->addWidget(lvLayers);
    auto* Row = new QHBoxLayout;
    btnToggleAll = new QPushButton(QStringLiteral("Markera / Avmarkera Allt"), this);
    btnClose = new QPushButton(QStringLiteral("Stäng"), this);
    Row->addWidget(btnToggleAll);
    Row->addStretch();
    Row->addWidget(btnClose);
    Main->addLayout(Row);
    resize(300, 400);

    connect(lvLayers, &QListWidget::itemChanged, this, [this](QListWidgetItem* I) { ItemChanged(I); });
    connect(btnToggleAll, &QPushButton::clicked, this, [this] { ToggleAll(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmLayers::FillLayers(TCADWrapper* ACADFile)
{
    FCADFile = ACADFile;
    // Calling setCheckState emits itemChanged. With FDontReact set, ItemChanged returns at once,
    // so filling the list neither writes visibility back nor fires the callback.
    FDontReact = true;
    lvLayers->clear();
    if (FCADFile)
        for (int i = 0; i < FCADFile->LayerCount(); ++i) {
            // The item's row is the layer index, and ItemChanged relies on this to find the layer.
            auto* Item = new QListWidgetItem(FCADFile->GetLayer(i)->Name(), lvLayers);
            Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            Item->setCheckState(FCADFile->GetLayer(i)->Visible() ? Qt::Checked : Qt::Unchecked);
        }
    FDontReact = false;
}

void TfrmLayers::UpdateLayers(TCADWrapper* ACADFile)
{
    FillLayers(ACADFile);
    exec();
}

void TfrmLayers::Changed()
{
    if (FOnAction)
        FOnAction();
}

void TfrmLayers::ItemChanged(QListWidgetItem* AItem)
{
    if (FDontReact || !FCADFile)
        return;
    const int Row = lvLayers->row(AItem);
    if (Row < 0 || Row >= FCADFile->LayerCount())
        return;
    TLayerInfo* Layer = FCADFile->GetLayer(Row);
    const bool bChecked = AItem->checkState() == Qt::Checked;
    // The callback fires only when the visibility really changes.
    if (Layer->Visible() != bChecked) {
        Layer->SetVisible(bChecked);
        Changed();
    }
}

void TfrmLayers::ToggleAll()
{
    if (!FCADFile || FCADFile->LayerCount() == 0)
        return;
    // Example: with three layers and one of them hidden, bAllVisible ends false and all three are
    // made visible. With all three visible, all are hidden.
    bool bAllVisible = true;
    for (int i = 0; i < FCADFile->LayerCount(); ++i)
        bAllVisible = bAllVisible && FCADFile->GetLayer(i)->Visible();
    for (int i = 0; i < FCADFile->LayerCount(); ++i)
        FCADFile->GetLayer(i)->SetVisible(!bAllVisible);
    // Refilling brings the check boxes back in line without per-item callbacks, so Changed fires
    // once for the whole toggle.
    FillLayers(FCADFile);
    Changed();
}

bool TfrmLayers::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == lvLayers->viewport() && AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::RightButton) {
        ToggleAll();
        // Returning true consumes the release, so the list does not also act on it.
        return true;
    }
    return TStorePosForm::eventFilter(AWatched, AEvent);
}
