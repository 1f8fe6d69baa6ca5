#pragma once

#include <QPointer>
#include <functional>

class LineJobRunner;

// Keeps a line job runner's frame log off while it lives, and puts it back as it was when it
// goes: for a job of hundreds of exchanges, whose frames would push the rest of the monitor box
// out, and which logs what it found itself.
class QuietRunner
{
public:
    explicit QuietRunner(LineJobRunner &runner);
    ~QuietRunner();
    QuietRunner(const QuietRunner &) = delete;
    QuietRunner &operator=(const QuietRunner &) = delete;

private:
    QPointer<LineJobRunner> runner;
    std::function<void(const QString &)> log;
};
