/*
 * Thin QGroupBox subclass whose two constructors pass an optional caption and the owner straight
 * through.
 */
#pragma once
// The program's group box.

#include <QGroupBox>

class TpelkGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TpelkGroupBox(QWidget* AOwner = nullptr) : QGroupBox(AOwner) {}
    explicit TpelkGroupBox(const QString& ACaption, QWidget* AOwner = nullptr) : QGroupBox(ACaption, AOwner) {}
};
