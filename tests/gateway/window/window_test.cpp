// TForm1 as a user meets it: the controls and their order, the look of the server boxes, the
// callsign and station boxes, the links and the Browse dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <memory>

#include "gateway/core/addresses.h"
#include "gateway/report/station_types.h"
#include "gateway/window/links.h"
#include "gateway/window/tform1.h"
#include "gateway/window/tray_presence.h"
#include "tests/gateway/window/window_test_support.h"

namespace {

using zephrix::Axis;

// Collects the URLs that QDesktopServices hands over once this object is registered as the handler
// for a scheme. The registration names the slot by the string "open", so the slot must keep
// exactly that name and signature or the URLs are never delivered here.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in the order the links were opened; a test clears it between cases so that each count
    // starts at zero.
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// Each test gets a new form that is shown and made the active window, because the focus, key-click
// and mouse-click checks below only reach an active, visible window.
class Window : public ::testing::Test {
protected:
    Window() {
        // The QApplication has to exist before any widget is made, so this call comes before the
        // form is built.
        windowtest::App();
        form = std::make_unique<zephrix::TForm1>(errors, [] { return true; });
        // Loads the real station list; the station test relies on it giving twelve names with
        // "Capricorn 2000" first.
        form->setStationNames(zephrix::StationNames());
        form->show();
        form->activateWindow();
        // Waits for the window manager to activate the form; on a timeout the failure is recorded
        // and the test still runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Searches every descendant of the form by objectName. A missing name fails the test, and the
    // failure message carries that name.
    template <typename T>
    T* control(const char* name) {
        auto* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The background the box is drawn with, sampled from its middle.
    QColor drawnBackground(QWidget* w) {
        // grab() renders the widget, so the colour checked is the one actually painted by style,
        // palette and style sheet together, not just a palette entry. The middle pixel keeps clear
        // of the frame: for the 25×25 LED that is pixel (12, 12).
        const QImage image = w->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    // The named control that holds the keyboard focus (inner editors name their box).
    QString focusedControl() {
        // Climbs from the focused widget through its parents. A combo box's or spin box's inner
        // editor has no name of its own, or a "qt_" one, so the box's own name is reported
        // instead. With nothing focused the result is empty.
        for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
            // Names starting with "qt_" belong to Qt's internal child widgets and never identify
            // one of the form's controls.
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_"))) {
                return w->objectName();
            }
        }
        return {};
    }

    // Declared before the form, so it is built first and destroyed after the form that reports
    // into it.
    windowtest::RecordingErrorDisplay errors;
    std::unique_ptr<zephrix::TForm1> form;
};

TEST_F(Window, HasTheDesignedFrameAndControls) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zephrix"));
    EXPECT_FALSE(form->windowIcon().isNull());
    // Icons cannot be compared for content directly, so both are rendered at 32 pixels and their
    // images are compared.
    EXPECT_TRUE(form->windowIcon().pixmap(32).toImage() ==
                form->tray().icon().icon().pixmap(32).toImage())
        << "the window shows the program's own icon, as the tray does";
    EXPECT_EQ(form->size(), QSize(551, 343));
    // With the minimum and maximum sizes equal, the window cannot be resized, and the maximize
    // button is hidden as well.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(212, 208, 200));

    QStringList groups;
    // findChildren returns the boxes in the order they were created, so the comparison below
    // checks their order as well as their titles.
    for (QGroupBox* g : form->findChildren<QGroupBox*>()) {
        groups << g->title();
        EXPECT_TRUE(g->font().bold());
    }
    // The titles carry one blank on each side, and the comparison is exact.
    EXPECT_EQ(groups, (QStringList{QStringLiteral(" Configuration "), QStringLiteral(" VWS data "),
                                   QStringLiteral(" APRS ")}));

    struct Caption {
        const char* name;
        const char* text;
    } buttons[] = {{"BrowseButton", "Browse"},
                   {"Button1", "Save Configuration"},
                   {"abcButton1", "Update Now"}},
      checks[] = {{"Minimized", "Minimize on startup?"},
                  {"AutoStart", "Autostart at PC logon?"},
                  {"AutoServer", "Automatic?"}};
    for (const Caption& c : buttons) {
        EXPECT_EQ(control<QPushButton>(c.name)->text().toStdString(), c.text);
    }
    for (const Caption& c : checks) {
        auto* box = control<QCheckBox>(c.name);
        EXPECT_EQ(box->text().toStdString(), c.text);
        // Right-to-left layout draws the caption to the left of the tick box.
        EXPECT_EQ(box->layoutDirection(), Qt::RightToLeft) << "caption on the left";
        EXPECT_FALSE(box->font().bold());
    }
    // The defaults a freshly built form shows before any configuration is loaded.
    EXPECT_TRUE(form->autoServer());
    EXPECT_TRUE(form->autoStart());
    EXPECT_FALSE(form->minimized());

