#pragma once
// A stream that keeps one block of another stream in memory and reads and
// writes through it, so that the many small transfers of the binary streamer
// become block transfers.

#include <QIODevice>
#include <QString>
#include <array>
#include <cstdint>

// A stream whose writes reach their destination only when committed: files
// opened for writing are written beside their target and put in its place by
// Commit. Destroying such a stream without Commit discards what was written
// and leaves the target as it was.
class ICommitStream {
public:
    virtual ~ICommitStream() = default;
    // Makes the written data final; raises an exception derived from
    // EStreamError when that fails (the target is then left as it was).
    virtual void Commit() = 0;
    // The name of what is written (the target file), for messages.
    virtual QString DisplayName() const { return QString(); }
};

// Commits a stream that needs it (a buffered stream commits its inner stream
// after writing its buffer back); any other stream is only flushed.
void CommitStream(QIODevice* AStream);

// Why the last transfer of a stream failed, for a message: the file's name in
// quotes (the target of a stream written beside it) and the system's reason,
// as in "\"/data/a.qir\": No space left on device".
QString StreamErrorText(const QIODevice* AStream);

// Writes all ACount bytes, going on after a short write as long as the
// stream takes more: a stream that takes nothing at all has then set the
// reason (a full disk, a file too large) that StreamErrorText reports.
bool WriteFully(QIODevice* AStream, const char* AData, qint64 ACount);

// Whether a write to the stream (or the stream a buffered stream wraps)
// has failed: a file stream that could not write out data it held reports
// it at the next seek or flush.
bool StreamWriteFailed(const QIODevice* AStream);

// Raises the error of a seek that failed on a stream being written. A file
// stream fails to seek when it cannot write out the data it still holds (a
// full disk, a file too large): EWriteError AContext + " - writing stream
// failed: " + the file and the system's reason. Otherwise EStreamError
// AContext + " - " + ASeekMessage.
[[noreturn]] void RaiseSeekError(const QIODevice* AStream, const QString& AContext, const QString& ASeekMessage);

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TBufferedStream : public QIODevice, public ICommitStream {
public:
    static constexpr int BlockSize = 65537;
    using TBufferArray = std::array<char, BlockSize>;

    // Raises EStreamError when aStream is missing. The buffered stream takes
    // the open mode of the inner stream and stands at position 0.
    TBufferedStream(QIODevice* aStream, bool bOwnsStream);
    ~TBufferedStream() override;

    QIODevice* Stream() const { return FStream; }

    // Writes the buffer back to the inner stream when it holds unwritten bytes.
    void Flush();
    // Flush, then commit the inner stream (see ICommitStream).
    void Commit() override;
    QString DisplayName() const override;

    // Positions the stream, clamped to 0 .. size: it cannot stand past its end.
    qint64 Seek(qint64 AOffset, TSeekOrigin AOrigin);
    // Sets the size of the inner stream (a file or a memory buffer).
    void SetSize(qint64 ANewSize);

    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }
    // Moves to APos clamped to 0 .. size(); false when it had to be clamped.
    bool seek(qint64 APos) override;
    void close() override;

protected:
    qint64 readData(char* AData, qint64 AMaxSize) override;
    qint64 writeData(const char* AData, qint64 ASize) override;
    // Size from the inner stream, buffer empty, position 0.
    virtual void Reset();

private:
    void LoadBlock();
    void WriteBack();
    void MoveToBlock(qint64 ABlockOffset);

    TBufferArray FBuffer{};
    qint32 FBufCount = 0;
    qint64 FBufOfs = 0;
    qint32 FBufPos = 0;
    qint32 FBufSize = BlockSize;
    bool FDirty = false;
    qint64 FSize = 0;
    QIODevice* FStream = nullptr;
    bool FOwnStream = false;
};
