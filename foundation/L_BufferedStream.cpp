/*
 * Buffers the reads and writes of an inner QIODevice through one in-memory block. It also supplies
 * the helpers that commit such streams and turn their failures into messages. TBufferedStream
 * opens itself Unbuffered in the inner stream's mode and keeps its position as FBufOfs + FBufPos,
 * which is the block's offset in the inner stream plus the offset inside the block. FSize is the
 * logical size, and writes may grow it before any byte reaches the inner stream. A dirty block
 * goes back to the inner stream before the block changes, and on Flush, close, Commit and SetSize.
 * WriteFully records errno for StreamErrorText, which WriteBack and RaiseSeekError use in their
 * messages.
 */
#include "foundation/L_BufferedStream.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"

#include <QBuffer>
#include <QFileDevice>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

// An ICommitStream commits itself; a TBufferedStream is one, and it writes its block back first. A
// QSaveFile is itself a QFileDevice, so it must be tested before the plain-file case, or it would
// only be flushed and never moved into place. A file device open for writing is flushed, and any
// other device is left as it is.
void CommitStream(QIODevice* AStream)
{
    if (AStream == nullptr)
        return;
    if (auto* commit = dynamic_cast<ICommitStream*>(AStream)) {
        commit->Commit();
        return;
    }
    if (auto* save = qobject_cast<QSaveFile*>(AStream)) {
        if (!save->commit())
            throw EWriteError(QStringLiteral("Filen \"%1\" kan inte sparas. %2").arg(save->fileName(), save->errorString()));
        return;
    }
    if (auto* file = qobject_cast<QFileDevice*>(AStream)) {
        if (file->isOpen() && (file->openMode() & QIODevice::WriteOnly) && !file->flush())
            throw EWriteError(QStringLiteral("Filen \"%1\" kan inte skrivas. %2").arg(file->fileName(), file->errorString()));
    }
}

namespace {

// The system's reason for the last failed WriteFully of this thread.
thread_local int LastWriteErrno = 0;

} // namespace

// The name comes from the commit stream's DisplayName, or else the file name. When TellsNoCause
// judges the device's own text to give no cause, the reason falls back in this order: a stream
// open but not writable, then the errno that WriteFully kept on this thread, then a generic text.
// A buffered stream is unwrapped first, so the message names the innermost device.
QString StreamErrorText(const QIODevice* AStream)
{
    if (AStream == nullptr)
        return QStringLiteral("no stream");
    // A buffered stream's failures are those of its inner stream.
    if (const auto* buffered = dynamic_cast<const TBufferedStream*>(AStream))
        if (buffered->Stream() != nullptr)
            return StreamErrorText(buffered->Stream());
    QString name;
    if (const auto* commit = dynamic_cast<const ICommitStream*>(AStream))
        name = commit->DisplayName();
    if (name.isEmpty())
        if (const auto* file = qobject_cast<const QFileDevice*>(AStream))
            name = file->fileName();
    QString reason = AStream->errorString();
    if (TellsNoCause(reason)) {
        if (AStream->isOpen() && !AStream->isWritable())
            reason = QStringLiteral("Strömmen är inte öppen för skrivning");
        else if (LastWriteErrno != 0)
            reason = QString::fromLocal8Bit(std::strerror(LastWriteErrno));
        else
            reason = QStringLiteral("Okänt fel");
    }
    return name.isEmpty() ? reason : QStringLiteral("\"%1\": %2").arg(name, reason);
}

// Recurses through buffered layers to the innermost device. Only a QFileDevice whose error is
// WriteError or ResizeError counts, so a QBuffer or a null inner stream gives false.
bool StreamWriteFailed(const QIODevice* AStream)
{
    if (const auto* buffered = dynamic_cast<const TBufferedStream*>(AStream))
        return buffered->Stream() != nullptr && StreamWriteFailed(buffered->Stream());
    const auto* file = qobject_cast<const QFileDevice*>(AStream);
    return file != nullptr && (file->error() == QFileDevice::WriteError || file->error() == QFileDevice::ResizeError);
}

// When the failure behind the seek lay in writing, that is raised as EWriteError with the system's
// reason. Otherwise the seek message is raised as EStreamError.
void RaiseSeekError(const QIODevice* AStream, const QString& AContext, const QString& ASeekMessage)
{
    if (StreamWriteFailed(AStream))
        throw EWriteError(AContext + QStringLiteral(" - skrivning till strömmen misslyckades: ") + StreamErrorText(AStream));
    throw EStreamError(AContext + QStringLiteral(" - ") + ASeekMessage);
}

