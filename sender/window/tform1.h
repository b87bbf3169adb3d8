// Tolvane's window: every input as the text or tick of a control, the two report lines, the log.
// Its events call the application's logic; nothing here decides anything. The controls are its
// own: others find them by their object names (the established control names, "ButtonSend",
// "EditMin" ...), as accessibility tools do.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/credential_protector.h"
#include "platform/error_display.h"
#include "platform/event_loop.h"
#include "platform/qt_text.h"
#include "sender/app/tolvane_app.h"
#include "sender/core/sender_view.h"
#include "sender/session/client_socket.h"

namespace tolvane {

/// Tolvane's texts are 8-bit and go to the wire and to config.txt exactly as they stand: each byte
/// is one character of a box, a label or an error box, and back, never decoded as UTF-8 by the
/// locale (which would turn a lone 0xB0, the degree sign of older weather programs, into U+FFFD).
inline constexpr platform::TextCoding kTextCoding = platform::TextCoding::Latin1;

class TForm1 : public QWidget, public SenderView {
    Q_OBJECT
public:
    struct Services {
        platform::EventLoop& loop;
        const platform::Clock& clock;
        ClientSocket& socket;
        const platform::CredentialProtector& protector;
        /// Where errors are shown; nullptr for the application's message box.
        platform::ErrorDisplay* errors = nullptr;
        /// Asks the user for the report file; empty for the system's file-open dialog. An empty
        /// answer is a cancel.
        std::function<QString(QWidget*)> pickFile;
        /// How the report watch looks at the report file; empty for the file itself.
        FileLook lookAtFile;
    };

    /// Builds the controls with their defaults, then runs FormCreate (the settings load).
    explicit TForm1(Services services, QWidget* parent = nullptr);
    ~TForm1() override;

    std::string text(Edit edit) const override;
    void setText(Edit edit, const std::string& text) override;
    bool checked(Box box) const override;
    void setChecked(Box box, bool checked) override;
    std::string caption(ReportLabel label) const override;
    void setCaption(ReportLabel label, const std::string& text) override;
    void appendLog(const std::string& entry) override;
    void focusSendButton() override;

    TolvaneApp& app() { return *app_; }
    /// The log, one entry a line.
    std::vector<std::string> logLines() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void setDefaults();
    void setTabOrder();
    void connectEvents();

    // The window's events, by their established names.
    void FormCreate();
    void FormShow();
    bool FormClose();
    void ButtonWXUpdateClick();
    void ButtonSendClick();
    void ButtonBrowClick();
    void CheckBoxSendEveryClick();
    void EditMinChange();

    QLineEdit* edit(Edit e) const;
    QCheckBox* box(Box b) const;
    QLabel* label(ReportLabel l) const;
    std::string& captionText(ReportLabel l);

    // The controls, by the names the handlers are known by.
    QGroupBox* GroupBox1;  // "VWS Data"
    QGroupBox* GroupBox2;  // "Confugiration"
    QGroupBox* GroupBox3;  // "APRS"
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QLabel* Label15;
    QLabel* Label16;
    QLabel* Label17;
    QLineEdit* EditLocation;
    QLineEdit* EditMin;
    QLineEdit* EditLat;
    QLineEdit* EditLng;
    QLineEdit* EditComment;
    QLineEdit* EditServer;
    QLineEdit* EditPort;
    QLineEdit* EditAPRSUser;
    QLineEdit* EditAPRSPass;
    QLineEdit* EditStName;
    QLineEdit* EditProxyServer;
    QLineEdit* EditProxyPort;
    QLineEdit* EditUser;
    QLineEdit* EditPass;
    QCheckBox* CheckBoxSendEvery;
    QCheckBox* CheckBoxFileUpd;
    QCheckBox* CheckBoxProxy;
    QCheckBox* CheckBoxAuth;
    QPushButton* ButtonBrow;
    QPushButton* ButtonSend;
    QPushButton* ButtonWXUpdate;
    QPlainTextEdit* Memo1;

    std::unique_ptr<platform::ErrorDisplay> messageBox_;
    std::function<QString(QWidget*)> pickFile_;
    std::unique_ptr<TolvaneApp> app_;
    bool shown_ = false;
    // The report lines as read, byte for byte; the labels may show only their start.
    std::string caption6_;
    std::string caption7_;
};

}  // namespace tolvane
