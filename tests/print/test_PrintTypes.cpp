#include "print/PrintTypes.h"

#include "foundation/L_Round.h"
#include "print/FontDialog.h"
#include "tests/foundation/controls/qt_app.h"
#include "view/ViewScaler.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Every test runs with the application object, so that new font settings
// take the same application font whatever the order of the tests.
class PrintTypes : public ::testing::Test {
protected:
    void SetUp() override { EnsureApp(); }
};

QByteArray Int32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

QByteArray Str16(const QString& s)
{
    QByteArray b = Int32(qint32(s.size()));
    if (!s.isEmpty()) {
        b += Int32(2);
        for (QChar c : s) {
            b += char(c.unicode() & 0xFF);
            b += char(c.unicode() >> 8);
        }
    }
    return b;
}

QByteArray Dbl(double v)
{
    QByteArray b(8, '\0');
    qToLittleEndian<double>(v, b.data());
    return b;
}

template <class T>
QByteArray Written(T& record)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    record.WriteToStream(&b);
    return b.data();
}

template <class T>
bool ReadBack(T& record, QByteArray bytes, bool bAnsi = false)
{
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    return record.ReadFromStream(&b, bAnsi);
}

TEST_F(PrintTypes, FontRecordIsByteExact)
{
    TFontSettings f;
    f.SetFontName("Arial");
    f.SetStyle(FontStyleBit(fsBold) | FontStyleBit(fsUnderline));
    f.SetSize(11);
    f.SetColour(0x0000FF);
    f.SetScaled(2.5);
    const QByteArray expected = Str16("FONT") + Int32(1) + Str16("Arial") + Int32(2) + Int32(0) + Int32(2) +
                                Int32(11) + Int32(0x0000FF) + Dbl(2.5) + Str16("\r\n");
    EXPECT_EQ(Written(f), expected);

    // The older form without header and height: the height stays.
    TFontSettings r;
    r.SetScaled(7);
    const QByteArray old = Str16("Courier New") + Int32(1) + Int32(1) + Int32(70) + Int32(0x00FF00) + Str16("\r\n");
    ASSERT_TRUE(ReadBack(r, old));
    EXPECT_EQ(r.FontName(), "Courier New");
    EXPECT_EQ(r.Style(), FontStyleBit(fsItalic));
    EXPECT_EQ(r.Size(), 70);  // kept as stored
    EXPECT_EQ(r.Scaled(), 7);
    r.SetSize(70);
    EXPECT_EQ(r.Size(), 60);
    r.SetSize(0);
    EXPECT_EQ(r.Size(), 1);

    // A style count beyond the bytes left stops the reading.
    QByteArray bad = expected;
    bad.replace(4 + 4 + 8 + 4 + 4 + 4 + 10, 4, Int32(100000000));
    EXPECT_FALSE(ReadBack(r, bad));
}

TEST_F(PrintTypes, FontsOnACanvasAndTheirRestore)
{
    TFontSettings f;
    f.SetFontName("Liberation Serif");
    f.SetStyle(FontStyleBit(fsItalic));
    f.SetColour(0x0000FF);
    QFont font("Liberation Mono", 10);
    font.setBold(true);
    QColor colour(Qt::green);
    // A size of 70 read from a file is applied as 60.
    ASSERT_TRUE(ReadBack(f, Str16("FONT") + Int32(1) + Str16("Liberation Serif") + Int32(0) + Int32(70) +
                                Int32(0x0000FF) + Dbl(0) + Str16("\r\n")));
    f.SetFont(font, colour);
    EXPECT_EQ(font.family(), "Liberation Serif");
    EXPECT_EQ(font.pointSize(), 60);
    EXPECT_FALSE(font.bold());
    EXPECT_EQ(colour, QColor(Qt::red));
    f.Restore(font, colour);
    EXPECT_EQ(font.family(), "Liberation Mono");
    EXPECT_EQ(font.pointSize(), 10);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(colour, QColor(Qt::green));

    // On a painter: its font and its pen's colour.
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    p.setPen(QPen(Qt::blue, 3));
    p.setFont(QFont("Liberation Sans", 9));
    f.SetFont(&p);
    EXPECT_EQ(p.font().family(), "Liberation Serif");
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
    EXPECT_EQ(p.pen().width(), 3);
    f.Restore(&p);
    EXPECT_EQ(p.font().family(), "Liberation Sans");
    EXPECT_EQ(p.font().pointSize(), 9);
    EXPECT_EQ(p.pen().color(), QColor(Qt::blue));
}

