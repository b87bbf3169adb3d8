// The window on the offscreen platform: controls, captions, defaults, masks, tab order, focus,
// and the buttons that do not send ("Update", "Browse") and the close.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <filesystem>
#include <string_view>

#include "tests/sender/controls.h"
#include "tests/sender/sender_test_support.h"

namespace {

using namespace sendertest;
using tolvane::TForm1;

// Each test gets a fresh settings file, a scripted socket and a harness that builds the window.
class WindowTest : public ::testing::Test {
protected:
    // The default lines give a complete load, so each control shows the defaults checked below.
    void SetUp() override { WriteConfig(DefaultConfigLines()); }
    ScriptedClientSocket socket;  // outlives the window
    // Members are destroyed in reverse order of declaration, so the harness and its window go
    // before the socket they use.
    WindowHarness harness;
};

// Lets gtest compare against std::string and print readable text on failure.
std::string Str(const QString& s) {
    return s.toStdString();
}

TEST_F(WindowTest, CaptionSizeFontGroupsAndEveryControl) {
    TForm1& w = harness.create(socket);
    EXPECT_EQ(Str(w.windowTitle()), "Tolvane");
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.windowIcon().availableSizes().size(), 7) << "the painted sizes, not a stand-in";
    EXPECT_EQ(w.minimumSize(), QSize(481, 433));
    EXPECT_EQ(w.maximumSize(), QSize(481, 433));
    EXPECT_EQ(w.font().pointSize(), 8);
    EXPECT_EQ(Str(w.font().families().front()), "MS Sans Serif");
    // The requested family may be missing on the offscreen platform; this only checks that some
    // face was resolved for it.
    EXPECT_FALSE(QFontInfo(w.font()).family().isEmpty());

    // The groups from top to bottom, then the log.
    const QGroupBox* group1 = Control<QGroupBox>(w, "GroupBox1");
    const QGroupBox* group2 = Control<QGroupBox>(w, "GroupBox2");
    const QGroupBox* group3 = Control<QGroupBox>(w, "GroupBox3");
    EXPECT_EQ(Str(group1->title()), "VWS Data");
    EXPECT_EQ(Str(group2->title()), "Confugiration");
    EXPECT_EQ(Str(group3->title()), "APRS");
    // QRect::bottom() is the last row inside the box, so a strictly smaller value means the two
    // groups share no row of pixels.
    EXPECT_LT(group1->geometry().bottom(), group2->geometry().top());
    EXPECT_LT(group2->geometry().bottom(), group3->geometry().top());
    EXPECT_LT(group3->geometry().bottom(), Control<QPlainTextEdit>(w, "Memo1")->geometry().top());

