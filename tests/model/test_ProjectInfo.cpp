/*
 * Checks that a new TProjectInfo takes its user, dates and meta lines from the current session,
 * that a saved record reads back field for field and byte for byte, and how reading copes with
 * other versions, cut or foreign bytes and 8-bit strings. Dates are checked against a clock the
 * test installs and then removes. The fixture releases the config file whose meta lines the first
 * test fills before the base fixture's own teardown runs.
 */
#include "model/ConfigData.h"
#include "model/ProjectInfo.h"
#include "model/QIRGlobalVar.h"
#include "tests/foundation/settings_test_support.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Clock.h"
#include "foundation/L_ProgramInfo.h"

#include <QBuffer>

namespace {

class ProjectInfo : public FreshSettingsStore {
protected:
    void TearDown() override
    {
        ReleaseConfigFile();
        FreshSettingsStore::TearDown();
    }
};

// Writes P into a fresh in-memory buffer and returns the bytes, so tests can feed them to Read or
// compare two records exactly.
QByteArray Saved(const TProjectInfo& P)
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    P.SaveToStream(&B);
    return B.data();
}

// Bytes is taken by value so the read-only QBuffer wraps a local copy; the result is
// ReadFromStream's success flag.
bool Read(TProjectInfo& P, QByteArray Bytes)
{
    QBuffer B(&Bytes);
    B.open(QIODevice::ReadOnly);
    return P.ReadFromStream(&B);
}

} // namespace

TEST_F(ProjectInfo, NewInformationAndRoundTrip)
{
    // Set before P is built, because a new record is expected to copy these meta lines from the
    // config file.
    ConfigFile().MetaInfo() = QStringList({"Kund=xxxx", "Ort=Lund"});
    TProjectInfo P;
    EXPECT_EQ(P.ProjectName(), "<new project>");
    EXPECT_TRUE(P.Memo().isEmpty());
    EXPECT_EQ(P.CreateBy(), P.ChangedBy());
    EXPECT_EQ(P.CreateBy(), UserName);
    // Dates are day counts (one added day adds 1.0, as the clock test shows), so a value above
    // 40000 rules out an unset zero date.
    EXPECT_GT(P.CreatedDate(), 40000);
    EXPECT_EQ(P.MetaInfo(), ConfigFile().MetaInfo());

    P.SetProjectName(QString::fromUtf8("Verkstad Öst"));
    P.Memo() = QStringList({"rad 1", "", "rad 3"});
    // Values holding '=' or nothing check that a line splits at its first '=' only and keeps an
    // empty value.
    P.MetaInfo() = QStringList({"Kund=Pelk AB", "Nummer=12=13", "Tom="});
    const QByteArray Bytes = Saved(P);

    TProjectInfo R;
    // R starts with a memo line so the test shows that reading replaces the memo rather than
    // appending to it.
    R.Memo().append("old");
    ASSERT_TRUE(Read(R, Bytes));
    EXPECT_EQ(R.ProjectName(), P.ProjectName());
    EXPECT_EQ(R.CreateBy(), P.CreateBy());
    EXPECT_DOUBLE_EQ(R.CreatedDate(), P.CreatedDate());
    EXPECT_DOUBLE_EQ(R.ChangedDate(), P.ChangedDate());
    EXPECT_EQ(R.Memo(), P.Memo());
    EXPECT_EQ(R.MetaInfo(), P.MetaInfo());
    // Saving the read record must give the same bytes, so nothing is lost or reordered on the way
    // through.
    EXPECT_EQ(Saved(R), Bytes);

    // Lines without a name come back as they were.
    P.MetaInfo() = QStringList({"Plats", "", "=utan namn", "Tom=", "a=b=c", "Ort=Lund"});
    TProjectInfo Lines;
    ASSERT_TRUE(Read(Lines, Saved(P)));
    EXPECT_EQ(Lines.MetaInfo(), P.MetaInfo());
    EXPECT_EQ(Saved(Lines), Saved(P));
}

