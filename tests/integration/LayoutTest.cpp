/*
 * Compares the main window, built on a fake platform, with a table that gives the kind, parent,
 * texts, place and look of its frames and controls. The fixture builds and shows a fresh window
 * for each test, and small helpers turn a table row into the value Qt should report, such as
 * pixels from twips or a font size taken from the enclosing frame. One test goes from the table to
 * the window and another from the window back to the table, so a control added or renamed on one
 * side alone fails. Other tests look at what the table cannot hold, such as whether texts can be
 * drawn and fit, where Tab goes and what a blinking caret repaints.
 */
#include "FakePlatform.h"
#include "app/AppSetup.h"
#include "app/frmMain.h"
#include "buildconfig.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTimerEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

namespace
{

// FixedList and EditableList are both a QComboBox and differ in whether the user may type into it.
// Frame rows have a second use: the helpers below look up a control's parent among them to find
// the size and visibility it takes from there.
enum Kind { Frame, Label, Button, TextBox, FixedList, EditableList, Monitor };

// The window's frames and controls: kind, parent, text (list entries joined by '|'), tooltip,
// place in twips, shown, "宋体" size (0: the parent's), bold, centred, highlighted caption.
struct Row {
    Kind kind;
    // Object name of the direct parent widget, "frmMain" for the window itself. Inside a frame it
    // must equal the name of a Frame row, or the lookups below treat the control as lying on the
    // window.
    const char *parent;
    const char *name;
    // For lists these are the entries, not the selected one, so the prompt of an editable list
    // does not appear here.
    const char16_t *text;
    const char16_t *tooltip;
    // Relative to the parent, as QWidget::geometry() is: Command8 with left 1215 stands 81 pixels
    // from the edge of Frame3, not of the window.
    struct {
        int left, top, width, height;
    } twips;
    // The control's own flag only: Command25 has true here although its frame, Frame6, is hidden.
    // onScreen() combines the two.
    bool shown;
    double pointSize;
    bool bold;
    // Compared for Label and TextBox rows only.
    bool centred;
    // Compared for Frame rows only, where false is a demand too: the caption must then differ from
    // the highlight colour.
    bool highlight;
};

// clang-format off
const Row Layout[] = {
    {Frame, "frmMain", "Frame1", u"通迅口", u"", {240, 840, 3810, 1095}, true, 9.0, false, false, false},
    {Frame, "frmMain", "Frame15", u"站地址", u"", {4560, 1080, 975, 810}, true, 10.5, false, false, false},
    {Frame, "frmMain", "Frame3", u"实时物理量", u"", {240, 2025, 2895, 2700}, true, 10.5, false, false, false},
    {Frame, "frmMain", "Frame2", u"满量程校准", u"(-12.8-12.7)", {3360, 2025, 3375, 900}, true, 10.5, false, false, true},
    {Frame, "frmMain", "Frame10", u"通道选择", u"", {6960, 2040, 1575, 810}, true, 10.5, false, false, true},
    {Frame, "frmMain", "Frame4", u"模拟量输入类型设置", u"", {3360, 3000, 3375, 825}, true, 10.5, false, false, true},
    {Frame, "frmMain", "Frame19", u"实时AD值（12Bit)", u"", {6960, 3600, 2895, 810}, true, 10.5, false, false, true},
    {Frame, "frmMain", "Frame9", u"物理量设置", u"", {3360, 3960, 3375, 1335}, true, 10.5, false, false, true},
    {Frame, "frmMain", "Frame5", u"站地址设置", u"", {6960, 4560, 2910, 855}, true, 10.5, false, false, false},
    {Frame, "frmMain", "Frame7", u"波特率", u"", {240, 4800, 2895, 855}, true, 10.5, false, false, false},
    {Frame, "frmMain", "Frame24", u"停止位", u"", {240, 5760, 2895, 855}, true, 10.5, false, false, false},
    {Frame, "frmMain", "Frame23", u"校验", u"", {3360, 5760, 3375, 795}, true, 10.5, false, false, false},
    {Frame, "frmMain", "Frame11", u"ID", u"", {6960, 5760, 2895, 810}, true, 10.5, false, false, false},
    {Frame, "frmMain", "Frame12", u"模拟量输入使能", u"", {10680, 4440, 3375, 825}, false, 10.5, false, false, true},
    {Frame, "frmMain", "Frame14", u"实时AD值（16Bit)协议1", u"", {10680, 5400, 2895, 810}, false, 10.5, false, false, true},
    {Frame, "frmMain", "Frame17", u"实时AD值（16Bit)协议2", u"", {10680, 6360, 2895, 810}, false, 10.5, false, false, true},
    {Frame, "frmMain", "Frame13", u"传感器输入使能", u"", {10680, 7440, 3375, 825}, false, 10.5, false, false, true},
    {Frame, "frmMain", "Frame8", u"传感器输入类型", u"", {10680, 8400, 2895, 855}, false, 10.5, false, false, false},
    {Frame, "frmMain", "Frame6", u"模块温度", u"", {10680, 9360, 3375, 735}, false, 10.5, false, false, false},
    {Label, "frmMain", "Label5", u"KT40 调试软件", u"", {225, 120, 9840, 615}, true, 27.75, true, true, false},
    {Button, "frmMain", "Command13", u"复位通信参数", u"在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1", {7080, 1080, 1335, 495}, true, 9.0, false, false, false},
    {Button, "frmMain", "Command59", u"重启模块", u"", {8520, 1080, 1335, 615}, true, 0, false, false, false},
    {Label, "frmMain", "MAV", u"0", u"", {6960, 3000, 2895, 495}, true, 18.0, false, true, false},
    {Button, "frmMain", "Command23", u"CLR", u"", {8730, 6720, 825, 330}, true, 0, false, false, false},
    {Monitor, "frmMain", "txtMonitor", u"", u"", {240, 6960, 9630, 1605}, true, 9.0, false, false, false},
    {TextBox, "frmMain", "CH5", u"", u"", {11295, 1440, 975, 375}, false, 0, false, true, false},
    {Button, "frmMain", "Command31", u"读取CH5", u"", {12390, 1440, 1335, 375}, false, 0, false, false, false},
    {TextBox, "frmMain", "CH6", u"", u"", {11280, 1890, 975, 375}, false, 0, false, true, false},
    {Button, "frmMain", "Command30", u"读取CH6", u"", {12390, 1890, 1335, 375}, false, 0, false, false, false},
    {TextBox, "frmMain", "CH7", u"", u"", {11280, 2340, 975, 375}, false, 0, false, true, false},
    {Button, "frmMain", "Command29", u"读取CH7", u"", {12390, 2340, 1335, 375}, false, 0, false, false, false},
    {TextBox, "frmMain", "CH8", u"", u"", {11280, 2790, 975, 375}, false, 0, false, true, false},
    {Button, "frmMain", "Command28", u"读取CH8", u"", {12390, 2805, 1335, 375}, false, 0, false, false, false},
    {FixedList, "Frame1", "ComboPort", u"", u"通信端口", {120, 240, 975, 300}, true, 9.0, false, false, false},
    {FixedList, "Frame1", "Combt", u"300|600|1200|2400|4800|9600|19200|38400|43000|56000|57600|115200", u"PC不支持43000波特率", {1200, 240, 1215, 330}, true, 10.5, false, false, false},
    {FixedList, "Frame1", "StopBit", u"1|2", u"PC端停止位不支持1.5位停止位", {2520, 240, 1215, 330}, true, 10.5, false, false, false},
    {Button, "Frame1", "cmdClosePort", u"关闭", u"", {480, 600, 555, 345}, true, 9.0, false, false, false},
    {Button, "Frame1", "cmdOpenPort", u"打开", u"", {1440, 585, 585, 345}, true, 9.0, false, false, false},
    {FixedList, "Frame1", "Parity", u"None|Odd|Even|MASK|SPACE", u"校验", {2520, 600, 1215, 330}, true, 10.5, false, false, false},
    {Button, "Frame1", "Command1", u"自动查找", u"请先关闭串口", {4200, 225, 1335, 735}, false, 0, false, false, false},
    {TextBox, "Frame15", "Slaveaddr", u"0", u"需要配置的设备的站地址，广播请用0", {105, 315, 735, 375}, true, 0, false, true, false},
    {TextBox, "Frame3", "CH1", u"", u"", {120, 315, 975, 375}, true, 0, false, true, false},
    {Button, "Frame3", "Command8", u"读取CH1", u"", {1215, 315, 1335, 375}, true, 0, false, false, false},
    {TextBox, "Frame3", "CH2", u"", u"", {105, 765, 975, 375}, true, 0, false, true, false},
    {Button, "Frame3", "Command9", u"读取CH2", u"", {1215, 765, 1335, 375}, true, 0, false, false, false},
    {TextBox, "Frame3", "CH3", u"", u"", {105, 1215, 975, 375}, true, 0, false, true, false},
    {Button, "Frame3", "Command10", u"读取CH3", u"", {1215, 1215, 1335, 375}, true, 0, false, false, false},
    {TextBox, "Frame3", "CH4", u"", u"", {105, 1665, 975, 375}, true, 0, false, true, false},
    {Button, "Frame3", "Command11", u"读取CH4", u"", {1215, 1680, 1335, 375}, true, 0, false, false, false},
    {Button, "Frame3", "Command12", u"读取所有", u"", {480, 2160, 1665, 375}, true, 10.5, false, false, false},
    {Button, "Frame2", "Command3", u"设置", u"", {120, 360, 855, 375}, true, 0, false, false, false},
    {TextBox, "Frame2", "just1", u"0", u"设置范围为(-128~127)", {1080, 360, 1215, 375}, true, 0, false, true, false},
    {Button, "Frame2", "Command2", u"读取", u"", {2400, 360, 855, 375}, true, 0, false, false, false},
    {FixedList, "Frame10", "CHx", u"CH1|CH2|CH3|CH4", u"先选择后操作", {120, 360, 1215, 330}, true, 10.5, false, false, false},
    {Button, "Frame4", "Command14", u"set all CH", u"", {2160, 0, 1095, 285}, true, 9.0, false, false, false},
    {Button, "Frame4", "Command41", u"设置", u"", {120, 375, 735, 375}, true, 0, false, false, false},
    {EditableList, "Frame4", "Analog_type1", u"0~10V|2~10V|0~20mA|4~20mA", u"", {960, 375, 1455, 330}, true, 10.5, false, false, false},
    {Button, "Frame4", "Command40", u"读取", u"", {2520, 375, 735, 375}, true, 0, false, false, false},
    {TextBox, "Frame19", "CH_data16BitSU", u"", u"读取前先选择通道和读取输取输入类型，否则显示的值将会不对", {105, 315, 1695, 375}, true, 0, false, true, false},
    {Button, "Frame19", "Command52", u"读取", u"", {1920, 315, 855, 375}, true, 0, false, false, false},
    {Button, "Frame9", "Command50", u"上限设置", u"", {120, 360, 1095, 375}, true, 10.5, false, false, false},
    {TextBox, "Frame9", "Conversion_H", u"", u"-3276.8~+3276.7", {1320, 360, 855, 375}, true, 0, false, true, false},
    {Button, "Frame9", "Command51", u"上限读取", u"", {2280, 360, 975, 375}, true, 10.5, false, false, false},
    {Button, "Frame9", "Command48", u"下限设置", u"", {120, 840, 1095, 375}, true, 10.5, false, false, false},
    {TextBox, "Frame9", "Conversion_L", u"", u"-3276.8~+3276.7", {1320, 840, 855, 375}, true, 0, false, true, false},
    {Button, "Frame9", "Command49", u"下限读取", u"", {2280, 840, 975, 375}, true, 10.5, false, false, false},
    {Button, "Frame5", "Command21", u"设置", u"", {75, 360, 855, 375}, true, 0, false, false, false},
    {TextBox, "Frame5", "fhGPRSaddr", u"", u"1~255", {1035, 360, 855, 375}, true, 0, false, true, false},
    {Button, "Frame5", "Command20", u"读取", u"", {1935, 360, 855, 375}, true, 0, false, false, false},
    {Button, "Frame7", "Command6", u"设置", u"", {120, 360, 735, 375}, true, 0, false, false, false},
    {FixedList, "Frame7", "bt", u"300|600|1200|2400|4800|9600|19200|38400|43000|56000|57600|115200", u"PC端不支持43000", {960, 360, 855, 330}, true, 10.5, false, false, false},
    {Button, "Frame7", "Command7", u"读取", u"", {1920, 360, 735, 375}, true, 0, false, false, false},
    {Button, "Frame24", "Command64", u"设置", u"", {120, 360, 735, 375}, true, 0, false, false, false},
    {FixedList, "Frame24", "usart_stop", u"1.0|1.5|2.0", u"PC端不支持1.5，可使用2.0停止位测试", {960, 360, 975, 330}, true, 10.5, false, false, false},
    {Button, "Frame24", "Command65", u"读取", u"", {2040, 360, 735, 375}, true, 0, false, false, false},
    {Button, "Frame23", "Command60", u"设置", u"", {120, 240, 735, 375}, true, 0, false, false, false},
    {FixedList, "Frame23", "usart_PS", u"NONE|ODD|EVEN|MASK|SPACE", u"", {960, 240, 1455, 330}, true, 10.5, false, false, false},
    {Button, "Frame23", "Command57", u"读取", u"", {2520, 240, 735, 375}, true, 0, false, false, false},
    {TextBox, "Frame11", "random_ID", u"", u"随机ID，会重复", {105, 315, 1695, 375}, true, 0, false, true, false},
    {Button, "Frame11", "Command58", u"读取", u"", {1920, 315, 855, 375}, true, 0, false, false, false},
    {Button, "Frame12", "Command15", u"set all CH", u"", {2160, 0, 1095, 285}, true, 9.0, false, false, false},
    {Button, "Frame12", "Command42", u"设置", u"", {120, 360, 855, 375}, true, 0, false, false, false},
    {EditableList, "Frame12", "CV_EN", u"关闭|开启", u"", {1080, 375, 1215, 330}, true, 10.5, false, false, false},
    {Button, "Frame12", "Command43", u"读取", u"", {2400, 375, 855, 375}, true, 0, false, false, false},
    {TextBox, "Frame14", "CH_data16Bit", u"", u"读取前先选择通道和读取输取输入类型，否则显示的值将会不对", {105, 315, 1695, 375}, true, 0, false, true, false},
    {Button, "Frame14", "Command47", u"读取", u"", {1920, 315, 855, 375}, true, 0, false, false, false},
    {TextBox, "Frame17", "CH_data16BitX2", u"", u"读取前先选择通道和读取输取输入类型，否则显示的值将会不对", {105, 315, 1695, 375}, true, 0, false, true, false},
    {Button, "Frame17", "Command46", u"读取", u"", {1920, 315, 855, 375}, true, 0, false, false, false},
    {Button, "Frame13", "Command45", u"设置", u"", {120, 375, 855, 375}, true, 0, false, false, false},
    {EditableList, "Frame13", "Sensor_EN", u"关闭|开启", u"", {1080, 375, 1215, 330}, true, 10.5, false, false, false},
    {Button, "Frame13", "Command44", u"读取", u"", {2400, 375, 855, 375}, true, 0, false, false, false},
    {Button, "Frame8", "Command26", u"设置", u"", {120, 360, 735, 375}, true, 0, false, false, false},
    {EditableList, "Frame8", "Array_type", u"PT100|PT1000|K|J|R|S|T|E|B|N", u"", {975, 360, 960, 330}, true, 10.5, false, false, false},
    {Button, "Frame8", "Command27", u"读取", u"", {2040, 360, 735, 375}, true, 0, false, false, false},
    {TextBox, "Frame6", "NtcTemp", u"", u"", {240, 240, 2055, 375}, true, 0, false, true, false},
    {Button, "Frame6", "Command25", u"读取", u"", {2400, 240, 855, 375}, true, 0, false, false, false},
};
// clang-format on

constexpr double WindowPointSize = 14.25;

// Converts twips to the pixels Qt lays out in, relative to the parent.
QRect pixels(const Row &row)
{
    // 15 twips make one pixel (1440 to the inch at 96 dpi), so Frame1's {240, 840, 3810, 1095}
    // becomes {16, 56, 254, 73}. The division is of integers: a value that is no multiple of 15
    // would lose its remainder.
    return {row.twips.left / 15, row.twips.top / 15, row.twips.width / 15, row.twips.height / 15};
}

// Follows Qt's font inheritance by hand: a size of the control's own wins, then that of its frame,
// then the window's. Command8 has 0 and lies in Frame3, which gives 10.5; Command59 has 0 and lies
// on the window, which gives 14.25.
double expectedPointSize(const Row &row)
{
    if (row.pointSize > 0)
        return row.pointSize;
    // A parent of "frmMain" matches no Frame row, so controls on the window itself fall through to
    // the window's size.
    for (const Row &frame : Layout)
        if (frame.kind == Frame && QLatin1String(frame.name) == QLatin1String(row.parent))
            return frame.pointSize;
    return WindowPointSize;
}

// Shown on the screen: shown itself and, inside a frame, the frame shown too.
bool onScreen(const Row &row)
{
    // One level is enough because the frames in the table lie directly on the window; a frame
    // inside a frame would need the search to go on upwards.
    for (const Row &frame : Layout)
        if (frame.kind == Frame && QLatin1String(frame.name) == QLatin1String(row.parent))
            return row.shown && frame.shown;
    return row.shown;
}

// Joins the entries in list order, so a changed order fails the comparison as a missing entry
// does. An empty list gives an empty text.
QString entries(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items.join(QLatin1Char('|'));
}

// The texts a row's widget shows, in the table's form.
QString shownText(const Row &row, QWidget *w)
{
    switch (row.kind) {
    case Frame:
        return static_cast<QGroupBox *>(w)->title();
    case Label:
        return static_cast<QLabel *>(w)->text();
    case Button:
        return static_cast<QPushButton *>(w)->text();
    case TextBox:
        return static_cast<QLineEdit *>(w)->text();
    case FixedList:
    // Both kinds of list are compared by their entries; what is selected or prompted is checked
    // apart in the test.
    case EditableList:
        return entries(static_cast<QComboBox *>(w));
    case Monitor:
        // The monitor box's contents are not compared here. A null QString equals the empty text
        // in its row.
        return QString();
    }
    return QString();
}

// Tells whether the widget's class is the one the row's kind stands for. qobject_cast gives null
// for another class, so a mismatch comes back as false.
bool hasKind(const Row &row, QWidget *w)
{
    switch (row.kind) {
    case Frame:
        return qobject_cast<QGroupBox *>(w) != nullptr;
    case Label:
        return qobject_cast<QLabel *>(w) != nullptr;
    case Button:
        return qobject_cast<QPushButton *>(w) != nullptr;
    case TextBox:
        return qobject_cast<QLineEdit *>(w) != nullptr;
    case FixedList:
    case EditableList: {
        auto *list = qobject_cast<QComboBox *>(w);
        // The class alone cannot tell the two list kinds apart, so the editable flag must agree
        // with the row in both directions.
        return list && list->isEditable() == (row.kind == EditableList);
    }
    case Monitor: {
        auto *box = qobject_cast<QPlainTextEdit *>(w);
        // The scroll bar policy belongs to the kind: a text box whose bar came and went with its
        // contents would not pass as the Monitor.
        return box && box->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    }
    }
    return false;
}

// Gives each test a window of its own, already shown, so that focus, texts and installed event
// filters do not carry over from one test to the next.
class LayoutTest : public ::testing::Test
{
protected:
    LayoutTest()
    {
        // Comes before the window is built, so that its controls are created with the
        // application's look already in place.
        installLookAndFeel();
        fp.serial.setOpenable({1});
        window = std::make_unique<frmMain>(platform);
        // Needed by the tests below: isVisible() is false for every child of a window that has not
        // been shown, and nothing would be painted.
        window->show();
    }

