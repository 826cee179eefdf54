/*
 * Fills the dock site through a margin-free vertical layout made on first use, then shows the
 * form; a null form is ignored.
 */
#include "project/forms/SideFormDock.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

void DockSideForm(QWidget* AForm, QWidget* DockSite)
{
    if (!AForm)
        return;
    if (DockSite) {
        if (!DockSite->layout()) {
            auto* L = new QVBoxLayout(DockSite);
            L->setContentsMargins(0, 0, 0, 0);
        }
        DockSite->layout()->addWidget(AForm);
    }
    AForm->setVisible(true);
}
