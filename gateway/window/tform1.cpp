/*
 * Builds the main window by hand at fixed pixel positions in three group boxes plus a status line,
 * then sets the tab order and creates the tray presence. The MainView methods translate between
 * the widgets and UTF-8 std::string values, returning typed text unclamped where the caller
 * validates it. Button handlers forward to app_ and do nothing while it is unset. Link handlers
 * open pages under the error display, so a browser failure shows a message instead of escaping.
 * Closing the window is accepted and reported through the closed signal.
 */
#include "gateway/window/tform1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QValidator>

#include "gateway/core/addresses.h"
#include "gateway/window/app_icon.h"
#include "gateway/window/link_label.h"
#include "gateway/window/links.h"
#include "gateway/window/list_box.h"
#include "gateway/window/spin_boxes.h"
#include "gateway/window/tray_presence.h"
#include "platform/qt_text.h"
#include "platform/text.h"

namespace zephrix {

namespace {

// Zephrix's texts are UTF-8.
QString Q(std::string_view text) {
    // UTF-8 bytes to QString through the platform helper; S is the reverse, used on every getter.
    return platform::ToQString(text, platform::TextCoding::Utf8);
}

std::string S(const QString& text) {
    return platform::FromQString(text, platform::TextCoding::Utf8);
}

// What a label shows of report text: its start, marked when cut. The packet is sent whole.
QString Shown(const std::string& text) {
    // LabelStart decides how much of the text a label keeps; when that is less than the whole, an
    // ellipsis (U+2026) marks the cut.
    const std::string_view start = platform::LabelStart(text);
    if (start.size() == text.size()) {
        return Q(text);
    }
    return Q(std::string(start)) + QChar(0x2026);
}

QColor ToColor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// The typed text boxes take no control characters, typed or pasted: a pasted line break would
// otherwise end the settings file's line early and split the login line and the packet. A change
// that would bring one in is refused whole. In the callsign box, letters also turn to upper case
// as they are typed or pasted.
class TypedTextValidator : public QValidator {
public:
    enum class Letters { AsTyped, UpperCase };
    TypedTextValidator(Letters letters, QObject* parent) : QValidator(parent), letters_(letters) {}
    // Any control character makes the whole input Invalid, so Qt keeps the previous text and a
    // paste containing a line break inserts nothing.
    State validate(QString& input, int&) const override {
        for (const QChar c : input) {
            if (c.category() == QChar::Other_Control) {
                return Invalid;
            }
        }
        if (letters_ == Letters::UpperCase) {
            // The whole text is rewritten on each accepted change, so typed and pasted letters
            // alike come out upper-cased.
            input = Q(platform::UpperCase(S(input)));
        }
        return Acceptable;
    }

private:
    Letters letters_;
};

void RefuseControls(QLineEdit* box) {
    // The validator is parented to the box, so it is deleted together with it.
    box->setValidator(new TypedTextValidator(TypedTextValidator::Letters::AsTyped, box));
}

void SetBase(QWidget* w, QColor base) {
    QPalette p = w->palette();
    // Set in all three colour groups so the colour holds when the window is inactive or the widget
    // is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, base);
    }
    w->setPalette(p);
}

void SetTextColor(QWidget* w, QColor text) {
    QPalette p = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Text, text);
    }
    w->setPalette(p);
}

constexpr int kEditHeight = 21;
constexpr int kButtonHeight = 23;

}  // namespace

TForm1::TForm1(platform::ErrorDisplay& errors, std::function<bool()> trayAvailable)
    : errors_(errors) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zephrix"));
    setWindowIcon(AppIcon());
    // No maximise button is requested, in keeping with the fixed size set next.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);

    normalFont_ = QFont(QStringLiteral("Sans Serif"), 8);
    normalFont_.setStyleHint(QFont::SansSerif);
    normalFont_.setBold(false);  // explicit, or the group boxes' bold would pass down
    setFont(normalFont_);
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, ToColor(kFormColor));
        p.setColor(group, QPalette::Button, ToColor(kFormColor));
    }
    // Only the active and inactive groups get black text; disabled widgets keep the style's greyed
    // text.
    p.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Inactive, QPalette::WindowText, Qt::black);
    setPalette(p);
    // Without this the Window colour set above would not be painted behind the children.
    setAutoFillBackground(true);

    // The order matters only for setTabOrder, which needs every widget to exist; the builders do
    // not depend on each other.
    buildConfiguration();
    buildVwsData();
    buildAprs();
    buildStatusLine();
    setTabOrder();

    // Centred in the primary screen's usable area; without a screen the window keeps Qt's default
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
    // Created last, once the window it shows and hides is complete.
    tray_ = new TrayPresence(*this, std::move(trayAvailable));
}