TEST_F(PrintTypes, ScaledFontsStayWithin4And72Points)
{
    TFontSettings f;
    f.SetSize(10);
    TViewScaler view(QRect(QPoint(0, 0), QPoint(800, 600)), TRRect{0, 0, 100, 100});
    f.EnsureScaled(&view);  // 10 points on the screen at this scale
    const double scaled = f.Scaled();
    EXPECT_GT(scaled, 0);
    f.EnsureScaled(&view);
    EXPECT_EQ(f.Scaled(), scaled);  // valid: kept

    QFont font;
    QColor colour;
    f.SetScaled(font, colour, &view, 96);
    EXPECT_EQ(font.pointSize(), RoundToInt(f.Scaled() / view.Scale() * 72 / 96));
    struct Zoom {
        double Factor;
        int Points;
    };
    for (const Zoom& z : {Zoom{1e-6, 72}, Zoom{1e6, 4}, Zoom{1e300, 4}}) {
        TViewScaler zoomed(QRect(QPoint(0, 0), QPoint(800, 600)), TRRect{0, 0, 100 * z.Factor, 100 * z.Factor});
        f.SetScaled(font, colour, &zoomed, 96);
        EXPECT_EQ(font.pointSize(), z.Points) << z.Factor;
    }
    // A height below 0.1 world units is derived again; so is one after
    // ClearScale.
    f.SetScaled(0.05);
    f.EnsureScaled(&view);
    EXPECT_DOUBLE_EQ(f.Scaled(), scaled);
    f.ApplyScaleFactor(3);
    f.ClearScale();
    f.EnsureScaled(&view);
    EXPECT_DOUBLE_EQ(f.Scaled(), scaled);
}

// Print settings with a value different from the defaults in every field.
void FillSettings(TPrintSettings& s)
{
    s.Headers().Left() << "Företag AB"
                       << "Rad 2";
    s.Headers().Right() << "Sida";
    s.Headers().Font().SetFontName("Courier New");
    s.ProjectInfo().SetPrint(false);
    s.ProjectInfo().Font().SetSize(14);
    s.Measurements().SetPrint(false);
    s.Model().SetContourLegend(false);
    s.Model().LegendFont().SetStyle(FontStyleBit(fsStrikeOut));
    s.Model().Views() << TPrintModel::CurrentViewEntry() << "Hall";
    s.NoiseDose().Font().SetColour(0x123456);
    s.Font().SetScaled(1.25);
    s.Sources().SetPrint(false);
    s.Views().New("Hall")->SetRect(TRRect{1, 2, 30, 40});
}

TEST_F(PrintTypes, PrintSettingsWriteReadWriteIsByteIdentical)
{
    TPrintSettings s;
    FillSettings(s);
    s.Model().SetInfoLegend(true);
    const QByteArray bytes = Written(s);

    TPrintSettings r;
    r.Model().SetInfoLegend(true);
    ASSERT_TRUE(ReadBack(r, bytes));
    EXPECT_FALSE(r.Model().InfoLegend());
    EXPECT_EQ(r.Headers().Left(), QStringList({"Företag AB", "Rad 2"}));
    EXPECT_EQ(r.Model().Views(), QStringList({"(Nuvarande åsikt)", "Hall"}));
    ASSERT_EQ(r.Views().Count(), 1);
    EXPECT_EQ(Written(r), bytes);

    // Cut anywhere, the record reads as false.
    for (int cut = 0; cut < bytes.size(); cut += 7) {
        TPrintSettings t;
        EXPECT_FALSE(ReadBack(t, bytes.left(cut))) << cut;
    }
}

TEST_F(PrintTypes, ADamagedPartLeavesEveryLaterPartUnchanged)
{
    TPrintSettings source;
    FillSettings(source);
    // A headers block without its end marker, followed by the other parts.
    QByteArray bytes;
    {
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        TBinaryStreamer bs(&b);
        bs.WriteHeader("PRINTSETTINGS", 1);
        bs.WriteStrings(source.Headers().Left());
        bs.WriteStrings(source.Headers().Right());
        source.Headers().Font().WriteToStream(&b);
        source.ProjectInfo().WriteToStream(&b);
        source.Measurements().WriteToStream(&b);
        source.Model().WriteToStream(&b);
    }
    TPrintSettings r;
    r.Model().SetInfoLegend(true);
    EXPECT_FALSE(ReadBack(r, bytes));
    EXPECT_FALSE(r.Model().InfoLegend());
    TPrintSettings fresh;
    EXPECT_EQ(Written(r.ProjectInfo()), Written(fresh.ProjectInfo()));
    EXPECT_EQ(Written(r.Model()), Written(fresh.Model()));
    EXPECT_EQ(r.Measurements().Print(), true);
    EXPECT_EQ(Written(r.Font()), Written(fresh.Font()));

    // A broken font in a report part stops what follows it.
    QByteArray info = Written(source.ProjectInfo());
    info.chop(12);  // the font's end marker
    TPrintInfoFont part;
    EXPECT_FALSE(ReadBack(part, info));

    // A line count that the bytes left cannot hold.
    TPrintHeaders h;
    h.Left() << "kept?";
    EXPECT_FALSE(ReadBack(h, Int32(50000000) + Int32(0)));
    EXPECT_TRUE(h.Left().isEmpty());
}

