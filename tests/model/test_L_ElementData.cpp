/*
 * Tests TElementData and its kinds. Element IDs come from a counter shared by all elements, so
 * every test that checks IDs starts with ResetElementIDs. The tests also cover numbers and default
 * names, cloning and assignment, and the default record each kind keeps in its attribute blob.
 * Typed getters decode that blob, giving defaults for short, long or odd records. An employee
 * keeps its positions in step with its vertices and with the blob.
 */
#include "model/L_ElementData.h"

#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "tests/model/model_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(TElementData, IDsNumbersAndNamesAtConstruction)
{
    ResetElementIDs();
    // ID 0 asks for the next free ID, so after the reset a, b and c get 1, 2 and 3; type 600 is no
    // known kind and gets the generic name.
    TElementData a(etBarrier, 0), b(etBarrier, 0), c(600, 0);
    EXPECT_EQ(a.ElementId(), 1);
    EXPECT_EQ(b.ElementId(), 2);
    EXPECT_EQ(c.ElementId(), 3);
    EXPECT_EQ(a.Number(), 0);
    EXPECT_EQ(a.ShortName(), QString::fromUtf8("< Ny Barriär >"));
    EXPECT_EQ(a.LongName(), a.ShortName());
    EXPECT_EQ(c.ShortName(), "< Ny unknown >");
    EXPECT_EQ(TWorkAreaED(0).ShortName(), "< Ny Arbetsyta >");

    // The given ID 17 serves as both ID and number and raises the counter, so the next automatic
    // ID is 18, not 4.
    auto high = std::make_unique<TElementData>(etBarrier, 17);
    EXPECT_EQ(high->Number(), 17);
    TElementData twin(etBarrier, 17); // an ID already in use is taken unchanged
    EXPECT_EQ(twin.ElementId(), 17);
    high.reset(); // freeing the highest does not give its ID out again
    EXPECT_EQ(TElementData(etBarrier, 0).ElementId(), 18);
    EXPECT_TRUE(a.Geometry() != nullptr);
    EXPECT_EQ(a.Geometry()->Count(), 0);
}

TEST(TElementData, SetElementIdTakesAFreeIDOrANewOne)
{
    ResetElementIDs();
    TElementData a(etBarrier, 0), b(etBarrier, 0);
    // 40 is free, so it is taken; the number follows it because the number was still 0.
    b.SetElementId(40);
    EXPECT_EQ(b.ElementId(), 40);
    EXPECT_EQ(b.Number(), 40); // number was 0
    b.SetElementId(1);         // taken by a: a new ID instead
    // The counter now stands at 40, so the replacement ID is 41, and the number, no longer 0,
    // stays.
    EXPECT_EQ(b.ElementId(), 41);
    EXPECT_EQ(b.Number(), 40);
}

TEST(TElementData, CloneAndAssignCopyEverythingButTheID)
{
    ResetElementIDs();
    TElementData source(etBarrier, 7);
    source.SetNumber(3);
    source.SetShortName("B1");
    source.SetLongName("Barrier one");
    source.Geometry()->SetShape(gsPolyline);
    source.Geometry()->Add(1, 2, 3, 4);
    source.Geometry()->Add(5, 6, 7, 8);
    source.Attributes()->Data()->write("abc");
    source.AddChanges(ecGeometry);

    for (bool bNew : {false, true}) {
        SCOPED_TRACE(bNew);
        // With bNew the clone gets the next ID, 8 after source's 7; without it the clone keeps 7.
        // The edits below show that the copy shares neither geometry nor blob with source, and
        // change flags are not copied.
        std::unique_ptr<TElementData> copy = source.Clone(bNew);
        EXPECT_EQ(copy->ElementId(), bNew ? 8 : 7);
        EXPECT_EQ(copy->ElementType(), etBarrier);
        EXPECT_EQ(copy->Number(), 3);
        EXPECT_EQ(copy->ShortName(), "B1");
        EXPECT_EQ(copy->LongName(), "Barrier one");
        EXPECT_EQ(copy->Attributes()->Data()->data(), "abc");
        EXPECT_TRUE(SameGeometry(*copy->Geometry(), *source.Geometry()));
        EXPECT_FALSE(copy->HasChanged());
        copy->Geometry()->SetX(0, 100);
        copy->Attributes()->Data()->write("x");
        EXPECT_EQ(source.Geometry()->X(0), 1);
        EXPECT_EQ(source.Attributes()->Data()->data(), "abc");
    }

    TElementData target(etBarrier, 30);
    source.SetAttributes(nullptr);
    EXPECT_FALSE(source.HasAttributes());
    // Assign keeps the target's own ID 30 and copies even the absence of attributes.
    target.Assign(&source);
    EXPECT_EQ(target.ElementId(), 30);
    EXPECT_FALSE(target.HasAttributes());
    EXPECT_EQ(target.Geometry()->Count(), 2);

    target.SetAttributes(std::make_unique<TAttributesInfo>());
    EXPECT_TRUE(target.DoChangesInclude(ecAttributes));
    EXPECT_FALSE(target.DoChangesInclude(ecGeometry));
}