TForm1::~TForm1() = default;

// Gives each widget an object name, so it can be looked up with findChild, and the normal font, so
// a bold group-box title does not pass down to it.
template <typename T>
T* TForm1::make(QWidget* parent, const char* name) {
    T* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setFont(normalFont_);
    return w;
}

QLabel* TForm1::label(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* l = new QLabel(text, parent);
    l->setFont(normalFont_);
    // Plain text, so captions that contain "<" or "&" are shown literally.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(x, y, w, h);
    return l;
}

void TForm1::buildConfiguration() {
    QFont bold = normalFont_;
    bold.setBold(true);
    configuration_ = new QGroupBox(QStringLiteral(" Configuration "), this);
    configuration_->setFont(bold);
    configuration_->setGeometry(6, 2, 539, 184);
    QGroupBox* g = configuration_;
    const QColor yellow = ToColor(kInputYellow);

    // Row 1: the report file.
    label(g, QStringLiteral("wxreport.txt location:"), 10, 20, 130);
    FileLocationDisplay = make<QLineEdit>(g, "FileLocationDisplay");
    FileLocationDisplay->setGeometry(140, 17, 300, kEditHeight);
    RefuseControls(FileLocationDisplay);
    BrowseButton = make<QPushButton>(g, "BrowseButton");
    BrowseButton->setText(QStringLiteral("Browse"));
    BrowseButton->setGeometry(448, 16, 80, kButtonHeight);

    // Row 2: the interval sits in the blanks of its label; callsign and validation.
    const QString sendEvery = QStringLiteral("Send every                 Mins.");
    QLabel* sendLabel = label(g, sendEvery, 10, 46, 200);
    const QFontMetrics fm(normalFont_);
    // The interval box covers the run of blanks in its caption: it starts after "Send every " and
    // ends 2 px before "Mins.", measured in the same font the label draws with.
    const int gapStart = fm.horizontalAdvance(QStringLiteral("Send every "));
    const int gapEnd = fm.horizontalAdvance(QStringLiteral("Send every                 ")) - 2;
    // The label is fixed to its text width plus 4, so the box overlays the blanks and not the
    // words.
    sendLabel->setFixedWidth(fm.horizontalAdvance(sendEvery) + 4);
    Interval = new ClampingSpinBox(kIntervalRange.min, kIntervalRange.max, g);
    Interval->setObjectName(QStringLiteral("Interval"));
    Interval->setFont(normalFont_);
    Interval->setGeometry(10 + gapStart, 43, gapEnd - gapStart, kEditHeight);
    Interval->setValue(10);

    // The callsign caption starts 18 px after the end of the interval caption, so both follow the
    // font's measured width instead of fixed positions.
    const int callX = 10 + fm.horizontalAdvance(sendEvery) + 18;
    label(g, QStringLiteral("Callsign:"), callX, 46, 60);
    Callsign = make<QLineEdit>(g, "Callsign");
    Callsign->setValidator(
        new TypedTextValidator(TypedTextValidator::Letters::UpperCase, Callsign));
    Callsign->setGeometry(callX + fm.horizontalAdvance(QStringLiteral("Callsign:")) + 6, 43, 95,
                          kEditHeight);
    const int validationLabelX = Callsign->geometry().right() + 14;
    label(g, QStringLiteral("Validation:"), validationLabelX, 46, 70);
    Validation = make<QLineEdit>(g, "Validation");
    // Password echo masks the validation code on screen; validation() still returns the real text.
    Validation->setEchoMode(QLineEdit::Password);
    RefuseControls(Validation);
    const int validationX =
        validationLabelX + fm.horizontalAdvance(QStringLiteral("Validation:")) + 6;
    // Right edge 528, the same inner edge the Browse and Save buttons end at (448+80 and 398+130).
    Validation->setGeometry(validationX, 43, 528 - validationX, kEditHeight);

    // Row 3: the station model; "Save Configuration" on the right.
    label(g, QStringLiteral("Weather Station:"), 10, 72, 100);
    // Sorted, so setStationNames produces alphabetical order whatever order the names arrive in.
    ComboBox1 = new EditableList(true, g);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFont(normalFont_);
    const int stationX = 10 + fm.horizontalAdvance(QStringLiteral("Weather Station:")) + 6;
    ComboBox1->setGeometry(stationX, 69, 250, kEditHeight);
    Button1 = make<QPushButton>(g, "Button1");
    Button1->setText(QStringLiteral("Save Configuration"));
    Button1->setGeometry(398, 68, 130, kButtonHeight);

    // The position rows, their columns under the words of the heading.
    const QString heading = QStringLiteral("Degrees   Minutes    Seconds           Hemisphere");
    const int colX = 76;
    label(g, heading, colX, 93, fm.horizontalAdvance(heading) + 4, 14);
    // Each column starts where its word starts in the heading, measured in the same font, so the
    // boxes sit under their headings whatever that font is.
    const int minX = colX + fm.horizontalAdvance(QStringLiteral("Degrees   "));
    const int secX = colX + fm.horizontalAdvance(QStringLiteral("Degrees   Minutes    "));
    const int hemX =
        colX + fm.horizontalAdvance(QStringLiteral("Degrees   Minutes    Seconds           "));
    struct RowSpec {
        Axis axis;
        const char* caption;
        const char* names[4];
        QStringList hemispheres;
        int y;
    };
    // Index 0 is Northern or Western and index 1 is Southern or Eastern; hemisphere() and
    // setHemisphere deal in these indices, so the order here fixes their meaning.
    const RowSpec rows[] = {
        {Axis::Latitude,
         "Latitude:",
         {"LatDeg", "LatMin", "LatSec", "LatHem"},
         {QStringLiteral("Northern"), QStringLiteral("Southern")},
         108},
        {Axis::Longitude,
         "Longitude:",
         {"LonDeg", "LonMin", "LonSec", "LonHem"},
         {QStringLiteral("Western"), QStringLiteral("Eastern")},
         133},
    };
    for (const RowSpec& rowLayout : rows) {
        // row(axis) gives the PositionRow member that later code reaches as lat_ or lon_.
        PositionRow& r = row(rowLayout.axis);
        label(g, QString::fromLatin1(rowLayout.caption), 10, rowLayout.y + 3, colX - 12);
        r.degrees = new ClampingSpinBox(kDegreeRange.min, kDegreeRange.max, g);
        r.minutes = new ClampingSpinBox(kMinuteRange.min, kMinuteRange.max, g);
        r.seconds = new SecondsSpinBox(g);
        r.hemisphere = new EditableList(false, g);
        QWidget* boxes[] = {r.degrees, r.minutes, r.seconds, r.hemisphere};
        for (int i = 0; i < 4; ++i) {
            boxes[i]->setObjectName(QString::fromLatin1(rowLayout.names[i]));
            boxes[i]->setFont(normalFont_);
        }
        // Each box ends 6 px before the next column starts (8 px before the hemisphere list),
        // leaving a gap between the boxes.
        r.degrees->setGeometry(colX, rowLayout.y, minX - colX - 6, kEditHeight);
        r.minutes->setGeometry(minX, rowLayout.y, secX - minX - 6, kEditHeight);
        r.seconds->setGeometry(secX, rowLayout.y, hemX - secX - 8, kEditHeight);
        r.hemisphere->setGeometry(hemX, rowLayout.y, 96, kEditHeight);
        // An unsorted list keeps this order, which the indices above rely on.
        for (const QString& h : rowLayout.hemispheres) {
            r.hemisphere->addListItem(h);
        }
        // Starts at the first hemisphere, so hemisphere() returns 0 until something else is
        // chosen.
        r.hemisphere->select(0);
    }

    // The start-up check boxes, caption on the left of the box.
    Minimized = make<QCheckBox>(g, "Minimized");
    Minimized->setText(QStringLiteral("Minimize on startup?"));
    AutoStart = make<QCheckBox>(g, "AutoStart");
    AutoStart->setText(QStringLiteral("Autostart at PC logon?"));
    AutoStart->setChecked(true);
    int y = 106;
    for (QCheckBox* box : {Minimized, AutoStart}) {
        // Right-to-left layout puts the caption on the left of the check mark, within a 160 px
        // strip ending at the group's inner edge.
        box->setLayoutDirection(Qt::RightToLeft);
        box->setGeometry(368, y, 160, 22);
        connect(box, &QCheckBox::toggled, this, [this] { autoServerClick(); });
        // 24 px apart: rows at 106 and 130, level with the two position rows.
        y += 24;
    }

    QLabel* warning = label(g,
                            QStringLiteral("It is essential that you set the positional data "
                                           "accurately as\nthe data is worthless to the APRS "
                                           "network if it is incorrect."),
                            4, 156, 531, 26);
    warning->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Every input the user fills in gets the yellow base; the server fields get theirs in
    // buildAprs.
    for (QWidget* input : std::initializer_list<QWidget*>{
             FileLocationDisplay, Interval, Callsign, Validation, ComboBox1, lat_.degrees,
             lat_.minutes, lat_.seconds, lat_.hemisphere, lon_.degrees, lon_.minutes, lon_.seconds,
             lon_.hemisphere}) {
        SetBase(input, yellow);
    }

    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm1::buildVwsData() {
    QFont bold = normalFont_;
    bold.setBold(true);
    vwsData_ = new QGroupBox(QStringLiteral(" VWS data "), this);
    vwsData_->setFont(bold);
    vwsData_->setGeometry(6, 188, 539, 48);
    Label1 = label(vwsData_, QString(), 10, 16, 420, 14);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = label(vwsData_, QString(), 10, 30, 420, 14);
    Label2->setObjectName(QStringLiteral("Label2"));
    abcButton1 = make<QPushButton>(vwsData_, "abcButton1");
    abcButton1->setText(QStringLiteral("Update Now"));
    // kUpdateNowCenterX and kUpdateNowCenterY are window coordinates: subtracting the group's
    // origin (6 and 188) makes them group-local, and subtracting half the button (45 by 12) turns
    // the centre into a corner.
    abcButton1->setGeometry(kUpdateNowCenterX - 6 - 45, kUpdateNowCenterY - 188 - 12, 90,
                            kButtonHeight);
    connect(abcButton1, &QPushButton::clicked, this, [this] { abcButton1Click(); });
}

void TForm1::buildAprs() {
    QFont bold = normalFont_;
    bold.setBold(true);
    aprs_ = new QGroupBox(QStringLiteral(" APRS "), this);
    aprs_->setFont(bold);
    aprs_->setGeometry(6, 238, 539, 90);
    QGroupBox* g = aprs_;
    const QFontMetrics fm(normalFont_);

    // Starts with kServerCaption; setServerCaption replaces it later.
    Label22 = label(g, QString::fromLatin1(kServerCaption), 10, 19, 92);
    Label22->setObjectName(QStringLiteral("Label22"));
    serverNameEdit = make<QLineEdit>(g, "serverNameEdit");
    serverNameEdit->setGeometry(102, 16, 150, kEditHeight);
    label(g, QStringLiteral("Port :"), 258, 19, 34);
    ServerPortEdit = make<QLineEdit>(g, "ServerPortEdit");
    ServerPortEdit->setGeometry(258 + fm.horizontalAdvance(QStringLiteral("Port :")) + 4, 16, 50,
                                kEditHeight);
    for (QLineEdit* e : {serverNameEdit, ServerPortEdit}) {
        RefuseControls(e);
        // Red text on yellow; autoServerClick switches the base to silver and back as the
        // Automatic box changes.
        SetTextColor(e, ToColor(kServerTextRed));
        SetBase(e, ToColor(kInputYellow));
    }
    AutoServer = make<QCheckBox>(g, "AutoServer");
    AutoServer->setText(QStringLiteral("Automatic?"));
    AutoServer->setLayoutDirection(Qt::RightToLeft);
    AutoServer->setChecked(true);
    AutoServer->setGeometry(ServerPortEdit->geometry().right() + 8, 16,
                            fm.horizontalAdvance(QStringLiteral("Automatic?")) + 30, 22);
    connect(AutoServer, &QCheckBox::toggled, this, [this] { autoServerClick(); });

    // 503: the 25 px LED then ends on the 528 px inner edge the other rows use.
    const int ledX = 528 - 25;
    // The caption is right-aligned 6 px before the LED, by placing its left edge at its measured
    // width back from the LED.
    label(g, QStringLiteral("Sending :"),
          ledX - fm.horizontalAdvance(QStringLiteral("Sending :")) - 6, 19,
          fm.horizontalAdvance(QStringLiteral("Sending :")) + 4);
    LED = new QFrame(g);
    LED->setObjectName(QStringLiteral("LED"));
    LED->setFrameShape(QFrame::Panel);
    LED->setFrameShadow(QFrame::Sunken);
    LED->setLineWidth(2);
    LED->setGeometry(ledX, 14, 25, 25);
    // The frame is filled with its Window colour, which setLedColor changes to show the sending
    // state.
    LED->setAutoFillBackground(true);
    setLedColor(kLedGrey);

    Label20 = label(g, QString(), 10, 41, 520, 14);
    Label20->setObjectName(QStringLiteral("Label20"));

    const QString getCallsign = QStringLiteral("You can get a Callsign at");
    label(g, getCallsign, 10, 56, fm.horizontalAdvance(getCallsign) + 4, 15);
    QFont linkFont = normalFont_;
    linkFont.setUnderline(true);
    auto makeLink = [&](const char* name, const QString& text, int x, int y) {
        auto* link = new LinkLabel(g);
        link->setObjectName(QString::fromLatin1(name));
        link->setFont(linkFont);
        link->setText(text);
        // At least 1 px wide, so a link with empty text (Label19) still gets valid geometry before
        // it is resized.
        link->setGeometry(x, y, std::max(1, QFontMetrics(linkFont).horizontalAdvance(text) + 2),
                          15);
        return link;
    };
    // Both links start 6 px after the wider of the two captions, so they line up in one column.
    const int linkX = 10 +
                      std::max(fm.horizontalAdvance(getCallsign),
                               fm.horizontalAdvance(QStringLiteral("You can check your data at"))) +
                      6;
    Label13 = makeLink("Label13", QString::fromLatin1(addresses::kSignUpPage), linkX, 56);
    label(g, QStringLiteral("You can check your data at"), 10, 71,
          fm.horizontalAdvance(QStringLiteral("You can check your data at")) + 4, 15);
    // Shows the data-page prefix with a placeholder callsign until setDataPageCaption replaces the
    // text.
    Label15 = makeLink("Label15",
                       QString::fromLatin1(addresses::kDataPagePrefix) +
                           QString::fromLatin1(addresses::kPlaceholderCallsign),
                       linkX, 71);
    // Widened to the inner edge, so a longer caption set later still fits.
    Label15->setGeometry(linkX, 71, 528 - linkX, 15);
    // Label19 has no caption of its own: a second way onto the data-page link, at its start.
    Label19 = makeLink("Label19", QString(), linkX, 71);
    // Created after Label15, so as a later sibling it lies on top of Label15's first 12 px and
    // catches clicks there.
    Label19->setGeometry(linkX, 71, 12, 15);

    connect(Label13, &LinkLabel::clicked, this, [this] { Label13Click(); });
    connect(Label15, &LinkLabel::clicked, this, [this] { Label15Click(); });
    connect(Label19, &LinkLabel::clicked, this, [this] { Label15Click(); });
}

void TForm1::buildStatusLine() {
    const QFontMetrics fm(normalFont_);
    abcVersionLabel1 = label(this, QString::fromLatin1(GATEWAY_VERSION_TEXT), 0, 328, 60, 14);
    abcVersionLabel1->setObjectName(QStringLiteral("abcVersionLabel1"));
    const int versionWidth = fm.horizontalAdvance(abcVersionLabel1->text()) + 2;
    // Right-aligned 8 px from the window's edge once its text width is known; the first geometry
    // is only a placeholder.
    abcVersionLabel1->setGeometry(kClientWidth - 8 - versionWidth, 328, versionWidth, 14);
    Label16 = label(this, QStringLiteral("V"), 0, 328, 10, 14);
    Label16->setObjectName(QStringLiteral("Label16"));
    const int vWidth = fm.horizontalAdvance(QStringLiteral("V")) + 2;
    // The "V" sits 1 px left of the version number, so the two read as one word.
    Label16->setGeometry(abcVersionLabel1->x() - vWidth - 1, 328, vWidth, 14);

    QFont linkFont = normalFont_;
    linkFont.setUnderline(true);
    Label23 = new LinkLabel(this);
    Label23->setObjectName(QStringLiteral("Label23"));
    Label23->setFont(linkFont);
    Label23->setText(QStringLiteral("About Zephrix"));
    const int width = QFontMetrics(linkFont).horizontalAdvance(Label23->text()) + 2;
    // Centred horizontally on the status line.
    Label23->setGeometry((kClientWidth - width) / 2, 328, width, 14);
    connect(Label23, &LinkLabel::clicked, this, [this] { Label23Click(); });
}

void TForm1::setTabOrder() {
    QWidget* order[] = {FileLocationDisplay, BrowseButton,    Interval,       Callsign,
                        Validation,          ComboBox1,       lat_.degrees,   lat_.minutes,
                        lat_.seconds,        lat_.hemisphere, lon_.degrees,   lon_.minutes,
                        lon_.seconds,        lon_.hemisphere, Button1,        Minimized,
                        AutoStart,           abcButton1,      serverNameEdit, ServerPortEdit,
                        AutoServer};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        // Chains each widget to the next, pair by pair, giving one path from the file location to
        // the Automatic box.
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    // LinkLabel derives from QLabel, so this also keeps the links out of the tab chain.
    for (QLabel* l : findChildren<QLabel*>()) {
        l->setFocusPolicy(Qt::NoFocus);
    }
}

// MainView.

std::string TForm1::fileLocation() const {
    return S(FileLocationDisplay->text());
}

void TForm1::setFileLocation(const std::string& path) {
    FileLocationDisplay->setText(Q(path));
}

std::string TForm1::intervalText() const {
    // The text as shown, not value(): a typed out-of-range interval reaches the caller before
    // fixup clamps it.
    return S(Interval->shownText());
}

void TForm1::setInterval(int minutes) {
    // QSpinBox::setValue clamps into the box's range, so a loaded value outside it shows the
    // nearest bound.
    Interval->setValue(minutes);
}

std::string TForm1::callsign() const {
    return S(Callsign->text());
}

void TForm1::setCallsign(const std::string& text) {
    // Upper-cased here too, so loaded text matches what typing into the box would give.
    Callsign->setText(Q(platform::UpperCase(text)));
}

std::string TForm1::validation() const {
    return S(Validation->text());
}

void TForm1::setValidation(const std::string& text) {
    Validation->setText(Q(text));
}

int TForm1::stationIndex() const {
    // -1 when the text was typed by hand or nothing is selected.
    return ComboBox1->selectedIndex();
}

std::string TForm1::stationText() const {
    const int index = ComboBox1->selectedIndex();
    // Empty when nothing is selected, including when the text was typed by hand.
    return index >= 0 ? S(ComboBox1->itemText(index)) : std::string();
}

std::vector<std::string> TForm1::stationItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < ComboBox1->count(); ++i) {
        items.push_back(S(ComboBox1->itemText(i)));
    }
    return items;
}

