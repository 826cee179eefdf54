/*
 * Checks the records that expose an element's data as editable fields for work areas,
 * measurements, sources and barriers, and the level field that shows -200 as "--". Each test fills
 * an element, copies it into a record with FromElementData, edits fields, writes them back with
 * ToElementData and reads the element again. The work-area tests trace the reverberation time T =
 * V / (6 S A) from the room volume V, surface S and absorption A. The measurement tests depend on
 * the global indicator definitions and reset them at both ends.
 */
#include "model/GDI_ElementData.h"

#include "geometry/L_GeoInfo.h"
#include "model/L_ElementKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void AddPoint(TElementData& E, double X, double Y, double Z = 0)
{
    // Appends one vertex with the height definition hdRelative; Z defaults to 0.
    TGeoPoint P;
    P.Create(X, Y, Z, 0, hdRelative);
    E.Geometry()->Add(P);
}

// A 10 m x 10 m room, 5 m high, absorption 0.25.
void MakeRoom(TWorkAreaED& W)
{
    // Worked numbers for the tests: a floor area of 100 and a height of 5 give V = 500, and S = 2
    // x 100 + perimeter 40 x 5 = 400.
    W.Geometry()->SetShape(gsPolygon);
    AddPoint(W, 0, 0);
    AddPoint(W, 0, 10);
    AddPoint(W, 10, 10);
    AddPoint(W, 10, 0);
    TWorkAreaAttr A = W.GetAttrRec();
    A.FHeight = 5;
    A.FAbsorption = 0.25;
    W.SetAttrRec(A);
}

QStringList FieldNames(const TGDIRecord& R)
{
    QStringList N;
    for (TGDIField* F : R)
        N << F->FieldName();
    return N;
}

} // namespace

