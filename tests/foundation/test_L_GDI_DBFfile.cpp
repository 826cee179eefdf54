/*
 * Tests the dBase table reader and writer TGDI_DBFfile. One test writes a small example table and
 * checks every byte of it, and two more check the format against the external ogrinfo and ogr2ogr
 * tools. Other tests cover damaged and truncated files, mapping between fields and column
 * descriptors in both directions, empty and overflowing values, and field names the format cannot
 * hold. The rest check that a rewrite or discard leaves the old file in place until Close. TTable
 * gathers each table's progress messages so tests can assert on them, and Header builds raw
 * headers for hand-made files.
 */
#include "foundation/L_GDI_DBFfile.h"

#include "foundation/L_GDIFieldKinds.h"
#include "tests/foundation/file_limit_test_support.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>


namespace {

using TMessages = std::vector<std::pair<QString, TProgressMessageType>>;

// A table object whose progress messages are collected.
struct TTable {
    std::unique_ptr<TGDI_DBFfile> Dbf = TGDI_DBFfile::CreateFile();
    TMessages Messages;
    TTable()
    {
        // The lambda captures this, so a TTable must stay where it was built; a moved copy would
        // still feed the old object's Messages.
        Dbf->Progress()->OnMessage = [this](const QString& Msg, TProgressMessageType Type) {
            Messages.emplace_back(Msg, Type);
        };
    }
    // Gives direct access to the table's methods, while Messages stays reachable as T.Messages.
    TGDI_DBFfile* operator->() { return Dbf.get(); }
    // Needs both the exact text and the error type, so a warning with the same text does not
    // count.
    bool HasError(const QString& Text) const
    {
        for (const auto& m : Messages)
            if (m.second == pmtError && m.first == Text)
                return true;
        return false;
    }
};

// Returns an empty array when the file cannot be opened, so a missing file never equals expected
// non-empty content.
QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteBytes(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    // A fatal assertion in a void helper only returns from the helper; the calling test carries
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// The example table: NAME C/5 and VAL N/3 (an integer from -50 to 300), two records.
void WriteExample(const QString& Path)
{
    TTable T;
    auto* Name = new TGDIStringField(QStringLiteral("NAME"));
    // A length of 5 gives the C/5 column that ExampleTableLayout expects.
    Name->SetConstraints(5);
    auto* Val = new TGDIIntegerField(QStringLiteral("VAL"));
    // The range -50..300 needs three characters ("-50", "300"), giving N/3.
    Val->SetConstraints(-50, 300);
    T->FieldRecord()->AddField(Name);
    T->FieldRecord()->AddField(Val);
    // Fields are added before OpenWrite, and their values are set afterwards; each WriteRecord
    // stores the fields' current values.
    ASSERT_TRUE(T->OpenWrite(Path));
    Name->SetAsText(QStringLiteral("abc"));
    Val->SetAsInteger(-7);
    T->WriteRecord();
    // "école" is exactly five characters, so it fills the C/5 column.
    Name->SetAsText(QStringLiteral("\u00e9cole"));
    Val->SetAsInteger(300);
    T->WriteRecord();
    T->Close();
    // An empty list shows that both values fit their columns.
    EXPECT_TRUE(T.Messages.empty());
}

// A header and descriptors for hand-made files.
QByteArray Header(qint32 Records, const std::vector<std::tuple<const char*, char, int, int>>& Columns)
{
    // Record length is one deletion-flag byte plus the column widths, e.g. 1+3+10+4+1 = 19 for the
    // four columns in DeletedRecordsMemoColumnsAndDuplicateNames.
    const int RecordLength =
        1 + std::accumulate(Columns.begin(), Columns.end(), 0, [](int s, const auto& c) { return s + std::get<2>(c); });
    // The date bytes 1 to 3 are left zero in hand-made headers.
    QByteArray H(32, '\0');
    H[0] = 3;
    qToLittleEndian<qint32>(Records, H.data() + 4);
    // Header length is 32 for the main header, plus 32 per descriptor, plus 1 terminator; for four
    // columns, 32+128+1 = 161.
    qToLittleEndian<qint16>(qint16(32 + 32 * Columns.size() + 1), H.data() + 8);
    qToLittleEndian<qint16>(qint16(RecordLength), H.data() + 10);
    // Each 32-byte descriptor holds the zero-padded name at offset 0, the type at 11, the width at
    // 16 and the decimals at 17.
    for (const auto& [Name, Type, Length, Decimals] : Columns) {
        QByteArray D(32, '\0');
        std::memcpy(D.data(), Name, std::strlen(Name));
        D[11] = Type;
        D[16] = char(Length);
        D[17] = char(Decimals);
        H += D;
    }
    // The 0x0D byte ends the descriptor array.
    H += '\x0d';
    return H;
}

bool HaveTool(const char* Name)
{
    // Looks the tool up on the executable search path, so a missing tool skips the test rather
    // than failing it.
    return !QStandardPaths::findExecutable(QString::fromLatin1(Name)).isEmpty();
}

QString RunTool(const QString& Program, const QStringList& Args)
{
    QProcess P;
    P.start(Program, Args);
    // Guards a hang: the slowest test that runs a tool here took 0.4 s in
    // all under the address checks at a load of twice the cores.
    if (!P.waitForFinished(60000))
        return QStringLiteral("<timeout>");
    // Standard output and error are joined so a test can search both, e.g. for "ERROR".
    return QString::fromUtf8(P.readAllStandardOutput() + P.readAllStandardError());
}

} // namespace

TEST(DBFFile, ExampleTableLayout)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("t.dbf"));
    WriteExample(Path);
    const QByteArray B = ReadAll(Path);
    // 116 = 32 header + 2×32 descriptors + 1 terminator (= 97), plus 2 records of 9 bytes, plus
    // the end byte.
    ASSERT_EQ(B.size(), 116);
    EXPECT_EQ(B[0], 3);
    const QDate Today = QDate::currentDate();
    // Byte 1 holds the year minus 1900 and byte 2 the month of today's date.
    EXPECT_EQ(quint8(B[1]), Today.year() - 1900);
    EXPECT_EQ(B[2], Today.month());
    EXPECT_EQ(qFromLittleEndian<qint32>(B.constData() + 4), 2);
    // 97 is the header length and 9 is the record length (1 flag + 5 + 3).
    EXPECT_EQ(qFromLittleEndian<qint16>(B.constData() + 8), 97);
    EXPECT_EQ(qFromLittleEndian<qint16>(B.constData() + 10), 9);
    EXPECT_EQ(B.mid(12, 20), QByteArray(20, '\0'));
    // The name is zero-padded, with type C at offset 11 and width 5 at offset 16.
    EXPECT_EQ(B.mid(32, 32), QByteArray("NAME\0\0\0\0\0\0\0C\0\0\0\0\x05\0", 18) + QByteArray(14, '\0'));
    EXPECT_EQ(B.mid(64, 18), QByteArray("VAL\0\0\0\0\0\0\0\0N\0\0\0\0\x03\0", 18));
    EXPECT_EQ(B[96], '\x0d');
    // A leading space flags a live record; text is padded with spaces to its width.
    EXPECT_EQ(B.mid(97, 9), QByteArray(" abc  -7\0", 9));
    // "é" is stored as the single byte 0xE9, and "300" fills the three-wide column exactly.
    EXPECT_EQ(B.mid(106, 9), QByteArray(" \xe9" "cole300", 9));
    // The file ends with the 0x1A marker.
    EXPECT_EQ(B[115], '\x1a');

    TTable T;
    ASSERT_TRUE(T->OpenRead(Path));
    EXPECT_EQ(T->NumberOfRecords(), 2);
    EXPECT_EQ(T->Size(), 116);
    TGDIRecord* R = T->FieldRecord();
    ASSERT_EQ(R->FieldCount(true), 2);
    ASSERT_TRUE(T->ReadFirstRecord());
    EXPECT_EQ(R->GetString(QStringLiteral("NAME"), QString()), QStringLiteral("abc"));
    // The lowercase "val" still finds VAL, so lookup ignores case.
    EXPECT_EQ(R->GetInteger(QStringLiteral("val"), 0), -7);
    ASSERT_TRUE(T->ReadNextRecord());
    EXPECT_EQ(R->GetString(QStringLiteral("NAME"), QString()), QStringLiteral("\u00e9cole"));
    EXPECT_EQ(R->GetInteger(QStringLiteral("VAL"), 0), 300);
    // Returns false once the last record has been read.
    EXPECT_FALSE(T->ReadNextRecord());
    T->Close();
    EXPECT_TRUE(T.Messages.empty());
}

TEST(DBFFile, OgrinfoListsTheRecords)
{
    if (!HaveTool("ogrinfo"))
        GTEST_SKIP() << "ogrinfo not installed";
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("t.dbf"));
    WriteExample(Path);
    // -al lists every layer with its features; -ro opens the file read-only.
    const QString Out = RunTool(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-ro"), Path});
    EXPECT_TRUE(Out.contains(QStringLiteral("Feature Count: 2"))) << Out.toStdString();
    // The widths 5 and 3 must survive as the tool's width.precision.
    EXPECT_TRUE(Out.contains(QStringLiteral("NAME: String (5.0)"))) << Out.toStdString();
    EXPECT_TRUE(Out.contains(QStringLiteral("VAL: Integer (3.0)"))) << Out.toStdString();
    // Any whitespace may separate the two values of the first feature.
    EXPECT_TRUE(Out.contains(QRegularExpression(QStringLiteral("NAME \\(String\\) = abc\\s+VAL \\(Integer\\) = -7"))))
        << Out.toStdString();
    EXPECT_TRUE(Out.contains(QRegularExpression(QStringLiteral("VAL \\(Integer\\) = 300")))) << Out.toStdString();
    EXPECT_FALSE(Out.contains(QStringLiteral("ERROR"))) << Out.toStdString();
}

TEST(DBFFile, ReadsWhatOgr2ogrWrites)
{
    if (!HaveTool("ogr2ogr"))
        GTEST_SKIP() << "ogr2ogr not installed";
    QTemporaryDir Dir;
    WriteBytes(Dir.filePath(QStringLiteral("in.csv")),
               "TXT,CNT,AMOUNT,BIG\n"
               "alpha,12,3.250,2000000000\n"
               "\"two words\",-4,-0.5,0\n");
    // The .csvt file beside the CSV gives each column's type and width, so the output has known
    // column kinds.
    WriteBytes(Dir.filePath(QStringLiteral("in.csvt")), "String(12),Integer(6),Real(9.3),Real(12.0)\n");
    const QString Out = Dir.filePath(QStringLiteral("out.dbf"));
    const QString Log = RunTool(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), Out,
                                                         Dir.filePath(QStringLiteral("in.csv"))});
    // Only out.dbf is used; the log is shown if it was not written.
    ASSERT_TRUE(QFile::exists(Out)) << Log.toStdString();

    TTable T;
    ASSERT_TRUE(T->OpenRead(Out)) << (T.Messages.empty() ? "" : T.Messages[0].first.toStdString());
    TGDIRecord* R = T->FieldRecord();
    ASSERT_EQ(R->FieldCount(true), 4);
    EXPECT_EQ(R->GetField(0)->DataType(), gdtString);
    EXPECT_EQ(R->GetField(1)->DataType(), gdtInteger);
    EXPECT_EQ(R->GetField(2)->DataType(), gdtFloat);
    // Both Real columns come back as float, including BIG with no decimals.
    EXPECT_EQ(R->GetField(3)->DataType(), gdtFloat);
    ASSERT_TRUE(T->ReadFirstRecord());
    EXPECT_EQ(R->GetString(QStringLiteral("TXT"), QString()), QStringLiteral("alpha"));
    EXPECT_EQ(R->GetInteger(QStringLiteral("CNT"), 0), 12);
    EXPECT_DOUBLE_EQ(R->GetFloat(QStringLiteral("AMOUNT"), 0), 3.25);
    EXPECT_DOUBLE_EQ(R->GetFloat(QStringLiteral("BIG"), 0), 2000000000.0);
    ASSERT_TRUE(T->ReadNextRecord());
    EXPECT_EQ(R->GetString(QStringLiteral("TXT"), QString()), QStringLiteral("two words"));
    EXPECT_EQ(R->GetInteger(QStringLiteral("CNT"), 0), -4);
    EXPECT_DOUBLE_EQ(R->GetFloat(QStringLiteral("AMOUNT"), 0), -0.5);
    EXPECT_FALSE(T->ReadNextRecord());
    // Every message fails the test, warnings included, so the tool's file must read cleanly.
    for (const auto& m : T.Messages)
        ADD_FAILURE() << m.first.toStdString();
}

TEST(DBFFile, RefusedFiles)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("t.dbf"));
    WriteExample(Path);
    const QByteArray Good = ReadAll(Path);
    // Each case damages a copy of the good example file in one place and names the exact error
    // text. The damage is as follows: version byte 0x83; a cut inside the 32-byte header; type
    // byte 75 of the second descriptor (64+11); a record length of 5, below 1+5+3; a top count
    // byte of 0x80, making the little-endian count negative; a count of 3 where 2 are stored; and
    // a cut inside the second descriptor.
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        const char* message;
    } cases[] = {
        {"memo version", [](QByteArray& b) { b[0] = char(0x83); }, "dBase (.dbf) file version not valid"},
        {"short header", [](QByteArray& b) { b.truncate(20); }, "dBase-filens (.dbf) huvud kan inte läsas"},
        {"unknown type", [](QByteArray& b) { b[64 + 11] = 'X'; }, "dBase field type X not supported"},
        {"record length below its columns", [](QByteArray& b) { b[10] = 5; }, "dBase-filens (.dbf) huvud är ogiltigt"},
        {"negative record count", [](QByteArray& b) { b[7] = char(0x80); }, "dBase-filens (.dbf) huvud är ogiltigt"},
        {"more records than bytes", [](QByteArray& b) { b[4] = 3; }, "dBase-filen (.dbf) är avkortad"},
        {"descriptors past the end", [](QByteArray& b) { b.truncate(70); }, "Field definition can not be read"},
    };
    for (auto& c : cases) {
        // Each case starts from the undamaged bytes, so the damage never adds up.
        QByteArray Bytes = Good;
        c.damage(Bytes);
        WriteBytes(Path, Bytes);
        // A fresh table per case keeps earlier messages out of HasError.
        TTable T;
        EXPECT_FALSE(T->OpenRead(Path)) << c.what;
        EXPECT_TRUE(T.HasError(QString::fromLatin1(c.message))) << c.what;
        // After a refused open, reading yields nothing and Size reports 0.
        EXPECT_FALSE(T->ReadFirstRecord()) << c.what;
        EXPECT_EQ(T->Size(), 0) << c.what;
    }
    TTable T;
    EXPECT_FALSE(T->OpenRead(Dir.filePath(QStringLiteral("missing.dbf"))));
    // A missing file gives exactly one error; its text is not checked.
    ASSERT_EQ(T.Messages.size(), 1u);
    EXPECT_EQ(T.Messages[0].second, pmtError);
}

