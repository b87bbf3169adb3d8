// The window on the offscreen platform: controls, captions, defaults, masks, tab order, focus,
// and the buttons that do not send ("Update", "Browse") and the close.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <filesystem>

#include "tests/sender/sender_test_support.h"

namespace {

using namespace sendertest;
using tolvane::TForm1;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { WriteConfig(DefaultConfigLines()); }
    ScriptedClientSocket socket;  // outlives the window
    WindowHarness harness;
};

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
    EXPECT_FALSE(QFontInfo(w.font()).family().isEmpty());

    // The groups from top to bottom, then the log.
    EXPECT_EQ(Str(w.GroupBox1->title()), "VWS Data");
    EXPECT_EQ(Str(w.GroupBox2->title()), "Confugiration");
    EXPECT_EQ(Str(w.GroupBox3->title()), "APRS");
    EXPECT_LT(w.GroupBox1->geometry().bottom(), w.GroupBox2->geometry().top());
    EXPECT_LT(w.GroupBox2->geometry().bottom(), w.GroupBox3->geometry().top());
    EXPECT_LT(w.GroupBox3->geometry().bottom(), w.Memo1->geometry().top());

    const std::pair<QWidget*, const char*> captions[] = {
        {w.Label1, "wxreport.txt Location:"},
        {w.Label2, "Send every"},
        {w.Label3, "Mins"},
        {w.Label4, "Lat"},
        {w.Label5, "Lng"},
        {w.Label9, "Comment"},
        {w.Label8, "Server"},
        {w.Label10, "Port"},
        {w.Label15, "APRS Call (user)"},
        {w.Label16, "pass"},
        {w.Label17, "StCall"},
        {w.Label12, "Server"},
        {w.Label11, "Port"},
        {w.Label13, "user"},
        {w.Label14, "pass"},
        {w.CheckBoxSendEvery, ""},
        {w.CheckBoxFileUpd, "when updating a file"},
        {w.CheckBoxProxy, "Use Proxy"},
        {w.CheckBoxAuth, "Use Auth"},
        {w.ButtonBrow, "Browse"},
        {w.ButtonSend, "Send"},
        {w.ButtonWXUpdate, "Update"},
        {w.Label6, ""},
        {w.Label7, ""},
    };
    const QRect client(0, 0, 481, 433);
    for (const auto& [widget, caption] : captions) {
        const QString text = widget->property("text").toString();
        EXPECT_EQ(Str(text), caption) << Str(widget->objectName());
        EXPECT_FALSE(widget->objectName().isEmpty());
        // Every caption is whole in the face that was found, and every control is inside the
        // client area.
        // (A box or button needs room for its mark or frame too.)
        const int room =
            qobject_cast<QLabel*>(widget) != nullptr ? widget->width() : widget->width() - 22;
        if (!text.isEmpty()) {
            EXPECT_LE(QFontMetrics(widget->font()).horizontalAdvance(text), room) << caption;
        }
        EXPECT_TRUE(client.contains(QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size())))
            << caption;
    }

    const std::pair<QLineEdit*, const char*> defaults[] = {
        {w.EditLocation, "wxdata.txt"},
        {w.EditMin, "10"},
        {w.EditLat, "5524.00N"},
        {w.EditLng, "03755.00E"},
        {w.EditComment, "WX Test"},
        {w.EditServer, "euro.aprs2.net"},
        {w.EditPort, "14580"},
        {w.EditAPRSUser, "CALL"},
        {w.EditAPRSPass, "-1"},
        {w.EditStName, "UUDD"},
        {w.EditProxyServer, "192.168.1.1"},
        {w.EditProxyPort, "3128"},
        {w.EditUser, "user"},
        {w.EditPass, "password"},
    };
    for (const auto& [edit, text] : defaults) {
        EXPECT_EQ(Str(edit->text()), text);
        EXPECT_TRUE(
            QRect(0, 0, 481, 433).contains(QRect(edit->mapTo(&w, QPoint(0, 0)), edit->size())))
            << text;
        const bool secret = edit == w.EditAPRSPass || edit == w.EditPass;
        EXPECT_EQ(edit->echoMode() == QLineEdit::Password, secret) << text;
        if (secret) {
            EXPECT_EQ(
                edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                '*');
        }
    }
    for (QCheckBox* box :
         {w.CheckBoxSendEvery, w.CheckBoxFileUpd, w.CheckBoxProxy, w.CheckBoxAuth}) {
        EXPECT_FALSE(box->isChecked());
    }
    // Row 4 of "APRS" is disabled for good; nothing else is.
    for (QWidget* widget : std::initializer_list<QWidget*>{w.CheckBoxAuth, w.Label13, w.EditUser,
                                                           w.Label14, w.EditPass}) {
        EXPECT_FALSE(widget->isEnabled());
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{
             w.CheckBoxProxy, w.EditProxyServer, w.EditProxyPort, w.ButtonSend, w.Memo1}) {
        EXPECT_TRUE(widget->isEnabled());
    }
    EXPECT_EQ(w.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(w.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(w.Memo1->isReadOnly());
    EXPECT_TRUE(w.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(harness.errors.messages.empty());
}

TEST_F(WindowTest, TabOrderGroupByGroup) {
    TForm1& w = harness.create(socket);
    const std::vector<QWidget*> expected = {
        w.ButtonWXUpdate,  w.EditLocation,    w.ButtonBrow,    w.CheckBoxSendEvery, w.EditMin,
        w.CheckBoxFileUpd, w.ButtonSend,      w.EditLat,       w.EditLng,           w.EditComment,
        w.EditServer,      w.EditPort,        w.EditAPRSUser,  w.EditAPRSPass,      w.EditStName,
        w.CheckBoxProxy,   w.EditProxyServer, w.EditProxyPort, w.CheckBoxAuth,      w.EditUser,
        w.EditPass,        w.Memo1,
    };
    std::vector<QWidget*> chain;
    QWidget* at = w.ButtonWXUpdate;
    do {
        if (std::find(expected.begin(), expected.end(), at) != expected.end()) {
            chain.push_back(at);
        }
        at = at->nextInFocusChain();
    } while (at != w.ButtonWXUpdate && chain.size() < 100);
    EXPECT_EQ(chain, expected);
}

TEST_F(WindowTest, SendHasTheFocusWhenTheWindowIsFirstShown) {
    TForm1& w = harness.create(socket);
    w.show();
    ASSERT_TRUE(WaitUntil([&] { return w.focusWidget() != nullptr; }));
    EXPECT_EQ(w.focusWidget(), w.ButtonSend);
}

TEST_F(WindowTest, UpdateShowsTheReportsFirstTwoLinesByItsLineEndRule) {
    TForm1& w = harness.create(socket);
    struct Case {
        std::string bytes;
        std::string first;
        std::string second;
    };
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
        w.ButtonWXUpdate->click();
        EXPECT_TRUE(w.caption(tolvane::ReportLabel::First) == c.first);
        EXPECT_EQ(w.caption(tolvane::ReportLabel::Second), c.second);
        // A label lays out no more than the start of a long line, marked as cut.
        const QString shown = c.first.size() > 1000
                                  ? QString::fromLatin1(c.first.substr(0, 1000)) + QChar(0x2026)
                                  : QString::fromLatin1(c.first);
        EXPECT_TRUE(w.Label6->text() == shown);
        EXPECT_EQ(Str(w.Label7->text()), c.second);
    }
    EXPECT_TRUE(harness.errors.messages.empty());

    // A failed read keeps the captions and shows the file error.
    WriteFile("wxdata.txt", "kept\r\nalso kept\r\n");
    w.ButtonWXUpdate->click();
    std::filesystem::remove("wxdata.txt");
    w.ButtonWXUpdate->click();
    std::filesystem::create_directory("folder");
    w.EditLocation->setText(QStringLiteral("folder"));
    w.ButtonWXUpdate->click();
    EXPECT_EQ(harness.errors.messages,
              (std::vector<std::string>{"File not found.", "File access denied."}));
    EXPECT_EQ(Str(w.Label6->text()), "kept");
    EXPECT_EQ(Str(w.Label7->text()), "also kept");
    EXPECT_TRUE(w.Memo1->toPlainText().isEmpty()) << "a report read alone logs nothing";
}

TEST_F(WindowTest, BrowsePutsTheChosenFileInTheLocationAndCancelChangesNothing) {
    QString answer = QStringLiteral("/data/vws/wxreport.txt");
    int asked = 0;
    TForm1& w = harness.create(socket, nullptr, [&](QWidget*) {
        ++asked;
        return answer;
    });
    w.ButtonBrow->click();
    EXPECT_EQ(Str(w.EditLocation->text()), "/data/vws/wxreport.txt");
    answer.clear();
    w.ButtonBrow->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Str(w.EditLocation->text()), "/data/vws/wxreport.txt");
    EXPECT_EQ(socket.opens, 0);
}

TEST_F(WindowTest, AFailedSaveKeepsTheWindowOpen) {
    TForm1& w = harness.create(socket);
    w.show();
    std::filesystem::remove("config.txt");
    std::filesystem::create_directory("config.txt");
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(harness.errors.messages, std::vector<std::string>{"File access denied."});
    std::filesystem::remove("config.txt");
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ReadFile("config.txt").substr(0, 12), "wxdata.txt\r\n");
}

}  // namespace