TEST(GDIWorkArea, ReverberationTimeFollowsTheRoom)
{
    TWorkAreaED W(0);
    MakeRoom(W);
    TGDI_WorkArea R;
    // A new record has its four fields in this order.
    EXPECT_EQ(FieldNames(R), QStringList({"IDENT", "HEIGHT", "ABS", "REVERB"}));
    R.FromElementData(&W);
    // The time is kept to two decimals, so 0.8333 becomes 0.83.
    EXPECT_DOUBLE_EQ(R.FReverbTime->AsFloat(), 0.83); // 500 / (6 x 400 x 0.25) = 0.8333
    EXPECT_NEAR(TGDI_WorkArea::ReverbFromAbsorption(0.25, &W), 500.0 / 600.0, 1e-12);
    // Absorptions of 0.05 and 0.001 both yield 0, meaning no time.
    EXPECT_EQ(TGDI_WorkArea::ReverbFromAbsorption(0.05, &W), 0);
    EXPECT_EQ(TGDI_WorkArea::ReverbFromAbsorption(0.001, &W), 0);

    // Written back unedited, the record stores what it read.
    R.ToElementData(&W);
    // The absorption stays 0.25 rather than being worked back from the rounded 0.83. Setting the
    // height to its own value below does not count as a time edit either.
    EXPECT_DOUBLE_EQ(W.GetAttrRec().FAbsorption, 0.25);
    EXPECT_DOUBLE_EQ(W.GetAttrRec().FHeight, 5);
    R.FromElementData(&W);
    R.FHeight->SetAsFloat(5);
    R.ToElementData(&W);
    EXPECT_DOUBLE_EQ(W.GetAttrRec().FAbsorption, 0.25);

    // Editing the reverberation time stores the absorption that gives it.
    R.SetModified(false);
    // The change flags were just cleared, so only this edit counts as one.
    R.FReverbTime->SetAsFloat(1.0);
    R.ToElementData(&W);
    EXPECT_NEAR(W.GetAttrRec().FAbsorption, 500.0 / 2400.0, 1e-12); // unrounded
    // The field shows 500 / 2400 = 0.2083 as 0.21, and the time is worked again from that: 500 /
    // (2400 x 0.21) = 0.992, shown as 0.99.
    EXPECT_DOUBLE_EQ(R.FAbsorption->AsFloat(), 0.21);
    EXPECT_DOUBLE_EQ(R.FReverbTime->AsFloat(), 0.99);

    // Without an edited time the absorption and a new height are stored.
    R.SetModified(false);
    // A height of 10 gives V = 1000 and S = 200 + 40 x 10 = 600.
    R.FHeight->SetAsFloat(10);
    R.FAbsorption->SetAsFloat(0.5);
    R.ToElementData(&W);
    EXPECT_DOUBLE_EQ(W.GetAttrRec().FHeight, 10);
    EXPECT_DOUBLE_EQ(W.GetAttrRec().FAbsorption, 0.5);
    EXPECT_DOUBLE_EQ(R.FReverbTime->AsFloat(), 0.56); // 1000 / (6 x 600 x 0.5)

    // A very large hall reaches the limit; a tiny area has no time at all.
    TWorkAreaED Hall(0);
    Hall.Geometry()->SetShape(gsPolygon);
    for (auto [X, Y] : {std::pair{0.0, 0.0}, {0.0, 2000.0}, {2000.0, 2000.0}, {2000.0, 0.0}})
        AddPoint(Hall, X, Y);
    TWorkAreaAttr A = Hall.GetAttrRec();
    A.FHeight = 100;
    Hall.SetAttrRec(A);
    // An area of 4,000,000 and a height of 100 give V = 4e8 and S = 8e6 + 8000 x 100 = 8.8e6, so
    // 4e8 / (6 x 8.8e6 x 0.06) is about 126, capped at 10.
    EXPECT_EQ(TGDI_WorkArea::ReverbFromAbsorption(0.06, &Hall), 10);
    TWorkAreaED Tiny(0);
    Tiny.Geometry()->SetShape(gsPolygon);
    for (auto [X, Y] : {std::pair{0.0, 0.0}, {0.0, 0.1}, {0.1, 0.1}})
        AddPoint(Tiny, X, Y);
    A = Tiny.GetAttrRec();
    A.FHeight = 2; // S = 2 x 0.005 + 0.34 x 2 < 1
    Tiny.SetAttrRec(A);
    EXPECT_EQ(TGDI_WorkArea::ReverbFromAbsorption(0.5, &Tiny), 0);
}

// A reverberation time is turned into the absorption V / (6 S T) without the
// absorption's own 0.05 guard; one the absorption field refuses (outside
// 0.05 .. 1, or none for T = 0) is reported through the record's error
// handler, as a form handles it, and stores nothing.
TEST(GDIWorkArea, RefusedReverberationTimeStoresNothing)
{
    TWorkAreaED W(0);
    MakeRoom(W); // V = 500, S = 400
    const struct {
        double T;
        bool stored;
    } Cases[] = {{8, false}, {10, false}, {0.01, false}, {0, false}, {4, true}, {0.21, true}};
    for (const auto& c : Cases) {
        TGDI_WorkArea R;
        R.FromElementData(&W);
        R.SetModified(false);
        R.FReverbTime->SetAsFloat(c.T);
        QStringList Errors;
        // Marking the error handled lets ToElementData return normally, with one message per
        // refusal.
        R.SetOnError([&Errors](TGDIError, const QString& Msg, bool& Handled) {
            Errors << Msg;
            Handled = true;
        });
        const double Expected = 500.0 / (6 * 400 * c.T);
        if (c.T > 0) {
            EXPECT_NEAR(TGDI_WorkArea::AbsorptionFromReverb(c.T, &W), Expected, 1e-12) << c.T;
        } else {
            EXPECT_TRUE(std::isnan(TGDI_WorkArea::AbsorptionFromReverb(c.T, &W)));
        }
        R.ToElementData(&W);
        EXPECT_EQ(Errors.size(), c.stored ? 0 : 1) << c.T;
        EXPECT_NEAR(W.GetAttrRec().FAbsorption, c.stored ? Expected : 0.25, 1e-12) << c.T;
        // Without a handler the refusal is raised.
        if (!c.stored) {
            TGDI_WorkArea Plain;
            Plain.FromElementData(&W);
            Plain.SetModified(false);
            Plain.FReverbTime->SetAsFloat(c.T);
            EXPECT_THROW(Plain.ToElementData(&W), Exception) << c.T;
            EXPECT_DOUBLE_EQ(W.GetAttrRec().FAbsorption, 0.25) << c.T;
        }
        // W is shared by all cases and the stored ones change it, so each case starts again from
        // 0.25.
        TWorkAreaAttr A = W.GetAttrRec();
        A.FAbsorption = 0.25;
        W.SetAttrRec(A);
    }
}

