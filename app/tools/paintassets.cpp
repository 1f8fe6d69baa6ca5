// Paints the splash picture (800 x 641) and the window icon (24 and 48 px) of the tool:
// a KT40 four-channel analog-input module on a DIN rail. Usage: kt40_paint_assets <folder>.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace
{

const QColor Navy(10, 28, 56);
const QColor Teal(12, 96, 112);
const QColor Housing(236, 238, 241);
const QColor HousingShade(196, 201, 208);
const QColor TerminalGreen(38, 128, 86);
const QColor Accent(0, 120, 212);

// Sizes are in pixels, not points, so the layout keeps its proportions whatever resolution the
// platform reports. The cast is there because setWeight takes the enum in Qt 6.
QFont font(const QString &family, int pixelSize, int weight = QFont::Normal)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Layers a halo, a shaded body and a label, in that order: the label starts 9 px right of the
// centre, inside the halo's 11 px, so it has to be painted last. The painter keeps the pen, brush
// and font set here, so callers set their own afterwards.
void drawLed(QPainter &p, QPointF centre, QColor colour, const QString &label)
{
    QRadialGradient glow(centre, 11);
    glow.setColorAt(0, QColor(colour.red(), colour.green(), colour.blue(), 150));
    glow.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, 11, 11);
    QRadialGradient body(centre - QPointF(1.2, 1.2), 4.5);
    body.setColorAt(0, colour.lighter(170));
    body.setColorAt(1, colour);
    p.setBrush(body);
    p.drawEllipse(centre, 4, 4);
    p.setPen(QColor(220, 228, 240));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 9, QFont::DemiBold));
    p.drawText(QRectF(centre.x() + 9, centre.y() - 7, 40, 14), Qt::AlignLeft | Qt::AlignVCenter,
               label);
}

// One pluggable terminal block with n screw terminals and their labels.
void drawTerminalBlock(QPainter &p, QRectF r, const QStringList &labels, bool labelsAbove)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, TerminalGreen.lighter(125));
    g.setColorAt(1, TerminalGreen.darker(125));
    p.setPen(QPen(TerminalGreen.darker(170), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 3, 3);
    const int n = static_cast<int>(labels.size());
    // Screws share the width evenly, each in the middle of its slot. The 198 px top block with 8
    // labels has a pitch of 24.75 px and its first screw 12.375 px from the left edge; the bottom
    // block with 5 labels has 39.6 px. An empty list draws the bare block.
    const qreal pitch = r.width() / n;
    for (int i = 0; i < n; ++i) {
        const QPointF c(r.left() + pitch * (i + 0.5), r.center().y());
        QRadialGradient screw(c - QPointF(1.5, 1.5), 7);
        screw.setColorAt(0, QColor(245, 245, 245));
        screw.setColorAt(1, QColor(140, 146, 152));
        p.setPen(QPen(QColor(90, 96, 102), 0.8));
        p.setBrush(screw);
        p.drawEllipse(c, 6.2, 6.2);
        p.setPen(QPen(QColor(70, 74, 80), 1.6));
        p.drawLine(c + QPointF(-3.6, 0), c + QPointF(3.6, 0));
        p.setPen(QColor(70, 76, 86));
        p.setFont(font(QStringLiteral("DejaVu Sans"), 8, QFont::DemiBold));
        // One pitch wide, so a label stays centred on its screw. The 13 px box starts 15 px above
        // the block or 2 px below it, which leaves a 2 px gap either way.
        const QRectF text(c.x() - pitch / 2, labelsAbove ? r.top() - 15 : r.bottom() + 2, pitch,
                          13);
        p.drawText(text, Qt::AlignCenter, labels[i]);
    }
}

