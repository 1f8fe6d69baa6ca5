// The module configuration's entries of the monitor box's menu, on the main window in virtual
// time: the file is checked before anything is sent, the write is shown and confirmed first,
// every exchange is logged, and each value comes from its own reply.

#include "app/ConfigDialog.h"

#include "ScriptedWindow.h"
#include "app/Language.h"
#include "app/MonitorBox.h"
#include "config/ConfigFile.h"
#include "config/ModuleBackup.h"
#include "config/SettingTable.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <set>

namespace
{

using ScriptedModule::withCrc;

class ConfigDialogTest : public ScriptedWindow
{
protected:
    // A module of registers at `station`, answering 03, 06 and 10 after 20 ms.
    std::map<int, std::uint16_t> registers{{0x1E, 1},      {0x1F, 5}, {0x21, 4711}, {0x3C, 123},
                                           {0x50, 0xFFFB}, {0xC8, 3}, {0x259, 1}};
    int station = 1;
    bool echoesLost = false;       // writes are carried out, their echoes lost
    bool silentAfterWrite = false; // and then nothing answers
    bool silent = false;
    QTemporaryDir dir;

    ConfigDialogTest()
    {
        fp.serial.setResponder([this](int port, const ByteArray &request) {
            written.push_back({fp.clock.now(), request});
            if (silent || request.size() < 8 || request[0] != station)
                return;
            const int reg = request[2] * 256 + request[3];
            ByteArray reply;
            if (request[1] == 3) {
                reply = {request[0], 3, 2, static_cast<std::uint8_t>(registers[reg] >> 8),
                         static_cast<std::uint8_t>(registers[reg] & 0xFF)};
                reply = withCrc(reply);
            } else if (request[1] == 6) {
                registers[reg] = static_cast<std::uint16_t>(request[4] * 256 + request[5]);
                reply = request;
            } else if (request[1] == 0x10) {
                for (int i = 0; i < request[5] && 8 + 2 * i < static_cast<int>(request.size()); ++i)
                    registers[reg + i] =
                        static_cast<std::uint16_t>(request[7 + 2 * i] * 256 + request[8 + 2 * i]);
                reply = withCrc(ByteArray(request.begin(), request.begin() + 6));
            }
            if (echoesLost && request[1] != 3) {
                silent = silentAfterWrite;
                return;
            }
            later(20, [this, port, reply] { fp.serial.feed(port, reply); });
        });
    }

    ConfigDialog &dialog() { return *window->configDialog(); }

    // Chooses the menu entry with `file` as the file dialog's answer and runs until the step
    // is done; false when it did not start or did not end within 20 s.
    bool choose(const char *entry, const QString &file)
    {
        dialog().chooseFile = [file](ConfigDialog::Mode, QWidget *) { return file; };
        QSignalSpy done(&dialog(), &ConfigDialog::stepDone);
        std::unique_ptr<QMenu> menu(window->findChild<MonitorBox *>()->createContextMenu());
        QAction *action = menu->findChild<QAction *>(QString::fromLatin1(entry));
        if (!action)
            return false;
        action->trigger();
        return finish(done);
    }

    bool finish(QSignalSpy &done)
    {
        if (!dialog().busy())
            return false;
        for (int t = 0; t < 20000 && done.isEmpty(); t += 10)
            fp.clock.advance(10);
        return !done.isEmpty();
    }

    QString file(const char *name, const QByteArray &text)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }

    QTableWidget &table() { return *dialog().findChild<QTableWidget *>("table"); }
    QStringList row(int r)
    {
        QStringList cells;
        for (int c = 0; c < table().columnCount(); ++c)
            if (!table().isColumnHidden(c))
                cells << table().item(r, c)->text();
        return cells;
    }
    QString note() { return dialog().findChild<QLabel *>("note")->text(); }
    std::size_t writes() const
    {
        return static_cast<std::size_t>(
            std::count_if(written.begin(), written.end(), [](const auto &w) {
                return w.second[1] == 0x06 || w.second[1] == 0x10;
            }));
    }
};