// Indicator 1 is inactive, so VALUE2 gets no field. The value fields follow the fixed ones, one
// for each active indicator and numbered by indicator.
TEST(GDIMeasurement, ValueFieldsFollowTheActiveIndicators)
{
    ResetProjectUnitDefs();
    TProjectUnitDefinitionList& Defs = ProjectUnitDefs();
    for (int I = 0; I < NrOfIndicators; ++I)
        Defs.SetActive(I, I != 1);
    Defs.Data(2)->FShortDesc = "Lpeak";
    Defs.Data(2)->FUnit = "dB(C)";
    Defs.Data(2)->FDecimals = 0;
    TGDI_Measurement R;
    QStringList Expected({"NUMBER", "IDENT", "X", "Y", "VALUE1"});
    for (int I = 3; I <= NrOfIndicators; ++I)
        Expected << "VALUE" + QString::number(I);
    EXPECT_EQ(FieldNames(R), Expected);
    // The caption joins the indicator's short description and its unit in brackets.
    EXPECT_EQ(R.FieldByName("VALUE3")->ShortDesc(), "Lpeak [dB(C)]");
    EXPECT_TRUE(R.FieldByName("NUMBER")->ReadOnly());
    EXPECT_FALSE(R.FieldByName("VALUE1")->ReadOnly());

    TMeasurementED M(0);
    M.SetNumber(7);
    M.SetShortName("P7");
    AddPoint(M, 12.346, -3, 1.5);
    TMeasurementRec V = M.GetMeasuredValue();
    for (int I = 0; I < NrOfMeasurementValues; ++I)
        V.FValues[size_t(I)] = 50 + I;
    // -200 is the no-value value, which the field shows as "--".
    V.FValues[0] = -200;
    V.FValues[2] = 88.6;
    M.SetMeasuredValue(V);

    R.FromElementData(&M);
    EXPECT_EQ(R.FieldByName("VALUE1")->AsText(), "--");
    EXPECT_DOUBLE_EQ(R.FieldByName("VALUE3")->AsFloat(), 89); // 0 decimals
    // Positions are shown to two decimals, so 12.346 becomes 12.35.
    EXPECT_DOUBLE_EQ(R.FXPos->AsFloat(), 12.35);
    EXPECT_EQ(R.FNumField->AsInteger(), 7);

    R.FieldByName("VALUE4")->SetAsFloat(61.25);
    R.FXPos->SetAsFloat(20);
    R.ToElementData(&M);
    const TMeasurementRec Back = M.GetMeasuredValue();
    EXPECT_DOUBLE_EQ(Back.FValues[3], 61.25);
    EXPECT_DOUBLE_EQ(Back.FValues[1], 51); // inactive indicator written back unchanged
    EXPECT_DOUBLE_EQ(Back.FValues[11], 61); // beyond the indicators: untouched
    // X takes the edited 20, while Z keeps 1.5.
    EXPECT_DOUBLE_EQ(M.Geometry()->X(0), 20);
    EXPECT_DOUBLE_EQ(M.Geometry()->Z(0), 1.5);

    // Another kind changes nothing.
    TSourceED S(0);
    R.FromElementData(&S);
    EXPECT_EQ(R.FNumField->AsInteger(), 7);
    // Restores the definitions for later tests.
    ResetProjectUnitDefs();
}

