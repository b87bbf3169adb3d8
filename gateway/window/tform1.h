// TForm1, Zephrix's one window: the settings editor, the status display and, through its tray
// icon, the way the program is reached. Its handlers read their controls and call the logic.
#pragma once

#include <QWidget>
#include <functional>

#include "gateway/app/zephrix_app.h"
#include "gateway/core/view.h"
#include "platform/error_display.h"

class QCheckBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zephrix {

class ClampingSpinBox;
class EditableList;
class LinkLabel;
class SecondsSpinBox;
class TrayPresence;

/// The window's client size and colours.
inline constexpr int kClientWidth = 551;
inline constexpr int kClientHeight = 343;
inline constexpr Rgb kFormColor{212, 208, 200};
inline constexpr Rgb kServerTextRed{255, 0, 0};
/// Where the "Update Now" button sits in the client area (the end-to-end test clicks it).
inline constexpr int kUpdateNowCenterX = 485;
inline constexpr int kUpdateNowCenterY = 212;

class TForm1 : public QWidget, public MainView, public StartupWindow {
    Q_OBJECT
public:
    /// `trayAvailable` tells whether the desktop has a tray right now.
    TForm1(platform::ErrorDisplay& errors, std::function<bool()> trayAvailable);
    ~TForm1() override;

    /// The logic the buttons call; until it is set they do nothing.
    void setApp(ZephrixApp* app) { app_ = app; }
    TrayPresence& tray() { return *tray_; }

    // MainView.
    std::string fileLocation() const override;
    void setFileLocation(const std::string& path) override;
    std::string intervalText() const override;
    void setInterval(int minutes) override;
    std::string callsign() const override;
    void setCallsign(const std::string& text) override;
    std::string validation() const override;
    void setValidation(const std::string& text) override;
    int stationIndex() const override;
    std::string stationText() const override;
    std::vector<std::string> stationItems() const override;
    void setStationIndex(int index) override;
    void setStationNames(const std::vector<std::string>& names) override;
    int degrees(Axis axis) const override;
    int minutes(Axis axis) const override;
    std::string secondsText(Axis axis) const override;
    int hemisphere(Axis axis) const override;
    void setDegrees(Axis axis, int value) override;
    void setMinutes(Axis axis, int value) override;
    void setSeconds(Axis axis, double value) override;
    void setHemisphere(Axis axis, int index) override;
    bool autoServer() const override;
    void setAutoServer(bool checked) override;
    bool minimized() const override;
    void setMinimized(bool checked) override;
    bool autoStart() const override;
    void setAutoStart(bool checked) override;
    void setSaveEnabled(bool enabled) override;
    void setReportLines(const std::string& line1, const std::string& line2) override;
    std::string serverName() const override;
    std::string serverPort() const override;
    void setServerFields(const std::string& host, const std::string& port) override;
    void setServerCaption(const std::string& caption) override;
    void setPacketText(const std::string& packet) override;
    void setLedColor(Rgb color) override;
    void setDataPageCaption(const std::string& caption) override;
    void setTrayHint(const std::string& hint) override;
    std::string versionText() const override;

    // StartupWindow.
    void showFromTray() override;
    void autoServerClick() override;  // AutoServerClick

    // Handlers.
    void abcButton1Click();
    void Button1Click();
    void BrowseButtonClick();
    void Label13Click();
    void Label15Click();
    void Label23Click();

    /// The folder the Browse dialog opens in: "c:\vws\data" where it exists, else the home folder.
    static QString BrowseStartFolder();

signals:
    /// The window was closed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct PositionRow {
        ClampingSpinBox* degrees = nullptr;
        ClampingSpinBox* minutes = nullptr;
        SecondsSpinBox* seconds = nullptr;
        EditableList* hemisphere = nullptr;
    };

    void buildConfiguration();
    void buildVwsData();
    void buildAprs();
    void buildStatusLine();
    void setTabOrder();
    template <typename T>
    T* make(QWidget* parent, const char* name);
    QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h = 16);
    PositionRow& row(Axis axis) { return axis == Axis::Latitude ? lat_ : lon_; }
    const PositionRow& row(Axis axis) const { return axis == Axis::Latitude ? lat_ : lon_; }

    platform::ErrorDisplay& errors_;
    ZephrixApp* app_ = nullptr;
    QFont normalFont_;

    QGroupBox* configuration_ = nullptr;
    QLineEdit* FileLocationDisplay = nullptr;
    QPushButton* BrowseButton = nullptr;
    ClampingSpinBox* Interval = nullptr;
    QLineEdit* Callsign = nullptr;
    QLineEdit* Validation = nullptr;
    EditableList* ComboBox1 = nullptr;
    PositionRow lat_;
    PositionRow lon_;
    QPushButton* Button1 = nullptr;
    QCheckBox* Minimized = nullptr;
    QCheckBox* AutoStart = nullptr;

    QGroupBox* vwsData_ = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* abcButton1 = nullptr;

    QGroupBox* aprs_ = nullptr;
    QLabel* Label22 = nullptr;
    QLineEdit* serverNameEdit = nullptr;
    QLineEdit* ServerPortEdit = nullptr;
    QCheckBox* AutoServer = nullptr;
    QFrame* LED = nullptr;
    QLabel* Label20 = nullptr;
    LinkLabel* Label13 = nullptr;
    LinkLabel* Label15 = nullptr;
    LinkLabel* Label19 = nullptr;

    QLabel* Label16 = nullptr;
    QLabel* abcVersionLabel1 = nullptr;
    LinkLabel* Label23 = nullptr;

    TrayPresence* tray_ = nullptr;  // abcTrayIcon1, owned as a child
};

}  // namespace zephrix
