// The anchor of the start-up benchmark: the least a Qt program does to show a page of
// text headless. It starts Qt's GUI module offscreen, draws a 240 by 320 page (a caption
// bar, a heading, a table of a few rows, two buttons) on an image and saves it as PNG.
// Usage: bench_startup_anchor FILE.png
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: bench_startup_anchor FILE.png\n", stderr);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    QImage page(240, 320, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.fillRect(0, 0, 240, 26, QColor(0, 0, 128));
        QFont caption(QStringLiteral("DejaVu Sans"), 11, QFont::Bold);
        painter.setFont(caption);
        painter.setPen(Qt::white);
        painter.drawText(QRect(6, 0, 200, 26), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Example"));
        QFont text(QStringLiteral("DejaVu Sans"), 7);
        painter.setFont(text);
        painter.setPen(Qt::black);
        painter.drawText(QRect(10, 32, 220, 16), Qt::AlignVCenter, QStringLiteral("Items on hand"));
        painter.drawRect(10, 58, 220, 212);
        painter.fillRect(11, 59, 219, 14, QColor(192, 192, 192));
        const char* const rows[][3] = {{"Code", "Name", "Qty"},
                                       {"A100", "Bolt M6", "120"},
                                       {"A200", "Nut M6", "300"},
                                       {"B310", "Washer 6 mm", "75"}};
        int y = 59;
        for (const auto& row : rows) {
            painter.drawText(QRect(13, y, 60, 14), Qt::AlignVCenter, QString::fromLatin1(row[0]));
            painter.drawText(QRect(73, y, 100, 14), Qt::AlignVCenter, QString::fromLatin1(row[1]));
            painter.drawText(QRect(180, y, 46, 14), Qt::AlignVCenter | Qt::AlignRight, QString::fromLatin1(row[2]));
            y += 15;
        }
        for (const int left : {10, 124}) {
            painter.fillRect(left, 280, 106, 30, QColor(192, 192, 192));
            painter.drawRect(left, 280, 106, 30);
        }
        painter.drawText(QRect(10, 280, 106, 30), Qt::AlignCenter, QStringLiteral("New item"));
        painter.drawText(QRect(124, 280, 106, 30), Qt::AlignCenter, QStringLiteral("Refresh"));
    }
    if (!page.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "bench_startup_anchor: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