// Shades a 34 px high rail from top to bottom and punches a slot every 56 px. The limit of right -
// 30 keeps a 26 px slot more than 4 px clear of the end: from 430 to 800 the slots start at 448,
// 504 and so on to 728, and 784 is refused.
void drawDinRail(QPainter &p, qreal y, qreal left, qreal right)
{
    QLinearGradient g(0, y, 0, y + 34);
    g.setColorAt(0, QColor(210, 214, 220));
    g.setColorAt(0.15, QColor(250, 251, 252));
    g.setColorAt(0.5, QColor(168, 174, 182));
    g.setColorAt(0.85, QColor(228, 231, 235));
    g.setColorAt(1, QColor(120, 126, 134));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(QRectF(left, y, right - left, 34));
    p.setBrush(QColor(60, 66, 76, 200));
    for (qreal x = left + 18; x < right - 30; x += 56)
        p.drawRoundedRect(QRectF(x, y + 12, 26, 10), 5, 5);
}

// Paints from back to front, since a later shape covers an earlier one. Positions hang on the
// edges of body but the distances are fixed pixels, so the layout suits a body of about 230 x 500;
// a much smaller one would make the parts overlap.
void drawModule(QPainter &p, QRectF body)
{
    // Shadow on the panel behind.
    QPainterPath shadow;
    shadow.addRoundedRect(body.translated(14, 16), 10, 10);
    p.fillPath(shadow, QColor(0, 0, 0, 70));

    // Housing with its rounded shoulders.
    QLinearGradient side(body.topLeft(), body.topRight());
    side.setColorAt(0, HousingShade);
    side.setColorAt(0.08, Housing);
    side.setColorAt(0.9, Housing);
    side.setColorAt(1, HousingShade.darker(110));
    p.setPen(QPen(QColor(150, 156, 166), 1.2));
    p.setBrush(side);
    p.drawRoundedRect(body, 10, 10);

    // Terminal blocks at the top and bottom.
    const QRectF top(body.left() + 16, body.top() + 30, body.width() - 32, 28);
    drawTerminalBlock(p, top,
                      {QStringLiteral("1+"), QStringLiteral("1-"), QStringLiteral("2+"),
                       QStringLiteral("2-"), QStringLiteral("3+"), QStringLiteral("3-"),
                       QStringLiteral("4+"), QStringLiteral("4-")},
                      true);
    const QRectF bottom(body.left() + 16, body.bottom() - 58, body.width() - 32, 28);
    drawTerminalBlock(p, bottom,
                      {QStringLiteral("24V"), QStringLiteral("0V"), QStringLiteral("A"),
                       QStringLiteral("B"), QStringLiteral("SG")},
                      false);

    // Front panel.
    const QRectF panel(body.left() + 22, body.top() + 82, body.width() - 44, body.height() - 176);
    QLinearGradient pg(panel.topLeft(), panel.bottomLeft());
    pg.setColorAt(0, QColor(32, 48, 72));
    pg.setColorAt(1, QColor(18, 28, 46));
    p.setPen(QPen(QColor(12, 18, 30), 1));
    p.setBrush(pg);
    p.drawRoundedRect(panel, 6, 6);

    p.setPen(Qt::white);
    p.setFont(font(QStringLiteral("DejaVu Sans"), 30, QFont::Bold));
    p.drawText(QRectF(panel.left() + 14, panel.top() + 10, panel.width() - 28, 38),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KT40"));
    p.setPen(QColor(140, 190, 240));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 10, QFont::DemiBold));
    p.drawText(QRectF(panel.left() + 14, panel.top() + 48, panel.width() - 28, 14),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("4 × ANALOG IN  ·  RS-485"));
    p.setPen(QPen(QColor(0, 120, 212), 2));
    p.drawLine(QPointF(panel.left() + 14, panel.top() + 70),
               QPointF(panel.right() - 14, panel.top() + 70));

    drawLed(p, QPointF(panel.left() + 24, panel.top() + 92), QColor(60, 220, 90),
            QStringLiteral("PWR"));
    drawLed(p, QPointF(panel.left() + 24, panel.top() + 116), QColor(60, 220, 90),
            QStringLiteral("RUN"));
    drawLed(p, QPointF(panel.left() + 24, panel.top() + 140), QColor(255, 176, 32),
            QStringLiteral("COM"));
    // ch counts from 0 and the label from 1, so ch == 2 is CH3, painted dull grey while the others
    // are cyan.
    for (int ch = 0; ch < 4; ++ch)
        drawLed(p, QPointF(panel.left() + 102, panel.top() + 92 + 24 * ch),
                ch == 2 ? QColor(70, 80, 90) : QColor(60, 200, 240),
                QStringLiteral("CH%1").arg(ch + 1));

    p.setPen(QColor(120, 134, 154));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 9));
    p.drawText(QRectF(panel.left() + 14, panel.bottom() - 24, panel.width() - 28, 14),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Modbus RTU  ADDR 1-255"));

    // Maker's mark moulded into the housing.
    p.setPen(QColor(120, 128, 140));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 12, QFont::Bold));
    // The panel ends 94 px above the body's lower edge and the bottom terminal block starts 58 px
    // above it. The mark takes 9 to 27 px of that 36 px gap.
    p.drawText(QRectF(body.left(), panel.bottom() + 9, body.width(), 18), Qt::AlignCenter,
               QStringLiteral("VELMORA"));
}