void TForm1::setStationIndex(int index) {
    // An out-of-range index, -1 included, selects nothing and empties the text.
    ComboBox1->select(index);
}

void TForm1::setStationNames(const std::vector<std::string>& names) {
    // clearAll also drops the edit text and the typed flag, so afterwards no station is selected.
    ComboBox1->clearAll();
    for (const std::string& name : names) {
        ComboBox1->addListItem(Q(name));
    }
}

int TForm1::degrees(Axis axis) const {
    // The typed value, unclamped; the minimum when the box holds no digits.
    return row(axis).degrees->typedValue();
}

int TForm1::minutes(Axis axis) const {
    return row(axis).minutes->typedValue();
}

std::string TForm1::secondsText(Axis axis) const {
    // Text, not value(), so the caller sees what was typed, even a lone "." or an empty box.
    return S(row(axis).seconds->shownText());
}

int TForm1::hemisphere(Axis axis) const {
    // -1 when the text was typed by hand instead of picked.
    return row(axis).hemisphere->selectedIndex();
}

void TForm1::setDegrees(Axis axis, int value) {
    row(axis).degrees->setValue(value);
}

void TForm1::setMinutes(Axis axis, int value) {
    row(axis).minutes->setValue(value);
}

void TForm1::setSeconds(Axis axis, double value) {
    // load clamps to 0..59.999 and turns NaN into 0.
    row(axis).seconds->load(value);
}