// The measured values are levels, bounded as the source levels are: -200 ..
// 200 dB, and the indicator's no-value value ("--"). A value beyond them,
// typed or from a file, is refused through the field's error path and the
// field keeps what it held.
TEST(GDIMeasurement, ValuesAreBoundedAsLevels)
{
    ResetProjectUnitDefs();
    TGDI_Measurement R;
    TGDIField* F = R.FieldByName("VALUE1");
    ASSERT_NE(F, nullptr);
    int Refused = 0;
    // The handler counts each refusal and marks it handled, so the setters return normally.
    F->OnError = [&Refused](TGDIError, const QString&, bool& Handled) {
        ++Refused;
        Handled = true;
    };
    F->SetAsText("85.5");
    for (const char* Typed : {"1e300", "-1e300", "250", "-200.5", "200.5"}) {
        SCOPED_TRACE(Typed);
        const int Before = Refused;
        F->SetAsText(Typed);
        EXPECT_EQ(Refused, Before + 1);
        // A refused value leaves 85.5 in place.
        EXPECT_DOUBLE_EQ(F->AsFloat(), 85.5);
    }
    for (const double Stored : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const int Before = Refused;
        F->SetAsFloat(Stored);
        EXPECT_EQ(Refused, Before + 1);
        EXPECT_DOUBLE_EQ(F->AsFloat(), 85.5);
    }
    const struct {
        const char* Typed;
        double Value;
    } Taken[] = {{"200", 200}, {"-199.5", -199.5}, {"--", -200}, {"-200", -200}};
    for (const auto& T : Taken) {
        F->SetAsText(T.Typed);
        EXPECT_DOUBLE_EQ(F->AsFloat(), T.Value) << T.Typed;
    }
    // Five refused texts and two refused stored values make 7.
    EXPECT_EQ(Refused, 7);
    ResetProjectUnitDefs();
}

// The band of a source field and whether it is a calculation input are
// stated with the field: no caption decides them, so a changed caption
// changes neither.
TEST(GDISource, FieldUsesAreStatedWithTheFields)
{
    TGDI_Source R;
    const struct {
        const char* Name;
        int BandHz;
        bool Input;
    } Cases[] = {
        {"IDENT", 0, false},      {"Q", 0, true},           {"LW", 0, true},          {"X", 0, false},
        {"Y", 0, false},          {"HEIGHT", 0, false},     {"DB_31HZ", 31, true},    {"DB_63HZ", 63, true},
        {"DB_125HZ", 125, true},  {"DB_250HZ", 250, true},  {"DB_500HZ", 500, true},  {"DB_1KHZ", 1000, true},
        {"DB_2KHZ", 2000, true},  {"DB_4KHZ", 4000, true},  {"DB_8KHZ", 8000, true},
    };
    for (const auto& C : Cases) {
        TGDIField* F = R.FieldByName(C.Name);
        ASSERT_NE(F, nullptr) << C.Name;
        // Both captions name other bands on purpose; FieldUse must still give the band stated with
        // each field.
        F->SetLongDesc(QStringLiteral("500"));
        F->SetShortDesc(QStringLiteral("Lw 2000 Hz"));
        EXPECT_EQ(R.FieldUse(F).BandHz, C.BandHz) << C.Name;
        EXPECT_EQ(R.FieldUse(F).CalculationInput, C.Input) << C.Name;
    }
    TGDI_Source Other;
    // A field of another record is no input here, even when it is of the same kind, and a null
    // field has band 0.
    EXPECT_EQ(R.FieldUse(Other.FTotal).CalculationInput, false) << "another record's field";
    EXPECT_EQ(R.FieldUse(nullptr).BandHz, 0);
}