// The splash picture's words, in the window's two languages.
struct SplashTexts {
    QString product;
    QString tool;
    QStringList facts;
};

const SplashTexts ChineseSplash{QStringLiteral("四通道模拟量输入模块"),
                                QStringLiteral("调试软件 · Modbus RTU · RS-485"),
                                {QStringLiteral("• 12 位 A/D，实时物理量读取"),
                                 QStringLiteral("• 量程上下限与满量程校准"),
                                 QStringLiteral("• 站地址、波特率、校验、停止位设置")}};
const SplashTexts EnglishSplash{
    QStringLiteral("4-channel analog input"),
    QStringLiteral("Commissioning · Modbus RTU · RS-485"),
    {QStringLiteral("• 12-bit A/D, live physical values"),
     QStringLiteral("• Range limits and full-scale calibration"),
     QStringLiteral("• Station address, baud rate, parity, stop bits")}};

QImage paintSplash(const SplashTexts &texts)
{
    // QImage leaves its pixels uninitialised, so the background fill over the whole rectangle has
    // to come before the rest.
    QImage image(800, 641, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient bg(0, 0, 800, 641);
    bg.setColorAt(0, Navy);
    bg.setColorAt(1, Teal);
    p.fillRect(image.rect(), bg);

    // Faint circuit traces.
    p.setPen(QPen(QColor(255, 255, 255, 18), 1.4));
    // Each trace runs level, drops 40 px at 45 degrees and runs on to a dot at x 430. The drop
    // starts 17 px further right per trace, from 120 to 256, and the last dot lies at y 624,
    // inside the 641 px height.
    for (int i = 0; i < 9; ++i) {
        const qreal y = 40 + i * 68;
        QPainterPath trace(QPointF(0, y));
        trace.lineTo(120 + i * 17, y);
        trace.lineTo(160 + i * 17, y + 40);
        trace.lineTo(430, y + 40);
        p.drawPath(trace);
        p.setBrush(QColor(255, 255, 255, 26));
        p.drawEllipse(QPointF(430, y + 40), 3, 3);
        // drawPath fills even an open path with the current brush, so the dot's brush must not
        // reach the next trace.
        p.setBrush(Qt::NoBrush);
    }
    // A soft light behind the module, whose centre is also at x 600. Beyond 330 px the gradient
    // stays at alpha 0, so filling the whole picture changes nothing out there.
    QRadialGradient light(QPointF(600, 260), 330);
    light.setColorAt(0, QColor(120, 200, 255, 60));
    light.setColorAt(1, QColor(120, 200, 255, 0));
    p.fillRect(image.rect(), light);

    drawDinRail(p, 300, 430, 800);
    drawModule(p, QRectF(485, 70, 230, 500));

    // Product name and key facts.
    const QString cjk = QStringLiteral("WenQuanYi Zen Hei");
    p.setPen(QColor(150, 200, 245));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 16, QFont::Bold));
    p.drawText(QPointF(48, 92), QStringLiteral("VELMORA"));
    p.setPen(Qt::white);
    p.setFont(font(QStringLiteral("DejaVu Sans"), 86, QFont::Black));
    p.drawText(QPointF(42, 190), QStringLiteral("KT40"));
    p.setFont(font(cjk, 30));
    p.drawText(QPointF(48, 244), texts.product);
    p.setPen(QColor(190, 214, 236));
    p.setFont(font(cjk, 19));
    p.drawText(QPointF(48, 282), texts.tool);

    p.setPen(QPen(Accent, 3));
    p.drawLine(QPointF(48, 306), QPointF(190, 306));

    const QStringList ranges = {QStringLiteral("0~10V"), QStringLiteral("2~10V"),
                                QStringLiteral("0~20mA"), QStringLiteral("4~20mA")};
    p.setFont(font(QStringLiteral("DejaVu Sans"), 15, QFont::DemiBold));
    qreal x = 48;
    for (const QString &r : ranges) {
        // Measured with the font set just before the loop, which must stay the one the text is
        // drawn in. The 24 px are 12 px of padding on each side; the corner radius of 16 is half
        // the height, which gives round ends.
        const qreal w = p.fontMetrics().horizontalAdvance(r) + 24;
        p.setPen(QPen(QColor(120, 190, 255, 180), 1.4));
        p.setBrush(QColor(255, 255, 255, 22));
        p.drawRoundedRect(QRectF(x, 330, w, 32), 16, 16);
        p.setPen(Qt::white);
        p.drawText(QRectF(x, 330, w, 32), Qt::AlignCenter, r);
        x += w + 10;
    }

    p.setPen(QColor(200, 220, 238));
    p.setFont(font(cjk, 17));
    const QStringList &facts = texts.facts;
    for (int i = 0; i < facts.size(); ++i)
        p.drawText(QPointF(52, 410 + i * 34), facts[i]);

    p.setPen(QColor(150, 176, 200));
    p.setFont(font(QStringLiteral("DejaVu Sans"), 12));
    p.drawText(QPointF(48, 610), QStringLiteral("DIN-rail mount  ·  24 V DC  ·  IP20"));
    return image;
}

