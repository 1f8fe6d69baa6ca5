#pragma once

#include "device/Controls.h"
#include "device/Decoders.h"
#include "device/Requests.h"
#include "platform/ByteArray.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

class MessageBox;
class QComboBox;
class QWidget;
class ExchangeGate;
class RequestCycle;

// The device buttons and controls of the main window: each click reads the controls, asks the
// device protocol what to do and carries it out; each reply is decoded into the controls.
class DevicePanel : public QObject
{
    Q_OBJECT
public:
    DevicePanel(QWidget &window, RequestCycle &cycle, MessageBox &messages,
                QObject *parent = nullptr);

    void click(Device::Button button);
    // While set, clicks go through the gate, which holds them while another exchange is on the
    // line.
    void setGate(ExchangeGate *gate);
    // Lines for the monitor box (what a reply held that no control can show).
    std::function<void(const QString &)> log;
    // The read-all request as a live sample: the same pending code and request, without blanking
    // the channel boxes and without messages. The station address, or nullopt with the reason.
    std::optional<int> sendReadAllSample(QString &whyNot);
    // A sample without its reply leaves CH1..CH4 as a failed read-all does: blank.
    void blankSampledChannels();
    void decode(int pendingCmd, const ByteArray &frame);

    float LastValue() const { return state.LastValue; }

private:
    Device::RequestInputs readInputs() const;
    int position(Device::Control list) const;
    void apply(const std::vector<Device::Action> &actions);
    QWidget *named(const QString &name) const;
    QWidget *control(Device::Control c) const;
    QComboBox *list(Device::Control c) const;
    void guardBaud();

    QWidget &window;
    RequestCycle &cycle;
    MessageBox &messages;
    Device::DecodeState state;
    ExchangeGate *gate = nullptr;
    mutable QHash<QString, QPointer<QWidget>> controls;
};