void TForm1::setHemisphere(Axis axis, int index) {
    row(axis).hemisphere->select(index);
}

bool TForm1::autoServer() const {
    return AutoServer->isChecked();
}

void TForm1::setAutoServer(bool checked) {
    // toggled, and with it autoServerClick, fires only when the checked state actually changes.
    AutoServer->setChecked(checked);
}

bool TForm1::minimized() const {
    return Minimized->isChecked();
}

void TForm1::setMinimized(bool checked) {
    Minimized->setChecked(checked);
}

bool TForm1::autoStart() const {
    return AutoStart->isChecked();
}

void TForm1::setAutoStart(bool checked) {
    AutoStart->setChecked(checked);
}

void TForm1::setSaveEnabled(bool enabled) {
    Button1->setEnabled(enabled);
}

void TForm1::setReportLines(const std::string& line1, const std::string& line2) {
    // Long lines are cut with an ellipsis for display only.
    Label1->setText(Shown(line1));
    Label2->setText(Shown(line2));
}

std::string TForm1::serverName() const {
    return S(serverNameEdit->text());
}

std::string TForm1::serverPort() const {
    return S(ServerPortEdit->text());
}

void TForm1::setServerFields(const std::string& host, const std::string& port) {
    serverNameEdit->setText(Q(host));
    ServerPortEdit->setText(Q(port));
}