TEST(ElementKinds, NewRecordsAndCloneKeepTheClass)
{
    ResetElementIDs();
    TMeasurementED m(0);
    // 120 bytes hold the 15 measured values of 8 bytes each, all -200 by default.
    EXPECT_EQ(m.Attributes()->Data()->size(), 120);
    for (double v : m.GetMeasuredValue().FValues)
        EXPECT_EQ(v, -200);
    EXPECT_EQ(m.GetCalculatedValue(), -200);
    m.SetCalculatedValue(61.5);
    EXPECT_EQ(m.GetCalculatedValue(), 61.5);

    TSourceED s(0);
    const TSourceAttr e = s.GetEmission();
    // Packed records: members are copied out before they are compared.
    const TRealSpectrum spectrum = e.Spectrum;
    for (double v : spectrum)
        EXPECT_EQ(v, 0);
    EXPECT_EQ(double(e.Total), 0);
    // Q's default is 2, whereas the short record read further down zero-fills it to 0.
    EXPECT_EQ(int(e.Q), 2);
    EXPECT_EQ(s.Attributes()->Data()->size(), 84);

    TWorkAreaED w(0);
    const TWorkAreaAttr a = w.GetAttrRec();
    EXPECT_FALSE(bool(a.FClipArea));
    EXPECT_EQ(double(a.FAbsorption), 0.25);
    EXPECT_EQ(double(a.FHeight), 5.0);

    // Each clone keeps its element's class and data, including the calculated value 61.5 set
    // above.
    std::unique_ptr<TElementData> kinds[] = {m.Clone(false), s.Clone(true), w.Clone(false),
                                             std::make_unique<TEmployeeED>(0)->Clone(false)};
    EXPECT_NE(dynamic_cast<TMeasurementED*>(kinds[0].get()), nullptr);
    EXPECT_EQ(static_cast<TMeasurementED*>(kinds[0].get())->GetCalculatedValue(), 61.5);
    EXPECT_NE(dynamic_cast<TSourceED*>(kinds[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<TWorkAreaED*>(kinds[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<TEmployeeED*>(kinds[3].get()), nullptr);
    EXPECT_EQ(CreateElementOfType(etBarrier, 0)->ElementType(), etBarrier);
    // An unknown type falls back to the plain base class.
    const auto unknown = CreateElementOfType(999, 0);
    const TElementData& unknownElement = *unknown;
    EXPECT_EQ(typeid(unknownElement), typeid(TElementData));
}

TEST(ElementKinds, ShortLongAndOddRecordsReadWithDefaults)
{
    TMeasurementED m(0);
    QByteArray values(160, 0);
    for (int i = 0; i < 20; ++i) {
        const double v = 50 + i;
        memcpy(values.data() + 8 * i, &v, 8);
    }
    struct Case {
        int bytes;
        int valuesRead;
    } cases[] = {{80, 10}, {160, 15}, {0, 0}, {13, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        m.Attributes()->ClearData();
        m.Attributes()->Data()->write(values.left(c.bytes));
        const TMeasurementRec rec = m.GetMeasuredValue();
        for (int i = 0; i < 15; ++i) {
            if (i < c.valuesRead) {
                EXPECT_EQ(rec.FValues[i], 50 + i);
            } else if (i >= c.valuesRead + 1 || c.bytes % 8 == 0) {
                EXPECT_EQ(rec.FValues[i], -200);
            }
        }
    }

    TSourceED s(0);
    s.Attributes()->ClearData();
    // 20 bytes fill spectrum[0] and [1] and part of [2]; the rest of the record, Q included, reads
    // as zero.
    s.Attributes()->Data()->write(values.left(20)); // short source record: zero-filled
    const TSourceAttr e = s.GetEmission();
    const TRealSpectrum spectrum = e.Spectrum;
    EXPECT_EQ(spectrum[0], 50);
    EXPECT_EQ(spectrum[1], 51);
    EXPECT_EQ(spectrum[3], 0);
    EXPECT_EQ(int(e.Q), 0);

    TWorkAreaED w(0);
    struct AreaCase {
        int size;
        double absorption;
        double expectAbsorption;
        double expectHeight;
    } areaCases[] = {{16, 0.5, 0.25, 2.0}, {18, 0.5, 0.25, 2.0}, {17, 1.5, 0.25, 3.0}, {17, -0.1, 0.25, 3.0},
                     {17, 0.0, 0.0, 3.0},  {17, 1.0, 1.0, 3.0},   {17, NAN, 0.25, 3.0}};
    // The test expects only 17-byte area records to be read. Sizes 16 and 18 give FClipArea false,
    // absorption 0.25 and height 2.0. With 17 bytes, an absorption outside 0..1 or NaN reads as
    // 0.25, while 0 and 1 are kept.
    for (const AreaCase& c : areaCases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.absorption);
        QByteArray rec(c.size, 0);
        rec[0] = 7; // any nonzero flag byte reads as set
        const double height = 3.0;
        memcpy(rec.data() + 1, &c.absorption, 8);
        // For size 16 only 7 height bytes fit; for sizes 17 and 18 the full 8 are copied.
        memcpy(rec.data() + 9, &height, std::min(8, c.size - 9));
        w.Attributes()->ClearData();
        w.Attributes()->Data()->write(rec);
        const TWorkAreaAttr a = w.GetAttrRec();
        EXPECT_EQ(bool(a.FClipArea), c.size == 17);
        EXPECT_EQ(double(a.FAbsorption), c.expectAbsorption);
        EXPECT_EQ(double(a.FHeight), c.expectHeight);
    }
}

TEST(TEmployeeED, PositionsFollowTheVerticesAndTheBlob)
{
    TEmployeeED source(0);
    for (int i = 0; i < 2; ++i)
        source.Geometry()->Add(i, i, 0, 0);
    source.Positions()->SetTimeAtPos(0, 2);
    source.Positions()->SetTimeAtPos(1, 3.5);
    source.Positions()->SetReductionAtPos(1, 20);

    // The blob holds the changed positions without any further access to
    // Positions; a changed reduction alone counts as a change.
    QByteArray block = source.Attributes()->Data()->data();
    EXPECT_EQ(block.size(), 4 + 2 * 16 + 12);

    // An employee read from a file: 3 vertices, a blob of 2 positions.
    TEmployeeED loaded(0);
    for (int i = 0; i < 3; ++i)
        loaded.Geometry()->Add(i, i, 0, 0);
    // Calls the base-class GetAttributes directly, so the raw blob is filled without going through
    // any TEmployeeED override.
    TAttributesInfo* info = loaded.TElementData::GetAttributes();
    info->Data()->write(block);
    TEmployeePositions* p = loaded.Positions();
    // The positions follow the 3 vertices: two come from the blob, the third starts at 0, and the
    // blob is rewritten for 3 positions.
    EXPECT_EQ(p->Count(), 3);
    EXPECT_EQ(p->GetTimeAtPos(0), 2);
    EXPECT_EQ(p->GetTimeAtPos(1), 3.5);
    EXPECT_EQ(p->GetReductionAtPos(1), 20);
    EXPECT_EQ(p->GetTimeAtPos(2), 0);
    EXPECT_EQ(loaded.Attributes()->Data()->size(), 4 + 3 * 16 + 12);

    std::unique_ptr<TElementData> copy = loaded.Clone(false);
    auto* employee = static_cast<TEmployeeED*>(copy.get());
    EXPECT_EQ(employee->Positions()->Count(), 3);
    EXPECT_EQ(employee->Positions()->GetTimeAtPos(1), 3.5);
    EXPECT_EQ(employee->Positions()->GetReductionAtPos(1), 20);
    EXPECT_FALSE(employee->Positions()->Modified());

    // Removing a vertex drops the last position.
    loaded.Geometry()->Delete(2);
    EXPECT_EQ(loaded.Positions()->Count(), 2);
    EXPECT_EQ(loaded.Attributes()->Data()->size(), 4 + 2 * 16 + 12);
}

} // namespace
