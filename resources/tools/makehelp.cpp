// Renders the help document's HTML source into a PDF.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

// Returns 2 for a wrong argument count and 1 when the source cannot be read.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: makehelp IN.html OUT.pdf\n");
        return 2;
    }
    // Laying out text needs a QGuiApplication for its fonts; the offscreen platform lets that work
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "makehelp: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(in.readAll()));

    // The page size, margins and resolution must be set before print, which divides the document
    // into pages by them.
    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setTitle(QStringLiteral("Tavelin Help"));
    writer.setCreator(QStringLiteral("Tavelin"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    writer.setResolution(300);
    doc.print(&writer);
    return 0;
}
