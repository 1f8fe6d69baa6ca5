#include "AppWindows.h"
#include "FakePlatform.h"
#include "SourceFolder.h"
#include "app/AppSetup.h"
#include "app/Language.h"
#include "app/MonitorBox.h"
#include "app/ReportWindow.h"
#include "app/frmMain.h"
#include "config/ApplyFile.h"
#include "config/SettingTable.h"
#include "frames/ReplyFit.h"
#include "ui_frmMain.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QTableView>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <set>

namespace
{

bool hasChinese(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// Written in both languages on purpose, so that either reader finds the way back.
const std::set<QString> Bilingual{QStringLiteral("语言 / Language"), QStringLiteral("中文")};

// The module's baud rate list is as narrow as the window was drawn: a six-digit rate is cut by a
// few pixels in either language (its drop-down shows it whole). The only text allowed to overflow.
bool drawnClippedByTheLayout(const QString &where, const QString &text)
{
    return where.startsWith(QLatin1String("QComboBox bt ")) && text == QLatin1String("115200");
}

// A text a window shows, and the room its control gives it (-1: not bound to a width, such as
// a tooltip, or a control that is not shown).
struct Shown {
    QString where;
    QString text;
    int width = 0;
    int room = -1;
};

QString nameOf(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

void add(std::vector<Shown> &out, const QWidget *w, const QString &what, const QString &text,
         int room)
{
    if (text.isEmpty())
        return;
    const int width = QFontMetrics(w->font()).size(Qt::TextShowMnemonic, text).width();
    out.push_back({nameOf(w) + QLatin1Char(' ') + what, text, width, room});
}

void addMenu(std::vector<Shown> &out, const QMenu *menu, const QString &where)
{
    for (const QAction *action : menu->actions()) {
        if (!action->text().isEmpty())
            out.push_back({where + QStringLiteral(" menu"), action->text(), 0, -1});
        if (action->menu())
            addMenu(out, action->menu(), where);
    }
}

// Every text of window and its children: captions, list entries, tooltips, placeholders,
// headers, menus; with the room for those drawn in a control of fixed width.
std::vector<Shown> textsOf(QWidget *window)
{
    std::vector<Shown> out;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        const bool visible = w->isVisibleTo(window) || w == window;
        const auto room = [visible](int width) { return visible ? width : -1; };
        QStyle *style = w->style();
        add(out, w, QStringLiteral("tooltip"), w->toolTip(), -1);
        if (w->isWindow())
            add(out, w, QStringLiteral("title"), w->windowTitle(), -1);
        if (auto *label = qobject_cast<QLabel *>(w)) {
            const bool bound = !label->wordWrap() && label->textFormat() != Qt::RichText &&
                               !Qt::mightBeRichText(label->text());
            add(out, w, QStringLiteral("text"), label->text(),
                bound ? room(label->contentsRect().width()) : -1);
        } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
            QStyleOptionButton option;
            option.initFrom(check);
            add(out, w, QStringLiteral("text"), check->text(),
                room(style->subElementRect(QStyle::SE_CheckBoxContents, &option, check).width()));
        } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            add(out, w, QStringLiteral("text"), radio->text(),
                room(
                    style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width()));
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            int contents =
                style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
            if (!button->icon().isNull())
                contents -= button->iconSize().width() + 4;
            add(out, w, QStringLiteral("text"), button->text(), room(contents));
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            add(out, w, QStringLiteral("title"), group->title(), room(group->width()));
        } else if (auto *list = qobject_cast<QComboBox *>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(list);
            option.editable = list->isEditable();
            const int field = style
                                  ->subControlRect(QStyle::CC_ComboBox, &option,
                                                   QStyle::SC_ComboBoxEditField, list)
                                  .width();
            for (int i = 0; i < list->count(); ++i)
                add(out, w, QStringLiteral("entry %1").arg(i), list->itemText(i), room(field));
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            QStyleOptionFrame option;
            option.initFrom(edit);
            const int field =
                style->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() -
                edit->textMargins().left() - edit->textMargins().right() - 4;
            add(out, w, QStringLiteral("placeholder"), edit->placeholderText(), room(field));
        } else if (auto *text = qobject_cast<QPlainTextEdit *>(w)) {
            add(out, w, QStringLiteral("text"), text->toPlainText(), -1);
            if (auto *monitor = qobject_cast<MonitorBox *>(w)) {
                std::unique_ptr<QMenu> menu(monitor->createContextMenu());
                addMenu(out, menu.get(), nameOf(w));
            }
        } else if (auto *view = qobject_cast<QTableView *>(w)) {
            // The columns take what their headers need.
            for (int c = 0; view->model() && c < view->model()->columnCount(); ++c)
                add(out, w, QStringLiteral("column %1").arg(c),
                    view->model()->headerData(c, Qt::Horizontal).toString(), -1);
        }
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            const int field =
                style
                    ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, spin)
                    .width();
            add(out, w, QStringLiteral("special value"), spin->specialValueText(), room(field));
        }
    }
    return out;
}