    QStringList texts;
    for (QLabel* l : form->findChildren<QLabel*>()) {
        texts << l->text();
        EXPECT_FALSE(l->font().bold()) << l->text().toStdString();
    }
    // Texts must match exactly, including the runs of blanks used to line up the column heads.
    // contains() checks neither the order of the labels nor any extra ones.
    for (const char* text :
         {"wxreport.txt location:", "Send every                 Mins.", "Callsign:", "Validation:",
          "Weather Station:", "Degrees   Minutes    Seconds           Hemisphere",
          "Latitude:", "Longitude:", "Server:", "Port :", "Sending :", "You can get a Callsign at",
          "You can check your data at", "V", "1.9.8.0",
          "It is essential that you set the positional data accurately as\nthe data is "
          "worthless to the APRS network if it is incorrect."}) {
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
    }
    EXPECT_EQ(form->versionText(), "1.9.8.0");

    auto* led = control<QFrame>("LED");
    EXPECT_EQ(led->size(), QSize(25, 25));
    EXPECT_EQ(led->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(led->lineWidth(), 2);
    // The LED starts out grey; setLedColor must both change the colour and repaint it, since what
    // is checked is the grabbed image.
    EXPECT_EQ(drawnBackground(led), QColor(128, 128, 128));
    form->setLedColor(zephrix::kLedGreen);
    EXPECT_EQ(drawnBackground(led), QColor(0, 255, 0));

    EXPECT_EQ(control<QLineEdit>("Validation")->echoMode(), QLineEdit::Password);
    for (const char* name : {"FileLocationDisplay", "Callsign", "Validation"}) {
        // The three editable boxes share the same light yellow fill, 253/254/199.
        EXPECT_EQ(drawnBackground(control<QWidget>(name)), QColor(253, 254, 199)) << name;
    }
    // These four labels are drawn as links: blue, underlined, with a hand cursor.
    for (const char* name : {"Label13", "Label15", "Label19", "Label23"}) {
        auto* link = control<QLabel>(name);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << name;
        EXPECT_TRUE(link->font().underline()) << name;
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor) << name;
    }
    // Label19 has no text yet is still styled and clickable; the links test clicks it at (0, 0).
    EXPECT_EQ(control<QLabel>("Label19")->text(), QString());
    EXPECT_EQ(control<QLabel>("Label13")->text().toStdString(), zephrix::addresses::kSignUpPage);
    // Before any callsign is loaded, the data-page label shows the prefix followed by "CWXXXX".
    EXPECT_EQ(control<QLabel>("Label15")->text().toStdString(),
              std::string(zephrix::addresses::kDataPagePrefix) + "CWXXXX");

