#pragma once
// The program's push button, made in the program's default button size.

#include <QPushButton>

#include <functional>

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
