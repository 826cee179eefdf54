#pragma once
// Sections written to and read from memory in the binary form.

#include "foundation/L_ReadWriteFactory.h"

#include <QBuffer>
#include <QByteArray>

#include <functional>
#include <memory>

inline QByteArray WriteToBytes(const std::function<void(IWriter&)>& Body)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    auto W = TWriterFactory::CreateFromStream(&B);
    Body(*W);
    W->Close();
    return B.data();
}

// A binary reader on a copy of the bytes; the reader owns its stream.
inline std::unique_ptr<IReader> ReaderOn(const QByteArray& Bytes)
{
    auto* B = new QBuffer;
    B->setData(Bytes);
    B->open(QIODevice::ReadOnly);
    return TReaderFactory::CreateFromStream(B, true);
}
