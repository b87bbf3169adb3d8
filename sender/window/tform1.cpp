/*
 * Builds Tolvane's fixed-size window from absolutely placed Qt controls and serves as its
 * SenderView, turning texts to and from Qt strings with kTextCoding. The constructor builds the
 * controls, gives them their defaults and tab order, and only then creates TolvaneApp over the
 * window. It connects the handlers after that and loads the settings last, so each loaded value
 * runs its handler. Every event handler forwards to TolvaneApp: the first non-spontaneous show
 * runs onShown, and a close is accepted only when saveSettings returns true. The destructor drops
 * the logic before any control goes.
 */
#include "sender/window/tform1.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QProxyStyle>
#include <QShowEvent>

#include "platform/message_box_error_display.h"
#include "platform/qt_text.h"
#include "platform/text.h"
#include "sender/core/defaults.h"
#include "sender/window/app_icon.h"

namespace tolvane {
namespace {

// Both directions use the same coding, so a byte read from config.txt shows as one character and
// comes back as the same byte.
QString FromText(std::string_view text) {
    return platform::ToQString(text, kTextCoding);
}

std::string ToText(const QString& text) {
    return platform::FromQString(text, kTextCoding);
}

// The password boxes show "*" for each character, whatever the style would use.
class StarMaskStyle : public QProxyStyle {
public:
    // Only the password-character hint is replaced; every other hint goes to the wrapped style
    // unchanged.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Geometry is in pixels relative to the parent group box. Plain text keeps a caption holding '<'
// from being read as rich text.
QLabel* MakeLabel(QWidget* parent, const char* caption, int x, int y, int w) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, w, 16);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, int x, int y, int w) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(x, y, w, 21);
    return edit;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* caption, int x, int y, int w) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setGeometry(x, y, w, 17);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, int x, int y) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setGeometry(x, y, 73, 25);
    return button;
}

}  // namespace

// CustomizeWindowHint keeps only the listed buttons, so there is no maximize button; with
// setFixedSize the window cannot be resized.
TForm1::TForm1(Services services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      pickFile_(std::move(services.pickFile)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kAppTitle));
    setWindowIcon(AppIcon());
    // The face the window was laid out for, or the nearest one installed.
    QFont face;
    // The first installed family in this list is used, so the layout keeps its proportions on
    // systems without the first face.
    face.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    face.setPointSize(8);
    setFont(face);
    // The size matches the fixed geometries of the three group boxes and the log, which end at x
    // 473 and y 425.
    setFixedSize(481, 433);

    // The order matters: defaults and tab order need the controls, and all three run before any
    // handler is connected.
    buildControls();
    setDefaults();
    setTabOrder();

    // messageBox_ is declared before app_, so it is destroyed after the logic that holds a
    // reference to it.
    platform::ErrorDisplay* errors = services.errors;
    if (errors == nullptr) {
        messageBox_ = std::make_unique<platform::MessageBoxErrorDisplay>(
            QString::fromUtf8(kAppTitle), kTextCoding, this);
        errors = messageBox_.get();
    }
    TolvaneApp::Services appServices{services.loop, services.clock, services.socket, *errors,
                                     services.protector};
    // Without a lookAtFile from the caller, TolvaneApp keeps its own default.
    if (services.lookAtFile) {
        appServices.lookAtFile = std::move(services.lookAtFile);
    }
    app_ = std::make_unique<TolvaneApp>(*this, std::move(appServices));
    // Connected after the defaults: a control's starting value is no change.
    connectEvents();
    // The handlers are connected by now, so loading a tick into CheckBoxSendEvery or text into
    // EditMin runs applyTimerRule.
    FormCreate();
}

TForm1::~TForm1() {
    // The logic goes first: its timers and socket handlers call into the controls.
    app_.reset();
}

