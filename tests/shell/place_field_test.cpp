// The song place field: it looks as the label it stands for would, and repaints only the pixels
// a new text changes, nothing at all for the same text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <vector>

#include "shell/place_field.h"
#include "ui/window_utils.h"

namespace rdl::test {
namespace {

// The rectangles of the paint events a widget receives.
class PaintLog : public QObject {
public:
    // The filter sees each event before the widget does and passes it on, so the widget still
    // paints normally.
    explicit PaintLog(QWidget* watched) { watched->installEventFilter(this); }
    std::vector<QRect> rects;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        return QObject::eventFilter(watched, event);
    }
};

// A grey panel in the main window's font, shown, with a field and a label of the same place.
class PlaceFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel.setFont(PmFont("8.Helv"));
        QPalette colours = panel.palette();
        // Set on the panel alone, so the field and the label have to pick up font and colours from
        // their parent.
        colours.setColor(QPalette::Window, QColor(203, 203, 203));
        colours.setColor(QPalette::WindowText, QColor(0, 0, 255));
        panel.setPalette(colours);
        panel.setAutoFillBackground(true);
        panel.resize(200, 60);
    }

    static void Pump() {
        // Handling one event can post another, such as a repaint after an update request, so a
        // single pass might leave work pending.
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }

    // Owns the fields created on it, so tests that do not delete theirs leave nothing behind.
    QWidget panel;
};

TEST_F(PlaceFieldTest, DrawsWhatALabelWithTheSameFontColoursAndAlignmentDraws) {
    struct Case {
        const char* text;
        Qt::Alignment alignment;
        QRect geometry;
    };
    const Case cases[] = {
        {"00", Qt::AlignRight, QRect(10, 10, 20, 14)},   {"07", Qt::AlignRight, QRect(10, 10, 20, 14)},
        {"127", Qt::AlignRight, QRect(10, 10, 20, 14)},  {"/30", Qt::AlignLeft, QRect(40, 10, 24, 14)},
        {"/120", Qt::AlignLeft, QRect(40, 10, 24, 14)},  {"", Qt::AlignLeft, QRect(40, 10, 24, 14)},
        {"64", Qt::AlignHCenter, QRect(70, 30, 40, 12)},
    };
    for (const Case& c : cases) {
        const Qt::Alignment alignment = c.alignment | Qt::AlignVCenter;
        // Both start with "x" and get the real text after their geometry, so the comparison covers
        // a changed text and not just the one given at construction.
        auto* field = new PlaceField("x", alignment, &panel);
        auto* label = new QLabel("x", &panel);
        // Otherwise QLabel would guess from the text whether it is rich text.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(alignment);
        label->setAutoFillBackground(true);
        field->setGeometry(c.geometry);
        label->setGeometry(c.geometry);
        field->setText(c.text);
        label->setText(c.text);
        // Both images are brought to one format without alpha, so that the comparison is about
        // colours alone.
        const QImage drawn = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(drawn, expected) << '"' << c.text << '"';
        if (*c.text != '\0') {
            // The ink area must lie inside the field, or a repaint limited to it would miss
            // pixels. An empty text has no ink, so its area must be empty.
            EXPECT_FALSE(field->InkArea(c.text).isEmpty()) << c.text;
            EXPECT_TRUE(field->rect().contains(field->InkArea(c.text))) << c.text;
        } else {
            EXPECT_TRUE(field->InkArea(c.text).isEmpty());
        }
        delete field;
        delete label;
    }
}

TEST_F(PlaceFieldTest, RepaintsOnlyThePixelsANewTextChanges) {
    auto* field = new PlaceField("00", Qt::AlignRight | Qt::AlignVCenter, &panel);
    field->setGeometry(10, 10, 24, 14);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Lets the first paints of the newly shown window pass before the log starts; they would
    // otherwise count for the first step.
    Pump();
    PaintLog log(field);
    struct Step {
        const char* text;
        bool repaints;
    };
    // Each step starts from the text the one before it left, so the second "01" is the same text
    // again and must paint nothing.
    const Step steps[] = {{"00", false}, {"01", true}, {"01", false}, {"10", true}, {"127", true}, {"09", true}};
    QString shown = "00";
    for (const Step& step : steps) {
        log.rects.clear();
        // The old ink has to be wiped and the new ink drawn, so a repaint may cover both areas
        // together but nothing beyond them.
        const QRect changed = field->InkArea(shown) | field->InkArea(step.text);
        field->setText(step.text);
        Pump();
        EXPECT_EQ(field->text(), step.text);
        EXPECT_EQ(!log.rects.empty(), step.repaints) << shown.toStdString() << " -> " << step.text;
        for (const QRect& painted : log.rects) {
            EXPECT_TRUE(changed.contains(painted)) << shown.toStdString() << " -> " << step.text;
        }
        shown = step.text;
    }
    // A right-aligned text leaves the field's left edge alone (a caption may lie over it).
    EXPECT_GT(field->InkArea("127").left(), 0);
}

TEST_F(PlaceFieldTest, NewFontOrColoursDrawTheTextAgain) {
    auto* field = new PlaceField("42", Qt::AlignLeft | Qt::AlignVCenter, &panel);
    field->setGeometry(10, 10, 30, 14);
    const QImage blue = field->grab().toImage();
    QPalette colours = field->palette();
    colours.setColor(QPalette::WindowText, QColor(255, 0, 0));
    field->setPalette(colours);
    const QImage red = field->grab().toImage();
    EXPECT_NE(blue, red);
    bool anyRed = false;
    for (int y = 0; y < red.height(); ++y) {
        for (int x = 0; x < red.width(); ++x) {
            const QRgb pixel = red.pixel(x, y);
            // The limits let through only clear red: the panel's grey (203, 203, 203) has too much
            // green and blue, and the former blue (0, 0, 255) has no red.
            anyRed = anyRed || (qRed(pixel) > 200 && qBlue(pixel) < 80 && qGreen(pixel) < 80);
        }
    }
    EXPECT_TRUE(anyRed);
    QFont larger = field->font();
    larger.setPointSize(larger.pointSize() * 2);
    field->setFont(larger);
    EXPECT_GT(field->InkArea("42").height(), 0);
    // Compared with the red image, whose size and colours are unchanged, so only the larger font
    // can account for a difference.
    EXPECT_NE(field->grab().toImage(), red);
}

}  // namespace
}  // namespace rdl::test