    // Item order matters: index 0 is Western and 1 is Eastern for longitude, and 1 is Southern for
    // latitude.
    auto* hem = control<QComboBox>("LonHem");
    EXPECT_EQ(hem->itemText(0), QStringLiteral("Western"));
    EXPECT_EQ(hem->itemText(1), QStringLiteral("Eastern"));
    EXPECT_EQ(control<QComboBox>("LatHem")->itemText(1), QStringLiteral("Southern"));
}

TEST_F(Window, TabGoesThroughTheControlsInTheirOrder) {
    // While AutoServer is ticked the two server boxes are disabled and Tab skips them, so the
    // sequence would come out shorter than expected.
    form->setAutoServer(false);  // the server boxes take part only while enabled
    control<QWidget>("FileLocationDisplay")->setFocus(Qt::TabFocusReason);
    QStringList seen{focusedControl()};
    // Starting from the first control, 20 presses give 21 names, one for each entry expected. The
    // last press lands on AutoServer, so wrapping back to the start is not checked.
    for (int i = 0; i < 20; ++i) {
        // The key goes to whatever widget has focus, which may be the inner editor of a combo or
        // spin box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << focusedControl();
    }
    const QStringList expected = {QStringLiteral("FileLocationDisplay"),
                                  QStringLiteral("BrowseButton"),
                                  QStringLiteral("Interval"),
                                  QStringLiteral("Callsign"),
                                  QStringLiteral("Validation"),
                                  QStringLiteral("ComboBox1"),
                                  QStringLiteral("LatDeg"),
                                  QStringLiteral("LatMin"),
                                  QStringLiteral("LatSec"),
                                  QStringLiteral("LatHem"),
                                  QStringLiteral("LonDeg"),
                                  QStringLiteral("LonMin"),
                                  QStringLiteral("LonSec"),
                                  QStringLiteral("LonHem"),
                                  QStringLiteral("Button1"),
                                  QStringLiteral("Minimized"),
                                  QStringLiteral("AutoStart"),
                                  QStringLiteral("abcButton1"),
                                  QStringLiteral("serverNameEdit"),
                                  QStringLiteral("ServerPortEdit"),
                                  QStringLiteral("AutoServer")};
    EXPECT_EQ(seen, expected);
}

TEST_F(Window, AutoServerGreysAndDisablesBothServerBoxes) {
    auto* name = control<QLineEdit>("serverNameEdit");
    auto* port = control<QLineEdit>("ServerPortEdit");
    auto* automatic = control<QCheckBox>("AutoServer");
    const QColor silver(192, 192, 192), yellow(253, 254, 199), red(255, 0, 0);

    // Applies the look for the current state, which is ticked by default: both boxes are disabled
    // and drawn silver.
    form->autoServerClick();  // as start-up runs it
    for (QLineEdit* e : {name, port}) {
        EXPECT_FALSE(e->isEnabled());
        EXPECT_EQ(drawnBackground(e), silver);
    }
    // A real mouse click both toggles the tick box and runs its handler. The boxes become enabled
    // and yellow.
    QTest::mouseClick(automatic, Qt::LeftButton, {}, automatic->rect().center());
    EXPECT_FALSE(form->autoServer());
    for (QLineEdit* e : {name, port}) {
        EXPECT_TRUE(e->isEnabled());
        EXPECT_EQ(drawnBackground(e), yellow);
    }
    QTest::mouseClick(automatic, Qt::LeftButton, {}, automatic->rect().center());
    EXPECT_TRUE(form->autoServer());
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(port->isEnabled());

    // Loading a different state runs the click handler; the text stays red in both looks.
    form->setAutoServer(false);
    // setAutoServer(false) applies the enabled look just as a click does.
    EXPECT_TRUE(name->isEnabled());
    EXPECT_EQ(drawnBackground(port), yellow);
    for (QLineEdit* e : {name, port}) {
        // Red is set in both the Active and the Disabled palette groups, so the text colour does
        // not change when the box is disabled.
        EXPECT_EQ(e->palette().color(QPalette::Active, QPalette::Text), red);
        EXPECT_EQ(e->palette().color(QPalette::Disabled, QPalette::Text), red);
    }
    // The other two boxes only re-apply the look AutoServer asks for.
    form->setMinimized(true);
    form->setAutoStart(false);
    // Changing Minimized and AutoStart leaves the server boxes as AutoServer set them: enabled and
    // yellow.
    EXPECT_TRUE(name->isEnabled());
    EXPECT_EQ(drawnBackground(name), yellow);
}

TEST_F(Window, CallsignTurnsToUpperCaseAsTyped) {
    auto* callsign = control<QLineEdit>("Callsign");
    callsign->setFocus();
    // Lower-case keystrokes appear in upper case, including the digit and dash.
    QTest::keyClicks(callsign, QStringLiteral("g4abc-1"));
    EXPECT_EQ(form->callsign(), "G4ABC-1");
    // Text set from code is upper-cased too, not only typed text.
    form->setCallsign("n0call");
    EXPECT_EQ(form->callsign(), "N0CALL");
}

TEST_F(Window, TextBoxesRefuseControlCharactersTypedOrPasted) {
    form->setAutoServer(false);  // the server boxes take input only then
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const char* name :
         {"FileLocationDisplay", "Callsign", "Validation", "serverNameEdit", "ServerPortEdit"}) {
        SCOPED_TRACE(name);
        auto* box = control<QLineEdit>(name);
        // Cleared and refilled with "CW1", so each paste is checked against a known text.
        box->clear();
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("CW1"));
        // A pasted line break is refused whole; the box keeps what it held.
        for (const QString& pasted : {QStringLiteral("\r\nXY"), QStringLiteral("X\tY"),
                                      QStringLiteral("X\u0000Y"), QStringLiteral("\u007f")}) {
            // Each of CR/LF, tab, NUL and DEL makes the whole paste be refused, not only the
            // offending character, so the box still holds "CW1".
            clipboard->setText(pasted);
            box->paste();
            EXPECT_EQ(box->text(), QStringLiteral("CW1"));
        }
        // A paste with no control characters is accepted and lands at the cursor, which is at the
        // end after typing.
        clipboard->setText(QStringLiteral("XY"));
        box->paste();
        EXPECT_EQ(box->text(), QStringLiteral("CW1XY"));
    }
}

