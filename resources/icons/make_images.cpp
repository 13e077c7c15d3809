// Draws the program's images (transport icons 1001-1005, program icon 3011, logo 1000, pointer
// 3044) as PNG files and writes the resource list that compiles them into the program.
// With a theme directory and an icon name it also writes the program icon for the desktop's icon theme.
// Usage: rondelay_make_images <output directory> [<theme directory> <icon name>]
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

// Creates the clear canvas the icon drawers paint on. QImage leaves new pixels uninitialised, so
// without the fill the unpainted corners would show whatever was in memory.
QImage Blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The transport glyphs share one look: a deep blue body lit from the top, a dark outline.
void FillGlyph(QPainter& p, const QPainterPath& path, int size) {
    // The gradient runs over the image height, not the glyph's own bounds, so shapes of different
    // heights have the same shade on the same pixel row.
    QLinearGradient body(0, 0, 0, size);
    body.setColorAt(0.0, QColor(120, 170, 255));
    body.setColorAt(0.45, QColor(30, 80, 200));
    body.setColorAt(1.0, QColor(10, 30, 110));
    p.setPen(QPen(QColor(5, 15, 60), size / 24.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(body);
    p.drawPath(path);
}

// One vertical side and a tip halfway up the other side: (4, 7, 15, 25, true) gives (4, 7), (15,
// 16), (4, 25). The flag only picks the tip's side; left stays below right either way.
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

// The corner radius follows the width, so a bar 4 wide gets corners of 1 and one 6 wide gets 1.5.
QPainterPath Bar(double left, double top, double width, double height) {
    QPainterPath path;
    path.addRoundedRect(left, top, width, height, width / 4, width / 4);
    return path;
}

// Collects the glyph's parts in one path and paints them in a single call, so they share one body
// and gradient. An id outside 1001 to 1005 leaves the path empty and the image transparent.
QImage TransportIcon(int id) {
    const int s = 32;
    QImage image = Blank(s, s);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    switch (id) {
        case 1001:  // Cue: on to the next position
            path.addPath(Triangle(4, 7, 15, 25, true));
            // Starts at 14 while the first triangle ends at 15, so the tip runs into this one and
            // the two arrows join.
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
    // QPainterPath fills odd-even by default, which would leave a hole where the two triangles
    // overlap.
    path.setFillRule(Qt::WindingFill);
    FillGlyph(p, path, s);
    return image;
}

// A sine-like trace used by the icon and the logo.
QPainterPath Wave(double left, double width, double middle, double amplitude, double cycles) {
    QPainterPath path;
    // The loop includes both ends, so the trace has 201 points and its last one lies exactly at
    // left + width.
    const int steps = 200;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        // Rises from 0 at the left end to 1 in the middle and back to 0, so the trace fades into
        // the middle line at both ends.
        const double envelope = std::sin(t * M_PI);
        // Subtracts because y grows downwards. For the icon (middle 32, amplitude 16, 2.5 cycles)
        // at t = 0.5 both sines are 1, so y is 16, the highest point.
        const double y = middle - amplitude * envelope * std::sin(t * cycles * 2 * M_PI);
        if (i == 0) {
            // The path must begin with a move; a line added to an empty path would start from (0,
            // 0).
            path.moveTo(left + t * width, y);
        } else {
            path.lineTo(left + t * width, y);
        }
    }
    return path;
}

// The program icon on a 64-unit square: a blue disc lit from the upper left, a golden wave across
// it and a gloss spot. The window icon, the theme's PNG sizes and its scalable SVG all come from
// this one description, so they cannot drift apart.
struct GradientStop {
    // Fraction of the gradient radius: 0 at the light's centre, 1 at kDiscLightRadius. The SVG
    // uses it unchanged as the stop offset.
    double at;
    QColor color;
};
// Side of the design square. Being a double, it keeps s / kIconUnits fractional: 16 pixels give
// 0.25, not 0. ProgramIconSvg writes the same 64 literally in its viewBox, so the two must change
// together.
constexpr double kIconUnits = 64;
const QRectF kDisc(3, 3, 58, 58);
const QPointF kDiscLight(24, 20);
// The disc's farthest edge point is about 43.4 units from the light (14.4 to the disc's centre
// plus its radius of 29), so 44 spreads the stops over the whole disc.
constexpr double kDiscLightRadius = 44;
const GradientStop kDiscStops[] = {
    {0.0, QColor(90, 140, 255)},
    {0.7, QColor(20, 50, 150)},
    {1.0, QColor(8, 18, 70)},
};
const QColor kDiscEdge(4, 10, 40);
constexpr double kDiscEdgeWidth = 2;
const QColor kWaveColor(255, 210, 60);
constexpr double kWaveWidth = 4;
const QColor kGloss(255, 255, 255, 90);
const QRectF kGlossRect(14, 8, 26, 12);

// Spans x 10 to 54 around y 32. Both the painted icon and the SVG take their wave from here.
QPainterPath IconWave() {
    return Wave(10, 44, 32, 16, 2.5);
}

QImage ProgramIcon(int s) {
    QImage image = Blank(s, s);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything after this is in design units, pen widths included: at 32 pixels the 2-unit edge
    // becomes 1 pixel wide.
    p.scale(s / kIconUnits, s / kIconUnits);
    QRadialGradient disc(kDiscLight, kDiscLightRadius);
    for (const GradientStop& stop : kDiscStops) disc.setColorAt(stop.at, stop.color);
    p.setPen(QPen(kDiscEdge, kDiscEdgeWidth));
    p.setBrush(disc);
    p.drawEllipse(kDisc);
    p.setPen(QPen(kWaveColor, kWaveWidth, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    // Without this the wave would be filled with the disc's gradient, as painting a path also
    // fills an open one.
    p.setBrush(Qt::NoBrush);
    p.drawPath(IconWave());
    p.setPen(Qt::NoPen);
    p.setBrush(kGloss);
    p.drawEllipse(kGlossRect);
    return image;
}

// Shortest text with at most two decimals: 2.50 becomes 2.5 and 44.00 becomes 44. The fixed format
// always has a decimal point, which stops the zero stripping, so 10.00 ends as 10 and not 1.
QString Number(double value) {
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    return text;
}

// Gives #rrggbb without the alpha, so a translucent colour needs a separate opacity attribute, as
// the gloss has.
QString Rgb(const QColor& color) {
    return color.name(QColor::HexRgb);
}

// Turns a bounding box into SVG's centre and radii: kDisc (3, 3, 58, 58) gives cx 32, cy 32, rx
// 29, ry 29.
QString Ellipse(const QRectF& box) {
    const QPointF centre = box.center();
    return QString("cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"")
        .arg(Number(centre.x()), Number(centre.y()), Number(box.width() / 2), Number(box.height() / 2));
}

// The same picture as ProgramIcon, as the desktop's scalable theme icon.
QString ProgramIconSvg() {
    QString svg;
    QTextStream out(&svg);
    // SVG paints in document order, so disc, wave and gloss must follow each other as in
    // ProgramIcon. userSpaceOnUse puts the gradient in the same 64-unit coordinates the painter
    // uses.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n"
        << "  <title>Rondelay</title>\n"
        << "  <defs>\n"
        << "    <radialGradient id=\"disc\" gradientUnits=\"userSpaceOnUse\" cx=\"" << Number(kDiscLight.x())
        << "\" cy=\"" << Number(kDiscLight.y()) << "\" r=\"" << Number(kDiscLightRadius) << "\">\n";
    for (const GradientStop& stop : kDiscStops) {
        out << "      <stop offset=\"" << Number(stop.at) << "\" stop-color=\"" << Rgb(stop.color) << "\"/>\n";
    }
    out << "    </radialGradient>\n"
        << "  </defs>\n"
        << "  <ellipse " << Ellipse(kDisc) << " fill=\"url(#disc)\" stroke=\"" << Rgb(kDiscEdge) << "\" stroke-width=\""
        << Number(kDiscEdgeWidth) << "\"/>\n";
    const QPainterPath wave = IconWave();
    out << "  <path fill=\"none\" stroke=\"" << Rgb(kWaveColor) << "\" stroke-width=\"" << Number(kWaveWidth)
        << "\" stroke-linecap=\"round\" stroke-linejoin=\"bevel\" d=\"";
    // Writes each element as a plain point, which holds because Wave builds its path from one move
    // and straight lines only; curve elements would need other commands. A line break comes before
    // every eighth point.
    for (int i = 0; i < wave.elementCount(); ++i) {
        const QPainterPath::Element e = wave.elementAt(i);
        out << (i == 0 ? "M" : (i % 8 == 0 ? "\n    L" : " L")) << Number(e.x) << ' ' << Number(e.y);
    }
    // The gloss colour's alpha goes out as its own attribute: 90 of 255 becomes 0.35.
    out << "\"/>\n"
        << "  <ellipse " << Ellipse(kGlossRect) << " fill=\"" << Rgb(kGloss) << "\" fill-opacity=\""
        << Number(kGloss.alphaF()) << "\"/>\n"
        << "</svg>\n";
    return svg;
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
    // Covers every pixel with opaque colour, which is why this image needs no clearing first.
    p.fillRect(0, 0, w, h, sky);
    // Faint traces behind the name, like an oscilloscope.
    p.setPen(QPen(QColor(120, 200, 255, 110), 1.5));
    p.drawPath(Wave(0, w, h / 2.0, 16, 7));
    p.setPen(QPen(QColor(255, 200, 80, 90), 1.2));
    p.drawPath(Wave(0, w, h / 2.0, 10, 11.5));
    QFont name("Times New Roman");
    // The hint picks a serif substitute where the named family is not installed. The size is set
    // in pixels so that the text fits the 47-pixel height at any screen resolution.
    name.setStyleHint(QFont::Serif);
    name.setPixelSize(34);
    name.setBold(true);
    name.setItalic(true);
    // Being 8 pixels narrower than the logo, this area centres the name 4 pixels left of the
    // middle.
    const QRect textArea(0, 0, w - 8, h);
    p.setFont(name);
    // The dark, translucent copy goes first, 2 pixels down and right, so that the gold text covers
    // it and leaves a shadow.
    p.setPen(QColor(0, 0, 30, 160));
    p.drawText(textArea.translated(2, 2), Qt::AlignCenter, "Rondelay/2");
    QLinearGradient gold(0, 6, 0, h - 6);
    gold.setColorAt(0.0, QColor(255, 245, 190));
    gold.setColorAt(0.5, QColor(255, 200, 40));
    gold.setColorAt(1.0, QColor(200, 120, 10));
    // Text is drawn with the pen, not the brush, so the gradient has to be the pen's brush.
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
    // Half-pixel offsets centre the 1-pixel line on the outermost pixels; on whole coordinates
    // antialiasing would smear it over two rows.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return image;
}

// The pointer: an arrow with a small note on its tail; the hot spot is the arrow's tip (1, 1).
QImage Pointer() {
    QImage image = Blank(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    // The tip sits one unit in from the corner, leaving room for the outline's half width of 0.6.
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
    // The stem rises from just inside the head's right edge, which is at 22, and the next line
    // hangs the flag from its top.
    p.drawLine(QPointF(21.5, 26), QPointF(21.5, 15));
    p.drawLine(QPointF(21.5, 15), QPointF(26, 18));
    return image;
}

// Reports a failure and returns false instead of stopping, so the caller can still write the
// remaining images.
bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

bool SaveText(const QString& text, const QString& path) {
    QFile file(path);
    // The write is tried only after a successful open. It returns -1 on error, so 0 bytes for an
    // empty text still counts as success.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// The icon theme's copies of the program icon: <theme>/<N>x<N>/apps/<name>.png and
// <theme>/scalable/apps/<name>.svg, laid out as they are installed.
bool SaveThemeIcons(const QString& theme, const QString& name) {
    bool ok = true;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString dir = QString("%1/%2x%2/apps").arg(theme).arg(size);
        // Creates missing parents and accepts an existing directory. The result is not tested
        // here, as saving into a missing directory fails and is reported by Save.
        QDir().mkpath(dir);
        // The call stands left of && so that it runs even after an earlier failure; the other way
        // round, one bad size would skip the rest. main uses the same order.
        ok = Save(ProgramIcon(size), dir + "/" + name + ".png") && ok;
    }
    QDir().mkpath(theme + "/scalable/apps");
    return SaveText(ProgramIconSvg(), theme + "/scalable/apps/" + name + ".svg") && ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before Logo draws text, as Qt's fonts need it. It also removes Qt's own options
    // from argc, so the check below counts only the program's arguments.
    QGuiApplication application(argc, argv);
    // Three would mean a theme directory without an icon name, so the two are accepted only
    // together.
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: rondelay_make_images <output directory> [<theme directory> <icon name>]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    bool ok = true;
    QStringList files;
    for (int id = 1001; id <= 1005; ++id) {
        const QString name = QString("icon%1.png").arg(id);
        ok = Save(TransportIcon(id), out + "/" + name) && ok;
        // Collects bare names, because the resource list lies in the same directory and its
        // entries are relative to it.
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
    // Theme icons are not added to files, so they stay out of the program's resources.
    if (argc == 4) ok = SaveThemeIcons(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) && ok;

    QFile list(out + "/rondelay_images.qrc");
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    // Declared after the file, so it is destroyed first and flushes its buffered text while the
    // file is still open.
    QTextStream text(&list);
    // With this prefix the program finds an image as, for example, :/rondelay/icon1001.png.
    text << "<RCC>\n  <qresource prefix=\"/rondelay\">\n";
    for (const QString& file : files) text << "    <file>" << file << "</file>\n";
    text << "  </qresource>\n</RCC>\n";
    // The list is written in full even when an image failed; only the exit status tells the build.
    return ok ? 0 : 1;
}