TEST(GDISource, FieldsSpectrumAndDirectivity)
{
    TGDI_Source R;
    QStringList Expected({"IDENT", "Q", "LW", "X", "Y", "HEIGHT", "DB_31HZ", "DB_63HZ", "DB_125HZ", "DB_250HZ",
                          "DB_500HZ", "DB_1KHZ", "DB_2KHZ", "DB_4KHZ", "DB_8KHZ"});
    EXPECT_EQ(FieldNames(R), Expected);
    // Band captions run from Lw2 for 31 Hz to Lw10 for 8 kHz, and the total is Lw1.
    EXPECT_EQ(R.FieldByName("DB_31HZ")->ShortDesc(), "Lw2[dB]");
    EXPECT_EQ(R.FieldByName("DB_8KHZ")->ShortDesc(), "Lw10[dB]");
    EXPECT_EQ(R.FieldByName("DB_8KHZ")->LongDesc(), "8000");
    EXPECT_EQ(R.FTotal->ShortDesc(), "Lw1 [dB]");

    for (int Q : {1, 2, 4, 8}) {
        R.FQ->SetAsInteger(Q);
        EXPECT_EQ(R.FQ->AsInteger(), Q);
    }
    R.FQ->SetAsInteger(2);
    EXPECT_EQ(R.FQ->AsText(), QString::fromUtf8("2 - på marken"));
    // Only 1, 2, 4 and 8 are accepted, so 3 throws and the field keeps 2.
    EXPECT_ANY_THROW(R.FQ->SetAsInteger(3));
    EXPECT_EQ(R.FQ->AsInteger(), 2);

    TSourceED S(0);
    AddPoint(S, 1, 2, 3);
    TSourceAttr E = S.GetEmission();
    // Nine bands hold 70 .. 78 dB; DB_125HZ is the third, so it reads 72.
    for (size_t K = 0; K < 9; ++K)
        E.Spectrum[K] = 70 + double(K);
    E.Total = 85.5;
    E.Q = 4;
    S.SetEmission(E);
    R.FromElementData(&S);
    EXPECT_DOUBLE_EQ(R.FieldByName("DB_125HZ")->AsFloat(), 72);
    EXPECT_DOUBLE_EQ(R.FHeight->AsFloat(), 3);
    EXPECT_EQ(R.FQ->AsInteger(), 4);

    R.FieldByName("DB_8KHZ")->SetAsFloat(-200);
    R.FHeight->SetAsFloat(4.5);
    R.FQ->SetAsInteger(8);
    // -200 goes to the last band, the height goes to the vertex Z, and X stays 1.
    R.ToElementData(&S);
    EXPECT_DOUBLE_EQ(S.GetEmission().Spectrum[8], -200);
    EXPECT_EQ(S.GetEmission().Q, 8);
    EXPECT_DOUBLE_EQ(S.Geometry()->Z(0), 4.5);
    EXPECT_DOUBLE_EQ(S.Geometry()->X(0), 1);
}

TEST(GDIDbaField, KeepsItsKindWhenCloned)
{
    TGDIFloatDbaField F("LW", "Lw", "Lw");
    F.SetAsFloat(-200);
    EXPECT_EQ(F.AsText(), "--");
    // The clone is still a TGDIFloatDbaField, so it shows "--" for -200 and refuses 250.
    const std::unique_ptr<TGDIField> C = F.Clone();
    ASSERT_NE(dynamic_cast<TGDIFloatDbaField*>(C.get()), nullptr);
    EXPECT_EQ(C->AsText(), "--");
    EXPECT_ANY_THROW(C->SetAsFloat(250));
}

TEST(GDIBarrier, OneHeightForEveryVertex)
{
    TWorkAreaED B(0);
    B.Geometry()->SetShape(gsLine);
    AddPoint(B, 0, 0, 1.5);
    AddPoint(B, 5, 0, 3);
    TGDI_Barrier R;
    R.FromElementData(&B);
    // The height is read from the first vertex, 1.5 and not 3, and is then written to every
    // vertex.
    EXPECT_DOUBLE_EQ(R.FHeight->AsFloat(), 1.5);
    R.FHeight->SetAsFloat(2.25);
    R.ToElementData(&B);
    EXPECT_DOUBLE_EQ(B.Geometry()->Z(0), 2.25);
    EXPECT_DOUBLE_EQ(B.Geometry()->Z(1), 2.25);
}
