#pragma once

#include "config/SettingTable.h"
#include "platform/ByteArray.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the soak knows a simulated module holds, register by register, learnt from the replies
// in the simulator's log and from the writes it carried out. A reply that contradicts it means
// the window sent another request than its button asks for, or the module lost a write.
class ModuleModel
{
public:
    // A module just started at the bt list's baudPosition, station 1, 8N1.
    explicit ModuleModel(int baudPosition);

    // A normal reply to a read that fits it: what in it contradicts the module.
    std::vector<std::string> read(const ByteArray &request, const ByteArray &reply);
    // A write request: the module carried it out, did not, or may have.
    void write(const ByteArray &request, std::optional<bool> carriedOut);
    // The reset key took effect: factory line settings and station address.
    void reset(int baudPosition);
    // What a read of setting shows, from the registers known; nullopt when one is not known.
    std::optional<QString> shown(const Config::Setting &setting, int station) const;

private:
    using Key = std::pair<int, int>; // function, register
    void forgetReadings(int channel);

    std::map<Key, std::uint16_t> known;
};
