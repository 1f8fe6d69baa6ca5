/*
 * Carries the device protocol between the main window's widgets and the request cycle. A click
 * reads the controls into one set of inputs, lets the protocol turn them into a list of actions,
 * and apply() carries these out in order; a reply passes through decode() into the same kind of
 * list and the same apply(). Widgets are found by object name through one cache, and one that the
 * window lacks is skipped or read as empty or -1. The pending code in the cycle tells which
 * controls to blank when a read is given up on.
 */
#include "app/DevicePanel.h"

#include "buildconfig.h"
#include "device/RegisterMap.h"
#include "frames/ExchangeGate.h"
#include "frames/RequestCycle.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

namespace {
// Runs a handler when the list loses the input focus.
class FocusOutFilter : public QObject
{
public:
    FocusOutFilter(QObject *parent, std::function<void()> onFocusOut)
        : QObject(parent), onFocusOut(std::move(onFocusOut))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The handler runs before the list handles the event itself. The base class then returns
        // false, so the list still receives its focus change.
        if (event->type() == QEvent::FocusOut)
            onFocusOut();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onFocusOut;
};
} // namespace

DevicePanel::DevicePanel(QWidget &window, RequestCycle &cycle, MessageBox &messages,
                         QObject *parent)
    : QObject(parent), window(window), cycle(cycle), messages(messages)
{
    // A window without one of the buttons is accepted; that button gets no connection.
    for (const Device::Button button : Device::allButtons()) {
        auto *pushButton = window.findChild<QPushButton *>(Device::buttonName(button));
        if (pushButton)
            connect(pushButton, &QPushButton::clicked, this, [this, button] { click(button); });
    }
    // "43000" is never left selected in the module's baud list, however it was chosen.
    if (QComboBox *bt = list(Device::Control::bt)) {
        connect(bt, &QComboBox::currentIndexChanged, this, &DevicePanel::guardBaud);
        // currentIndexChanged is silent when the user picks the entry that is already current;
        // activated reports that too.
        connect(bt, &QComboBox::activated, this, &DevicePanel::guardBaud);
        bt->installEventFilter(new FocusOutFilter(bt, [this] { guardBaud(); }));
    }
}

void DevicePanel::setGate(ExchangeGate *exchangeGate)
{
    gate = exchangeGate;
    // A read given up on leaves nothing older in its control.
    if (gate)
        connect(gate, &ExchangeGate::givenUp, this,
                [this] { apply(Device::unansweredActions(cycle.PendingCmd)); });
}

void DevicePanel::guardBaud()
{
    // The list is not checked for null because only the constructor's connections call this, and
    // they are made only when the list was found.
    QComboBox *bt = list(Device::Control::bt);
    const int guarded = Device::guardBaudPosition(bt->currentIndex());
    // Setting the index comes back here through currentIndexChanged; that ends once the guard
    // returns the very position it was given.
    if (guarded != bt->currentIndex())
        bt->setCurrentIndex(guarded);
}

// Looked up once: searching the window's few hundred widgets for each control of each sample
// was a noticeable part of what sampling costs.
QWidget *DevicePanel::named(const QString &name) const
{
    // A new name gets an empty entry. A QPointer turns null when its widget is destroyed, so such
    // a control is searched for again instead of being returned dangling.
    QPointer<QWidget> &found = controls[name];
    if (!found)
        found = window.findChild<QWidget *>(name);
    return found;
}

QWidget *DevicePanel::control(Device::Control c) const
{
    return named(Device::controlName(c));
}

QComboBox *DevicePanel::list(Device::Control c) const
{
    return qobject_cast<QComboBox *>(control(c));
}

// The chosen entry's index, or -1 for a missing list, no choice, or an editable list whose text is
// not its entry's: index 2 standing for "9600" while the field shows "96" gives -1.
int DevicePanel::position(Device::Control c) const
{
    const QComboBox *box = list(c);
    if (!box)
        return -1;
    const int index = box->currentIndex();
    // An editable list showing its prompt or a typed text has nothing chosen.
    if (box->isEditable() && (index < 0 || box->currentText() != box->itemText(index)))
        return -1;
    return index;
}

Device::RequestInputs DevicePanel::readInputs() const
{
    // A missing field, or a widget of another type, reads as an empty text.
    auto text = [this](const char *name) {
        const auto *edit = qobject_cast<QLineEdit *>(named(QString::fromLatin1(name)));
        return edit ? edit->text() : QString();
    };
    Device::RequestInputs in;
    in.Slaveaddr = text("Slaveaddr");
    const auto *chx = qobject_cast<QComboBox *>(named(QStringLiteral("CHx")));
    // Taken straight from the list, without the check that position() makes for typed text.
    in.CHx = chx ? chx->currentIndex() : -1;
    in.bt = position(Device::Control::bt);
    in.usart_stop = position(Device::Control::usart_stop);
    in.usart_PS = position(Device::Control::usart_PS);
    in.Analog_type1 = position(Device::Control::Analog_type1);
    in.CV_EN = position(Device::Control::CV_EN);
    in.Sensor_EN = position(Device::Control::Sensor_EN);
    in.Array_type = position(Device::Control::Array_type);
    in.Conversion_H = text("Conversion_H");
    in.Conversion_L = text("Conversion_L");
    in.just1 = text("just1");
    in.fhGPRSaddr = text("fhGPRSaddr");
    in.locale = QLocale();
    return in;
}