    // Each control by its name, with its caption.
    const std::pair<const char*, const char*> captions[] = {
        {"Label1", "wxreport.txt Location:"},
        {"Label2", "Send every"},
        {"Label3", "Mins"},
        {"Label4", "Lat"},
        {"Label5", "Lng"},
        {"Label9", "Comment"},
        {"Label8", "Server"},
        {"Label10", "Port"},
        {"Label15", "APRS Call (user)"},
        {"Label16", "pass"},
        {"Label17", "StCall"},
        {"Label12", "Server"},
        {"Label11", "Port"},
        {"Label13", "user"},
        {"Label14", "pass"},
        {"CheckBoxSendEvery", ""},
        {"CheckBoxFileUpd", "when updating a file"},
        {"CheckBoxProxy", "Use Proxy"},
        {"CheckBoxAuth", "Use Auth"},
        {"ButtonBrow", "Browse"},
        {"ButtonSend", "Send"},
        {"ButtonWXUpdate", "Update"},
        {"Label6", ""},
        {"Label7", ""},
    };
    // The client area is the window's fixed size, since its minimum and maximum sizes are equal.
    const QRect client(0, 0, 481, 433);
    for (const auto& [name, caption] : captions) {
        const QWidget* widget = Control<QWidget>(w, name);
        const QString text = widget->property("text").toString();
        EXPECT_EQ(Str(text), caption) << Str(widget->objectName());
        EXPECT_FALSE(widget->objectName().isEmpty());
        // Every caption is whole in the face that was found, and every control is inside the
        // client area.
        // (A box or button needs room for its mark or frame too.)
        const int room =
            qobject_cast<const QLabel*>(widget) != nullptr ? widget->width() : widget->width() - 22;
        if (!text.isEmpty()) {
            EXPECT_LE(QFontMetrics(widget->font()).horizontalAdvance(text), room) << caption;
        }
        // mapTo gives the control's top-left corner in window coordinates even when it sits inside
        // a group box.
        EXPECT_TRUE(client.contains(QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size())))
            << caption;
    }

    const std::pair<const char*, const char*> defaults[] = {
        {"EditLocation", "wxdata.txt"},
        {"EditMin", "10"},
        {"EditLat", "5524.00N"},
        {"EditLng", "03755.00E"},
        {"EditComment", "WX Test"},
        {"EditServer", "euro.aprs2.net"},
        {"EditPort", "14580"},
        {"EditAPRSUser", "CALL"},
        {"EditAPRSPass", "-1"},
        {"EditStName", "UUDD"},
        {"EditProxyServer", "192.168.1.1"},
        {"EditProxyPort", "3128"},
        {"EditUser", "user"},
        {"EditPass", "password"},
    };
    for (const auto& [name, text] : defaults) {
        const QLineEdit* edit = Control<QLineEdit>(w, name);
        EXPECT_EQ(Str(edit->text()), text);
        EXPECT_TRUE(
            QRect(0, 0, 481, 433).contains(QRect(edit->mapTo(&w, QPoint(0, 0)), edit->size())))
            << text;
        // Compared both ways, so a masked edit outside these two fails as well as an unmasked
        // password edit.
        const bool secret =
            std::string_view(name) == "EditAPRSPass" || std::string_view(name) == "EditPass";
        EXPECT_EQ(edit->echoMode() == QLineEdit::Password, secret) << text;
        if (secret) {
            // The style reports the mask character as an int, which is compared with the character
            // code of '*'.
            EXPECT_EQ(
                edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                '*');
        }
    }
    for (const char* name :
         {"CheckBoxSendEvery", "CheckBoxFileUpd", "CheckBoxProxy", "CheckBoxAuth"}) {
        EXPECT_FALSE(Control<QCheckBox>(w, name)->isChecked()) << name;
    }
    // Row 4 of "APRS" is disabled for good; nothing else is.
    for (const char* name : {"CheckBoxAuth", "Label13", "EditUser", "Label14", "EditPass"}) {
        EXPECT_FALSE(Control<QWidget>(w, name)->isEnabled()) << name;
    }
    for (const char* name :
         {"CheckBoxProxy", "EditProxyServer", "EditProxyPort", "ButtonSend", "Memo1"}) {
        EXPECT_TRUE(Control<QWidget>(w, name)->isEnabled()) << name;
    }
    const QPlainTextEdit* log = Control<QPlainTextEdit>(w, "Memo1");
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(log->isReadOnly());
    EXPECT_TRUE(log->toPlainText().isEmpty());
    EXPECT_TRUE(harness.errors.messages.empty());
}

TEST_F(WindowTest, TabOrderGroupByGroup) {
    TForm1& w = harness.create(socket);
    // The focus chain must visit these controls in this order, starting from the "Update" button.
    const char* const order[] = {
        "ButtonWXUpdate",  "EditLocation",    "ButtonBrow",    "CheckBoxSendEvery", "EditMin",
        "CheckBoxFileUpd", "ButtonSend",      "EditLat",       "EditLng",           "EditComment",
        "EditServer",      "EditPort",        "EditAPRSUser",  "EditAPRSPass",      "EditStName",
        "CheckBoxProxy",   "EditProxyServer", "EditProxyPort", "CheckBoxAuth",      "EditUser",
        "EditPass",        "Memo1",
    };
    std::vector<QWidget*> expected;
    for (const char* name : order) {
        expected.push_back(Control<QWidget>(w, name));
    }
    std::vector<QWidget*> chain;
    QWidget* at = expected.front();
    do {
        // Widgets not in the list are passed over, so only the relative order of the listed
        // controls is checked.
        if (std::find(expected.begin(), expected.end(), at) != expected.end()) {
            chain.push_back(at);
        }
        at = at->nextInFocusChain();
    } while (at != expected.front() && chain.size() < 100);
    EXPECT_EQ(chain, expected);
}

TEST_F(WindowTest, SendHasTheFocusWhenTheWindowIsFirstShown) {
    TForm1& w = harness.create(socket);
    w.show();
    // Focus is given only after the window is shown and events are processed, so the test waits
    // for some focus widget before checking which one it is.
    ASSERT_TRUE(WaitUntil([&] { return w.focusWidget() != nullptr; }));
    EXPECT_EQ(w.focusWidget(), Control<QPushButton>(w, "ButtonSend"));
}