TEST_F(ConfigDialogTest, SaveReadsEverySettingOfTheStationIntoTheFileAndLogsEachExchange)
{
    open();
    const QString path = dir.filePath("saved.ini");
    ASSERT_TRUE(choose("saveConfig", path));
    EXPECT_EQ(dialog().windowTitle(), "保存模块配置");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    EXPECT_EQ(lines[2], "# port COM1 at 9600 baud");
    EXPECT_EQ(lines[3], "# station 1: id 4711");
    for (const char *line : {"[1]", "upper.ch1 = 12.3", "lower.ch1 = -0.5", "type.ch1 = 4~20mA",
                             "enable.ch2 = 开启", "# address = 1", "# baud = 9600"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    EXPECT_EQ(written.size(), 26u);
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(monitorLines().count("发送: "), 26) << window->monitorText().toStdString();
    EXPECT_EQ(monitorLines().count("接收: "), 26);
    EXPECT_EQ(table().rowCount(), 25);
    EXPECT_EQ(row(1), (QStringList{"CH1 上限", "12.3"}));
    EXPECT_TRUE(note().contains("已保存")) << note().toStdString();
}

// Saved over an existing file only when the user says so, asked before anything is sent.
TEST_F(ConfigDialogTest, SaveOverAFileAsksBeforeAnythingIsSent)
{
    open();
    const QString path = file("saved.ini", "kept");
    EXPECT_FALSE(choose("saveConfig", path));
    ASSERT_EQ(fp.messages.shown.size(), 2u); // the question, then why nothing was sent
    EXPECT_TRUE(fp.messages.shown[0].text.contains(path))
        << fp.messages.shown[0].text.toStdString();
    EXPECT_TRUE(written.empty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "kept");
    f.close();
    fp.messages.answer = true;
    ASSERT_TRUE(choose("saveConfig", path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("upper.ch1 = 12.3"));
}

TEST_F(ConfigDialogTest, ABadFileIsRefusedWithEveryBadLineAndNothingIsSent)
{
    // Nothing goes anywhere while the port is closed.
    EXPECT_FALSE(choose("saveConfig", dir.filePath("closed.ini")));
    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_EQ(fp.messages.shown[0].text, "串口未打开, 未发送任何内容");
    EXPECT_FALSE(QFile::exists(dir.filePath("closed.ini")));
    open();
    const QString path =
        file("bad.ini", "[1]\nupper.ch1 = 12.3\nupper.ch2 = 12.34\ncal.ch1 = 1.5\n");
    for (const char *entry : {"writeConfig", "compareConfig"}) {
        fp.messages.shown.clear();
        EXPECT_FALSE(choose(entry, path)) << entry;
        ASSERT_EQ(fp.messages.shown.size(), 1u) << entry;
        const QString text = fp.messages.shown[0].text;
        EXPECT_TRUE(text.contains(path + ":3: upper.ch2: \"12.34\"")) << text.toStdString();
        EXPECT_TRUE(text.contains(path + ":4: cal.ch1: \"1.5\" 不是整数")) << text.toStdString();
        EXPECT_EQ(fp.messages.shown[0].icon, MessageBox::Icon::Warning);
    }
    EXPECT_TRUE(written.empty());

    // A station address that is no number sends nothing either.
    ui().Slaveaddr->setText("x");
    fp.messages.shown.clear();
    EXPECT_FALSE(choose("compareConfig", file("good.ini", "upper.ch1 = 1\n")));
    ASSERT_EQ(fp.messages.shown.size(), 1u);
    EXPECT_EQ(fp.messages.shown[0].text, "站地址请输入数值");
    EXPECT_TRUE(written.empty());
}

TEST_F(ConfigDialogTest, WriteShowsWhatWillChangeAndSendsOnlyOnceConfirmedThenReadsBack)
{
    open();
    const QString path =
        file("a.ini", "[1]\nupper.ch1 = 12.3\nlower.ch1 = 7.5\ntype.all = 0~10V\n");
    ASSERT_TRUE(choose("writeConfig", path));
    EXPECT_EQ(dialog().windowTitle(), "写入模块配置");
    // Read only, so far; the table holds what will be sent: setting, module now, file. The
    // types are one block write, so all four channels are listed.
    EXPECT_EQ(writes(), 0u);
    ASSERT_EQ(table().rowCount(), 5);
    EXPECT_EQ(row(0), (QStringList{"CH1 下限", "-0.5", "7.5"}));
    EXPECT_EQ(row(1), (QStringList{"CH1 输入类型", "4~20mA", "0~10V"}));
    EXPECT_EQ(row(4), (QStringList{"CH4 输入类型", "0~10V", "0~10V"}));
    EXPECT_TRUE(note().contains("5 项设置将写入站 1")) << note().toStdString();
    auto *send = dialog().findChild<QPushButton *>("send");
    ASSERT_TRUE(send->isEnabled());

    QSignalSpy done(&dialog(), &ConfigDialog::stepDone);
    send->click();
    ASSERT_TRUE(finish(done));
    // Exactly the preview: the lower limit and the block write of the types, not upper.ch1.
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(registers[0x50], 75);
    EXPECT_EQ(registers[0xC8], 0);
    ASSERT_EQ(table().rowCount(), 5);
    EXPECT_EQ(row(0), (QStringList{"CH1 下限", "-0.5", "7.5", "7.5", "相同"}));
    EXPECT_EQ(row(1), (QStringList{"CH1 输入类型", "4~20mA", "0~10V", "0~10V", "相同"}));
    EXPECT_EQ(row(4), (QStringList{"CH4 输入类型", "0~10V", "0~10V", "0~10V", "相同"}));
    EXPECT_TRUE(note().contains("读回全部 5 项与文件相同; 已改写 2 项: CH1 下限, CH1 输入类型"))
        << note().toStdString();
    // The module's settings were kept before the first write, and the note names the file.
    const QStringList backups =
        QDir(Config::backupFolder()).entryList({"*-station1-id4711.ini"}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(note().contains(backups.front())) << note().toStdString();
    QFile backup(QDir(Config::backupFolder()).filePath(backups.front()));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QString held = QString::fromUtf8(backup.readAll());
    EXPECT_TRUE(held.contains("\nlower.ch1 = -0.5\n")) << held.toStdString();
    EXPECT_TRUE(held.contains("\ntype.ch1 = 4~20mA\n")) << held.toStdString();
    EXPECT_TRUE(held.contains("# port COM1 at 9600 baud\n")) << held.toStdString();
    QDir(Config::backupFolder()).removeRecursively();
    EXPECT_FALSE(send->isEnabled());
}

// The count beside the bar says which step runs and how far it got (across the bar the edge of
// its filled part would cut it in two); "写入" is there for the write only; the table fills the
// window's width with columns that show their texts whole.
TEST_F(ConfigDialogTest, TheBarNamesTheStepAndTheTableFillsTheWindow)
{
    open();
    auto *bar = dialog().findChild<QProgressBar *>("progress");
    auto *count = dialog().findChild<QLabel *>("progressCount");
    ASSERT_TRUE(count);
    // Nothing to count before the first step: no "0 / 1".
    EXPECT_EQ(count->text(), "");
    auto *send = dialog().findChild<QPushButton *>("send");
    const auto fillsTheWidth = [this] {
        QTableWidget &t = table();
        for (int c = 0; c < t.columnCount(); ++c) {
            for (int r = 0; r < t.rowCount() && !t.isColumnHidden(c); ++r)
                EXPECT_LT(t.fontMetrics().horizontalAdvance(t.item(r, c)->text()), t.columnWidth(c))
                    << "row " << r << " column " << c;
        }
        EXPECT_EQ(t.horizontalHeader()->length(), t.viewport()->width());
    };

    ASSERT_TRUE(choose("saveConfig", dir.filePath("saved.ini")));
    EXPECT_FALSE(send->isVisibleTo(&dialog()));
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(count->text(), "读取 26 / 26");
    EXPECT_EQ(bar->value(), 26);
    EXPECT_EQ(bar->maximum(), 26);
    fillsTheWidth();

    const QString path = file("a.ini", "[1]\nlower.ch1 = 7.5\n");
    ASSERT_TRUE(choose("writeConfig", path));
    ASSERT_TRUE(send->isVisibleTo(&dialog()));
    EXPECT_TRUE(send->isEnabled());
    // Nothing written yet: no full bar.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(count->text(), "等待确认写入");
    fillsTheWidth();
    QSignalSpy done(&dialog(), &ConfigDialog::stepDone);
    send->click();
    fp.clock.advance(30);
    EXPECT_EQ(count->text(),
              QStringLiteral("写入并读回 %1 / %2").arg(bar->value()).arg(bar->maximum()));
    EXPECT_LT(bar->value(), bar->maximum());
    ASSERT_TRUE(finish(done));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(send->isVisibleTo(&dialog()));
    fillsTheWidth();
    QDir(Config::backupFolder()).removeRecursively();

    // A step that ends early leaves the bar where it got to.
    station = 9;
    ASSERT_TRUE(dialog().compare(1, path));
    QSignalSpy failed(&dialog(), &ConfigDialog::stepDone);
    ASSERT_TRUE(finish(failed));
    EXPECT_LT(bar->value(), bar->maximum());
}

// The table names each setting as the main window does, in the window's language; the file's
// name is the row's tooltip, and the file keeps it whatever the language.
TEST_F(ConfigDialogTest, TheTableNamesEachSettingInTheWindowsLanguageAndTheFileKeepsItsName)
{
    struct Named {
        const char *id;
        const char *chinese;
        const char *english;
    };
    const Named named[] = {
        {"type.ch1", "CH1 输入类型", "CH1 input type"},
        {"upper.ch2", "CH2 上限", "CH2 upper limit"},
        {"lower.ch1", "CH1 下限", "CH1 lower limit"},
        {"cal.ch3", "CH3 满量程校准", "CH3 full-scale calibration"},
        {"enable.ch4", "CH4 输入使能", "CH4 input enable"},
        {"address", "站地址", "Station address"},
        {"baud", "波特率", "Baud rate"},
        {"stop", "停止位", "Stop bits"},
        {"parity", "校验", "Parity"},
        {"sensor", "传感器输入类型", "Sensor type"},
    };
    const auto asChinese = [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x2E80; });
    };
    open();
    for (const Language language : {Language::Chinese, Language::English}) {
        AppLanguage::install(language);
        const bool english = language == Language::English;
        const QString path = dir.filePath(english ? "en.ini" : "zh.ini");
        ASSERT_TRUE(choose("saveConfig", path));
        ASSERT_EQ(table().rowCount(), 25);
        std::map<QString, QString> captions; // id -> shown
        std::set<QString> shown;
        for (int r = 0; r < table().rowCount(); ++r) {
            const QTableWidgetItem *item = table().item(r, 0);
            const QString id = item->toolTip();
            EXPECT_NE(Config::findSetting(id), nullptr) << id.toStdString();
            EXPECT_NE(item->text(), id);
            if (english) {
                EXPECT_FALSE(asChinese(item->text())) << item->text().toStdString();
            }
            EXPECT_TRUE(shown.insert(item->text()).second) << "twice: " << item->text().toStdString();
            captions[id] = item->text();
        }
        for (const Named &n : named)
            EXPECT_EQ(captions[QString::fromLatin1(n.id)],
                      QString::fromUtf8(english ? n.english : n.chinese))
                << n.id;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (const char *line : {"\nupper.ch1 = 12.3\n", "\ntype.ch1 = 4~20mA\n", "\n# baud = 9600\n"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << text.toStdString();
        EXPECT_FALSE(text.contains(captions[QStringLiteral("upper.ch1")]));
    }
    AppLanguage::install(Language::Chinese);
}

// In English an enable reads as the main window's list shows it, and a write read back as the
// file has it is "ok", as kt40ctl says.
TEST_F(ConfigDialogTest, InEnglishEnablesReadAsTheMainWindowsListAndAWriteReadBackIsOk)
{
    open();
    AppLanguage::install(Language::English);
    ASSERT_TRUE(choose("writeConfig", file("off.ini", "[1]\nenable.ch2 = off\n")));
    ASSERT_EQ(table().rowCount(), 1);
    EXPECT_EQ(row(0), (QStringList{"CH2 input enable", "On", "Off"}));
    QSignalSpy done(&dialog(), &ConfigDialog::stepDone);
    dialog().findChild<QPushButton *>("send")->click();
    ASSERT_TRUE(finish(done));
    EXPECT_EQ(row(0), (QStringList{"CH2 input enable", "On", "Off", "Off", "ok"}));
    AppLanguage::install(Language::Chinese);
    QDir(Config::backupFolder()).removeRecursively();
}

TEST_F(ConfigDialogTest, CompareShowsEveryRowAndWritesNothing)
{
    open();
    const QString path = file("a.ini", "[1]\nupper.ch1 = 12.3\nlower.ch1 = -0.4\n");
    ASSERT_TRUE(choose("compareConfig", path));
    EXPECT_EQ(writes(), 0u);
    ASSERT_EQ(table().rowCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"CH1 上限", "12.3", "12.3", "相同"}));
    EXPECT_EQ(row(1), (QStringList{"CH1 下限", "-0.5", "-0.4", "不同"}));
    // The note names the module compared: its station and the identifier it answered with.
    EXPECT_EQ(note(), "站 1 (ID 4711): 1 项与文件不同");
}

TEST_F(ConfigDialogTest, TheFilesOnlySectionGoesToTheStationInStationAddress)
{
    station = 2;
    open();
    ui().Slaveaddr->setText("2");
    const QString path = file("a.ini", "[1]\nupper.ch1 = 12.4\n");
    ASSERT_TRUE(choose("writeConfig", path));
    QSignalSpy done(&dialog(), &ConfigDialog::stepDone);
    dialog().findChild<QPushButton *>("send")->click();
    ASSERT_TRUE(finish(done));
    EXPECT_EQ(registers[0x3C], 124);
    for (const auto &[t, frame] : written)
        EXPECT_EQ(frame[0], 2);

    // With sections for other stations only, nothing is sent.
    const std::size_t before = written.size();
    EXPECT_FALSE(
        choose("compareConfig", file("b.ini", "[1]\nupper.ch1 = 1\n[3]\nupper.ch1 = 2\n")));
    EXPECT_EQ(written.size(), before);
    EXPECT_TRUE(fp.messages.shown.back().text.contains("文件中没有站 2 的设置"));
}

// Every module on the line takes a write to 0 and any may answer its read-back.
TEST_F(ConfigDialogTest, StationZeroIsNeitherWrittenNorCompared)
{
    open();
    ui().Slaveaddr->setText("0");
    const QString path = file("a.ini", "[0]\nupper.ch1 = 12.4\n");
    for (const char *entry : {"writeConfig", "compareConfig"}) {
        const std::size_t shown = fp.messages.shown.size();
        EXPECT_FALSE(choose(entry, path)) << entry;
        ASSERT_EQ(fp.messages.shown.size(), shown + 1) << entry;
        EXPECT_TRUE(fp.messages.shown.back().text.contains("广播地址")) << entry;
    }
    EXPECT_TRUE(written.empty());
}

TEST_F(ConfigDialogTest, AStationThatStopsAnsweringEndsTheStepWithNoValueShownForIt)
{
    open();
    const QString path = file("a.ini", "[1]\nupper.ch1 = 12.3\nlower.ch1 = -0.5\n");
    QSignalSpy done(&dialog(), &ConfigDialog::stepDone);
    dialog().chooseFile = [path](ConfigDialog::Mode, QWidget *) { return path; };
    station = 9; // nothing answers at station 1
    ASSERT_TRUE(dialog().compare(1, path));
    ASSERT_TRUE(finish(done));
    EXPECT_EQ(table().rowCount(), 0);
    // The module's identifier is read first, to name the module compared.
    EXPECT_TRUE(note().startsWith("未完成: 站 1 (id) 没有回复")) << note().toStdString();
    EXPECT_EQ(written.size(), 2u); // the request and its one retry
}

// A write whose echo is lost is read back; when nothing answers that either, the row and the
// note say it may have changed, never that nothing was.
TEST_F(ConfigDialogTest, AWriteWithoutItsEchoSaysWhatTheReadBackShowsOrThatItMayHaveChanged)
{
    open();
    const QString path = file("a.ini", "[1]\nupper.ch1 = 50\n");
    const struct {
        bool silentAfter;
        const char *result;
        bool red;
        const char *noted;
    } cases[] = {
        {false, "已改写 (读回)", false, "读回全部 1 项与文件相同; 已改写 1 项: CH1 上限"},
        {true, "未知: 可能已改写", true, "; 可能已改写 1 项 (未能读回): CH1 上限"},
    };
    for (const auto &c : cases) {
        registers[0x3C] = 123;
        silent = false;
        echoesLost = false;
        ASSERT_TRUE(choose("writeConfig", path));
        echoesLost = true;
        silentAfterWrite = c.silentAfter;
        QSignalSpy done(&dialog(), &ConfigDialog::stepDone);
        dialog().findChild<QPushButton *>("send")->click();
        ASSERT_TRUE(finish(done));
        EXPECT_EQ(registers[0x3C], 500);
        ASSERT_EQ(table().rowCount(), 1);
        EXPECT_EQ(row(0).last(), c.result);
        EXPECT_EQ(table().item(0, 4)->foreground().color() == Qt::red, c.red) << c.result;
        EXPECT_TRUE(note().contains(c.noted)) << note().toStdString();
        EXPECT_FALSE(note().contains("未改写任何设置")) << note().toStdString();
        QDir(Config::backupFolder()).removeRecursively();
    }
}

TEST_F(ConfigDialogTest, ClosingTheDialogStopsTheStepAfterTheExchangeOnTheLine)
{
    open();
    const QString path = dir.filePath("saved.ini");
    QSignalSpy done(&dialog(), &ConfigDialog::stepDone);
    ASSERT_TRUE(dialog().save(1, path, {"COM1", 9600}));
    fp.clock.advance(100); // a few exchanges
    dialog().close();
    for (int t = 0; t < 2000 && done.isEmpty(); t += 10)
        fp.clock.advance(10);
    ASSERT_EQ(done.size(), 1);
    EXPECT_FALSE(dialog().busy());
    EXPECT_LT(written.size(), 26u);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(note(), "未完成: 已停止");
    // The line is free again for the window's own clicks.
    const std::size_t before = written.size();
    ui().Command20->click();
    fp.clock.advance(500);
    EXPECT_EQ(written.size(), before + 1);
}

} // namespace
