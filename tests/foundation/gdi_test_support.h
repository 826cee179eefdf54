#pragma once
// Helpers shared by the tests of the GDI fields, records and factory.

#include "foundation/L_Exceptions.h"
#include "foundation/L_GDIField.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace {

// Collects the reports of a field or record and answers them with a fixed
// Handled.
struct TErrorLog {
    QList<TGDIError> Kinds;
    QStringList Messages;
    QList<bool> HandledOnEntry;
    bool Answer = true;
    TOnGDIError Handler()
    {
        return [this](TGDIError E, const QString& M, bool& Handled) {
            Kinds << E;
            Messages << M;
            HandledOnEntry << Handled;
            Handled = Answer;
        };
    }
};

// The message of the Exception that Fn raises.
inline QString ExceptionText(const std::function<void()>& Fn)
{
    try {
        Fn();
    } catch (const Exception& E) {
        return E.Message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace
