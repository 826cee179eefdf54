/*
 * Tests of the binary element record. TElementDataStreamer writes a record and reads it back with
 * its class, ID, names, attributes and geometry intact. Written and ReadBack wrap a QBuffer around
 * a byte array. TRecordWriter builds records field by field with TBinaryStreamer, so old block
 * versions and damaged fields can be fed to the reader. The tests pin the byte size of a fresh
 * record, the zero padding of the vertex block up to its capacity, the old integer geometry block
 * and ID registration on read. They also check that the damaged records tested, and every prefix
 * of a good one, leave no element behind.
 */
#include "model/L_ElementStreamer.h"

#include "foundation/L_Exceptions.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementData.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/QIRGlobalVar.h"
#include "tests/model/model_test_support.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The QBuffer grows the array as the streamer writes, so the returned bytes hold exactly one
// record.
QByteArray Written(TElementData& AElement)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    TElementDataStreamer().WriteElementData(&AElement, &out);
    return bytes;
}

// Reads one record from the start of ABytes. When APos is given, it reports where the buffer stood
// afterwards, so a test can check that a read consumed the whole record or stopped at a set
// offset.
bool ReadBack(QByteArray& ABytes, std::unique_ptr<TElementData>& AElement, qint64* APos = nullptr)
{
    QBuffer in(&ABytes);
    in.open(QIODevice::ReadOnly);
    const bool ok = TElementDataStreamer().ReadElementData(&in, AElement);
    if (APos != nullptr)
        *APos = in.pos();
    return ok;
}

// Builds records by hand, item by item, in the form the file holds them.
struct TRecordWriter {
    QByteArray bytes;
    // Declared after bytes, and members are initialised in declaration order, so the buffer is
    // built around an array that already exists.
    QBuffer out{&bytes};
    TBinaryStreamer s;
    // bAnsi switches the streamer's string mode; the reading test pairs it with ReadAnsiStrings.
    explicit TRecordWriter(bool bAnsi = false)
    {
        out.open(QIODevice::WriteOnly);
        s.StartStreaming(&out);
        s.SetANSI(bAnsi);
    }
    // AVersion lets a test write a record version the reader refuses, such as version 2 below.
    void Head(int AType, int AID, int ANumber, int AVersion = 3)
    {
        s.WriteHeader("ELMDATA", AVersion);
        s.SetStreamInteger(AType);
        s.SetStreamInteger(AID);
        s.SetStreamInteger(ANumber);
    }
    void Info(const QString& AShort, const QString& ALong, int AVersion = 1)
    {
        s.WriteHeader("ELMINFO", AVersion);
        s.SetStreamString(AShort);
        s.SetStreamString(ALong);
        s.WriteEndMarker();
    }
    // A false flag marks the record as having no attribute block; the end marker then closes that
    // section.
    void NoAttributes()
    {
        s.SetStreamBoolean(false);
        s.WriteEndMarker();
    }
    // Writes the version-1 geometry block: shape, hdUserDefined, count, capacity, then raw
    // integers, four per vertex. Count and capacity are written as given and are not checked
    // against the entries, so inconsistent blocks can be built. The second end marker closes the
    // whole record.
    void GeometryV1(const std::vector<qint32>& AEntries, int AShape, int ACount, int ACapacity)
    {
        s.WriteHeader("GEOINFO", 1);
        s.SetStreamInteger(AShape);
        s.SetStreamInteger(hdUserDefined);
        s.SetStreamInteger(ACount);
        s.SetStreamInteger(ACapacity);
        for (qint32 v : AEntries)
            s.SetStreamInteger(v);
        s.WriteEndMarker();
        s.WriteEndMarker();
    }
};

TEST(TElementDataStreamer, NewMeasurementRecordHasTheSizeOfItsLayout)
{
    TMeasurementED m(0);
    // With these sizes, header7 is 26 bytes, header8 is 28, endMarker is 12 and name is 30.
    const int header7 = 4 + 4 + 7 * 2 + 4; // "ELMDATA", "ELMINFO", "GEOINFO" with version
    const int header8 = 4 + 4 + 8 * 2 + 4; // "ATTRINFO", "DATALIST" with version
    const int endMarker = 4 + 4 + 2 * 2;
    const int name = 4 + 4 + 11 * 2; // "< Ny Mått >"
    // 28 for the header, 124 for the fields, 44 for the nested DATALIST block and 12 for the end
    // marker: 208.
    const int attrInfo = header8 + (4 + 120) + (header8 + 4 + endMarker) + endMarker;
    // Worked total: 38 for the head, 98 for the names, 221 for the attributes flag and block, and
    // 118 for an empty geometry with room for two 32-byte vertices. The closing marker adds 12,
    // giving 487.
    const int expected = header7 + 3 * 4                             // type, ID, number
                         + header7 + 2 * name + endMarker            // names
                         + 1 + attrInfo + endMarker                  // attributes
                         + header7 + 4 * 4 + 2 * 4 * 8 + endMarker   // no vertices: capacity 2
                         + endMarker;
    // Pins the sum itself, so a changed term above shows up here and not only as a size mismatch.
    EXPECT_EQ(expected, 487);
    EXPECT_EQ(Written(m).size(), expected);
}

TEST(TElementDataStreamer, RoundTripKeepsClassIDNamesAttributesAndGeometry)
{
    ResetElementIDs();
    TMeasurementED m(0);
    m.SetNumber(12);
    m.SetShortName(QString::fromUtf8("MP Ω1"));
    m.SetLongName("");
    TMeasurementRec rec = DefaultMeasurementRec;
    rec.FValues[3] = 85.5;
    m.SetMeasuredValue(rec);
    m.SetCalculatedValue(61.5);
    m.Geometry()->SetShape(gsPoint);
    m.Geometry()->SetHeightDef(hdAbsolute);
    m.Geometry()->Add(TGeoPoint{10, 20, 3, 1.5, hdAbsolute});
    QByteArray bytes = Written(m);

    // The vertex entry is x, y, g, z.
    const double expectEntry[4] = {10, 20, 1.5, 3};
    // A single vertex has capacity one, so no padding follows it. Two 12-byte end markers close
    // the record, which puts the vertex in the 32 bytes before the last 24.
    EXPECT_EQ(bytes.mid(bytes.size() - 24 - 32, 32), QByteArray(reinterpret_cast<const char*>(expectEntry), 32));

    std::unique_ptr<TElementData> back;
    qint64 pos = 0;
    ASSERT_TRUE(ReadBack(bytes, back, &pos));
    // The reader must consume the record exactly, stopping neither early nor late.
    EXPECT_EQ(pos, bytes.size());
    auto* measurement = dynamic_cast<TMeasurementED*>(back.get());
    ASSERT_NE(measurement, nullptr);
    EXPECT_EQ(back->ElementId(), m.ElementId());
    EXPECT_EQ(back->Number(), 12);
    EXPECT_EQ(back->ShortName(), m.ShortName());
    EXPECT_EQ(back->LongName(), "");
    EXPECT_TRUE(TAttributesInfo::EqualAttrInfo(back->Attributes(), m.Attributes()));
    EXPECT_EQ(measurement->GetCalculatedValue(), 61.5);
    EXPECT_EQ(back->Geometry()->Shape(), gsPoint);
    EXPECT_EQ(back->Geometry()->HeightDef(), hdAbsolute);
    EXPECT_TRUE(SameGeometry(*back->Geometry(), *m.Geometry()));
    EXPECT_EQ(back->Geometry()->GetPoint(0).g, 1.5);

    // An employee's positions travel in its blob, also when changed since the
    // last access to the blob.
    TEmployeeED employee(0);
    employee.Geometry()->Add(1, 1, 0, 0);
    employee.Geometry()->Add(2, 2, 0, 0);
    employee.Positions()->SetTimeAtPos(1, 4);
    employee.Positions()->SetReductionAtPos(1, 10);
    employee.Positions()->SetTimeAtPos(0, 1);
    QByteArray employeeBytes = Written(employee);
    ASSERT_TRUE(ReadBack(employeeBytes, back));
    auto* readEmployee = dynamic_cast<TEmployeeED*>(back.get());
    ASSERT_NE(readEmployee, nullptr);
    EXPECT_EQ(readEmployee->Positions()->GetTimeAtPos(0), 1);
    EXPECT_EQ(readEmployee->Positions()->GetTimeAtPos(1), 4);
    EXPECT_EQ(readEmployee->Positions()->GetReductionAtPos(1), 10);

    // Type codes without a class of their own, and an element without blob.
    for (int type : {int(etBarrier), 999}) {
        TElementData plain(type, 0);
        // Without attributes, the record's attribute flag is written as false.
        plain.SetAttributes(nullptr);
        QByteArray plainBytes = Written(plain);
        ASSERT_TRUE(ReadBack(plainBytes, back));
        const TElementData& backElement = *back;
        // typeid of the referenced object gives its dynamic type. This checks that no subclass was
        // built for etBarrier or for the unknown code 999.
        EXPECT_EQ(typeid(backElement), typeid(TElementData));
        EXPECT_EQ(back->ElementType(), type);
    }
}