TEST_F(Window, StationBoxKeepsItsItemsSortedAndTypedTextSelectsNothing) {
    const auto items = form->stationItems();
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items.front(), "Capricorn 2000");
    // std::is_sorted compares the strings byte by byte, so this holds for the built-in names.
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    // At start nothing is chosen: the index is -1 and the text is empty.
    EXPECT_EQ(form->stationIndex(), -1);
    EXPECT_EQ(form->stationText(), "");

    auto* box = control<QComboBox>("ComboBox1");
    box->setFocus();
    // Down arrow moves the choice to a list item, so the index becomes 0 or more and the text is
    // that item's.
    QTest::keyClick(box, Qt::Key_Down);  // picked from the list
    EXPECT_GE(form->stationIndex(), 0);
    EXPECT_EQ(form->stationText(), box->currentText().toStdString());

    // Selecting all first makes the typed text replace the chosen one.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, QStringLiteral("Davis Vantage Pro"));
    // Typed text does not count as a choice: the index goes back to -1, and stationText gives an
    // empty string rather than what was typed.
    EXPECT_EQ(form->stationIndex(), -1) << "typed, not chosen";
    EXPECT_EQ(form->stationText(), "");
    EXPECT_EQ(form->stationItems().size(), 12u);
    // Return in an editable combo box would by default insert the typed text; here the count must
    // stay at 12.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(form->stationItems().size(), 12u) << "typed text is not added to the list";

    form->setStationIndex(3);
    EXPECT_EQ(form->stationText(), items[3]);
    // The result a, b, C shows the sort ignores case; sorted by bytes it would be C, a, b. Loading
    // new names also clears the choice.
    form->setStationNames({"b", "C", "a"});
    EXPECT_EQ(form->stationItems(), (std::vector<std::string>{"a", "b", "C"}));
    EXPECT_EQ(form->stationIndex(), -1);
    EXPECT_EQ(box->currentText(), QString());
}

TEST_F(Window, LinksOpenTheirPages) {
    UrlCatcher catcher;
    // Registering for both schemes sends openUrl to the catcher instead of a browser or file
    // viewer.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    auto click = [&](const char* name) {
        auto* link = control<QLabel>(name);
        // Clicks near the left edge, where the link text starts, because the text may be narrower
        // than the label. A label 2 pixels wide or less is clicked at its corner.
        const QPoint at = link->width() > 2 ? QPoint(2, link->height() / 2) : QPoint(0, 0);
        QTest::mouseClick(link, Qt::LeftButton, {}, at);
    };

    click("Label13");
    click("Label23");
    // Label13 opens the sign-up page and Label23 opens a local file.
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toString().toStdString(), zephrix::addresses::kSignUpPage);
    EXPECT_EQ(catcher.urls[1].scheme(), QStringLiteral("file"));
    // From the build tree: the checkout's own README, which is there.
    EXPECT_TRUE(catcher.urls[1].path().endsWith(QStringLiteral("/README.md")));
    // The file URL must point at a file that exists on disk.
    EXPECT_TRUE(QFileInfo::exists(catcher.urls[1].toLocalFile()))
        << catcher.urls[1].toString().toStdString();
    catcher.urls.clear();

    // The data page carries the trimmed callsign, and nothing in it can leave the "call" value.
    struct Case {
        const char* typed;
        const char* value;
    } cases[] = {
        {"N0CALL", "N0CALL"},
        {"  CW1234 \t", "CW1234"},
        {"X&CALL=EVIL#TOP", "X&CALL=EVIL#TOP"},
        {"A/../B?C=D E", "A/../B?C=D E"},
        {"%41", "%41"},
    };
    for (const Case& c : cases) {
        catcher.urls.clear();
        // Sets the text directly, without the key filter, so the blanks and tab in the second case
        // reach the link code.
        form->findChild<QLineEdit*>(QStringLiteral("Callsign"))
            ->setText(QString::fromLatin1(c.typed));
        // Both labels open the data page, so each case yields two URLs.
        for (const char* name : {"Label15", "Label19"}) {
            click(name);
        }
        ASSERT_EQ(catcher.urls.size(), 2) << c.typed;
        for (const QUrl& url : catcher.urls) {
            EXPECT_TRUE(url.isValid());
            // Host and path stay fixed whatever the callsign holds: "A/../B?C=D E" changes
            // neither.
            EXPECT_EQ(url.host(), QStringLiteral("www.findu.com"));
            EXPECT_EQ(url.path(), QStringLiteral("/cgi-bin/wxpage.cgi"));
            EXPECT_FALSE(url.hasFragment());
            const QUrlQuery query(url);
            // Exactly one query item: the & in "X&CALL=EVIL#TOP" does not start a second item, and
            // the # does not start a fragment.
            ASSERT_EQ(query.queryItems().size(), 1) << url.toString().toStdString();
            // Decoded in full, "%41" must come back as "%41" and not as "A". The percent sign is
            // therefore encoded itself.
            EXPECT_EQ(
                query.queryItemValue(QStringLiteral("call"), QUrl::FullyDecoded).toStdString(),
                c.value);
        }
    }
    // DataPageUrl trims the blanks; for a plain callsign the encoded URL is the prefix followed by
    // the callsign.
    EXPECT_EQ(zephrix::DataPageUrl(" N0CALL ").toString(QUrl::FullyEncoded).toStdString(),
              std::string(zephrix::addresses::kDataPagePrefix) + "N0CALL");
    // None of the successful opens above may have shown an error.
    EXPECT_TRUE(errors.messages.empty());

    // Removes the handlers so that later tests open links through the platform again.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(Window, ALinkThatCannotBeOpenedShowsTheMessage) {
    // The offscreen platform has no browser to start.
    form->Label13Click();
    // The recorded text ends with the point the error display adds.
    EXPECT_EQ(errors.messages, std::vector<std::string>{"Couldn't launch default browser."});
}

