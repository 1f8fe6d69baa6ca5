#pragma once

#include <optional>
#include <qcustomplot.h>

namespace LineTest
{
struct Station;
}

// A line test's turnaround histogram of one station, drawn with QCustomPlot: how many replies
// began within each span after the request (the result's bins, 1 ms wide up to 20 ms, wider
// above), a bar set per rate side by side. The bins are drawn alike whatever their width, each
// labelled by its edges, from the first bin that holds a reply to the last: a module's spread
// and a floor near 16 ms (a USB adapter) are read at a glance.
class TurnaroundChart : public QCustomPlot
{
    Q_OBJECT
public:
    explicit TurnaroundChart(QWidget *parent = nullptr);

    // The station's histograms; an empty chart that says so for none, or one without replies.
    void showStation(const LineTest::Station *station);

    // The bins drawn, first and last, of the result's; nullopt when none is.
    std::optional<std::pair<std::size_t, std::size_t>> binsShown() const { return shownBins; }

private:
    QCPBarsGroup *group = nullptr;
    QCPTextElement *title = nullptr;
    std::optional<std::pair<std::size_t, std::size_t>> shownBins;
};