TEST(DBFFile, EveryTruncationIsReported)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("t.dbf"));
    WriteExample(Path);
    const QByteArray Good = ReadAll(Path);
    const QString Cut = Dir.filePath(QStringLiteral("cut.dbf"));
    // Tries every prefix, from empty to one byte short of the full 116.
    for (qsizetype n = 0; n < Good.size(); ++n) {
        WriteBytes(Cut, Good.left(n));
        TTable T;
        // n = 115 lacks only the 0x1A end byte.
        if (n == Good.size() - 1) {
            // Only the end byte is missing: every record is there.
            ASSERT_TRUE(T->OpenRead(Cut));
            EXPECT_TRUE(T->ReadFirstRecord());
            EXPECT_TRUE(T->ReadNextRecord());
            EXPECT_FALSE(T->ReadNextRecord());
            EXPECT_TRUE(T.Messages.empty());
            continue;
        }
        EXPECT_FALSE(T->OpenRead(Cut)) << "length " << n;
        ASSERT_FALSE(T.Messages.empty()) << "length " << n;
        // Earlier warnings are allowed, but the last message must be an error.
        EXPECT_EQ(T.Messages.back().second, pmtError) << "length " << n;
    }
}

TEST(DBFFile, DeletedRecordsMemoColumnsAndDuplicateNames)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("t.dbf"));
    // Columns A C/3, MEMO M/10, a N/4 and B L/1 give a record length of 19.
    QByteArray B = Header(3, {{"A", 'C', 3, 0}, {"MEMO", 'M', 10, 0}, {"a", 'N', 4, 0}, {"B", 'L', 1, 0}});
    // Each record holds the flag, three text characters, a ten-character memo entry, the number
    // right-aligned in four places, then the logical byte.
    B += QByteArray(" one0000000001  12T", 19);
    // The '*' flag marks this record as deleted.
    B += QByteArray("*two0000000002  13F", 19);
    B += QByteArray(" thr0000000003  14Y", 19);
    B += '\x1a';
    WriteBytes(Path, B);
    TTable T;
    ASSERT_TRUE(T->OpenRead(Path));
    EXPECT_EQ(T->NumberOfRecords(), 3);
    TGDIRecord* R = T->FieldRecord();
    ASSERT_EQ(R->FieldCount(true), 2); // the memo column and the second "A" have no field in the record
    EXPECT_EQ(R->GetField(1)->FieldName(), QStringLiteral("B"));
    ASSERT_EQ(T.Messages.size(), 1u);
    // "a" and "A" count as duplicates, and only a warning is given.
    EXPECT_EQ(T.Messages[0].first, QStringLiteral("Duplicate field \"a\" in DBF file. Only first field will be read"));
    EXPECT_EQ(T.Messages[0].second, pmtWarning);
    ASSERT_TRUE(T->ReadFirstRecord());
    EXPECT_EQ(R->GetString(QStringLiteral("A"), QString()), QStringLiteral("one"));
    EXPECT_TRUE(R->GetBoolean(QStringLiteral("B"), false));
    ASSERT_TRUE(T->ReadNextRecord()); // the deleted second record is passed over
    EXPECT_EQ(R->GetString(QStringLiteral("A"), QString()), QStringLiteral("thr"));
    EXPECT_FALSE(T->ReadNextRecord());
    T->WriteRecord(); // not open for writing: nothing happens
    T->Close();
    // Reading and closing leave the file byte for byte as written.
    EXPECT_EQ(ReadAll(Path), B);
}