    // The order of these members matters. The platform is made from fp, and the window, declared
    // last, is destroyed first, while both still exist.
    FakePlatform fp;
    Platform platform = fp.platform();
    std::unique_ptr<frmMain> window;
};

// Walks the table and compares each row with the widget of that name. Differences are collected
// over the whole table, while a missing widget or parent ends the test, since the lines after it
// use the pointer.
TEST_F(LayoutTest, EveryControlAsTheTableSays)
{
    // Start-up selects entries only in the port panel's lists.
    const std::set<QString> selectedAtStartUp = {"ComboPort", "Combt", "StopBit", "Parity"};
    for (const Row &row : Layout) {
        SCOPED_TRACE(row.name);
        // The search goes through the frames too, so a control found here may still sit in the
        // wrong one; the parent's name is compared separately.
        auto *w = window->findChild<QWidget *>(QString::fromLatin1(row.name));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(hasKind(row, w));
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        // The row of ComboPort leaves its text empty because its entries are the ports found, not
        // a fixed list. Its other properties are compared as usual.
        if (QLatin1String(row.name) != QLatin1String("ComboPort")) {
            EXPECT_EQ(shownText(row, w), QString::fromUtf16(row.text));
        }
        EXPECT_EQ(w->toolTip(), QString::fromUtf16(row.tooltip));
        EXPECT_EQ(w->geometry(), pixels(row));
        // isVisible() also depends on the parents, so it is compared with onScreen() rather than
        // with the row's own flag.
        EXPECT_EQ(w->isVisible(), onScreen(row));
        // family() returns the name that was asked for, not the font that is drawn, so this holds
        // on a machine without that font. SongtiRendersChinese looks at the characters themselves.
        EXPECT_EQ(w->font().family(), QStringLiteral("宋体"));
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), expectedPointSize(row));
        EXPECT_EQ(w->font().bold(), row.bold);
        if (row.kind == Label || row.kind == TextBox) {
            // QLabel and QLineEdit have no common base class with alignment(), hence the two
            // casts. Only the horizontal centring bit is compared; the vertical alignment is left
            // free.
            const Qt::Alignment a = row.kind == Label ? static_cast<QLabel *>(w)->alignment()
                                                      : static_cast<QLineEdit *>(w)->alignment();
            EXPECT_EQ((a & Qt::AlignHCenter) != 0, row.centred);
        }
        if (row.kind == Frame) {
            const QColor caption = w->palette().color(QPalette::WindowText);
            EXPECT_EQ(caption == w->palette().color(QPalette::Highlight), row.highlight);
        }
        if (auto *list = qobject_cast<QComboBox *>(w);
            list && !selectedAtStartUp.count(list->objectName())) {
            // An index of -1 means that no entry is selected, so a list does not show a setting
            // before one was read or chosen.
            EXPECT_EQ(list->currentIndex(), -1);
        }
        if (row.kind == EditableList) {
            // The prompt is no entry of the list: it stands in the edit field while the index is
            // -1.
            EXPECT_EQ(static_cast<QComboBox *>(w)->currentText(), QStringLiteral("请选择"));
        }
    }
}