// Drawn on a 48 x 48 grid and scaled to the size asked for, so one set of coordinates serves both
// icons. At 24 px everything halves: a channel light's radius of 1.7 becomes 0.85 px.
QImage paintIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // New pixels are uninitialised here too; the clear fill also keeps the corners outside the
    // rounded square transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // 48.0 forces a floating-point division; with integers 24 / 48 would be 0 and nothing would
    // show.
    p.scale(size / 48.0, size / 48.0);

    QLinearGradient bg(0, 0, 48, 48);
    bg.setColorAt(0, QColor(0, 104, 190));
    bg.setColorAt(1, QColor(8, 56, 112));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(1, 1, 46, 46), 9, 9);

    // Module body with its green terminal strips and four channel lights.
    p.setBrush(Housing);
    p.drawRoundedRect(QRectF(11, 5, 26, 38), 4, 4);
    p.setBrush(TerminalGreen);
    p.drawRect(QRectF(13, 8, 22, 7));
    p.drawRect(QRectF(13, 33, 22, 7));
    p.setBrush(QColor(24, 36, 58));
    p.drawRect(QRectF(14, 17, 20, 14));
    const QColor lights[] = {QColor(60, 220, 90), QColor(60, 200, 240), QColor(60, 200, 240),
                             QColor(255, 176, 32)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(lights[i]);
        p.drawEllipse(QPointF(17.5 + i * 4.4, 27), 1.7, 1.7);
    }
    p.setPen(Qt::white);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(7);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(14, 17, 20, 8), Qt::AlignCenter, QStringLiteral("KT40"));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    // Painting needs fonts, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable has to be set before it. A
    // value already in the environment is kept.
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because Qt takes its own options, such as
    // -platform, out of argc first.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <assets folder>\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // save takes the format from the file suffix and does not create the folder. The chain stops
    // at the first failure: files written before it stay, later ones are not painted, and the exit
    // code is 1.
    const bool ok = paintSplash(ChineseSplash).save(dir + QStringLiteral("/splash.png")) &&
                    paintSplash(EnglishSplash).save(dir + QStringLiteral("/splash-en.png")) &&
                    paintIcon(24).save(dir + QStringLiteral("/icon24.png")) &&
                    paintIcon(48).save(dir + QStringLiteral("/icon48.png"));
    return ok ? 0 : 1;
}
