// Start-up with a broken settings file: garbage, unreadable, or in a folder that cannot be
// written. The window must start, and where the port map can be read, reach kt40sim.

#include "BenchPlatform.h"
#include "RunUntil.h"
#include "SimProcess.h"
#include "app/frmMain.h"
#include "serial/cComm.h"
#include "ui_frmMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

constexpr int Port = 40; // no default device: listed only through the map

QString folder()
{
    // Built from the variable that QSettings itself reads, so the tests change the very file that
    // the window loads.
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("kt40tool"));
}

QString iniPath()
{
    return QDir(folder()).filePath(QStringLiteral("kt40tool.ini"));
}

// Whatever the last test left at the file's place: file, folder or link.
void removeIni()
{
    const QFileInfo info(iniPath());
    // For a link to a folder isDir() is true as well. Such a link must be removed as a link, or
    // the content of the folder it points to would go.
    if (info.isDir() && !info.isSymLink())
        QDir(iniPath()).removeRecursively();
    else
        QFile::remove(iniPath());
}

// Puts a plain file in place, whatever was there before: a leftover folder could not be opened,
// and a leftover link would send the write elsewhere. False means that the content was not fully
// accepted.
bool writeIni(const QByteArray &content)
{
    removeIni();
    QDir().mkpath(folder());
    QFile file(iniPath());
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Maps COM40 to the simulator's device. The simulator must be running already, as SetUp leaves it,
// because the path is asked from it.
QByteArray portMapOf(const SimProcess &sim)
{
    return "[Ports]\nCOM" + QByteArray::number(Port) + "=" + sim.linkPath().toUtf8() + "\n";
}

// The seed is fixed, so each run gets the same bytes and a failure can be repeated.
QByteArray junk(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator random(7);
    for (char &b : bytes)
        b = static_cast<char>(random.bounded(256));
    return bytes;
}

// The simulator runs through the whole test, while the window and its platform are built anew for
// each settings file. A test writes the file first, then starts the window, and drops window and
// bench before the next file.
class SettingsE2eTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        removeIni();
        ASSERT_TRUE(sim.start({"--seed", "3", "--still"})) << sim.errorText().toStdString();
    }

    void TearDown() override
    {
        // The window goes first because it works on the platform that came from the bench. The
        // file goes last, so nothing the window saves while closing is left for the next test.
        window.reset();
        bench.reset();
        removeIni();
    }

    // A fresh platform: a new settings store reads the file as it is now.
    void startWindow()
    {
        QElapsedTimer started;
        started.start();
        bench = std::make_unique<BenchPlatform>();
        platform = std::make_unique<Platform>(bench->platform());
        window = std::make_unique<frmMain>(*platform);
        window->ui().Slaveaddr->setText(QStringLiteral("1"));
        std::cout << "start-up: " << started.elapsed() << " ms\n";
        // Whatever positions the file holds, each list must end on an entry it has, or on -1 for
        // none.
        for (QComboBox *list : {window->ui().ComboPort, window->ui().Combt})
            EXPECT_TRUE(list->currentIndex() >= -1 && list->currentIndex() < list->count());
    }

    bool listsSimulator() const
    {
        return window->ui().ComboPort->findText(QStringLiteral("COM%1").arg(Port)) >= 0;
    }

    void openSimulator()
    {
        Ui::frmMain &ui = window->ui();
        ui.ComboPort->setCurrentIndex(ui.ComboPort->findText(QStringLiteral("COM%1").arg(Port)));
        ui.Combt->setCurrentIndex(ui.Combt->findText(QStringLiteral("9600")));
        QElapsedTimer click;
        click.start();
        ui.cmdOpenPort->click();
        // Open rewrites the whole file: seconds for a huge one (under sanitizers), never a hang.
        std::cout << "Open: " << click.elapsed() << " ms\n";
        EXPECT_LT(click.elapsed(), 10000) << "Open blocked on the settings file";
        ASSERT_TRUE(window->oComm->PortOpen());
    }

    void readDecoded()
    {
        const auto received = [this] {
            return window->monitorText().count(QStringLiteral("接收: "));
        };
        // Counted before the click, so lines received earlier cannot pass for the answer to this
        // request.
        const qsizetype before = received();
        window->ui().Command9->click();
        ASSERT_TRUE(runUntil([&] { return received() > before; }, 3000));
        // The text must parse as a number, which shows that the reply was decoded into the field
        // and not just logged.
        bool ok = false;
        window->ui().CH2->text().toDouble(&ok);
        EXPECT_TRUE(ok) << window->ui().CH2->text().toStdString();
    }

    void startsAndWorks()
    {
        startWindow();
        ASSERT_TRUE(listsSimulator());
        openSimulator();
        readDecoded();
    }

    SimProcess sim; // mapped by each test's own file
    std::unique_ptr<BenchPlatform> bench;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<frmMain> window;
};