// LastWriteErrno is cleared on entry, so a later StreamErrorText cannot report the reason of an
// older failure. A null stream succeeds only for a count of zero or less.
bool WriteFully(QIODevice* AStream, const char* AData, qint64 ACount)
{
    LastWriteErrno = 0;
    if (AStream == nullptr)
        return ACount <= 0;
    for (qint64 done = 0; done < ACount;) {
        // Reset before each write, so the value kept on failure belongs to this write and not to
        // some earlier call.
        errno = 0;
        const qint64 written = AStream->write(AData + done, ACount - done);
        // A return of 0 also counts as failure; without that, a device that accepts nothing would
        // loop forever.
        if (written <= 0) {
            // A file stream that failed while emptying its own buffer
            // gives no reason of its own; the system's is kept here.
            LastWriteErrno = errno;
            return false;
        }
        done += written;
    }
    return true;
}

// Adopts only the inner stream's read/write bits, and an inner stream not yet open gives
// ReadWrite. Opening Unbuffered keeps QIODevice's own buffer from sitting over this one, and Reset
// then takes the inner size and stands at 0.
TBufferedStream::TBufferedStream(QIODevice* aStream, bool bOwnsStream)
{
    if (aStream == nullptr)
        throw EStreamError(QStringLiteral("TBufferedStream.Create - parameter = nil"));
    FStream = aStream;
    FOwnStream = bOwnsStream;
    OpenMode mode = aStream->openMode() & ReadWrite;
    if (mode == NotOpen)
        mode = ReadWrite;
    QIODevice::open(mode | Unbuffered);
    Reset();
}

TBufferedStream::~TBufferedStream()
{
    // A stream that commits discards its unwritten data unless committed, so
    // only a plain inner stream gets the buffer back here. Nothing may escape
    // a destructor.
    if (FDirty && dynamic_cast<ICommitStream*>(FStream) == nullptr) {
        try {
            WriteBack();
        } catch (...) {
        }
    }
    // With FOwnStream false the caller keeps the inner stream and must keep it alive for this
    // object's lifetime, since the destructor still inspects it.
    if (FOwnStream)
        delete FStream;
    FStream = nullptr;
}

// Drops the block without writing it back, so a caller whose block may be dirty flushes first, as
// SetSize does.
void TBufferedStream::Reset()
{
    FSize = FStream->size();
    FBufCount = 0;
    FBufOfs = 0;
    FBufPos = 0;
    FDirty = false;
    QIODevice::seek(0);
}

// Fills the buffer with at most FBufSize bytes from FBufOfs and leaves FBufPos unchanged. A seek
// that fails or lands elsewhere goes to RaiseSeekError, and a failed or empty read leaves
// FBufCount at 0.
void TBufferedStream::LoadBlock()
{
    FBufCount = 0;
    // Nothing of the inner stream lies at or past its end; a block there
    // starts empty (and a write-only inner stream is never read).
    if (FBufOfs >= FStream->size())
        return;
    if (!FStream->seek(FBufOfs) || FStream->pos() != FBufOfs)
        RaiseSeekError(FStream, QStringLiteral("TBufferedStream.bsReadFromStream"),
                       QStringLiteral("unable to find buffer position %1").arg(FBufOfs));
    const qint64 got = FStream->read(FBuffer.data(), FBufSize);
    FBufCount = got > 0 ? static_cast<qint32>(got) : 0;
}

// Writes the FBufCount valid bytes back at FBufOfs. FDirty is cleared only after every byte is
// out, so a throw leaves the block marked dirty.
void TBufferedStream::WriteBack()
{
    if (!FStream->seek(FBufOfs) || FStream->pos() != FBufOfs)
        RaiseSeekError(FStream, QStringLiteral("TBufferedStream.bsWriteToStream"),
                       QStringLiteral("unable to find buffer position %1").arg(FBufOfs));
    if (FBufCount > 0 && !WriteFully(FStream, FBuffer.data(), FBufCount))
        throw EWriteError(QStringLiteral("TBufferedStream.bsWriteToStream - skrivning till strömmen misslyckades: ")
                          + StreamErrorText(FStream));
    FDirty = false;
}

void TBufferedStream::Flush()
{
    if (FDirty)
        WriteBack();
}

void TBufferedStream::Commit()
{
    // The block must reach the inner stream before the commit, or the committed file would lack
    // the last writes.
    Flush();
    CommitStream(FStream);
}

// Passes the inner stream's name on, so that messages name the target file.
QString TBufferedStream::DisplayName() const
{
    if (const auto* commit = dynamic_cast<const ICommitStream*>(FStream))
        return commit->DisplayName();
    if (const auto* file = qobject_cast<const QFileDevice*>(FStream))
        return file->fileName();
    return QString();
}

// Writes a dirty block back before switching and leaves the new block empty; callers call
// LoadBlock when they need its contents.
void TBufferedStream::MoveToBlock(qint64 ABlockOffset)
{
    if (FDirty)
        WriteBack();
    FBufOfs = ABlockOffset;
    FBufPos = 0;
    FBufCount = 0;
}