TEST_F(Window, BrowseOffersTextFilesAndTakesTheChosenPath) {
    const testsupport::TempFolder dir;
    const QString chosen = QString::fromStdString(dir / "vws/wxreport.txt");
    // Creates the vws subfolder that the second dialog is pointed at.
    QDir(QString::fromStdString(dir.path())).mkpath(QStringLiteral("vws"));
    form->setFileLocation("/old/wxreport.txt");

    QStringList filters;
    QString suffix, folder;
    QStringList proposed;
    // BrowseButtonClick blocks while its dialog runs, so the callback that drives the dialog must
    // be registered before the click.
    windowtest::OnNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        folder = dialog->directory().absolutePath();
        proposed = dialog->selectedFiles();
        // Rejecting is the Cancel path; the stored location must stay as it was.
        dialog->reject();
    });
    form->BrowseButtonClick();
    EXPECT_EQ(filters, QStringList{QStringLiteral("txt files (*.txt)")});
    EXPECT_EQ(suffix, QStringLiteral("txt"));
    // The dialog starts in the home folder.
    EXPECT_EQ(folder, QDir::homePath());  // no "c:\vws\data" here
    ASSERT_FALSE(proposed.isEmpty());
    // The proposed file name is wxreport.txt.
    EXPECT_TRUE(proposed.first().endsWith(QStringLiteral("wxreport.txt")));
    EXPECT_EQ(form->fileLocation(), "/old/wxreport.txt") << "a cancel changes nothing";

    windowtest::OnNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(QString::fromStdString(dir / "vws"));
        // The dialog adds its default suffix "txt" to "wxreport", giving …/vws/wxreport.txt, which
        // is the expected path.
        dialog->selectFile(QStringLiteral("wxreport"));  // the default suffix completes it
        static_cast<QDialog*>(dialog)->accept();
    });
    form->BrowseButtonClick();
    EXPECT_EQ(form->fileLocation(), chosen.toStdString());
}

TEST_F(Window, AReportOfManyMegabytesShowsOnlyItsStart) {
    // One report line of 20 MB: the labels must not try to lay all of it out.
    const std::string line(20u << 20, 'x');
    form->setReportLines(line, "180/005g010t045r000p000P000h45b10132");
    form->setPacketText("N0CALL>APRS,TCPXX*:@" + line + "\r\n");
    auto* label1 = control<QLabel>("Label1");
    auto* label20 = control<QLabel>("Label20");
    // Only the start of the line is kept: at most 1001 characters, beginning with the line's own
    // text.
    EXPECT_LE(label1->text().size(), 1001);
    EXPECT_TRUE(label1->text().startsWith(QStringLiteral("xxxx")));
    EXPECT_LE(label20->text().size(), 1001);
    // The tooltip is bounded in the same way as the label text.
    EXPECT_LE(label20->toolTip().size(), 1001);
    // The short second line is shown whole.
    EXPECT_EQ(control<QLabel>("Label2")->text(),
              QStringLiteral("180/005g010t045r000p000P000h45b10132"));
}

TEST_F(Window, ClosingTheWindowEndsTheProgram) {
    QSignalSpy closed(form.get(), &zephrix::TForm1::closed);
    form->close();
    // The closed signal fires exactly once. The application does not quit with its last window, so
    // later tests still run.
    EXPECT_EQ(closed.count(), 1);
}

}  // namespace

#include "window_test.moc"
