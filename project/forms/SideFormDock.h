#pragma once
// Docking of a section's side form into the dock site the section is given.

class QWidget;

// Puts AForm into DockSite's layout (made first, without margins, when the
// site has none), so that it fills the site, and shows it. Without a dock
// site the form is only shown.
void DockSideForm(QWidget* AForm, QWidget* DockSite);