TEST(DBFFile, ColumnsFromFields)
{
    // Each case gives a field and the column it should produce.
    struct Case {
        const char* what;
        std::function<TGDIField*()> make;
        char type;
        int length, decimals;
    } cases[] = {
        {"string without length", [] { return new TGDIStringField(QStringLiteral("S")); }, 'C', 254, 0},
        {"string of 300", [] { auto* f = new TGDIStringField(QStringLiteral("S")); f->SetConstraints(300); return f; }, 'C', 254, 0},
        {"integer unconstrained", [] { return new TGDIIntegerField(QStringLiteral("I")); }, 'N', 11, 0},
        {"integer -50..300", [] { auto* f = new TGDIIntegerField(QStringLiteral("I")); f->SetConstraints(-50, 300); return f; }, 'N', 3, 0},
        {"integer -1000..5", [] { auto* f = new TGDIIntegerField(QStringLiteral("I")); f->SetConstraints(-1000, 5); return f; }, 'N', 5, 0},
        {"float unconstrained", [] { return new TGDIFloatField(QStringLiteral("F")); }, 'N', 16, 2},
        {"float 0..100 precision 1", [] { auto* f = new TGDIFloatField(QStringLiteral("F")); f->SetPrecision(1); f->SetConstraints(0, 100); return f; }, 'N', 5, 1},
        {"float -200..140 precision 2", [] { auto* f = new TGDIFloatField(QStringLiteral("F")); f->SetPrecision(2); f->SetConstraints(-200, 140); return f; }, 'N', 7, 2},
        {"float 0..1e12 precision 0", [] { auto* f = new TGDIFloatField(QStringLiteral("F")); f->SetPrecision(0); f->SetConstraints(0, 1e12); return f; }, 'N', 13, 0},
        {"Boolean", [] { return new TGDIBooleanField(QStringLiteral("B")); }, 'L', 1, 0},
    };
    // The expected widths fit the longest bound at the given precision. For example: -1000..5
    // needs 5 for "-1000", 0..100 at 1 decimal needs 5 for "100.0", and -200..140 at 2 decimals
    // needs 7 for "-200.00". Strings are capped at 254, so 300 also gives 254.
    for (auto& c : cases) {
        // The test owns the field, and it is freed at the end of each pass.
        std::unique_ptr<TGDIField> Field(c.make());
        TDBFField Column;
        Column.SetGDIField(Field.get());
        EXPECT_EQ(Column.FieldFormat().FFieldType, c.type) << c.what;
        EXPECT_EQ(Column.FieldFormat().FFieldLength, c.length) << c.what;
        EXPECT_EQ(Column.FieldFormat().FDecimalCount, c.decimals) << c.what;
    }
}

TEST(DBFFile, FieldsFromColumns)
{
    // Each case gives a raw descriptor and the field expected from it. N/4/0 gives -999..9999,
    // because the minus sign takes one place. N/10/0 stays an integer capped at 2147483647, while
    // N/11/0 becomes a float.
    struct Case {
        char type;
        int length, decimals;
        TGDIDataType data;
        double min, max;
        int precision; // float only
    } cases[] = {
        {'N', 10, 0, gdtInteger, -999999999, 2147483647, 0},
        {'N', 11, 0, gdtFloat, -2147483647, 2147483647, 0},
        {'N', 8, 2, gdtFloat, -999999, 9999999, 2},
        {'N', 4, 0, gdtInteger, -999, 9999, 0},
        {'F', 6, 3, gdtFloat, -9999, 99999, 3},
        {'N', 0, 0, gdtInteger, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << c.length << "." << c.decimals);
        TDBFFieldFormat Desc;
        // The name has a leading space and zero padding; the field is named "X", so the space is
        // trimmed.
        std::memcpy(Desc.FFieldname, " X\0\0", 4);
        Desc.FFieldType = c.type;
        Desc.FFieldLength = std::uint8_t(c.length);
        Desc.FDecimalCount = std::uint8_t(c.decimals);
        TDBFField Column;
        Column.SetFieldFormat(Desc);
        TGDIField* F = Column.PeekGDIField();
        ASSERT_NE(F, nullptr);
        EXPECT_EQ(F->FieldName(), QStringLiteral("X"));
        EXPECT_EQ(F->DataType(), c.data);
        // Fields built from descriptors can be written.
        EXPECT_FALSE(F->ReadOnly());
        // Precision is only checked for float fields.
        if (auto* I = dynamic_cast<TGDIIntegerField*>(F)) {
            EXPECT_EQ(I->MinValue(), c.min);
            EXPECT_EQ(I->MaxValue(), c.max);
        } else if (auto* D = dynamic_cast<TGDIFloatField*>(F)) {
            EXPECT_EQ(D->MinValue(), c.min);
            EXPECT_EQ(D->MaxValue(), c.max);
            EXPECT_EQ(D->Precision(), c.precision);
        }
    }
}

