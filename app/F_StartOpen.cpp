/*
 * Builds the start dialog and runs it as a loop around exec(). Each button ends exec() with its
 * own code, and Execute turns that code into a TOpenProjectResult, showing the dialog again when
 * the file chooser is cancelled or no row is selected. The list's selection decides whether
 * "Öppna" is enabled, and a double click reuses that button, so both routes share one check.
 */
#include "app/F_StartOpen.h"

#include "app/AppPictures.h"
#include "app/F_Splash.h"
#include "app/QIRUtils.h"
#include "app/RecentFiles.h"
#include "foundation/QIRConst.h"
#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/F_MessageDialog.h"
#include "model/Preferences.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The help topic that F1 opens in this dialog.
constexpr THelpContext StartHelpContext = 1;

// Rows no wider than the list, so that a long path is elided in the middle
// (the file name stays visible) instead of running out of sight.
class TRecentRowDelegate : public QStyledItemDelegate {
public:
    explicit TRecentRowDelegate(QListWidget* AList) : QStyledItemDelegate(AList), FList(AList) {}
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override
    {
        QSize Size = QStyledItemDelegate::sizeHint(AOption, AIndex);
        // Example: a hint 600 pixels wide in a 380-pixel viewport becomes 380, so the view elides
        // the path in the middle instead of needing the horizontal scroll bar, which is switched
        // off.
        Size.setWidth(qMin(Size.width(), FList->viewport()->width()));
        return Size;
    }

private:
    QListWidget* FList;
};

} // namespace

TfrmOpenProject::TfrmOpenProject(QWidget* AOwner) : TAutoPosForm(AOwner)
{
    setObjectName(QStringLiteral("frmOpenProject"));
    setWindowTitle(QStringLiteral("Öppna projekt"));
    setFixedSize(456, 274);

    auto* layout = new QHBoxLayout(this);
    grpRecent = new QGroupBox(QStringLiteral("Nyligen"), this);
    grpRecent->setObjectName(QStringLiteral("grpRecent"));
    auto* groupLayout = new QVBoxLayout(grpRecent);
    lvRecent = new QListWidget(grpRecent);
    lvRecent->setObjectName(QStringLiteral("lvRecent"));
    lvRecent->setSelectionMode(QAbstractItemView::SingleSelection);
    lvRecent->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvRecent->setTextElideMode(Qt::ElideMiddle);
    lvRecent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvRecent->setItemDelegate(new TRecentRowDelegate(lvRecent));
    lvRecent->setIconSize(QSize(16, 16));
    groupLayout->addWidget(lvRecent);
    layout->addWidget(grpRecent, 1);

    auto* buttons = new QVBoxLayout;
    // Each button closes the dialog through done() with its code, which becomes exec()'s return
    // value in Execute. autoDefault is off so that only the default button, "Öppna", reacts to
    // Enter.
    auto makeButton = [&](const QString& ACaption, const char* AName, int AResult) {
        auto* button = new TPelkButton(ACaption, this);
        button->setObjectName(QLatin1String(AName));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, AResult] { done(AResult); });
        buttons->addWidget(button);
        return button;
    };
    btnNew = makeButton(QStringLiteral("Ny"), "btnNew", mrNew);
    btnBrowse = makeButton(QStringLiteral("Browse"), "btnBrowse", mrBrowse);
    btnDemo = makeButton(QStringLiteral("Demo"), "btnDemo", mrDemo);
    buttons->addStretch(1);
    btnOpen = makeButton(QStringLiteral("Öppna"), "btnOpen", mrOpen);
    btnOpen->setDefault(true);
    // Enabled only while a row is selected; lvRecentSelectItem keeps it in step.
    btnOpen->setEnabled(false);
    layout->addLayout(buttons);

    connect(lvRecent, &QListWidget::itemSelectionChanged, this, &TfrmOpenProject::lvRecentSelectItem);
    connect(lvRecent, &QListWidget::itemDoubleClicked, this, &TfrmOpenProject::lvRecentDblClick);
}

TOpenProjectResult TfrmOpenProject::Execute(const TRecentFiles& RecentList, QString& SelectedFile)
{
    // The splash screen stays on top of everything, so the dialog waits until it is gone.
    TfrmSplash::WaitForSplash();
    SelectedFile.clear();
    lvRecent->clear();
    const QIcon icon(ProductPicture(32));
    for (const QString& name : RecentList.Files()) {
        // Paths whose file no longer exists are left out; the full path is both the row text and
        // its tooltip.
        if (QFileInfo(name).isFile())
            (new QListWidgetItem(icon, name, lvRecent))->setToolTip(name);
    }
    if (lvRecent->count() > 0)
        lvRecent->setCurrentRow(0);
    // Called directly because an empty list raises no selection change, so the button state is set
    // either way.
    lvRecentSelectItem();

    for (;;) {
        const int result = exec();
        if (result == mrBrowse) {
            QString name;
            const QString folder = TPreferences::GetInstance().ProjectFolder();
            if (ExecuteProjectFileDialog(false, folder, QString(), ProjectFileExtension, name, this)) {
                SelectedFile = name;
                return oprOpenExisting;
            }
            continue;
        }
        if (result == mrOpen) {
            const QListWidgetItem* item = lvRecent->currentItem();
            // An Open result with no selected row shows the dialog again.
            if (!item || !item->isSelected())
                continue;
            SelectedFile = item->text();
            return oprOpenExisting;
        }
        // Any other code means the default project: Demo, and also the code a rejected dialog
        // returns for Escape or the close box.
        return result == mrNew ? oprNewProject : oprDefaultProject;
    }
}

void TfrmOpenProject::keyPressEvent(QKeyEvent* e)
{
    // Only F1 without modifiers is consumed here; every other key, Escape included, goes to the
    // base class.
    if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
        ShowHelpContext(StartHelpContext);
        return;
    }
    TAutoPosForm::keyPressEvent(e);
}

void TfrmOpenProject::lvRecentSelectItem()
{
    btnOpen->setEnabled(!lvRecent->selectedItems().isEmpty());
}

void TfrmOpenProject::lvRecentDblClick()
{
    // Clicking the button takes the same done(mrOpen) path. With no selection the button is
    // disabled, so the double click does nothing.
    if (btnOpen->isEnabled())
        btnOpen->click();
}