void DevicePanel::click(Device::Button button)
{
    // The controls are read inside the lambda, so a click that the gate holds back sends what they
    // show when it is carried out, not what they showed at the click.
    if (gate) {
        if (!gate->carryOut([this, button] { apply(Device::requestActions(button, readInputs())); }))
            apply({Device::Action::showMessage(gate->busyReason())});
    } else
        apply(Device::requestActions(button, readInputs()));
}

std::optional<int> DevicePanel::sendReadAllSample(QString &whyNot)
{
    using Kind = Device::Action::Kind;
    // The request is built as for a click, but a message among its actions means it cannot be
    // sent; the message's text becomes the reason instead of a dialog.
    std::vector<Device::Action> actions = Device::requestActions(Device::Button::Command12, readInputs());
    for (const Device::Action &a : actions) {
        if (a.kind == Kind::ShowMessage) {
            whyNot = a.text;
            return std::nullopt;
        }
    }
    // Without the text actions the channel boxes keep their last values until the reply is
    // decoded, so they do not flicker with each sample.
    std::erase_if(actions, [](const Device::Action &a) { return a.kind == Kind::SetText; });
    const auto send = std::find_if(actions.begin(), actions.end(),
                                   [](const Device::Action &a) { return a.kind == Kind::Send; });
    if (send == actions.end())
        return std::nullopt;
    bool ok = false;
    // The station is the first field of the request, in hexadecimal: a text beginning "0A 03"
    // gives "0A", which is 10.
    const int station = send->text.section(QLatin1Char(' '), 0, 0).toInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Carried out only once the address is known, so nullopt means that nothing was sent and the
    // pending code is unchanged.
    apply(actions);
    return station;
}

void DevicePanel::blankSampledChannels()
{
    using Device::Control;
    std::vector<Device::Action> blanks;
    for (const Control box : {Control::CH1, Control::CH2, Control::CH3, Control::CH4})
        blanks.push_back(Device::Action::setText(box, QStringLiteral(" ")));
    apply(blanks);
}

void DevicePanel::decode(int pendingCmd, const ByteArray &frame)
{
    // The state is kept from one reply to the next, as LastValue() reads from it; the analog type
    // and the locale are brought up to date before each decoding.
    state.Analog_type1 = position(Device::Control::Analog_type1);
    state.locale = QLocale();
    std::vector<Device::Action> actions = Device::decodeActions(pendingCmd, frame, state);
    // An answer that gives no value (an exception reply) leaves nothing older standing either.
    if (actions.empty())
        actions = Device::unansweredActions(pendingCmd);
    apply(actions);
}

// Runs the actions strictly in the order given, so a pending code listed before its request is in
// place when the request goes out.
void DevicePanel::apply(const std::vector<Device::Action> &actions)
{
    using Kind = Device::Action::Kind;
    for (const Device::Action &a : actions) {
        switch (a.kind) {
        case Kind::SetPendingCmd:
            cycle.PendingCmd = a.number;
            break;
        case Kind::SetText:
            // The same action serves a field or a label; a control that is neither is left alone.
            if (auto *edit = qobject_cast<QLineEdit *>(control(a.control)))
                edit->setText(a.text);
            else if (auto *label = qobject_cast<QLabel *>(control(a.control)))
                label->setText(a.text);
            break;
        case Kind::SetPosition:
            // A module at 43000 baud: that entry is never left selected, and showing the one the
            // guard puts instead would be a value the module did not give. Nothing is shown, and
            // the monitor box says what the module holds.
            if (a.control == Device::Control::bt &&
                Device::guardBaudPosition(a.number) != a.number) {
                if (QComboBox *box = list(a.control)) {
                    if (log)
                        log(tr("模块的波特率为 %1: 此值不能在列表中选择, 未显示")
                                .arg(box->itemText(a.number)));
                    box->setCurrentIndex(-1);
                }
                // Leaves the switch, so the general case below cannot select the guarded entry
                // after all.
                break;
            }
            // A list refuses a position past its last entry.
            if (QComboBox *box = list(a.control); box && a.number >= -1 && a.number < box->count())
                box->setCurrentIndex(a.number);
            break;
        case Kind::ShowMessage:
            messages.show(a.text, QCoreApplication::translate("frmMain", BuildConfig::AppTitle),
                          MessageBox::Icon::None);
            break;
        case Kind::Send:
            cycle.SendCommand(a.text);
            break;
        }
    }
}
