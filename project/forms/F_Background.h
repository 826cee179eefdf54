#pragma once
// The background's side form: the background file (CAD drawing, picture or
// PDF page), its scale and calibration, the drawing's layers and switches,
// the two display switches, and the user's lines and texts.

#include "project/Backgrounds.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TObserverMethod;

class TfrmBackground : public QWidget, public TBackgroundSideForm {
    Q_OBJECT
public:
    explicit TfrmBackground(QWidget* AOwner = nullptr);
    ~TfrmBackground() override;

    void Initialize(TOnBGActionProc OnBackgroundProc, TOnBGLoadFileProc OnLoadFile, TViewScaler* AScaler) override;
    void SetData(TCADWrapper* ACADFile, TBackgroundIMAGE* AIMGFile, TDrawingElements* DrawingElm, bool bDisplayBG,
                 bool bDisplayDE) override;
    void UpdateForm() override;
    void UpdateControlStates() override;
    void CalibrateTo(const TGeometry& AGeo) override;
    bool DisplayBG() const override;
    void SetDisplayBG(bool Value) override;
    bool DisplayDE() const override;
    void SetDisplayDE(bool Value) override;
    QWidget* Widget() override { return this; }

    // Asks for a background file and loads it.
    void SelectFile();
    // Loads AFile as the background file.
    void LoadBackgroundFile(const QString& AFile);
    // The scale edit's number applied (leaving the edit, or Enter).
    void ApplyScale();
    // The paste notification: a bitmap on the system clipboard becomes the
    // background, stored where the user chooses.
    void PasteFromClipboard();

    QCheckBox* DisplayCheck() const { return chkDisplay; }
    QCheckBox* DisplayLabelsCheck() const { return chkDisplayLabels; }
    QCheckBox* BlackWhiteCheck() const { return chkBlackWhite; }
    QCheckBox* ShowTextCheck() const { return chkShowText; }
    QLineEdit* FileEdit() const { return edBackgroundFile; }
    // Why the file named is not shown; hidden while it is.
    QLabel* CauseLabel() const { return lblCause; }
    QLineEdit* ScaleEdit() const { return edScaleTo; }
    QPushButton* OpenButton() const { return btnOpen; }
    QPushButton* CalibrateButton() const { return btnCalibrate; }
    QPushButton* LayersButton() const { return btnLayers; }
    QPushButton* EditButton() const { return btnEditItem; }
    QPushButton* DeleteButton() const { return btnDelete; }
    QPushButton* AddLineButton() const { return btnAddLine; }
    QPushButton* AddLabelButton() const { return btnAddLabel; }
    QTreeWidget* LinesList() const { return lvLines; }
    const QString& BGFolder() const { return FBGFolder; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // The background file the project names but that is not shown, and
    // why; an empty name when there is none.
    struct TUnshownFile {
        QString Name;
        QString Cause;
    };
    TUnshownFile UnshownBackgroundFile() const;
    void Action(TBGActionType AAction);
    void ShowProgress(int APercentage);
    void ShowLayers();
    void EditItem();
    void DeleteItem();
    void BlackWhiteClicked();
    void ShowTextClicked();
    void Calibrate();
    void SetCADControlsVisible(bool Value);
    void ShowFile(const QString& AFile);

    TOnBGActionProc FOnAction;
    TOnBGLoadFileProc FOnLoadFile;
    TCADWrapper* FCADFile = nullptr;
    TBackgroundIMAGE* FIMGFile = nullptr;
    TDrawingElements* FDrawingElm = nullptr;
    TViewScaler* FScaler = nullptr;
    QString FBGFolder;
    std::unique_ptr<TObserverMethod> FOMClipboardPaste;
    bool FDontReact = false;

    QCheckBox* chkDisplay = nullptr;
    QLineEdit* edBackgroundFile = nullptr;
    QLabel* lblCause = nullptr;
    QPushButton* btnOpen = nullptr;
    QProgressBar* pbar = nullptr;
    QLineEdit* edScaleTo = nullptr;
    QPushButton* btnCalibrate = nullptr;
    QCheckBox* chkBlackWhite = nullptr;
    QCheckBox* chkShowText = nullptr;
    QPushButton* btnLayers = nullptr;
    QCheckBox* chkDisplayLabels = nullptr;
    QTreeWidget* lvLines = nullptr;
    QPushButton* btnEditItem = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnAddLine = nullptr;
    QPushButton* btnAddLabel = nullptr;
};

// Installs the factory of the background's side form.
void InstallBackgroundForm();