// The reverse of the test above: a control placed on the window or in a frame must have a row in
// the table, so adding one means adding its row too.
TEST_F(LayoutTest, NoNamedControlOutsideTheTable)
{
    std::set<QString> named;
    for (const Row &row : Layout)
        named.insert(QString::fromLatin1(row.name));
    for (QWidget *w : window->findChildren<QWidget *>()) {
        QWidget *parent = w->parentWidget();
        // Qt's own inner widgets, such as a list's edit field or the viewport of the monitor box,
        // have other parents and are passed over. A widget placed directly but given no name does
        // count, and fails because no row has an empty name.
        const bool placed = parent == window.get() || qobject_cast<QGroupBox *>(parent);
        if (placed) {
            EXPECT_TRUE(named.count(w->objectName())) << w->objectName().toStdString();
        }
    }
}

// Checks the title's colour and that what is hidden would not show inside its parent even if it
// were made visible.
TEST_F(LayoutTest, TitleAndMonitorHaveTheirLook)
{
    auto *title = window->findChild<QLabel *>("Label5");
    ASSERT_NE(title, nullptr);
    // The colour is asked for both palette groups, so the title stays blue when another window
    // becomes active.
    EXPECT_EQ(title->palette().color(QPalette::Active, QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(title->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(0, 0, 255));

    // Hidden controls lie outside the client area, Command1 beyond the right edge of Frame1.
    auto *frame1 = window->findChild<QWidget *>("Frame1");
    auto *search = window->findChild<QWidget *>("Command1");
    // With the table's numbers, Command1 starts at 4200 / 15 = 280 and Frame1 is 3810 / 15 = 254
    // pixels wide.
    EXPECT_GE(search->x(), frame1->width());
    for (const Row &row : Layout)
        if (!row.shown && QLatin1String(row.parent) == QLatin1String("frmMain")) {
            // The leftmost of these rows starts at 10680 / 15 = 712, beyond the window's 674
            // pixels. Rows inside frames are left out because their places count from the frame.
            EXPECT_GE(pixels(row).left(), window->width()) << row.name;
        }
}

// Asks the font metrics for characters of the title, of a frame's caption and of the lists'
// prompt, at sizes the window uses.
TEST_F(LayoutTest, SongtiRendersChinese)
{
    // The substitution must reach an installed font that has the captions' characters.
    for (double size : {9.0, 10.5, 14.25, 27.75}) {
        QFont font(QStringLiteral("宋体"));
        font.setPointSizeF(size);
        const QFontMetrics metrics(font);
        for (QChar c : QStringLiteral("调试软件通迅口请选择")) {
            EXPECT_TRUE(metrics.inFont(c)) << size << " " << QFontInfo(font).family().toStdString();
        }
    }
}

// What a sample changes is laid out without shaping, which must not change how it looks: the
// monitor box's entries, values, counts and time labels, in the fonts they are shown in and in
// a font with kerning, where Latin pairs such as "AV" do look different without shaping.
TEST_F(LayoutTest, TextsLaidOutWithoutShapingLookTheSame)
{
    auto *monitor = window->findChild<QPlainTextEdit *>("txtMonitor");
    auto *ch1 = window->findChild<QLineEdit *>("CH1");
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(ch1, nullptr);
    // The two boxes must really have shaping turned off; otherwise the comparison below would
    // speak of a setting they do not use.
    EXPECT_TRUE(monitor->font().styleStrategy() & QFont::PreferNoShaping);
    EXPECT_TRUE(ch1->font().styleStrategy() & QFont::PreferNoShaping);
    const QStringList texts{
        QStringLiteral("发送: 01 03 00 28 00 04 C4 01\n接收: 01 03 08 03 21 01 3D 01 0C 0B 68 4F F5"),
        QStringLiteral("-1.0  1297.2  966.96  4.000mA  10.25V  错误"),
        QStringLiteral("已发送 71    已应答 70    缺失 0    等待应答 1\n有效速率 1.00 次/秒 (每 1.00 s)"),
        QStringLiteral("18:07:00  12-14\n23:59:30  CH1 CH2 CH3 CH4")};
    // Draws the text in a label and returns the picture. The font is a copy, so changing the one
    // flag leaves the caller's font and its other strategy bits alone.
    auto render = [](QFont font, bool shaped, const QString &text) {
        const auto strategy = font.styleStrategy();
        font.setStyleStrategy(QFont::StyleStrategy(shaped ? strategy & ~QFont::PreferNoShaping
                                                          : strategy | QFont::PreferNoShaping));
        QLabel label(text);
        label.setFont(font);
        // The label takes the size its text needs, so a difference in text width shows as pictures
        // of different size, which compare unequal.
        label.adjustSize();
        return label.grab().toImage();
    };
    const QFont kerned(QStringLiteral("DejaVu Sans"), 12);
    for (const QFont &font : {monitor->font(), ch1->font(), kerned}) {
        for (const QString &text : texts) {
            SCOPED_TRACE(QFontInfo(font).family().toStdString() + ": " + text.toStdString());
            EXPECT_TRUE(render(font, false, text) == render(font, true, text));
        }
    }
    // The counter-check: pairs that kerning draws closer together must differ, which shows that
    // the comparison can see shaping at all. It runs only where the font is installed, since a
    // substitute may have no kerning.
    if (QFontInfo(kerned).family() == kerned.family()) {
        const QString pairs = QStringLiteral("AV To Wa");
        EXPECT_FALSE(render(kerned, false, pairs) == render(kerned, true, pairs));
    }
}

// Asks the style where it puts the text field and the arrow of each visible fixed list, then
// measures the entries in the list's own font.
TEST_F(LayoutTest, ListEntriesFitTheirBoxes)
{
    // What a closed list shows must be legible: every entry fits the text field beside the
    // drop-down button. Only the six-digit rates (115200) are wider than the narrowest lists,
    // as they were where the window was drawn.
    int lists = 0;
    for (QComboBox *list : window->findChildren<QComboBox *>()) {
        // isVisibleTo() also leaves out lists inside a hidden frame.
        if (!list->isVisibleTo(window.get()) || list->isEditable())
            continue;
        ++lists;
        QStyleOptionComboBox option;
        option.initFrom(list);
        const QRect field = list->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        const QRect button = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxArrow, list);
        // A wider arrow button would take its room from the text field beside it.
        EXPECT_LE(button.width(), DropDownButtonWidth) << list->objectName().toStdString();
        const QFontMetrics metrics(list->font());
        for (int i = 0; i < list->count(); ++i) {
            const QString entry = list->itemText(i);
            // Of the lists measured here, this spares only "115200" in bt, which is 855 / 15 = 57
            // pixels wide. The same entry in Combt, 81 pixels wide, must fit.
            if (entry.size() >= 6 && list->width() < 60)
                continue;
            // The label is drawn one pixel inside the field on either side.
            EXPECT_LE(metrics.horizontalAdvance(entry), field.width() - 2)
                << list->objectName().toStdString() << " \"" << entry.toStdString() << "\" in "
                << QFontInfo(list->font()).family().toStdString();
        }
    }
    // Guards against a loop that skipped everything and so passed. The table has exactly eight
    // fixed lists on the screen: four in the port panel, then CHx, bt, usart_stop and usart_PS.
    EXPECT_GE(lists, 8);
}

// Equal minimum, maximum and actual size are what keeps the user from resizing the window.
TEST_F(LayoutTest, WindowIsFixedCentredWithCloseBoxOnly)
{
    EXPECT_EQ(window->size(), QSize(674, 579));
    EXPECT_EQ(window->minimumSize(), QSize(674, 579));
    EXPECT_EQ(window->maximumSize(), QSize(674, 579));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("KT40 调试软件 ") +
                                         QString::fromUtf8(BuildConfig::MakerUrl).toUpper());
    EXPECT_TRUE(window->windowIcon().availableSizes().contains(QSize(24, 24)));
    EXPECT_FALSE(window->windowIcon().pixmap(24, 24).isNull());

    const QPoint screenCentre = window->screen()->availableGeometry().center();
    // The outer frame is centred, title bar included, in the part of the screen left free by task
    // bars. The two pixels allowed, summed over both axes, take up the rounding of center() to
    // whole pixels.
    const QPoint windowCentre = window->frameGeometry().center();
    EXPECT_LE((screenCentre - windowCentre).manhattanLength(), 2);
}