TEST_F(ProjectInfo, OtherVersionsAndDamage)
{
    // Builds a PROJECT_INFO record by hand: name, creator, created date, changer, changed date, a
    // memo count and one memo line, with no meta block after them.
    auto Record = [](qint32 Version, qint32 MemoCount) {
        QBuffer B;
        B.open(QIODevice::ReadWrite);
        TBinaryStreamer BS(&B);
        BS.WriteHeader("PROJECT_INFO", Version);
        BS.SetStreamString("Hall");
        BS.SetStreamString("anna");
        BS.SetStreamDouble(45000.5);
        BS.SetStreamString("bo");
        BS.SetStreamDouble(45001);
        BS.SetStreamInteger(MemoCount);
        BS.SetStreamString("memo");
        BS.WriteEndMarker();
        return B.data();
    };
    TProjectInfo P;
    P.MetaInfo() = QStringList({"Kund=A"});
    P.Memo() = QStringList({"x"});
    EXPECT_TRUE(Read(P, Record(1, 1)));
    EXPECT_EQ(P.ProjectName(), "Hall");
    EXPECT_EQ(P.ChangedBy(), "bo");
    EXPECT_EQ(P.Memo(), QStringList({"memo"}));
    EXPECT_EQ(P.MetaInfo(), QStringList({"Kund=A"})); // version 1 has no fields

    P.Memo() = QStringList({"y"});
    EXPECT_FALSE(Read(P, Record(3, 1)));
    EXPECT_EQ(P.ProjectName(), "Hall"); // only the memo is emptied
    EXPECT_TRUE(P.Memo().isEmpty());

    EXPECT_FALSE(Read(P, Record(1, 1000000000))); // a count beyond the bytes left
    // The first 30 bytes stop partway through the record, so the read fails.
    EXPECT_FALSE(Read(P, Record(1, 1).left(30)));
    EXPECT_FALSE(Read(P, QByteArray("garbage")));

    // 8-bit strings while an old project file is read.
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    TBinaryStreamer BS(&B);
    // Strings are written as 8-bit; ReadAnsiStrings makes the reader expect that and is cleared
    // right after, so the last read of a normal record still succeeds.
    BS.SetANSI(true);
    BS.WriteHeader("PROJECT_INFO", 1);
    BS.SetStreamString("Gammal");
    BS.SetStreamString("c");
    BS.SetStreamDouble(1);
    BS.SetStreamString("d");
    BS.SetStreamDouble(2);
    BS.SetStreamInteger(1);
    BS.SetStreamString(QString::fromUtf8("Åtgärd"));
    BS.WriteEndMarker();
    // The streamer leaves the buffer at its end, so it is rewound before reading.
    B.seek(0);
    ReadAnsiStrings = true;
    TProjectInfo A;
    EXPECT_TRUE(A.ReadFromStream(&B));
    ReadAnsiStrings = false;
    EXPECT_EQ(A.Memo(), QStringList({QString::fromUtf8("Åtgärd")}));
    EXPECT_TRUE(Read(A, Record(1, 1)));
}

// The creation and change dates come from the installed clock, so that a
// project made under a fixed clock is the same on every run; the system's
// clock comes back when the fixed one is removed.
TEST_F(ProjectInfo, DatesFollowTheInstalledClock)
{
    const QDateTime Fixed(QDate(2024, 3, 5), QTime(14, 7));
    // SetClock returns the clock it replaces; Before holds the system clock, which is put back
    // further down.
    const TClock Before = SetClock([Fixed] { return Fixed; });
    TProjectInfo P;
    EXPECT_DOUBLE_EQ(P.CreatedDate(), TBinaryStreamer::DateTimeToDouble(Fixed));
    SetClock([Fixed] { return Fixed.addDays(1); });
    P.SetModified();
    // One added day raises the change date by exactly 1.0, and the creation date stays where it
    // was.
    EXPECT_DOUBLE_EQ(P.ChangedDate(), TBinaryStreamer::DateTimeToDouble(Fixed) + 1);
    EXPECT_DOUBLE_EQ(P.CreatedDate(), TBinaryStreamer::DateTimeToDouble(Fixed));
    // Putting back the system clock returns the fixed clock installed earlier, which is not null.
    EXPECT_FALSE(SetClock(Before) == nullptr);

    const double Now = TBinaryStreamer::DateTimeToDouble(QDateTime::currentDateTime());
    P.SetModified();
    // With the system clock back, the change date must fall within one hour (1/24 day) of now.
    EXPECT_NEAR(P.ChangedDate(), Now, 1.0 / 24);
}