void TForm1::setServerCaption(const std::string& caption) {
    Label22->setText(Q(caption));
}

void TForm1::setPacketText(const std::string& packet) {
    // The packet ends in CR LF, which a one-line label does not show.
    std::string shown = packet;
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) {
        shown.pop_back();
    }
    // A long packet would be cut off at the group's edge: it gets a smaller face until it fits,
    // and the whole line stays readable in the tooltip.
    const QString text = Shown(shown);
    QFont f = normalFont_;
    // Shrinks in 0.5 pt steps, stopping at 6 pt: from the 8 pt face that is at most four steps
    // (7.5, 7, 6.5, 6); text still too wide at 6 pt stays cut at the edge.
    while (QFontMetrics(f).horizontalAdvance(text) > Label20->width() && f.pointSizeF() > 6.0) {
        f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    Label20->setFont(f);
    Label20->setText(text);
    Label20->setToolTip(text);
}

void TForm1::setLedColor(Rgb color) {
    QPalette p = LED->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Window is the role that the LED's auto-filled background paints.
        p.setColor(group, QPalette::Window, ToColor(color));
    }
    LED->setPalette(p);
}

void TForm1::setDataPageCaption(const std::string& caption) {
    Label15->setText(Q(caption));
}

void TForm1::setTrayHint(const std::string& hint) {
    tray_->setHint(Q(hint));
}