// Goes round the tab order with real key presses and records the names it meets, so that typing
// cannot land in a control the user does not see.
TEST_F(LayoutTest, KeyboardNeverReachesHiddenControls)
{
    QApplication::setActiveWindow(window.get());
    auto *first = window->findChild<QWidget *>("ComboPort");
    first->setFocus(Qt::TabFocusReason);
    std::set<QString> reached;
    // More presses than the table has rows, so the cycle is closed at least once; names met again
    // fall together in the set.
    for (int i = 0; i < 200; ++i) {
        QWidget *focus = window->focusWidget();
        ASSERT_NE(focus, nullptr);
        // An editable list's inner text field stands for the list.
        if (focus->objectName().isEmpty() && focus->parentWidget())
            focus = focus->parentWidget();
        reached.insert(focus->objectName());
        EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
        // The key goes to the widget that has the focus, asked for anew, because focus may by now
        // name its parent instead.
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    }
    for (const Row &row : Layout) {
        const QString name = QString::fromLatin1(row.name);
        if (!onScreen(row)) {
            EXPECT_FALSE(reached.count(name)) << row.name;
        }
    }
    // The tab cycle covers the working controls, not just one.
    EXPECT_TRUE(reached.count("Command8") && reached.count("Slaveaddr") &&
                reached.count("txtMonitor"));
}

