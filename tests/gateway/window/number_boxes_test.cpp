// The number boxes clamp as the classic spin edits do: typed digits stand until the box is left,
// then go to the nearest bound; loaded values clamp at once; the seconds boxes take at most three
// typed characters while the arrows and loaded values are free; "." whatever the locale.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#include "gateway/window/tform1.h"
#include "tests/gateway/window/window_test_support.h"

namespace {

using zephrix::Axis;

class NumberBoxes : public ::testing::Test {
protected:
    NumberBoxes() {
        windowtest::App();
        form = std::make_unique<zephrix::TForm1>(errors, [] { return true; });
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    QAbstractSpinBox* box(const char* name) {
        auto* b = form->findChild<QAbstractSpinBox*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    static QString Text(QAbstractSpinBox* b) { return b->findChild<QLineEdit*>()->text(); }

    // Replaces the box's text by typing, as a user selecting all and typing over it.
    void typeOver(QAbstractSpinBox* b, const QString& typed) {
        b->setFocus(Qt::TabFocusReason);
        b->selectAll();
        if (typed.isEmpty()) {
            QTest::keyClick(b, Qt::Key_Delete);
        } else {
            QTest::keyClicks(b, typed);
        }
    }
    // Leaves the box as a user does, by the Tab key.
    void leave(QAbstractSpinBox* b) {
        QTest::keyClick(b, Qt::Key_Tab);
        EXPECT_FALSE(b->hasFocus());
    }
    // What the logic reads from the box right now.
    std::string viewValue(const std::string& name) {
        if (name == "Interval") {
            return form->intervalText();
        }
        const Axis axis = name.rfind("Lat", 0) == 0 ? Axis::Latitude : Axis::Longitude;
        if (name.find("Deg") != std::string::npos) {
            return std::to_string(form->degrees(axis));
        }
        if (name.find("Min") != std::string::npos) {
            return std::to_string(form->minutes(axis));
        }
        return form->secondsText(axis);
    }

    windowtest::RecordingErrorDisplay errors;
    std::unique_ptr<zephrix::TForm1> form;
};

TEST_F(NumberBoxes, TypedValuesStandUntilTheBoxIsLeftThenClampToTheNearestBound) {
    struct Case {
        const char* box;
        const char* typed;
        const char* whileTyped;  // what the logic reads before the box is left
        const char* afterLeaving;
    } cases[] = {
        {"Interval", "5", "5", "10"},
        {"Interval", "1000", "1000", "999"},
        {"Interval", "25", "25", "25"},
        {"Interval", "", "", "10"},
        {"Interval", "x7", "7", "10"},  // letters are refused
        {"LatDeg", "200", "200", "180"},
        {"LatDeg", "-4", "-4", "0"},
        {"LonDeg", "181", "181", "180"},
        {"LatMin", "60", "60", "59"},
        {"LonMin", "99", "99", "59"},
        {"LonMin", "", "0", "0"},  // no number reads as the minimum
        {"LatSec", "75", "75", "59.999"},
        {"LatSec", "7.5", "7.5", "7.500"},
        {"LonSec", "1234", "123", "59.999"},  // the fourth character is refused
        {"LonSec", "59.9", "59.", "59.000"},
        {"LatSec", "", "", "0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " typed '" + c.typed + "'");
        QAbstractSpinBox* b = box(c.box);
        typeOver(b, QString::fromLatin1(c.typed));
        EXPECT_EQ(viewValue(c.box), c.whileTyped);
        leave(b);
        EXPECT_EQ(Text(b).toStdString(), c.afterLeaving);
        if (std::string(c.box) == "Interval") {
            EXPECT_EQ(form->intervalText(), c.afterLeaving);
        }
    }
}

TEST_F(NumberBoxes, LoadedValuesClampAtOnce) {
    form->setInterval(5);
    EXPECT_EQ(form->intervalText(), "10");
    form->setInterval(1500);
    EXPECT_EQ(form->intervalText(), "999");
    form->setDegrees(Axis::Latitude, 200);
    EXPECT_EQ(form->degrees(Axis::Latitude), 180);
    form->setDegrees(Axis::Longitude, -1);
    EXPECT_EQ(form->degrees(Axis::Longitude), 0);
    form->setMinutes(Axis::Latitude, 75);
    EXPECT_EQ(form->minutes(Axis::Latitude), 59);

    struct Seconds {
        double loaded;
        const char* shown;
    } seconds[] = {
        {12.5, "12.500"},
        {0.0, "0.000"},
        {59.999, "59.999"},
        {70.0, "59.999"},
        {-3.0, "0.000"},
        {12.3456, "12.346"},
        {std::numeric_limits<double>::quiet_NaN(), "0.000"},
        {std::numeric_limits<double>::infinity(), "59.999"},
    };
    for (const Seconds& s : seconds) {
        form->setSeconds(Axis::Longitude, s.loaded);
        EXPECT_EQ(form->secondsText(Axis::Longitude), s.shown) << s.loaded;
    }
}

TEST_F(NumberBoxes, ArrowsStepWithinTheRangeAndAreFreeOfTheTypingLimit) {
    QAbstractSpinBox* interval = box("Interval");
    form->setInterval(999);
    interval->stepUp();
    EXPECT_EQ(form->intervalText(), "999");
    interval->stepDown();
    EXPECT_EQ(form->intervalText(), "998");
    form->setInterval(10);
    interval->stepDown();
    EXPECT_EQ(form->intervalText(), "10");

    QAbstractSpinBox* latSec = box("LatSec");
    form->setSeconds(Axis::Latitude, 12.5);
    latSec->setFocus();
    QTest::keyClick(latSec, Qt::Key_Up);  // six characters shown, the arrow still steps
    EXPECT_EQ(form->secondsText(Axis::Latitude), "12.501");
    form->setSeconds(Axis::Latitude, 59.998);
    QTest::keyClick(latSec, Qt::Key_Up);
    QTest::keyClick(latSec, Qt::Key_Up);
    EXPECT_EQ(form->secondsText(Axis::Latitude), "59.999");
    QTest::keyClick(latSec, Qt::Key_Down);
    EXPECT_EQ(form->secondsText(Axis::Latitude), "59.998");

    // A typed value out of range is brought into it before the arrow steps.
    typeOver(interval, QStringLiteral("5"));
    QTest::keyClick(interval, Qt::Key_Up);
    EXPECT_EQ(form->intervalText(), "10");
}

TEST_F(NumberBoxes, TheTypingLimitKeepsALongerLoadedTextFromGrowing) {
    QAbstractSpinBox* lonSec = box("LonSec");
    auto* edit = lonSec->findChild<QLineEdit*>();
    form->setSeconds(Axis::Longitude, 12.5);
    lonSec->setFocus();
    edit->end(false);
    QTest::keyClick(lonSec, Qt::Key_1);
    EXPECT_EQ(form->secondsText(Axis::Longitude), "12.500");
    QTest::keyClick(lonSec, Qt::Key_Backspace);
    EXPECT_EQ(form->secondsText(Axis::Longitude), "12.50");
    QTest::keyClick(lonSec, Qt::Key_7);
    EXPECT_EQ(form->secondsText(Axis::Longitude), "12.50");
    leave(lonSec);
    EXPECT_EQ(form->secondsText(Axis::Longitude), "12.500");
}

TEST(SecondsBoxes, UseAPointWhateverTheLocale) {
    windowtest::App();
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        windowtest::RecordingErrorDisplay errors;
        zephrix::TForm1 form(errors, [] { return true; });
        form.setSeconds(Axis::Latitude, 12.5);
        EXPECT_EQ(form.secondsText(Axis::Latitude), "12.500");
        form.setSeconds(Axis::Longitude, 0.25);
        EXPECT_EQ(form.secondsText(Axis::Longitude), "0.250");
    }
    QLocale::setDefault(saved);
}

}  // namespace