TEST_F(SettingsE2eTest, GarbageAroundAReadablePortMap)
{
    // The map stands before the binary junk, so its section is read first. The [Config] cases put
    // their values before it, and the junk ports follow it to land in the same [Ports] section.
    // 2147483648 is one more than an int can hold.
    const QByteArray map = portMapOf(sim);
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"binary junk after the map", map + junk(64 * 1024)},
        {"a huge file", map + junk(16 * 1024 * 1024)},
        {"values that are not numbers", "[Config]\nComPort=abc\nBaudrate=9600 baud\n" + map},
        {"negative values", "[Config]\nComPort=-1\nBaudrate=-2147483648\n" + map},
        {"huge values", "[Config]\nComPort=99999999999999999999999\nBaudrate=2147483648\n" + map},
        {"typed and list values",
         "[Config]\nComPort=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x10junk)\nBaudrate=1, 2, 3\n" + map},
        {"junk ports", map +
                           "COM0=/dev/null\nCOM-1=x\nCOM101=/dev/null\nCOMabc=\nCOM2=\n"
                           "COM3=/nonexistent/tty\nCOM4=/dev/null\nCOM5=/\nCOM6=@ByteArray(\\xff)\n"
                           "COM7=\"unterminated\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeIni(c.content));
        startsAndWorks();
        // Both go before the next case, so no settings object from this file is alive when the
        // next one is written.
        window.reset();
        bench.reset();
    }
}

// As root, permissions do not bite; the file's place then holds what no one can read as a file.
TEST_F(SettingsE2eTest, UnreadableFileStartsWithoutThePortMap)
{
    // Each entry puts something unreadable at the file's path and tells whether that worked. It is
    // called after the path has been cleared.
    std::vector<std::pair<const char *, std::function<bool()>>> cases{
        {"a folder", [] { return QDir().mkdir(iniPath()); }},
        {"a dangling link",
         [] { return QFile::link(folder() + QStringLiteral("/gone"), iniPath()); }},
    };
    if (geteuid() != 0) {
        cases.emplace_back("no permissions", [this] {
            // The map written here does name the simulator, so its absence from the port list
            // shows that the file was not read.
            return writeIni(portMapOf(sim)) && QFile::setPermissions(iniPath(), {});
        });
    }
    for (const auto &[name, make] : cases) {
        SCOPED_TRACE(name);
        // Within one process QSettings keeps what it last read of the file: a map without the
        // simulator.
        ASSERT_TRUE(writeIni("[Ports]\n"));
        startWindow();
        window.reset();
        bench.reset();
        removeIni();

        ASSERT_TRUE(make());
        startWindow();
        EXPECT_FALSE(listsSimulator());
        // Starting without a message is fine too. The one text allowed says that no serial port
        // was found; the bench is new, so it holds the messages of this start alone.
        for (const auto &m : bench->messages.shown)
            EXPECT_EQ(m.text, "未发现串口!");
        window.reset();
        bench.reset();
        // Gives the owner access again after the case that took all permissions away.
        QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner);
        removeIni();
    }
}

// Undone whatever happens: the build tree must stay removable.
class ReadOnlyFolder
{
public:
    // Closes the folder and not the file: the file can still be read, but nothing can be created,
    // renamed or removed beside it. If neither way works, made stays false and the caller has to
    // check it.
    explicit ReadOnlyFolder(const QString &path) : path(path)
    {
        if (geteuid() != 0) {
            made = QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
            return;
        }
        // Root writes through permissions; an immutable folder stops it.
        fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The flags are read first and one bit is added, so the folder keeps the others it had.
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            made = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ReadOnlyFolder()
    {
        // An open descriptor marks the way used for root, and is kept from the constructor to
        // clear the flag again. Otherwise the owner's write permission is given back.
        if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd);
        } else {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    // A copy would open the folder again at its own end, while the original still counts on it
    // being closed.
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool made = false;

private:
    QString path;
    int fd = -1;
};

TEST_F(SettingsE2eTest, ReadOnlyFolderOpenNeitherCrashesNorBlocks)
{
    const QByteArray content = portMapOf(sim) + "[Config]\nComPort=0\nBaudrate=0\n";
    ASSERT_TRUE(writeIni(content));
    {
        // The block ends the read-only state before TearDown has to remove the file. Skipping
        // returns from the test, and the destructor still runs then.
        ReadOnlyFolder readOnly(folder());
        if (!readOnly.made)
            GTEST_SKIP() << "cannot make " << folder().toStdString() << " read-only here";
        startsAndWorks();
        // Destroyed while the folder is still closed, so a last write of the settings at shutdown
        // is tried against it as well.
        window.reset();
        bench.reset();
    }
    QFile file(iniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content); // the positions were not written
}

} // namespace