// Counts the paints of every widget it watches.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An entry comes into being only when a widget is painted, so the size of the map is the
        // number of watched widgets painted since the last clear().
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        // false passes the event on; true would swallow the paint and leave the widget undrawn.
        return false;
    }
    std::map<QObject *, int> paints;
};

// Watches the window, the frames and one text box, gives the box two blink ticks and counts who
// was painted.
TEST_F(LayoutTest, CaretBlinkRepaintsTheTextBoxAlone)
{
    // An idle tool with the caret in a text box repaints twice a second: only the box, never the
    // frame around it (its border and caption cost more to draw than the box) nor the window.
    PaintCounter counter;
    window->installEventFilter(&counter);
    for (QGroupBox *frame : window->findChildren<QGroupBox *>())
        frame->installEventFilter(&counter);
    auto *address = window->findChild<QLineEdit *>("Slaveaddr");
    ASSERT_NE(address, nullptr);
    address->installEventFilter(&counter);
    QApplication::setActiveWindow(window.get());
    // A Tab reason would make the box select its text; the mouse reason leaves just the caret.
    address->setFocus(Qt::MouseFocusReason);
    // Lets the paints caused by activation and focus happen now, before the counting starts.
    QApplication::processEvents();
    // The blink is the box's own timer at half the flash time; its ticks are given here, in
    // place of a wait for them.
    const int blinkMs = QApplication::cursorFlashTime() / 2;
    // The flash time covers the caret shown and hidden, so 1000 ms gives a tick every 500 ms. It
    // is not positive where blinking is turned off, and then there is no timer to look for.
    ASSERT_GT(blinkMs, 0);
    QObject *blinker = nullptr;
    int blinkTimer = 0;
    for (QObject *object : address->findChildren<QObject *>()) {
        for (const auto &timer : QAbstractEventDispatcher::instance()->registeredTimers(object)) {
            // The blink timer belongs to an internal child of the box, so it is recognised by its
            // interval alone.
            if (timer.interval == blinkMs) {
                blinker = object;
                blinkTimer = timer.timerId;
            }
        }
    }
    ASSERT_NE(blinker, nullptr) << "no blink timer of " << blinkMs << " ms in the text box";
    counter.paints.clear();
    for (int tick = 0; tick < 2; ++tick) {
        // The event carries the id of the running timer, because the receiver compares ids to tell
        // its timers apart.
        QTimerEvent blink(blinkTimer);
        QCoreApplication::sendEvent(blinker, &blink);
        // Paints are queued and merged until events are processed. Without this in the loop, two
        // ticks would end in one paint and the count of 2 would fail.
        QApplication::processEvents();
    }
    EXPECT_EQ(counter.paints[address], 2);
    EXPECT_EQ(counter.paints.size(), 1u); // the box, nothing else
    // Slaveaddr has a row in the loop below, where its own paint would be counted; from here on
    // only the window and the frames are watched.
    address->removeEventFilter(&counter);

    // The same for every text box, at the caret's place.
    int boxes = 0;
    for (const Row &row : Layout) {
        if (row.kind != TextBox || !onScreen(row))
            continue;
        auto *box = window->findChild<QLineEdit *>(QString::fromLatin1(row.name));
        ASSERT_NE(box, nullptr);
        counter.paints.clear();
        // A strip two pixels wide in the middle, where the caret of an empty centred box stands.
        // For a box 25 pixels high it runs from 4 down over 17 pixels, clear of the border.
        box->update(QRect(box->width() / 2, 4, 2, box->height() - 8));
        QApplication::processEvents();
        // The boxes are not watched, so any entry is a frame or the window painted along with one.
        // That would happen if a box let its background show through.
        EXPECT_EQ(counter.paints.size(), 0u) << row.name;
        ++boxes;
    }
    // Eleven text boxes of the table are on the screen; the lower bound makes sure the loop did
    // not skip them.
    EXPECT_GE(boxes, 10);
}

} // namespace