std::string TForm1::versionText() const {
    return S(abcVersionLabel1->text());
}

// StartupWindow.

void TForm1::showFromTray() {
    // The tray presence owns showing and hiding, so the window and the tray icon stay in step.
    tray_->showWindow();
}

void TForm1::autoServerClick() {
    const bool automatic = AutoServer->isChecked();
    // Automatic mode disables both server fields and paints them silver; manual mode enables them
    // with the yellow input base.
    for (QLineEdit* e : {serverNameEdit, ServerPortEdit}) {
        e->setEnabled(!automatic);
        SetBase(e, ToColor(automatic ? kDisabledSilver : kInputYellow));
    }
}

// Handlers.

void TForm1::abcButton1Click() {
    // Until app_ is set, the button does nothing.
    if (app_) {
        app_->updateNow();
    }
}

void TForm1::Button1Click() {
    if (app_) {
        app_->saveSettings();
    }
}

QString TForm1::BrowseStartFolder() {
    const QDir vws(QStringLiteral("c:\\vws\\data"));
    // Opens in c:\vws\data when that folder exists, otherwise in the home folder.
    return vws.exists() ? vws.absolutePath() : QDir::homePath();
}

void TForm1::BrowseButtonClick() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile lets a file name be chosen that does not exist yet; "txt" is added when no suffix is
    // typed.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("txt files (*.txt)"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setDirectory(BrowseStartFolder());
    dialog.selectFile(QStringLiteral("wxreport.txt"));
    // A cancelled dialog leaves the path box as it was; an accepted one writes the first file with
    // native separators.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        FileLocationDisplay->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
    }
}

void TForm1::Label13Click() {
    // Under RunHandler, so a browser that cannot be launched produces a message box and no
    // exception.
    RunHandler(errors_, [] { OpenInBrowser(SignUpPageUrl()); });
}

void TForm1::Label15Click() {
    // Uses the callsign as it stands in the box, saved or not.
    RunHandler(errors_, [this] { OpenInBrowser(DataPageUrl(callsign())); });
}

void TForm1::Label23Click() {
    RunHandler(errors_, [] { OpenInBrowser(PublisherPageUrl()); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close is always accepted here; whatever follows is left to the receivers of closed.
    event->accept();
    emit closed();
}

}  // namespace zephrix
