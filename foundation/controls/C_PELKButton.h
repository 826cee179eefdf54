#pragma once
// The program's push button, made in the program's default button size.

#include <QPushButton>

#include <functional>

class QDialog;
class QHBoxLayout;

class TPelkButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 69;
    static constexpr int DefaultHeight = 22;

    explicit TPelkButton(QWidget* AOwner = nullptr);
    explicit TPelkButton(const QString& ACaption, QWidget* AOwner = nullptr);

    QSize sizeHint() const override;

    std::function<void(QObject* Sender)> OnClick;
};

// The right-aligned OK/"Ångra" button row of a dialog: OK is the default
// button and accepts, "Ångra" rejects. The caller adds the row to its layout
// and may append further buttons to it.
QHBoxLayout* CreateOkCancelRow(QDialog* ADialog, TPelkButton*& AOK, TPelkButton*& ACancel,
                               const QString& AOKName = QStringLiteral("btnOK"));
