// Draws the program's images (transport icons 1001-1005, program icon 3011, logo 1000, pointer
// 3044) as PNG files and writes the resource list that compiles them into the program.
// Usage: rondelay_make_images <output directory>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include <cstdio>

namespace {

QImage Blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The transport glyphs share one look: a deep blue body lit from the top, a dark outline.
void FillGlyph(QPainter& p, const QPainterPath& path, int size) {
    QLinearGradient body(0, 0, 0, size);
    body.setColorAt(0.0, QColor(120, 170, 255));
    body.setColorAt(0.45, QColor(30, 80, 200));
    body.setColorAt(1.0, QColor(10, 30, 110));
    p.setPen(QPen(QColor(5, 15, 60), size / 24.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(body);
    p.drawPath(path);
}

QPainterPath Triangle(double left, double top, double right, double bottom, bool pointsRight) {
    QPainterPath path;
    const double middle = (top + bottom) / 2;
    if (pointsRight) {
        path.moveTo(left, top);
        path.lineTo(right, middle);
        path.lineTo(left, bottom);
    } else {
        path.moveTo(right, top);
        path.lineTo(left, middle);
        path.lineTo(right, bottom);
    }
    path.closeSubpath();
    return path;
}

QPainterPath Bar(double left, double top, double width, double height) {
    QPainterPath path;
    path.addRoundedRect(left, top, width, height, width / 4, width / 4);
    return path;
}

QImage TransportIcon(int id) {
    const int s = 32;
    QImage image = Blank(s, s);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    switch (id) {
        case 1001:  // Cue: on to the next position
            path.addPath(Triangle(4, 7, 15, 25, true));
            path.addPath(Triangle(14, 7, 25, 25, true));
            path.addPath(Bar(25, 7, 4, 18));
            break;
        case 1002:  // Pause
            path.addPath(Bar(8, 6, 6, 20));
            path.addPath(Bar(18, 6, 6, 20));
            break;
        case 1003:  // Play
            path.addPath(Triangle(9, 5, 26, 27, true));
            break;
        case 1004:  // Review: back one position
            path.addPath(Bar(3, 7, 4, 18));
            path.addPath(Triangle(7, 7, 18, 25, false));
            path.addPath(Triangle(17, 7, 28, 25, false));
            break;
        case 1005:  // Stop
            path.addRoundedRect(7, 7, 18, 18, 3, 3);
            break;
        default:
            break;
    }
    path.setFillRule(Qt::WindingFill);
    FillGlyph(p, path, s);
    return image;
}

// A sine-like trace used by the icon and the logo.
QPainterPath Wave(double left, double width, double middle, double amplitude, double cycles) {
    QPainterPath path;
    const int steps = 200;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double envelope = std::sin(t * M_PI);
        const double y = middle - amplitude * envelope * std::sin(t * cycles * 2 * M_PI);
        if (i == 0) {
            path.moveTo(left + t * width, y);
        } else {
            path.lineTo(left + t * width, y);
        }
    }
    return path;
}

QImage ProgramIcon(int s) {
    QImage image = Blank(s, s);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(s / 64.0, s / 64.0);
    QRadialGradient disc(24, 20, 44);
    disc.setColorAt(0.0, QColor(90, 140, 255));
    disc.setColorAt(0.7, QColor(20, 50, 150));
    disc.setColorAt(1.0, QColor(8, 18, 70));
    p.setPen(QPen(QColor(4, 10, 40), 2));
    p.setBrush(disc);
    p.drawEllipse(QRectF(3, 3, 58, 58));
    p.setPen(QPen(QColor(255, 210, 60), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Wave(10, 44, 32, 16, 2.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(QRectF(14, 8, 26, 12));
    return image;
}

QImage Logo() {
    const int w = 334, h = 47;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(16, 34, 110));
    sky.setColorAt(0.55, QColor(30, 70, 180));
    sky.setColorAt(1.0, QColor(6, 14, 60));
    p.fillRect(0, 0, w, h, sky);
    // Faint traces behind the name, like an oscilloscope.
    p.setPen(QPen(QColor(120, 200, 255, 110), 1.5));
    p.drawPath(Wave(0, w, h / 2.0, 16, 7));
    p.setPen(QPen(QColor(255, 200, 80, 90), 1.2));
    p.drawPath(Wave(0, w, h / 2.0, 10, 11.5));
    QFont name("Times New Roman");
    name.setStyleHint(QFont::Serif);
    name.setPixelSize(34);
    name.setBold(true);
    name.setItalic(true);
    const QRect textArea(0, 0, w - 8, h);
    p.setFont(name);
    p.setPen(QColor(0, 0, 30, 160));
    p.drawText(textArea.translated(2, 2), Qt::AlignCenter, "Rondelay/2");
    QLinearGradient gold(0, 6, 0, h - 6);
    gold.setColorAt(0.0, QColor(255, 245, 190));
    gold.setColorAt(0.5, QColor(255, 200, 40));
    gold.setColorAt(1.0, QColor(200, 120, 10));
    p.setPen(QPen(QBrush(gold), 1));
    p.drawText(textArea, Qt::AlignCenter, "Rondelay/2");
    QFont small("Helvetica");
    small.setStyleHint(QFont::SansSerif);
    small.setPixelSize(10);
    small.setBold(true);
    p.setFont(small);
    p.setPen(QColor(200, 220, 255));
    p.drawText(QRect(0, 0, w - 6, h - 3), Qt::AlignRight | Qt::AlignBottom, "MOD player");
    p.setPen(QPen(QColor(180, 200, 255), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return image;
}

// The pointer: an arrow with a small note on its tail; the hot spot is the arrow's tip (1, 1).
QImage Pointer() {
    QImage image = Blank(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 19);
    arrow.lineTo(5.5, 14.5);
    arrow.lineTo(9, 22);
    arrow.lineTo(12, 20.5);
    arrow.lineTo(8.5, 13.5);
    arrow.lineTo(14.5, 13.5);
    arrow.closeSubpath();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.setPen(QPen(QColor(10, 30, 120), 1.6));
    p.setBrush(QColor(30, 80, 200));
    p.drawEllipse(QRectF(16, 24, 6, 4.5));
    p.drawLine(QPointF(21.5, 26), QPointF(21.5, 15));
    p.drawLine(QPointF(21.5, 15), QPointF(26, 18));
    return image;
}

bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: rondelay_make_images <output directory>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    bool ok = true;
    QStringList files;
    for (int id = 1001; id <= 1005; ++id) {
        const QString name = QString("icon%1.png").arg(id);
        ok = Save(TransportIcon(id), out + "/" + name) && ok;
        files << name;
    }
    ok = Save(ProgramIcon(32), out + "/icon3011.png") && ok;
    ok = Save(ProgramIcon(64), out + "/icon3011_64.png") && ok;
    ok = Save(Logo(), out + "/logo1000.png") && ok;
    ok = Save(Pointer(), out + "/pointer3044.png") && ok;
    files << "icon3011.png"
          << "icon3011_64.png"
          << "logo1000.png"
          << "pointer3044.png";

    QFile list(out + "/rondelay_images.qrc");
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream text(&list);
    text << "<RCC>\n  <qresource prefix=\"/rondelay\">\n";
    for (const QString& file : files) text << "    <file>" << file << "</file>\n";
    text << "  </qresource>\n</RCC>\n";
    return ok ? 0 : 1;
}