void TForm1::buildControls() {
    GroupBox1 = new QGroupBox(QStringLiteral("VWS Data"), this);
    GroupBox1->setGeometry(8, 4, 465, 66);
    Label6 = MakeLabel(GroupBox1, "", 12, 20, 364);
    Label7 = MakeLabel(GroupBox1, "", 12, 42, 364);
    ButtonWXUpdate = MakeButton(GroupBox1, "Update", 384, 26);

    GroupBox2 = new QGroupBox(QStringLiteral("Confugiration"), this);
    GroupBox2->setGeometry(8, 74, 465, 110);
    Label1 = MakeLabel(GroupBox2, "wxreport.txt Location:", 12, 25, 126);
    EditLocation = MakeEdit(GroupBox2, 140, 22, 236);
    ButtonBrow = MakeButton(GroupBox2, "Browse", 384, 20);
    CheckBoxSendEvery = MakeCheckBox(GroupBox2, "", 12, 54, 18);
    Label2 = MakeLabel(GroupBox2, "Send every", 32, 55, 64);
    EditMin = MakeEdit(GroupBox2, 98, 52, 40);
    Label3 = MakeLabel(GroupBox2, "Mins", 144, 55, 30);
    CheckBoxFileUpd = MakeCheckBox(GroupBox2, "when updating a file", 184, 54, 192);
    ButtonSend = MakeButton(GroupBox2, "Send", 384, 50);
    Label4 = MakeLabel(GroupBox2, "Lat", 12, 83, 22);
    EditLat = MakeEdit(GroupBox2, 36, 80, 80);
    Label5 = MakeLabel(GroupBox2, "Lng", 124, 83, 24);
    EditLng = MakeEdit(GroupBox2, 150, 80, 86);
    Label9 = MakeLabel(GroupBox2, "Comment", 244, 83, 56);
    EditComment = MakeEdit(GroupBox2, 304, 80, 153);

    GroupBox3 = new QGroupBox(QStringLiteral("APRS"), this);
    GroupBox3->setGeometry(8, 188, 465, 138);
    Label8 = MakeLabel(GroupBox3, "Server", 12, 25, 42);
    EditServer = MakeEdit(GroupBox3, 56, 22, 230);
    Label10 = MakeLabel(GroupBox3, "Port", 296, 25, 30);
    EditPort = MakeEdit(GroupBox3, 328, 22, 60);
    Label15 = MakeLabel(GroupBox3, "APRS Call (user)", 12, 53, 100);
    EditAPRSUser = MakeEdit(GroupBox3, 114, 50, 80);
    Label16 = MakeLabel(GroupBox3, "pass", 202, 53, 28);
    EditAPRSPass = MakeEdit(GroupBox3, 232, 50, 70);
    Label17 = MakeLabel(GroupBox3, "StCall", 310, 53, 40);
    EditStName = MakeEdit(GroupBox3, 352, 50, 105);
    CheckBoxProxy = MakeCheckBox(GroupBox3, "Use Proxy", 12, 80, 92);
    Label12 = MakeLabel(GroupBox3, "Server", 106, 81, 42);
    EditProxyServer = MakeEdit(GroupBox3, 150, 78, 136);
    Label11 = MakeLabel(GroupBox3, "Port", 296, 81, 30);
    EditProxyPort = MakeEdit(GroupBox3, 328, 78, 60);
    CheckBoxAuth = MakeCheckBox(GroupBox3, "Use Auth", 12, 108, 92);
    Label13 = MakeLabel(GroupBox3, "user", 106, 109, 30);
    EditUser = MakeEdit(GroupBox3, 138, 106, 100);
    Label14 = MakeLabel(GroupBox3, "pass", 248, 109, 30);
    EditPass = MakeEdit(GroupBox3, 280, 106, 108);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(8, 332, 465, 93);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The log only grows, and Tolvane may send every minute for months: past this many lines
    // the oldest go, so memory and redraws stay bounded (ten days of one send a minute).
    Memo1->setMaximumBlockCount(100000);

    // Named as the handlers know them, for accessibility tools and test reports.
    const std::pair<QWidget*, const char*> names[] = {
        {GroupBox1, "GroupBox1"},
        {GroupBox2, "GroupBox2"},
        {GroupBox3, "GroupBox3"},
        {Label1, "Label1"},
        {Label2, "Label2"},
        {Label3, "Label3"},
        {Label4, "Label4"},
        {Label5, "Label5"},
        {Label6, "Label6"},
        {Label7, "Label7"},
        {Label8, "Label8"},
        {Label9, "Label9"},
        {Label10, "Label10"},
        {Label11, "Label11"},
        {Label12, "Label12"},
        {Label13, "Label13"},
        {Label14, "Label14"},
        {Label15, "Label15"},
        {Label16, "Label16"},
        {Label17, "Label17"},
        {EditLocation, "EditLocation"},
        {EditMin, "EditMin"},
        {EditLat, "EditLat"},
        {EditLng, "EditLng"},
        {EditComment, "EditComment"},
        {EditServer, "EditServer"},
        {EditPort, "EditPort"},
        {EditAPRSUser, "EditAPRSUser"},
        {EditAPRSPass, "EditAPRSPass"},
        {EditStName, "EditStName"},
        {EditProxyServer, "EditProxyServer"},
        {EditProxyPort, "EditProxyPort"},
        {EditUser, "EditUser"},
        {EditPass, "EditPass"},
        {CheckBoxSendEvery, "CheckBoxSendEvery"},
        {CheckBoxFileUpd, "CheckBoxFileUpd"},
        {CheckBoxProxy, "CheckBoxProxy"},
        {CheckBoxAuth, "CheckBoxAuth"},
        {ButtonBrow, "ButtonBrow"},
        {ButtonSend, "ButtonSend"},
        {ButtonWXUpdate, "ButtonWXUpdate"},
        {Memo1, "Memo1"},
    };
    for (const auto& [widget, name] : names) {
        widget->setObjectName(QString::fromUtf8(name));
    }

    // QWidget::setStyle does not take ownership, so one style shared by both boxes is parented to
    // the window and deleted with it.
    auto* mask = new StarMaskStyle;
    mask->setParent(this);
    for (QLineEdit* secret : {EditAPRSPass, EditPass}) {
        secret->setEchoMode(QLineEdit::Password);
        secret->setStyle(mask);
    }
    // The proxy authentication row is stored and restored but no send uses it.
    for (QWidget* w :
         std::initializer_list<QWidget*>{CheckBoxAuth, Label13, EditUser, Label14, EditPass}) {
        w->setEnabled(false);
    }
}