TEST(DBFFile, EmptyValuesAndValuesThatDoNotFit)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("t.dbf"));
    {
        TTable T;
        auto* Level = new TGDIFloatField(QStringLiteral("LEVEL"));
        Level->SetPrecision(1);
        Level->SetConstraints(0, 100);
        // -200 is the field's special no-value, shown as "--".
        Level->AddSpecialValue(-200, QStringLiteral("--"));
        auto* Text = new TGDIStringField(QStringLiteral("TEXT"));
        Text->SetConstraints(4);
        T->FieldRecord()->AddField(Level);
        T->FieldRecord()->AddField(Text);
        ASSERT_TRUE(T->OpenWrite(Path));
        Level->SetAsFloat(85.25);
        Text->SetAsText(QStringLiteral("ab"));
        // The empty text is written as a run of '*' bytes, as the record bytes below show.
        Text->SetEmpty(true);
        T->WriteRecord();
        Text->SetEmpty(false);
        Level->SetAsFloat(-200); // the no-value marker does not fit in 5 characters
        T->WriteRecord();
        // 117 = 32 + 2×32 descriptors + 1 terminator + 2 records of 10 (1+5+4), before Close adds
        // the end byte.
        EXPECT_EQ(T->Size(), 32 + 64 + 1 + 20);
        T->Close();
        // Exactly one error, naming LEVEL, for the marker that did not fit.
        ASSERT_EQ(T.Messages.size(), 1u);
        EXPECT_EQ(T.Messages[0].second, pmtError);
        EXPECT_TRUE(T.Messages[0].first.contains(QStringLiteral("LEVEL"))) << T.Messages[0].first.toStdString();
    }
    const QByteArray B = ReadAll(Path);
    EXPECT_EQ(B.mid(97, 10), QByteArray(" 85.2\0****", 10)); // rounded half to even by the field
    // The LEVEL value that did not fit is written as five '*' bytes, followed by "ab" padded with
    // spaces.
    EXPECT_EQ(B.mid(107, 10), QByteArray(" *****ab  ", 10));

    TTable T;
    ASSERT_TRUE(T->OpenRead(Path));
    TGDIRecord* R = T->FieldRecord();
    ASSERT_TRUE(T->ReadFirstRecord());
    EXPECT_DOUBLE_EQ(R->GetFloat(QStringLiteral("LEVEL"), 0), 85.2);
    EXPECT_TRUE(R->FieldByName(QStringLiteral("TEXT"))->Empty());
    ASSERT_TRUE(T->ReadNextRecord());
    // A column of '*' bytes reads back as empty; the special value is not restored.
    EXPECT_TRUE(R->FieldByName(QStringLiteral("LEVEL"))->Empty());
    EXPECT_FALSE(R->FieldByName(QStringLiteral("TEXT"))->Empty());
    EXPECT_EQ(R->GetString(QStringLiteral("TEXT"), QString()), QStringLiteral("ab"));
}

TEST(DBFFile, FieldNamesDBaseCannotHold)
{
    QTemporaryDir Dir;
    struct Case {
        const char* name;
        QString message;
    } cases[] = {
        {"ELEVENCHARS", QStringLiteral("Field name length ELEVENCHARS exceeds dBase (.dbf) file specifications")},
        {"\xe2\x82\xac", QStringLiteral("dBase III files do not support unicode character field names")},
    };
    for (const auto& c : cases) {
        const QString Path = Dir.filePath(QStringLiteral("n.dbf"));
        TTable T;
        T->FieldRecord()->AddField(new TGDIStringField(QString::fromUtf8(c.name)));
        EXPECT_FALSE(T->OpenWrite(Path)) << c.name;
        EXPECT_TRUE(T.HasError(c.message)) << c.name;
        // A refused OpenWrite creates no file.
        EXPECT_FALSE(QFile::exists(Path)) << c.name;
        // WriteRecord and Close after a refused open must not create one either.
        T->WriteRecord();
        T->Close();
        EXPECT_FALSE(QFile::exists(Path)) << c.name;
    }
}

