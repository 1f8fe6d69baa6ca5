#pragma once

#include <QString>
#include <optional>
#include <vector>

class LineJobRunner;

// What the job windows read alike from their controls, so that each refuses the same things
// with the same words before anything is sent.

// Why a job cannot take the line now (the port closed, another owner has it); empty when it can.
QString lineRefusal(bool portOpen, const LineJobRunner &runner);

// The rates a rate list names: empty for the port's own, "全部" (or "all") for every rate, else
// comma-separated rates, each once. A gateway's port has one rate only (it sets its line's):
// ratesMatter false gives the port's. nullopt, with the reason in whyNot, for a rate that is none.
std::optional<std::vector<int>> chosenRates(const QString &text, int portRate, bool ratesMatter,
                                            QString &whyNot);

// The stations a list such as "1,3,5-7" names, in its order, each once; nullopt, with the reason
// in whyNot, for a part that is no address from 1 to 255 or range of them.
std::optional<std::vector<int>> chosenStations(const QString &text, QString &whyNot);
