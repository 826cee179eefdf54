#pragma once
// The layer list of the background's CAD drawing: one check box per layer.

#include "foundation/controls/L_PelkForm.h"

#include <functional>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class TCADWrapper;

using TOnLayerChangedProc = std::function<void()>;

// Keeps its placement in the settings under its class name.
class TfrmLayers : public TStorePosForm {
    Q_OBJECT
public:
    explicit TfrmLayers(QWidget* AParent = nullptr);

    void Initialize(TOnLayerChangedProc OnLayerChangedProc) { FOnAction = std::move(OnLayerChangedProc); }
    // Fills the list from the drawing's layers, then shows the dialog modally.
    void UpdateLayers(TCADWrapper* ACADFile);
    // Fills the list without showing the dialog.
    void FillLayers(TCADWrapper* ACADFile);

    QListWidget* LayerList() const { return lvLayers; }
    QPushButton* ToggleAllButton() const { return btnToggleAll; }
    QPushButton* CloseButton() const { return btnClose; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ItemChanged(QListWidgetItem* AItem);
    // Every layer hidden when all are visible, else every layer visible.
    void ToggleAll();
    void Changed();

    TOnLayerChangedProc FOnAction;
    TCADWrapper* FCADFile = nullptr;
    bool FDontReact = false;
    QListWidget* lvLayers = nullptr;
    QPushButton* btnToggleAll = nullptr;
    QPushButton* btnClose = nullptr;
};
