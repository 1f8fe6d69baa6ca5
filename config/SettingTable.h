#pragma once

#include "device/Action.h"
#include "device/Controls.h"
#include "platform/ByteArray.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The settings the tool and kt40ctl know by name. Each is a button of the window with its
// inputs: reads go through the window's request builder and reply decoder, writes through its
// request builder and checks, so a name means on the command line what its control means in the
// window.
namespace Config
{

// A setting held as a number: its register holds value * 10^decimals, from min to max.
struct Number {
    int decimals = 0;
    int min = 0;
    int max = 0;
};

struct Setting {
    QString name;                        // "type.ch2"
    QString meaning;                     // for the help
    int channel = -1;                    // position 0..3, -1 for module-wide settings
    Device::Button read;                 // the window's read button
    Device::Control shown;               // where its decoder writes the value
    std::optional<Device::Button> write; // the window's set button; none when read-only
    QString accepts;                     // what a write accepts; lists derive it
    QStringList aliases;                 // extra words for list entries, by position
    std::optional<Number> number;        // for settings written as a number
    bool allChannels = false;            // one write sets the four channels ("type.all")

    bool isList() const;
    bool writable() const { return write.has_value(); }
    // The list entries a write accepts (the baud list without the rate the PC cannot use).
    QStringList acceptedEntries() const;
    QString acceptsText() const;
};

// Every setting in the order `read` prints them.
const std::vector<Setting> &settings();
const Setting *findSetting(const QString &name);

// The settings whose reads show what setting holds: the four channels of an all-channel
// setting, the setting itself otherwise.
std::vector<const Setting *> readsOf(const Setting &setting);

// What a settings file holds of a module: the writable settings of one channel or of the module.
bool savable(const Setting &setting);
// Settings of the line (station address and line settings): a copy of them to another module
// on the same line would clash.
bool isLineSetting(const Setting &setting);

// A request ready to send: its pending code (how its reply is decoded) and its frame.
struct Request {
    int code = 0;
    ByteArray frame;
};

// A frame from a command text: the hexadecimal bytes and their CRC.
ByteArray frameOf(const QString &commandText);

Request readRequest(const Setting &setting, int station);

// The request of any window button without entries (read-all, raw reading, reset, restart).
Request buttonRequest(Device::Button button, int station, int channel = -1);
// The decoder's actions for a reply to request; typePosition is the channel's input type
// position for raw readings.
std::vector<Device::Action> decodeReply(const Request &request, const ByteArray &reply,
                                        int typePosition = -1);

// The write of value, or the reason it is refused: the setting, the window's message and what
// it accepts. Nothing is sent for a refused value. A number is written exactly at its register's
// resolution (limits in tenths) or refused; it is never rounded.
struct WriteRequest {
    std::optional<Request> request;
    QString error;
};
WriteRequest writeRequest(const Setting &setting, const QString &value, int station);

// The shown text of a reply to readRequest (a list entry for list settings); nullopt when the
// decoder takes nothing from it. Texts are equal exactly when the registers are.
std::optional<QString> shownValue(const Setting &setting, const ByteArray &reply);

// The text the setting would show once written with request: its read decoded from a reply that
// holds the written value (the first one of a block write).
std::optional<QString> shownAfterWrite(const Setting &setting, const Request &request);

// The exception code of an exception reply, nullopt for any other reply.
std::optional<int> exceptionCode(const ByteArray &reply);
QString exceptionText(int code);
// The same as written, whatever the language: what the scan's rows and files keep.
QString exceptionTextInEnglish(int code);
// A text of this folder in the language of the program: the window's, or as written where
// nothing is translated (kt40ctl).
QString translated(const char *text);

} // namespace Config