// The defaults come from defaults.h and are set before any handler is connected; the settings load
// then overwrites whatever config.txt holds.
void TForm1::setDefaults() {
    EditLocation->setText(QString::fromUtf8(kDefaultReportFile));
    EditMin->setText(QString::fromUtf8(kDefaultMinutes));
    EditLat->setText(QString::fromUtf8(kDefaultLat));
    EditLng->setText(QString::fromUtf8(kDefaultLng));
    EditComment->setText(QString::fromUtf8(kDefaultComment));
    EditServer->setText(QString::fromUtf8(kDefaultServer));
    EditPort->setText(QString::fromUtf8(kDefaultPort));
    EditAPRSUser->setText(QString::fromUtf8(kDefaultAprsUser));
    EditAPRSPass->setText(QString::fromUtf8(kDefaultAprsPass));
    EditStName->setText(QString::fromUtf8(kDefaultStationCall));
    EditProxyServer->setText(QString::fromUtf8(kDefaultProxyServer));
    EditProxyPort->setText(QString::fromUtf8(kDefaultProxyPort));
    EditUser->setText(QString::fromUtf8(kDefaultProxyUser));
    EditPass->setText(QString::fromUtf8(kDefaultProxyPass));
}

void TForm1::setTabOrder() {
    // The array holds const pointers, hence the const_cast below; disabled controls stay in the
    // chain but take no focus.
    const QWidget* order[] = {
        ButtonWXUpdate,  // "VWS Data"
        EditLocation,   ButtonBrow,      CheckBoxSendEvery, EditMin,      CheckBoxFileUpd,
        ButtonSend,     EditLat,         EditLng,           EditComment,  // "Confugiration"
        EditServer,     EditPort,        EditAPRSUser,      EditAPRSPass, EditStName,
        CheckBoxProxy,  EditProxyServer, EditProxyPort,     CheckBoxAuth, EditUser,
        EditPass,  // "APRS"
        Memo1,
    };
    // Each pair of neighbours is chained: the 22 entries make 21 calls, from ButtonWXUpdate on to
    // Memo1.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
    }
}

void TForm1::connectEvents() {
    // The window is the context of every connection, so they end with it. Both the tick and the
    // minutes feed the same timer rule.
    connect(ButtonWXUpdate, &QPushButton::clicked, this, [this] { ButtonWXUpdateClick(); });
    connect(ButtonSend, &QPushButton::clicked, this, [this] { ButtonSendClick(); });
    connect(ButtonBrow, &QPushButton::clicked, this, [this] { ButtonBrowClick(); });
    // toggled, not clicked: setting the tick from the settings counts as a change too.
    connect(CheckBoxSendEvery, &QCheckBox::toggled, this, [this] { CheckBoxSendEveryClick(); });
    // textChanged fires for setText from code as well as for typing, so a loaded minutes value
    // also reapplies the timer rule.
    connect(EditMin, &QLineEdit::textChanged, this, [this] { EditMinChange(); });
}

void TForm1::FormCreate() {
    app_->loadSettings();
}

void TForm1::FormShow() {
    app_->onShown();
}

