// Draws the banner picture of the main window (701 x 91) into a PNG file.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    // Exactly one argument, the output file, is required; any other count exits with 1 before
    // anything is drawn.
    if (argc != 2)
        return 1;
    QImage banner(701, 91, QImage::Format_RGB32);
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);

    // The gradient runs along the diagonal, from the top-left corner to the bottom-right one.
    QLinearGradient sky(0, 0, 701, 91);
    sky.setColorAt(0.0, QColor(0x12, 0x2b, 0x4a));
    sky.setColorAt(1.0, QColor(0x1f, 0x6f, 0x78));
    painter.fillRect(banner.rect(), sky);

    // Two linked rings: one bitness reaching the other.
    painter.setPen(QPen(QColor(0xf2, 0xb1, 0x34), 6));
    painter.drawEllipse(QPointF(58, 45), 24, 24);
    painter.setPen(QPen(QColor(0xe8, 0xee, 0xf2), 6));
    // The second centre is 30 pixels right of the first and both radii are 24, so the rings
    // overlap by 18 pixels (82 minus 64).
    painter.drawEllipse(QPointF(88, 45), 24, 24);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(40);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0xe8, 0xee, 0xf2));
    painter.drawText(QPointF(135, 52), QStringLiteral("Tarnwick"));

    QFont subtitle(QStringLiteral("DejaVu Sans"));
    subtitle.setPixelSize(15);
    painter.setFont(subtitle);
    painter.setPen(QColor(0xb9, 0xd3, 0xdc));
    painter.drawText(QPointF(137, 75), QStringLiteral("32 bit \u21c4 64 bit DLL wrapper"));

    QFont maker(QStringLiteral("DejaVu Sans"));
    maker.setPixelSize(13);
    painter.setFont(maker);
    painter.setPen(QColor(0xf2, 0xb1, 0x34));
    // The rectangle stops 16 pixels short of the right edge and 7 above the bottom, so the name
    // sits inset in that corner.
    painter.drawText(QRectF(0, 0, 685, 84), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Orvane"));
    painter.end();
    // The exit code is 0 only when the PNG file was written.
    return banner.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
