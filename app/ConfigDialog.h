#pragma once

#include "config/ApplyFile.h"
#include "config/ApplyJob.h"
#include "config/ConfigFile.h"
#include "platform/RecordFile.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class CountBar;
class LineJobRunner;
class MessageBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace Config
{
class SettingsJob;
}

// A module's configuration and its file, for the station in "站地址": "保存模块配置..." reads
// every setting into a file, "比较模块配置..." compares the module with a file, "写入模块配置..."
// checks the whole file, shows what would change and writes it once the user confirms, then
// reads every setting back. The exchanges run as line jobs on the main window's open port, so
// they are logged in the monitor box like any other.
class ConfigDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Mode { Save, Write, Compare };

    // Where the main window's port is, for the saved file's header.
    struct Line {
        QString port;
        int baud = 0;
    };

    ConfigDialog(LineJobRunner &runner, MessageBox &messages, QWidget *parent = nullptr);
    ~ConfigDialog() override;

    // Asks for a file (chooseFile), then saves, compares or prepares the write.
    void ask(Mode mode, const QString &stationText, const Line &line);
    // The file dialog; tests put their own.
    std::function<QString(Mode mode, QWidget *parent)> chooseFile;

    // The three steps with a file named. False, with a message and nothing sent, when the
    // station, the file or the port does not allow it.
    bool save(int station, const QString &path, const Line &line);
    bool compare(int station, const QString &path);
    bool prepareWrite(int station, const QString &path);
    // The "写入" button: writes what prepareWrite showed and reads it back.
    void write();

    bool busy() const { return job != nullptr; }
    // What a write did to a setting, in the window's words ("已写入, 未读回").
    static QString writeResultText(const Config::WriteRow &row);

signals:
    // A step's job has ended and the table shows its result.
    void stepDone();

protected:
    // Closing stops a step that runs, after the exchange on the line.
    void closeEvent(QCloseEvent *event) override;
    // The table's rows reach across its width, whatever size the window takes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Step { None, Save, Compare, Check, Write };

    std::optional<Config::ApplyPlan> checkedFile(int station, const QString &path);
    bool run(Step step, std::unique_ptr<Config::SettingsJob> newJob);
    void onExchanged();
    void onFinished(bool completed);
    // The entries of checked with a row that differs: what the write sends.
    static Config::ApplyPlan differingPart(const Config::ApplyPlan &checked,
                                           const std::vector<Config::CompareRow> &rows);
    void setColumns(const QStringList &headers);
    // Columns sized to their texts, the window to the table, the rows across the window.
    void fitTable();
    void fillWidth();
    void showRows(const std::vector<Config::CompareRow> &rows, bool changesOnly);
    void showWriteRows(const std::vector<Config::WriteRow> &rows);
    void warn(const QString &text);

    QPointer<LineJobRunner> runner;
    MessageBox &messages;
    QLabel *note;
    CountBar *progress;
    QTableWidget *table;
    QPushButton *sendButton;
    std::unique_ptr<Config::SettingsJob> job;
    Step step = Step::None;
    int station = 1;
    QString path;
    RecordFile::Existing saving = RecordFile::Existing::Refuse; // as the user answered
    Line line;
    Config::ApplyPlan plan;
    Config::ApplyPlan toSend; // what the preview listed
    QString backupPath;
};