TEST(DBFFile, OpenTwiceAndRewriteKeepsTheOldFileUntilClosed)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("t.dbf"));
    WriteExample(Path);
    const QByteArray Before = ReadAll(Path);
    TTable T;
    T->FieldRecord()->AddField(new TGDIBooleanField(QStringLiteral("OK")));
    ASSERT_TRUE(T->OpenWrite(Path));
    // While a write is open, a second OpenWrite or OpenRead is refused.
    EXPECT_FALSE(T->OpenWrite(Path));
    EXPECT_FALSE(T->OpenRead(Path));
    T->WriteRecord();
    // Records written so far do not reach the path before Close.
    EXPECT_EQ(ReadAll(Path), Before);
    T->Close();
    const QByteArray After = ReadAll(Path);
    // 68 = 32 + one descriptor of 32 + 1 terminator + a 2-byte record (flag + L/1) + the end byte.
    EXPECT_EQ(After.size(), 32 + 32 + 1 + 2 + 1);
    // The Boolean, never set, is written as 'F'.
    EXPECT_EQ(After.mid(65, 3), QByteArray(" F\x1a"));
}

TEST(DBFFile, DiscardLeavesThePreviousFile)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("t.dbf"));
    WriteExample(Path);
    const QByteArray Before = ReadAll(Path);
    TTable T;
    T->FieldRecord()->AddField(new TGDIIntegerField(QStringLiteral("OTHER")));
    ASSERT_TRUE(T->OpenWrite(Path));
    T->WriteRecord();
    // Discard drops the new table, leaving the earlier file.
    T->Discard();
    EXPECT_EQ(ReadAll(Path), Before);
    // Hidden files are counted too, so any leftover working file would show.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A table that outgrows the file-size limit reports the file and the
// system's reason, and the previous file stays.
TEST(DBFFile, WriteErrorNamesTheFileAndTheReason)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("t.dbf"));
    WriteExample(Path);
    const QByteArray Before = ReadAll(Path);
    TTable T;
    auto* Text = new TGDIStringField(QStringLiteral("TEXT"));
    Text->SetConstraints(200);
    T->FieldRecord()->AddField(Text);
    ASSERT_TRUE(T->OpenWrite(Path));
    {
        // The limit object lives for this whole block, so Close also runs under it.
        const TFileSizeLimit Limit(524288);
        // Each record takes 201 bytes (1 flag + 200), so 5000 of them, about 1,005,000 bytes, pass
        // the 524288-byte limit.
        for (int i = 0; i < 5000; ++i) {
            Text->SetAsText(QString(150, QLatin1Char('a' + i % 26)));
            T->WriteRecord();
        }
        T->Close();
    }
    QString Errors;
    for (const auto& [Msg, Type] : T.Messages)
        if (Type == pmtError)
            Errors += Msg + QLatin1Char('\n');
    // The system's own text for EFBIG must appear among the errors.
    EXPECT_TRUE(Errors.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << Errors.toStdString();
    // The errors must also name the file being written.
    EXPECT_TRUE(Errors.contains(Path)) << Errors.toStdString();
    // No error may mention a "buffer position".
    EXPECT_FALSE(Errors.contains(QStringLiteral("buffer position"))) << Errors.toStdString();
    // The failed rewrite leaves the old file unchanged and leaves no other file behind.
    EXPECT_EQ(ReadAll(Path), Before);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