TEST_F(WindowTest, UpdateShowsTheReportsFirstTwoLinesByItsLineEndRule) {
    TForm1& w = harness.create(socket);
    QPushButton* update = Control<QPushButton>(w, "ButtonWXUpdate");
    const QLabel* label6 = Control<QLabel>(w, "Label6");
    const QLabel* label7 = Control<QLabel>(w, "Label7");
    struct Case {
        std::string bytes;
        std::string first;
        std::string second;
    };
    // Literals are split after \x1a because a hex escape would otherwise take the following 'c' or
    // 'a' as more hex digits. Trace of the lone-CR case: "a\rx" drops the CR to give "ax", the
    // CRLF ends the first line, and "b\ry" gives "by" with no line end.
    const Case cases[] = {
        {"time line\r\n/000g000t046\r\nthird\r\n", "time line", "/000g000t046"},
        {"a\nb\n", "a", "b"},
        {"a\rx\r\nb\ry", "ax", "by"},  // a lone CR is dropped
        {"only one line", "only one line", ""},
        {"", "", ""},
        {"a\r\nb\x1a"
         "c\r\nd\r\n",
         "a", "b"},  // 0x1A ends the file
        {"\x1a"
         "a\r\nb\r\n",
         "", ""},
        {std::string(100000, 'x') + "\nsecond", std::string(100000, 'x'), "second"},  // any length
    };
    for (const auto& c : cases) {
        WriteFile("wxdata.txt", c.bytes);
        update->click();
        // EXPECT_TRUE keeps a failure here from printing the 100000-character line.
        EXPECT_TRUE(w.caption(tolvane::ReportLabel::First) == c.first);
        EXPECT_EQ(w.caption(tolvane::ReportLabel::Second), c.second);
        // A label lays out no more than the start of a long line, marked as cut.
        const QString shown = c.first.size() > 1000
                                  ? QString::fromLatin1(c.first.substr(0, 1000)) + QChar(0x2026)
                                  : QString::fromLatin1(c.first);
        EXPECT_TRUE(label6->text() == shown);
        EXPECT_EQ(Str(label7->text()), c.second);
    }
    EXPECT_TRUE(harness.errors.messages.empty());

    // A failed read keeps the captions and shows the file error.
    WriteFile("wxdata.txt", "kept\r\nalso kept\r\n");
    update->click();
    // With the file gone the next click fails with "File not found."
    std::filesystem::remove("wxdata.txt");
    update->click();
    // A directory at the location fails the read with "File access denied." instead.
    std::filesystem::create_directory("folder");
    Control<QLineEdit>(w, "EditLocation")->setText(QStringLiteral("folder"));
    update->click();
    EXPECT_EQ(harness.errors.messages,
              (std::vector<std::string>{"File not found.", "File access denied."}));
    EXPECT_EQ(Str(label6->text()), "kept");
    EXPECT_EQ(Str(label7->text()), "also kept");
    EXPECT_TRUE(Control<QPlainTextEdit>(w, "Memo1")->toPlainText().isEmpty())
        << "a report read alone logs nothing";
}

TEST_F(WindowTest, BrowsePutsTheChosenFileInTheLocationAndCancelChangesNothing) {
    QString answer = QStringLiteral("/data/vws/wxreport.txt");
    int asked = 0;
    // The callback answers in place of the file dialog and counts how often it was asked.
    TForm1& w = harness.create(socket, nullptr, [&](QWidget*) {
        ++asked;
        return answer;
    });
    Control<QPushButton>(w, "ButtonBrow")->click();
    EXPECT_EQ(Str(Control<QLineEdit>(w, "EditLocation")->text()), "/data/vws/wxreport.txt");
    // An empty answer, as from a cancelled choice, must leave the location as it was.
    answer.clear();
    Control<QPushButton>(w, "ButtonBrow")->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Str(Control<QLineEdit>(w, "EditLocation")->text()), "/data/vws/wxreport.txt");
    // Neither browsing nor updating the location opens a connection.
    EXPECT_EQ(socket.opens, 0);
}

TEST_F(WindowTest, AFailedSaveKeepsTheWindowOpen) {
    TForm1& w = harness.create(socket);
    w.show();
    std::filesystem::remove("config.txt");
    // A directory where the settings file belongs makes the save on close fail.
    std::filesystem::create_directory("config.txt");
    // close() returns false when the close is refused, and the window stays shown.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(harness.errors.messages, std::vector<std::string>{"File access denied."});
    // Removing the empty directory lets the next save write a real file, and the close then goes
    // through.
    std::filesystem::remove("config.txt");
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    // The first 12 characters are the location line with its CRLF: "wxdata.txt\r\n".
    EXPECT_EQ(ReadWholeFile("config.txt").substr(0, 12), "wxdata.txt\r\n");
}

}  // namespace