// A false result from saveSettings keeps the window open, through closeEvent ignoring the event.
bool TForm1::FormClose() {
    return app_->saveSettings();
}

void TForm1::ButtonWXUpdateClick() {
    app_->readReport();
}

void TForm1::ButtonSendClick() {
    app_->send();
}

void TForm1::CheckBoxSendEveryClick() {
    app_->applyTimerRule();
}

void TForm1::EditMinChange() {
    app_->applyTimerRule();
}

void TForm1::ButtonBrowClick() {
    // An empty answer, from either source, is a cancel and leaves EditLocation as it was.
    const QString path = pickFile_ ? pickFile_(this) : QFileDialog::getOpenFileName(this);
    if (!path.isEmpty()) {
        EditLocation->setText(path);
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore from minimized; with shown_
    // onShown runs once, at the first show from code.
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        FormShow();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (FormClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// The return after the switch is reached only by a value none of the cases names.
QLineEdit* TForm1::edit(Edit e) const {
    switch (e) {
        case Edit::Location:
            return EditLocation;
        case Edit::Min:
            return EditMin;
        case Edit::Lat:
            return EditLat;
        case Edit::Lng:
            return EditLng;
        case Edit::Comment:
            return EditComment;
        case Edit::Server:
            return EditServer;
        case Edit::Port:
            return EditPort;
        case Edit::APRSUser:
            return EditAPRSUser;
        case Edit::APRSPass:
            return EditAPRSPass;
        case Edit::StName:
            return EditStName;
        case Edit::ProxyServer:
            return EditProxyServer;
        case Edit::ProxyPort:
            return EditProxyPort;
        case Edit::User:
            return EditUser;
        case Edit::Pass:
            return EditPass;
    }
    return EditLocation;
}

QCheckBox* TForm1::box(Box b) const {
    switch (b) {
        case Box::SendEvery:
            return CheckBoxSendEvery;
        case Box::FileUpd:
            return CheckBoxFileUpd;
        case Box::Proxy:
            return CheckBoxProxy;
        case Box::Auth:
            return CheckBoxAuth;
    }
    return CheckBoxSendEvery;
}

// Any value other than First maps to Label7.
QLabel* TForm1::label(ReportLabel l) const {
    return l == ReportLabel::First ? Label6 : Label7;
}

// A reference, so setCaption can store straight into caption6_ or caption7_.
std::string& TForm1::captionText(ReportLabel l) {
    return l == ReportLabel::First ? caption6_ : caption7_;
}

std::string TForm1::text(Edit e) const {
    return ToText(edit(e)->text());
}

void TForm1::setText(Edit e, const std::string& text) {
    edit(e)->setText(FromText(text));
}

bool TForm1::checked(Box b) const {
    return box(b)->isChecked();
}

void TForm1::setChecked(Box b, bool checked) {
    box(b)->setChecked(checked);
}

// Returns the whole stored line, never the label's shortened text.
std::string TForm1::caption(ReportLabel l) const {
    return l == ReportLabel::First ? caption6_ : caption7_;
}

// If LabelStart yields 40 of a 60-byte line, the label shows those 40 characters plus an ellipsis,
// while caption() still returns all 60 bytes.
void TForm1::setCaption(ReportLabel l, const std::string& text) {
    captionText(l) = text;
    // The label shows the start of a long line; the caption the packet takes stays whole.
    const std::string_view start = platform::LabelStart(text);
    QString shown = FromText(start);
    if (start.size() < text.size()) {
        shown += QChar(0x2026);
    }
    label(l)->setText(shown);
}

// CR LF is replaced first so it becomes one line break, not two; then any lone CR breaks too.
// "a\r\nb" becomes "a\nb", two blocks, each counted against the log's block limit.
void TForm1::appendLog(const std::string& entry) {
    QString text = FromText(entry);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Memo1->appendPlainText(text);
}

void TForm1::focusSendButton() {
    ButtonSend->setFocus(Qt::OtherFocusReason);
}

std::vector<std::string> TForm1::logLines() const {
    std::vector<std::string> lines;
    const QString all = Memo1->toPlainText();
    // Splitting an empty text would give one empty line, so an empty log returns no lines instead.
    if (all.isEmpty()) {
        return lines;
    }
    // toPlainText joins blocks with '\n', so an entry that held line breaks comes back as several
    // lines.
    for (const QString& line : all.split(QLatin1Char('\n'))) {
        lines.push_back(ToText(line));
    }
    return lines;
}

}  // namespace tolvane
