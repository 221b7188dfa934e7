// Draws the program's pictograms (plain geometric shapes, no text, no fonts)
// and writes them as PNG files, plus the Windows icon, into a folder:
//
//   quilo-imagegen <folder>      (normally src/resources/images)
//
// Every picture is drawn on a 100 x 100 canvas scaled to its pixel size, so
// one drawing serves every size.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QVector>

#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter &)>;

// Each draw function paints one pictogram in 100 x 100 units, and render() turns it into an image
// of the wanted pixel size. main() goes through a table of paths, sizes and draw functions,
// encodes each image as PNG and writes it, then packs four sizes of the application icon into one
// .ico file. The draw functions share no state but these two colours; each gets a fresh painter
// and sets the pen and brush it needs.
const QColor kInk(0x45, 0x50, 0x5c);
const QColor kAccent(0x2f, 0x6f, 0xb5);

// The width is in canvas units and scales with the picture: 5 units are 8 pixels at size 160 but
// 2.4 at size 48.
QPen strokePen(const QColor &color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QImage render(int nSize, const Drawing &draw)
{
    // Premultiplied alpha is the format QPainter blends fastest in; the result is converted to
    // plain ARGB32 at the end.
    QImage image(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(nSize / 100.0, nSize / 100.0);
    draw(painter);
    // The painter must let go of the image before it is read and converted.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Three arcs opening to the right, as sound leaving a source at (cx, cy).
void soundWaves(QPainter &p, qreal cx, qreal cy, const QColor &color, qreal width)
{
    p.setPen(strokePen(color, width));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        // Radii 8, 16 and 24. The step is fixed, so a pen of 8 units or more would make the arcs
        // run into each other.
        const qreal r = 8.0 * i;
        // Qt takes angles in sixteenths of a degree, counter-clockwise from three o'clock: from
        // -45 over 90 degrees is the right-hand quarter.
        p.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
}

void drawAppIcon(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2b, 0x3a, 0x4a));
    p.drawRoundedRect(QRectF(4, 4, 92, 92), 20, 20);
    // A quaver: head, stem and flag, in white.
    p.setBrush(Qt::white);
    p.save();
    // Moves the origin to the middle of the note head, so the rotation tilts the head in place.
    // restore() undoes both before the stem is drawn upright.
    p.translate(34, 70);
    p.rotate(-20);
    p.drawEllipse(QRectF(-11, -8, 22, 16));
    p.restore();
    p.drawRect(QRectF(41.5, 24, 5, 45));
    QPainterPath flag;
    // Starts at the stem's right edge, 41.5 + 5, so the two white shapes join without a gap.
    flag.moveTo(46.5, 24);
    flag.cubicTo(52, 34, 62, 34, 60, 48);
    flag.cubicTo(58, 40, 52, 38, 46.5, 37);
    flag.closeSubpath();
    p.drawPath(flag);
    soundWaves(p, 58, 62, QColor(0x9f, 0xc6, 0xee), 4.5);
}

void drawInfo(QPainter &p)
{
    p.setPen(strokePen(kAccent, 7));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(8, 8, 84, 84));
    // With the ring's pen still set, the dot and bar would get a 7 unit outline and come out too
    // thick.
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(44, 23, 12, 12));
    p.drawRoundedRect(QRectF(44.5, 42, 11, 36), 4, 4);
}

void drawSpeaker(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(12, 38, 16, 24), 2, 2);
    QPainterPath cone;
    // Begins 2 units inside the box, which ends at 28, so antialiasing leaves no seam between
    // them.
    cone.moveTo(26, 38);
    cone.lineTo(48, 20);
    cone.lineTo(48, 80);
    cone.lineTo(26, 62);
    cone.closeSubpath();
    p.drawPath(cone);
    soundWaves(p, 50, 50, kAccent, 6);
}

void drawBulb(QPainter &p)
{
    QPainterPath glass;
    glass.moveTo(38, 66);
    glass.cubicTo(38, 56, 24, 50, 24, 36);
    glass.cubicTo(24, 21, 36, 10, 50, 10);
    glass.cubicTo(64, 10, 76, 21, 76, 36);
    glass.cubicTo(76, 50, 62, 56, 62, 66);
    // Closes the glass with a straight line at y = 66, from 62 back to 38.
    glass.closeSubpath();
    p.setPen(strokePen(kInk, 5));
    p.setBrush(QColor(0xff, 0xd8, 0x5c));
    p.drawPath(glass);
    p.setPen(strokePen(kInk, 6));
    p.drawLine(QPointF(39, 75), QPointF(61, 75));
    p.drawLine(QPointF(41, 84), QPointF(59, 84));
    p.drawLine(QPointF(46, 92), QPointF(54, 92));
    // Filament.
    p.setPen(strokePen(kInk, 3));
    p.setBrush(Qt::NoBrush);
    QPainterPath filament;
    filament.moveTo(43, 64);
    filament.lineTo(43, 44);
    filament.lineTo(47, 38);
    filament.lineTo(50, 44);
    filament.lineTo(53, 38);
    filament.lineTo(57, 44);
    filament.lineTo(57, 64);
    p.drawPath(filament);
}