// The windows of a main window made in language, its texts.
struct Windows {
    explicit Windows(Language language)
    {
        AppLanguage::install(language);
        installLookAndFeel();
        fake.serial.setOpenable({1, 3});
        main = std::make_unique<frmMain>(platform);
    }
    FakePlatform fake;
    Platform platform = fake.platform();
    std::unique_ptr<frmMain> main;
};

class TranslationTest : public ::testing::Test
{
protected:
    // The other tests expect the window as written.
    void TearDown() override { AppLanguage::install(Language::Chinese); }
};

TEST(AppLanguageTest, TheSettingWinsThenTheFirstLocaleVariableSet)
{
    using Env = std::map<std::string, QString>;
    const struct {
        QString setting;
        Env env;
        Language expected;
    } cases[] = {
        {{}, {}, Language::Chinese},
        {{}, {{"LANG", "en_US.UTF-8"}}, Language::English},
        {{}, {{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, Language::English},
        {{}, {{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, Language::English},
        {{}, {{"LANGUAGE", "en_US:en"}, {"LC_ALL", "zh_CN.UTF-8"}}, Language::English},
        {{}, {{"LANGUAGE", "zh_CN:en"}, {"LANG", "en_US.UTF-8"}}, Language::Chinese},
        {{}, {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, Language::Chinese},
        {{}, {{"LANG", "POSIX"}}, Language::Chinese},
        {{}, {{"LANG", "de_DE.UTF-8"}}, Language::Chinese},
        // Set but empty counts as not set.
        {{}, {{"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}}, Language::English},
        {QStringLiteral("zh"), {{"LANG", "en_US.UTF-8"}}, Language::Chinese},
        {QStringLiteral("en"), {{"LANG", "zh_CN.UTF-8"}}, Language::English},
        {QStringLiteral("en"), {}, Language::English},
        // A value we do not know is no choice.
        {QStringLiteral("fr"), {{"LANG", "en_US.UTF-8"}}, Language::English},
    };
    for (const auto &c : cases) {
        const auto lookup = [&c](const char *name) {
            const auto found = c.env.find(name);
            return found == c.env.end() ? QString() : found->second;
        };
        std::string where = "setting '" + c.setting.toStdString() + "'";
        for (const auto &[name, value] : c.env)
            where += " " + name + "=" + value.toStdString();
        EXPECT_EQ(AppLanguage::choose(c.setting, lookup), c.expected) << where;
    }
}

// lupdate writes a control character as <byte value="x0A"/>: its character, where the reader is
// at one; nothing elsewhere.
QString byteText(const QXmlStreamReader &xml)
{
    if (xml.name() != QLatin1String("byte"))
        return {};
    return QChar(xml.attributes().value(QLatin1String("value")).mid(1).toUShort(nullptr, 16));
}

// The text of the element the reader is at; with `forms`, the texts of its <numerusform>
// elements go there instead.
QString elementText(QXmlStreamReader &xml, QStringList *forms = nullptr)
{
    QString text;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        case QXmlStreamReader::StartElement:
            if (forms && depth == 1 && xml.name() == QLatin1String("numerusform")) {
                *forms << elementText(xml);
                break;
            }
            ++depth;
            text += byteText(xml);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return text;
}

// The texts of the <translation> element the reader is at: its own, or, for a message that
// depends on a count, each of its forms (singular, plural).
QStringList translationForms(QXmlStreamReader &xml)
{
    QStringList forms;
    const QString text = elementText(xml, &forms);
    return forms.isEmpty() ? QStringList{text} : forms;
}

// The indent a text begins with and the line breaks it ends with, which the window relies on
// where it joins texts.
std::pair<QString, QString> edges(const QString &text)
{
    const QRegularExpression head(QStringLiteral("^\\s*")), tail(QStringLiteral("[\\r\\n]*\\z"));
    return {head.match(text).captured(), tail.match(text).captured()};
}

// Every message of both translations is finished and current, with the source's placeholders
// and the indent and line breaks it is joined with; the English one holds no Chinese. Both are
// refreshed with the update_translations target.
struct TranslationFile {
    const char *name;
    bool english;
    int atLeast;
};

// ctest lists each case with its parameter: the file's name, not the struct's bytes.
void PrintTo(const TranslationFile &file, std::ostream *out)
{
    *out << file.name;
}

class TranslationFileTest : public ::testing::TestWithParam<TranslationFile>
{
};

TEST_P(TranslationFileTest, EveryMessageIsTranslatedWithItsPlaceholders)
{
    QFile file(sourceFolder() + QStringLiteral("/app/translations/") +
               QLatin1String(GetParam().name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int messages = 0;
    QString context;
    QString source;
    const QRegularExpression placeholder(QStringLiteral("%\\d"));
    const auto placeholders = [&placeholder](const QString &text) {
        std::multiset<QString> found;
        for (auto m = placeholder.globalMatch(text); m.hasNext();)
            found.insert(m.next().captured());
        return found;
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = elementText(xml);
        } else if (xml.name() == QLatin1String("translation")) {
            ++messages;
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const std::string where = (context + QStringLiteral(": ") + source).toStdString();
            EXPECT_TRUE(type.isEmpty()) << type.toStdString() << " entry " << where;
            for (const QString &translation : translationForms(xml)) {
                EXPECT_FALSE(translation.isEmpty()) << where;
                if (GetParam().english) {
                    EXPECT_FALSE(hasChinese(translation))
                        << where << " -> " << translation.toStdString();
                }
                EXPECT_EQ(placeholders(translation), placeholders(source)) << where;
                EXPECT_EQ(edges(translation), edges(source)) << where;
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line "
                                 << xml.lineNumber();
    EXPECT_GE(messages, GetParam().atLeast);
}

INSTANTIATE_TEST_SUITE_P(Files, TranslationFileTest,
                         ::testing::Values(TranslationFile{"kt40tool_en.ts", true, 250},
                                           TranslationFile{"kt40tool_zh_CN.ts", false, 40}),
                         [](const auto &info) {
                             return info.param.english ? "English" : "Chinese";
                         });

TEST_F(TranslationTest, EnglishWindowsMenusAndMessagesShowNoChinese)
{
    Windows english(Language::English);
    for (const AppWindow &window : appWindows()) {
        SCOPED_TRACE(window.name.toStdString());
        QWidget *shown = window.open(*english.main, english.platform);
        ASSERT_NE(shown, nullptr);
        const std::vector<Shown> texts = textsOf(shown);
        EXPECT_GT(texts.size(), 2u);
        for (const Shown &t : texts)
            EXPECT_TRUE(!hasChinese(t.text) || Bilingual.count(t.text))
                << t.where.toStdString() << ": " << t.text.toStdString();
    }
    // Messages from the shared code below the window: a request with the port closed, a
    // station that is no number, the language entry.
    Ui::frmMain &ui = english.main->ui();
    ui.Command8->click();
    ui.Slaveaddr->setText(QStringLiteral("x"));
    ui.Command8->click();
    english.main->chooseLanguage(Language::Chinese);
    ASSERT_GE(english.fake.messages.shown.size(), 3u);
    for (const auto &m : english.fake.messages.shown) {
        EXPECT_FALSE(hasChinese(m.text)) << m.text.toStdString();
        EXPECT_FALSE(hasChinese(m.title)) << m.title.toStdString();
    }
}

// What the shared code below the window says appears in the window's language; the scan's rows
// keep theirs in English for the file, as kt40ctl writes it.
TEST_F(TranslationTest, MessagesOfTheSharedCodeFollowTheLanguage)
{
    const struct {
        Language language;
        QStringList expected;
    } cases[] = {
        {Language::English,
         {QStringLiteral("f.ini:2: cal.ch1: \"1.5\" is not a whole number; accepts a whole number"),
          QStringLiteral("f.ini:3: unknown setting \"foo\"; see kt40ctl --help for the names"),
          QStringLiteral("wrong CRC"), QStringLiteral("exception 02 (illegal data address)")}},
        {Language::Chinese,
         {QStringLiteral("f.ini:2: cal.ch1: \"1.5\" 不是整数; 可用: "),
          QStringLiteral("f.ini:3: 未知的设置 \"foo\"; 设置名见 kt40ctl --help"),
          QStringLiteral("CRC错误"), QStringLiteral("异常码 02 (非法数据地址)")}},
    };
    for (const auto &c : cases) {
        AppLanguage::install(c.language);
        const QStringList errors =
            Config::parseApplyText(QStringLiteral("[1]\ncal.ch1 = 1.5\nfoo = 1\n"),
                                   QStringLiteral("f.ini"), 1)
                .errors;
        ASSERT_EQ(errors.size(), 2) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors[0].startsWith(c.expected[0])) << errors[0].toStdString();
        EXPECT_EQ(errors[1], c.expected[1]);
        EXPECT_EQ(Frames::fitTextTranslated(Frames::Fit::BadCrc), c.expected[2]);
        EXPECT_EQ(Config::exceptionText(2), c.expected[3]);
        EXPECT_EQ(Config::exceptionTextInEnglish(2),
                  QStringLiteral("exception 02 (illegal data address)"));
    }
}

// Taken out again, the shared code speaks as kt40ctl does, whichever language was installed.
TEST_F(TranslationTest, UninstalledTheSharedCodesMessagesAreKt40ctlsOwn)
{
    for (const Language language : {Language::Chinese, Language::English}) {
        AppLanguage::install(language);
        AppLanguage::uninstall();
        EXPECT_EQ(Frames::fitTextTranslated(Frames::Fit::BadCrc).toStdString(), "wrong CRC");
        EXPECT_EQ(Config::exceptionText(2).toStdString(), "exception 02 (illegal data address)");
        EXPECT_EQ(AppLanguage::installed(), Language::Chinese);
    }
}

// A report's verdict in the window: as the document has it (both languages) in the Chinese
// window, English alone in the English one.
TEST_F(TranslationTest, TheReportWindowsVerdictsFollowTheLanguage)
{
    using Report::Verdict;
    for (const Verdict verdict :
         {Verdict::Pass, Verdict::Fail, Verdict::NotChecked, Verdict::NoAnswer}) {
        AppLanguage::install(Language::Chinese);
        EXPECT_EQ(ReportWindow::verdictShown(verdict), Report::verdictLabel(verdict));
        AppLanguage::install(Language::English);
        EXPECT_EQ(ReportWindow::verdictShown(verdict),
                  QLatin1String(Report::verdictText(verdict)));
    }
}

// Qt's own texts follow: the monitor box's standard entries are Chinese in the Chinese window.
TEST_F(TranslationTest, QtsOwnTextsFollowTheLanguage)
{
    for (const Language language : {Language::Chinese, Language::English}) {
        Windows windows(language);
        std::unique_ptr<QMenu> menu(windows.main->ui().txtMonitor->createContextMenu());
        const QString first = menu->actions().value(0)->text();
        EXPECT_EQ(hasChinese(first), language == Language::Chinese) << first.toStdString();
    }
}

TEST_F(TranslationTest, EveryTextFitsItsControlInBothLanguages)
{
    for (const Language language : {Language::Chinese, Language::English}) {
        Windows windows(language);
        for (const AppWindow &window : appWindows()) {
            SCOPED_TRACE((window.name + (language == Language::English ? QStringLiteral(" en")
                                                                       : QStringLiteral(" zh")))
                             .toStdString());
            QWidget *shown = window.open(*windows.main, windows.platform);
            QApplication::processEvents();
            int bound = 0;
            for (const Shown &t : textsOf(shown)) {
                if (t.room < 0 || drawnClippedByTheLayout(t.where, t.text))
                    continue;
                ++bound;
                EXPECT_LE(t.width, t.room)
                    << t.where.toStdString() << ": \"" << t.text.toStdString() << "\"";
            }
            EXPECT_GT(bound, 0);
        }
    }
}

// The choice is for the next start: remembered, said, and this start keeps its language.
// Controls that read alike or had no name in English: the station talked to and the module's
// address setting, the enable lists, and the PC side's lists, named for screen readers.
TEST_F(TranslationTest, TheEnglishWindowTellsItsControlsApart)
{
    Windows english(Language::English);
    const auto shown = [&english](const char *name) {
        auto *w = english.main->findChild<QWidget *>(QString::fromLatin1(name));
        if (auto *group = qobject_cast<QGroupBox *>(w))
            return group->title();
        if (auto *list = qobject_cast<QComboBox *>(w); list && list->accessibleName().isEmpty()) {
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->itemText(i);
            return items.join(QLatin1Char('|'));
        }
        return w ? w->accessibleName() : QString();
    };
    const std::pair<const char *, const char *> cases[] = {
        {"Frame15", "Talk to"},    {"Frame5", "Station address setting"},
        {"CV_EN", "Off|On"},       {"Sensor_EN", "Off|On"},
        {"Combt", "PC baud rate"}, {"StopBit", "PC stop bits"},
        {"Parity", "PC parity"},
    };
    for (const auto &[name, text] : cases)
        EXPECT_EQ(shown(name), QString::fromLatin1(text)) << name;
}

TEST_F(TranslationTest, TheLanguageEntryRemembersTheChoiceForTheNextStart)
{
    Windows chinese(Language::Chinese);
    std::unique_ptr<QMenu> menu(chinese.main->ui().txtMonitor->createContextMenu());
    QAction *english = menu->findChild<QAction *>(QStringLiteral("languageEnglish"));
    QAction *zh = menu->findChild<QAction *>(QStringLiteral("languageChinese"));
    ASSERT_TRUE(english && zh);
    EXPECT_TRUE(zh->isChecked());
    EXPECT_FALSE(english->isChecked());
    english->trigger();
    EXPECT_EQ(chinese.fake.settings.values[QStringLiteral("Config/Language")],
              QStringLiteral("en"));
    ASSERT_EQ(chinese.fake.messages.shown.size(), 1u);
    EXPECT_EQ(chinese.fake.messages.shown[0].text,
              QStringLiteral("下次启动时界面为英文 (English)"));
    EXPECT_EQ(AppLanguage::installed(), Language::Chinese);
    EXPECT_EQ(AppLanguage::choose(chinese.fake.settings), Language::English);
    zh->trigger();
    EXPECT_EQ(AppLanguage::choose(chinese.fake.settings), Language::Chinese);
}

} // namespace
