#pragma once
// PDF output of the print tests, read back with poppler's command-line tools
// (pdfinfo, pdftotext), and a PDF printer to print on.

#include "tests/foundation/controls/qt_app.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A printer that writes an A4 PDF file at 600 dots per inch.
inline std::unique_ptr<QPrinter> PdfPrinter(const QString& AFile)
{
    EnsureApp();
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setResolution(600);
    p->setPageSize(QPageSize(QPageSize::A4));
    p->setPageOrientation(QPageLayout::Portrait);
    p->setOutputFileName(AFile);
    return p;
}

// The tool's output, or a text that says it failed. The bound only guards a
// hang: the slowest tool seen in the sanitizer build under a CPU load of
// twice the cores took 0.8 s.
inline QString RunTool(const QString& ATool, const QStringList& AArgs)
{
    QProcess p;
    p.start(ATool, AArgs);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(ATool, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page count pdfinfo reads; -1 when it cannot read the file.
inline int PdfPages(const QString& AFile)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(RunTool(QStringLiteral("pdfinfo"), {AFile}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of one page (from 1) laid out as on the page.
inline QString PdfPageText(const QString& AFile, int APage)
{
    return RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(APage),
                                                 QStringLiteral("-l"), QString::number(APage), AFile,
                                                 QStringLiteral("-")});
}

// The text of every page, laid out as on the page (pdftotext ends each page
// with a form feed).
inline QStringList PdfPageTexts(const QString& AFile)
{
    QStringList pages =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), AFile, QStringLiteral("-")}).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The words of one page with their boxes in points.
struct TPdfWord {
    QString Text;
    double XMin, YMin, XMax, YMax;
};

inline std::vector<TPdfWord> PdfWords(const QString& AFile, int APage)
{
    const QString html =
        RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(APage),
                                              QStringLiteral("-l"), QString::number(APage), AFile, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<TPdfWord> result;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        result.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                          m.captured(4).toDouble()});
    }
    return result;
}

inline const TPdfWord* FindWord(const std::vector<TPdfWord>& AWords, const QString& AText)
{
    for (const TPdfWord& w : AWords)
        if (w.Text == AText)
            return &w;
    return nullptr;
}