void drawKeypad(QPainter &p)
{
    p.setPen(strokePen(kInk, 5));
    p.setBrush(QColor(0xee, 0xf1, 0xf4));
    p.drawRoundedRect(QRectF(20, 6, 60, 88), 10, 10);
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            p.setBrush(row == 0 && col == 1 ? kAccent : kInk);
            // Keys are 12 wide on steps of 15 and 18. The last one covers 59 to 71 across and 71
            // to 83 down, inside the 20 to 80 by 6 to 94 plate.
            p.drawRoundedRect(QRectF(29 + col * 15, 17 + row * 18, 12, 12), 3, 3);
        }
    }
}

void drawAdd(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3c, 0x9a, 0x5f));
    p.drawEllipse(QRectF(6, 6, 88, 88));
    p.setBrush(Qt::white);
    // Both bars are centred on (50, 50): 43 + 14 / 2 and 24 + 52 / 2.
    p.drawRoundedRect(QRectF(43, 24, 14, 52), 4, 4);
    p.drawRoundedRect(QRectF(24, 43, 52, 14), 4, 4);
}

void drawTrash(QPainter &p)
{
    p.setPen(strokePen(kInk, 6));
    // drawPath() fills an open path too, so a brush set here would colour the inside of the can.
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(16, 24), QPointF(84, 24));
    p.drawRoundedRect(QRectF(40, 11, 20, 13), 3, 3);
    QPainterPath can;
    can.moveTo(24, 32);
    can.lineTo(30, 90);
    can.lineTo(70, 90);
    can.lineTo(76, 32);
    p.drawPath(can);
    p.drawLine(QPointF(41, 42), QPointF(42, 80));
    p.drawLine(QPointF(59, 42), QPointF(58, 80));
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void appendLE16(QByteArray &out, quint16 v)
{
    // Low byte first, whatever the machine's own byte order: 0x0120 is written as 20 01.
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void appendLE32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// An .ico whose entries are PNG streams: written by hand so no image plugin
// is needed.
QByteArray icoBytes(const QVector<QImage> &images)
{
    // Encoded before anything is written, because the directory in front of the data needs each
    // payload's size and offset.
    QVector<QByteArray> payloads;
    for (const QImage &image : images)
        payloads.append(pngBytes(image));

    QByteArray out;
    appendLE16(out, 0); // reserved
    appendLE16(out, 1); // type: icon
    appendLE16(out, quint16(images.size()));
    // Data starts after the 6 byte header and one 16 byte entry for each image: 6 + 16 * 4 = 70
    // for four images.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const int w = images.at(i).width();
        const int h = images.at(i).height();
        // The field is a single byte, and the format reads 0 as 256.
        out.append(char(w >= 256 ? 0 : w));
        out.append(char(h >= 256 ? 0 : h));
        out.append(char(0)); // no palette
        out.append(char(0)); // reserved
        appendLE16(out, 1); // colour planes
        appendLE16(out, 32); // bits per pixel
        appendLE32(out, quint32(payloads.at(i).size()));
        appendLE32(out, offset);
        offset += quint32(payloads.at(i).size());
    }
    // Must keep the order of the entries above, as their offsets were added up in that order.
    for (const QByteArray &payload : payloads)
        out.append(payload);
    return out;
}

bool writeFile(const QString &sPath, const QByteArray &bytes)
{
    QFile file(sPath);
    // A short write counts as a failure too, not only a file that does not open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sPath));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while the application object is built, so this has to come
    // first. It lets the tool run without a display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object is built, since Qt takes its own options, such as
    // -platform, out of argc.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath() creates missing parent folders as well, so this also makes the output folder
    // itself.
    if (!out.mkpath(QStringLiteral("Images"))) {
        std::fprintf(stderr, "cannot create %s/Images\n", argv[1]);
        return 1;
    }

    struct Picture
    {
        const char *pPath;
        int nSize;
        Drawing draw;
    };
    const Picture pictures[] = {
            {"kxicon.png", 256, drawAppIcon},
            {"QuiloLogo.png", 160, drawSpeaker},
            {"Images/info.png", 160, drawInfo},
            {"Images/lutronLogo.png", 160, drawBulb},
            {"Images/iPortLogo.png", 160, drawKeypad},
            {"Images/add.png", 48, drawAdd},
            {"Images/trash.png", 48, drawTrash},
    };

    bool bOk = true;
    for (const Picture &picture : pictures) {
        const QString sPath = out.filePath(QLatin1String(picture.pPath));
        // writeFile() stands before bOk so that it still runs after an earlier failure: the other
        // pictures are written and the exit code is 1.
        bOk = writeFile(sPath, pngBytes(render(picture.nSize, picture.draw))) && bOk;
    }
    QVector<QImage> iconSizes;
    // Each size is drawn anew, not scaled down from the largest, so edges are antialiased for
    // their own pixel grid.
    for (int nSize : {256, 48, 32, 16})
        iconSizes.append(render(nSize, drawAppIcon));
    bOk = writeFile(out.filePath(QStringLiteral("Icon.ico")), icoBytes(iconSizes)) && bOk;
    return bOk ? 0 : 1;
}