// Reads up to FSize, the logical size that includes bytes not yet flushed. For example, with
// FBufSize 65537 and full blocks, reading 100 bytes at position 65500 copies 37 bytes from block
// 0, then moves to the block at 65537 and copies the other 63.
qint64 TBufferedStream::readData(char* AData, qint64 AMaxSize)
{
    const qint64 position = FBufOfs + FBufPos;
    const qint64 count = std::min<qint64>(AMaxSize, FSize - position);
    if (count <= 0)
        return 0;
    if (FBufCount == 0)
        LoadBlock();
    qint64 done = 0;
    for (;;) {
        const qint64 part = std::min<qint64>(count - done, FBufCount - FBufPos);
        if (part > 0) {
            std::memcpy(AData + done, FBuffer.data() + FBufPos, static_cast<size_t>(part));
            done += part;
            FBufPos += static_cast<qint32>(part);
        }
        if (done >= count)
            break;
        if (FBufPos < FBufCount || FBufCount < FBufSize) {
            // The inner stream delivered less than the size promised.
            break;
        }
        MoveToBlock(FBufOfs + FBufSize);
        LoadBlock();
        if (FBufCount == 0)
            break;
    }
    return done;
}

// Loads an empty block first, so a write into existing data keeps the bytes around it. Each pass
// fills the block from FBufPos, marks it dirty, and grows FBufCount and FSize when it writes past
// them. The next block is loaded only if it starts before FSize. The return is always ASize, and
// inner failures come out as exceptions from WriteBack.
qint64 TBufferedStream::writeData(const char* AData, qint64 ASize)
{
    if (ASize <= 0)
        return 0;
    if (FBufCount == 0)
        LoadBlock();
    qint64 done = 0;
    for (;;) {
        const qint64 part = std::min<qint64>(ASize - done, FBufSize - FBufPos);
        std::memcpy(FBuffer.data() + FBufPos, AData + done, static_cast<size_t>(part));
        done += part;
        FBufPos += static_cast<qint32>(part);
        FDirty = true;
        if (FBufPos > FBufCount) {
            FBufCount = FBufPos;
            FSize = std::max(FSize, FBufOfs + FBufPos);
        }
        if (done >= ASize)
            break;
        MoveToBlock(FBufOfs + FBufSize);
        if (FBufOfs < FSize)
            LoadBlock();
    }
    return ASize;
}

// Clamps the target to 0..FSize. For example, with FBufSize 65537 and FSize 200000, Seek(-10,
// soEnd) gives 199990, block offset 196611 and FBufPos 3379.
qint64 TBufferedStream::Seek(qint64 AOffset, TSeekOrigin AOrigin)
{
    const qint64 position = FBufOfs + FBufPos;
    if (AOffset == 0 && AOrigin == soCurrent)
        return position;
    qint64 target = AOffset;
    if (AOrigin == soCurrent)
        target = position + AOffset;
    else if (AOrigin == soEnd)
        target = FSize + AOffset;
    target = std::clamp<qint64>(target, 0, FSize);
    const qint64 blockOfs = (target / FBufSize) * FBufSize;
    // A move inside the same block only changes FBufPos and keeps the loaded data. Leaving the
    // block writes it back if dirty and empties it, and the next readData or writeData reloads it.
    if (blockOfs != FBufOfs) {
        if (FDirty)
            WriteBack();
        FBufOfs = blockOfs;
        FBufCount = 0;
    }
    FBufPos = static_cast<qint32>(target - blockOfs);
    // Keeps the base class's pos() equal to the target.
    QIODevice::seek(target);
    return target;
}

bool TBufferedStream::seek(qint64 APos)
{
    // False when clamping moved the target, as with a negative APos or one past size().
    return Seek(APos, soBeginning) == APos;
}

// Flushes first, because Reset below discards the block. Only a file, a QBuffer or another
// buffered stream can be resized; any other device raises EStreamError. The old position is
// restored but cut to the new size: at 500 with a new size of 300, the stream ends up at 300.
void TBufferedStream::SetSize(qint64 ANewSize)
{
    if (ANewSize == FSize)
        return;
    const qint64 oldPos = FBufOfs + FBufPos;
    Flush();
    bool ok = false;
    if (auto* file = qobject_cast<QFileDevice*>(FStream))
        ok = file->resize(ANewSize);
    else if (auto* buffer = qobject_cast<QBuffer*>(FStream)) {
        // Moves the buffer's position back to the new end before the byte array is shortened under
        // it.
        if (buffer->pos() > ANewSize)
            buffer->seek(ANewSize);
        buffer->buffer().resize(ANewSize);
        ok = true;
    } else if (auto* inner = dynamic_cast<TBufferedStream*>(FStream)) {
        inner->SetSize(ANewSize);
        ok = true;
    }
    if (!ok)
        throw EStreamError(QStringLiteral("TBufferedStream.SetSize - storleken kan inte sättas till %1").arg(ANewSize));
    Reset();
    Seek(std::min(ANewSize, oldPos), soBeginning);
}

void TBufferedStream::close()
{
    // Flushes so the last block reaches the inner stream; the inner stream is neither closed nor
    // committed here.
    Flush();
    QIODevice::close();
}