// The capacity field and the entries after the vertices, read from the
// record as a file reader would.
TEST(TElementDataStreamer, VertexBlockIsPaddedToItsCapacity)
{
    // Pairs of vertex count and expected capacity. The capacity is the smallest power of two not
    // below the count, except that an empty geometry gets two: 3 gives 4, 5 gives 8 and 1000 gives
    // 1024.
    const int cases[][2] = {{0, 2}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {1000, 1024}, {1024, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        TElementData element(etBarrier, 0);
        element.SetAttributes(nullptr);
        element.Geometry()->SetShape(gsPolyline);
        for (int i = 0; i < c[0]; ++i)
            element.Geometry()->Add(i + 1, -i, 0.5, -20000);
        QByteArray bytes = Written(element);
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TBinaryStreamer s(&in);
        qint32 version;
        ASSERT_TRUE(s.ReadHeader("ELMDATA", version));
        // Skips the head, the names and the attribute flag to reach the geometry block.
        s.GetStreamInteger();
        s.GetStreamInteger();
        s.GetStreamInteger();
        ASSERT_TRUE(s.ReadHeader("ELMINFO", version));
        s.GetStreamString();
        s.GetStreamString();
        ASSERT_TRUE(s.ReadEndMarker());
        EXPECT_FALSE(s.GetStreamBoolean());
        ASSERT_TRUE(s.ReadEndMarker());
        ASSERT_TRUE(s.ReadHeader("GEOINFO", version));
        // New records carry geometry version 2, while TRecordWriter writes version 1; the reader
        // accepts both.
        EXPECT_EQ(version, 2);
        EXPECT_EQ(s.GetStreamInteger(), gsPolyline);
        EXPECT_EQ(s.GetStreamInteger(), hdRelative);
        EXPECT_EQ(s.GetStreamInteger(), c[0]);
        EXPECT_EQ(s.GetStreamInteger(), c[1]);
        for (int i = 0; i < c[1]; ++i) {
            const double x = s.GetStreamDouble(), y = s.GetStreamDouble();
            const double g = s.GetStreamDouble(), z = s.GetStreamDouble();
            if (i < c[0]) {
                ASSERT_EQ(x, i + 1);
                ASSERT_EQ(y, -i);
                ASSERT_EQ(g, -20000);
                ASSERT_EQ(z, 0.5);
            } else {
                // Entries past the count are zero padding up to the capacity.
                ASSERT_TRUE(x == 0 && y == 0 && g == 0 && z == 0);
            }
        }
        EXPECT_TRUE(s.ReadEndMarker());
        EXPECT_TRUE(s.ReadEndMarker());
        EXPECT_TRUE(in.atEnd());

        std::unique_ptr<TElementData> back;
        ASSERT_TRUE(ReadBack(bytes, back));
        // Padding entries do not come back as vertices.
        EXPECT_EQ(back->Geometry()->Count(), c[0]);
    }
}

TEST(TElementDataStreamer, ReadsTheOldGeometryBlockAndOldStrings)
{
    ResetElementIDs();
    for (bool bAnsi : {false, true}) {
        SCOPED_TRACE(bAnsi);
        TRecordWriter w(bAnsi);
        w.Head(etSource, 0, 4);
        w.Info(QString::fromUtf8("Källa"), "Fläkt");
        w.NoAttributes();
        w.GeometryV1({1234, -50, 0, 250, 0, 0, 0, 0}, gsPoint, 1, 2);
        // ReadAnsiStrings is a global read mode. It is cleared before any assertion can stop the
        // test, so it never stays set for later tests.
        ReadAnsiStrings = bAnsi;
        std::unique_ptr<TElementData> back;
        const bool ok = ReadBack(w.bytes, back);
        ReadAnsiStrings = false;
        ASSERT_TRUE(ok);
        EXPECT_NE(dynamic_cast<TSourceED*>(back.get()), nullptr);
        EXPECT_EQ(back->Number(), 4);
        EXPECT_GT(back->ElementId(), 0); // stored ID 0: a new ID
        EXPECT_EQ(back->ShortName(), QString::fromUtf8("Källa"));
        EXPECT_EQ(int(static_cast<TSourceED*>(back.get())->GetEmission().Q), 2); // no blob: defaults
        ASSERT_EQ(back->Geometry()->Count(), 1);
        const TGeoPoint p = back->Geometry()->GetPoint(0);
        // Version-1 integers are hundredths in the order x, y, g, z: 1234 gives 12.34, -50 gives
        // -0.5 and 250 gives 2.5.
        EXPECT_DOUBLE_EQ(p.x, 12.34);
        EXPECT_DOUBLE_EQ(p.y, -0.5);
        EXPECT_EQ(p.g, 0);
        EXPECT_DOUBLE_EQ(p.z, 2.5);
        EXPECT_EQ(p.HeightDef, hdUserDefined);
    }
}

TEST(TElementDataStreamer, StoredIDsRegisterAndTheHighestIDDoesNotOverflow)
{
    ResetElementIDs();
    // Reading ID 17 makes the next new ID 18. After INT_MAX is read, no higher ID exists, so new
    // IDs fall back on the lowest free ones, 1 and 2.
    for (int id : {17, 2147483647}) {
        TRecordWriter w;
        w.Head(etBarrier, id, 1);
        w.Info("a", "b");
        w.NoAttributes();
        w.GeometryV1({}, gsNone, 0, 0);
        std::unique_ptr<TElementData> back;
        ASSERT_TRUE(ReadBack(w.bytes, back));
        EXPECT_EQ(back->ElementId(), id);
        if (id == 17) {
            EXPECT_EQ(TElementData(etBarrier, 0).ElementId(), 18);
        }
    }
    EXPECT_EQ(TElementData(etBarrier, 0).ElementId(), 1);
    EXPECT_EQ(TElementData(etBarrier, 0).ElementId(), 2);
}

TEST(TElementDataStreamer, DamagedRecordsGiveNoElement)
{
    TElementData element(etWorkArea, 0);
    element.Geometry()->Add(1, 2, 3, 4);
    const QByteArray good = Written(element);

    TRecordWriter v2;
    v2.Head(etBarrier, 5, 1, 2);
    v2.Info("a", "b");
    TRecordWriter info2;
    info2.Head(etBarrier, 5, 1);
    info2.Info("a", "b", 2);
    info2.NoAttributes();
    TRecordWriter shape;
    shape.Head(etBarrier, 5, 1);
    shape.Info("a", "b");
    shape.NoAttributes();
    shape.GeometryV1({0, 0, 0, 0}, 77, 1, 1);
    TRecordWriter huge;
    huge.Head(etBarrier, 5, 1);
    huge.Info("a", "b");
    huge.NoAttributes();
    huge.GeometryV1({0, 0, 0, 0}, gsPoint, 1, 0x7FFFFFFF);
    TRecordWriter negative;
    negative.Head(etBarrier, 5, 1);
    negative.Info("a", "b");
    negative.NoAttributes();
    negative.GeometryV1({}, gsPoint, -1, 0);

    struct Case {
        const char* name;
        QByteArray bytes;
        // 26 is the size of a seven-character header, so a refused record version is found before
        // any field after the header is read.
        qint64 stopsAt; // -1: anywhere
    } cases[] = {
        {"not a record", QByteArray("\x07\x00\x00\x00\x02\x00\x00\x00X\x00", 10), 0},
        {"record version 2", v2.bytes, 26},
        {"names version 2", info2.bytes, -1},
        {"unknown shape", shape.bytes, -1},
        {"capacity beyond the data", huge.bytes, -1},
        {"negative count", negative.bytes, -1},
        {"end marker", good.left(good.size() - 1) + 'X', -1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // back starts non-null, so the test shows that a failed read clears it.
        std::unique_ptr<TElementData> back = std::make_unique<TElementData>(1, 0);
        // -2 is no buffer position, so a position left unset would be noticed.
        qint64 pos = -2;
        EXPECT_FALSE(ReadBack(c.bytes, back, &pos));
        EXPECT_EQ(back, nullptr);
        if (c.stopsAt >= 0) {
            EXPECT_EQ(pos, c.stopsAt);
        }
    }
    // Every prefix of a good record fails cleanly.
    for (int n = 0; n < good.size(); ++n) {
        QByteArray prefix = good.left(n);
        std::unique_ptr<TElementData> back;
        try {
            EXPECT_FALSE(ReadBack(prefix, back)) << n;
        } catch (const EReadError&) {
            // a cut inside the attribute block raises
        }
        // Whether the read returns false or raises, no element is left.
        EXPECT_EQ(back, nullptr);
    }
}

TEST(TElementDataStreamer, StringModeIsRestoredAfterAnOldRecordRaises)
{
    TRecordWriter w(true);
    w.Head(etMeasurement, 3, 1);
    w.Info("a", "b");
    w.s.SetStreamBoolean(true);
    w.s.WriteHeader("ATTRINFO", 2); // raises inside the attribute block
    // Reusing the same streamer after the throw checks that the raised read restored the string
    // mode it had before.
    ReadAnsiStrings = true;
    std::unique_ptr<TElementData> back;
    QBuffer in(&w.bytes);
    in.open(QIODevice::ReadOnly);
    TElementDataStreamer streamer;
    EXPECT_THROW(streamer.ReadElementData(&in, back), EReadError);
    ReadAnsiStrings = false;

    TMeasurementED m(0);
    QByteArray bytes = Written(m);
    QBuffer again(&bytes);
    again.open(QIODevice::ReadOnly);
    EXPECT_TRUE(streamer.ReadElementData(&again, back));
}

} // namespace
