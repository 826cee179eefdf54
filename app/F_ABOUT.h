#pragma once
// The about box: product picture, program name and version, the maker's
// picture (a click opens the maker's web site), "OK" and "Request Quote...".

#include <QDialog>

class QLabel;
class TPelkButton;

class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    static constexpr int mrOK = 1;
    static constexpr int mrQuote = 4;

    explicit TfrmAbout(QWidget* AOwner = nullptr);

    // Shows the box modally: false when it was ended with "Request
    // Quote...", true otherwise (OK, Escape, the close box).
    bool Execute();

    QLabel* imgQIR = nullptr;
    QLabel* lblProgram = nullptr;
    QLabel* imgPelk = nullptr;
    TPelkButton* btnOK = nullptr;
    TPelkButton* btnQuote = nullptr;

    // OK is also the cancel button.
    void reject() override;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void imgPelkClick();
};