TEST_F(PrintTypes, OlderFormsAndEightBitStrings)
{
    // "PRINTMODEL" without header: the three flags and the font; the view
    // names are emptied and the result is the font's.
    TPrintModel m;
    EXPECT_EQ(m.LegendFont().FontName(), "Arial");
    EXPECT_EQ(m.LegendFont().Size(), 6);
    m.Views() << "gone";
    m.SetInfoLegend(true);
    TFontSettings legend;
    legend.SetFontName("Liberation Sans");
    const QByteArray old = QByteArray("\x00\x01\x00", 3) + Written(legend);
    ASSERT_TRUE(ReadBack(m, old));
    EXPECT_FALSE(m.Print());
    EXPECT_TRUE(m.ContourLegend());
    EXPECT_FALSE(m.ScaleLegend());
    EXPECT_EQ(m.LegendFont().FontName(), "Liberation Sans");
    EXPECT_TRUE(m.Views().isEmpty());
    EXPECT_FALSE(m.InfoLegend());

    // Headers of an 8-bit project file: counts, byte strings and the
    // font, ended by the two bytes CR LF.
    QByteArray ansi = Int32(1) + Int32(4) + QByteArray("V\xe4g1") + Int32(0);
    ansi += Int32(5) + QByteArray("Arial") + Int32(0) + Int32(8) + Int32(0) + QByteArray("\r\n");
    ansi += QByteArray("\r\n");
    TPrintHeaders h;
    ASSERT_TRUE(ReadBack(h, ansi, true));
    EXPECT_EQ(h.Left(), QStringList({"Väg1"}));
    EXPECT_EQ(h.Font().FontName(), "Arial");
    EXPECT_FALSE(h.Font().InitializedScaled());  // derived again from 8-bit files
}

TEST_F(PrintTypes, FontDialogEditsTheSettings)
{
    TFontSettings f;
    f.SetFontName("Liberation Sans");
    f.SetSize(12);
    f.SetColour(0x000080);  // Rödbrun
    bool shown = false;
    auto answer = [&](bool bOk, const QFont& font, const QColor& colour) {
        QTimer::singleShot(0, [&shown, bOk, font, colour] {
            auto* d = dynamic_cast<TFontDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            shown = true;
            EXPECT_EQ(d->SelectedColour(), QColor(0x80, 0, 0));
            d->SetSelection(font, colour);
            d->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/print_font_dialog.png"));
            bOk ? d->accept() : d->reject();
        });
    };
    QFont chosen("Liberation Serif", 20);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    answer(false, chosen, Qt::blue);
    EXPECT_FALSE(EditFontSettings(f));
    EXPECT_TRUE(shown);
    EXPECT_EQ(f.FontName(), "Liberation Sans");

    answer(true, chosen, Qt::blue);
    ASSERT_TRUE(EditFontSettings(f));
    EXPECT_EQ(f.FontName(), "Liberation Serif");
    EXPECT_EQ(f.Size(), 20);
    EXPECT_EQ(f.Style(), FontStyleBit(fsItalic) | FontStyleBit(fsUnderline));
    EXPECT_EQ(f.Colour(), 0xFF0000);

    // A world-sized font takes the world height of the size chosen.
    TViewScaler view(QRect(QPoint(0, 0), QPoint(800, 600)), TRRect{0, 0, 100, 100});
    f.SetColour(0x000080);
    answer(true, QFont("Liberation Serif", 36), QColor(0x80, 0, 0));
    ASSERT_TRUE(EditScaledFontSettings(f, &view));
    EXPECT_EQ(f.Size(), 36);
    EXPECT_DOUBLE_EQ(f.Scaled(), view.ScaleViewDistToWorld(36) * QApplication::primaryScreen()->logicalDotsPerInchY() / 72);
}

}  // namespace
