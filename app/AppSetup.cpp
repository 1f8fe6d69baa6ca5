#include "app/AppSetup.h"

#include "app/Language.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QScreen>
#include <QStringList>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyleOptionComplex>
#include <QWidget>

namespace {
void installFontSubstitutions()
{
    // SimSun sets Latin letters and digits at half the width of a Chinese character, and the
    // window's boxes are sized for that: a baud rate fits its narrow list only with digits that
    // narrow. The CJK faces whose Latin is half-width come first; the proportional ones are the
    // last resort, for the Chinese text at least.
    QFont::insertSubstitutions(
        QStringLiteral("宋体"),
        {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei Mono"),
         QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Serif CJK SC"),
         QStringLiteral("WenQuanYi Zen Hei")});
}

// The platform's style with a drop-down button no wider than DropDownButtonWidth. The lists
// of the window are as narrow as the system they were drawn for made them, whose button is
// that wide; with a wider button a five-digit baud rate would be cut off.
// A text box's panel is drawn once per look and size and copied after that: it is two
// smoothed rounded rectangles, which cost more to draw than the text in them, and the channel
// boxes are drawn with every sample of the live view.
class NarrowDropDownStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (element != PE_PanelLineEdit || !frame || !painter || option->rect.isEmpty()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QString key = QStringLiteral("kt40-panel-%1-%2x%3-%4-%5-%6-%7-%8")
                                .arg(static_cast<uint>(option->state))
                                .arg(option->rect.width())
                                .arg(option->rect.height())
                                .arg(frame->lineWidth)
                                .arg(static_cast<int>(option->direction))
                                .arg(option->palette.cacheKey())
                                .arg(ratio)
                                .arg(widget ? widget->metaObject()->className() : "");
        // With a pixel around it: the smoothed edges reach a little beyond the rectangle.
        constexpr int Margin = 1;
        QPixmap panel;
        if (!QPixmapCache::find(key, &panel)) {
            const QSize size = option->rect.size() + QSize(2 * Margin, 2 * Margin);
            panel = QPixmap((QSizeF(size) * ratio).toSize());
            panel.setDevicePixelRatio(ratio);
            panel.fill(Qt::transparent);
            QStyleOptionFrame at = *frame;
            at.rect.moveTo(Margin, Margin);
            QPainter onPanel(&panel);
            QProxyStyle::drawPrimitive(element, &at, &onPanel, widget);
            onPanel.end();
            QPixmapCache::insert(key, panel);
        }
        painter->drawPixmap(option->rect.topLeft() - QPoint(Margin, Margin), panel);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                         SubControl sub, const QWidget *widget) const override
    {
        QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
        if (control != CC_ComboBox || !option ||
            (sub != SC_ComboBoxEditField && sub != SC_ComboBoxArrow))
            return rect;
        const int spare =
            QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget).width() -
            DropDownButtonWidth;
        if (spare <= 0)
            return rect;
        const bool leftToRight = option->direction != Qt::RightToLeft;
        if (sub == SC_ComboBoxEditField) {
            if (leftToRight)
                rect.setRight(rect.right() + spare);
            else
                rect.setLeft(rect.left() - spare);
        } else {
            if (leftToRight)
                rect.setLeft(rect.left() + spare);
            else
                rect.setRight(rect.right() - spare);
        }
        return rect;
    }
};
} // namespace

void installLookAndFeel()
{
    installFontSubstitutions();
    // The language chosen earlier, Chinese unless someone chose.
    AppLanguage::install(AppLanguage::installed());
    if (dynamic_cast<NarrowDropDownStyle *>(QApplication::style()))
        return;
    QStyle *base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new NarrowDropDownStyle(base));
}

static void registerResources()
{
    // The resource object lives in a static library; nothing else would pull it into the link.
    Q_INIT_RESOURCE(kt40app);
}

void initAppResources()
{
    static const bool registered = [] {
        registerResources();
        return true;
    }();
    Q_UNUSED(registered);
}

void layOutWithoutShaping(QWidget &widget)
{
    QFont font = widget.font();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    widget.setFont(font);
}

void centreOnScreen(QWidget &window)
{
    if (const QScreen *s = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        window.move(frame.topLeft());
    }
}
