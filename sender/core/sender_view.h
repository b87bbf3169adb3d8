// The window of Tolvane as its logic sees it: the current text or tick of each input, the two
// report lines and the log. Every handler reads the controls at the moment it runs.
#pragma once

#include <string>

namespace tolvane {

/// The one-line text boxes.
enum class Edit {
    Location,     // EditLocation: report file path
    Min,          // EditMin: minutes between periodic sends
    Lat,          // EditLat
    Lng,          // EditLng
    Comment,      // EditComment
    Server,       // EditServer: APRS-IS host
    Port,         // EditPort
    APRSUser,     // EditAPRSUser: login call
    APRSPass,     // EditAPRSPass: APRS-IS pass
    StName,       // EditStName: station call, source of the packet
    ProxyServer,  // EditProxyServer
    ProxyPort,    // EditProxyPort
    User,         // EditUser: proxy user (stored only)
    Pass,         // EditPass: proxy password (stored only)
};

/// The check boxes.
enum class Box {
    SendEvery,  // CheckBoxSendEvery
    FileUpd,    // CheckBoxFileUpd: "when updating a file"
    Proxy,      // CheckBoxProxy: "Use Proxy"
    Auth,       // CheckBoxAuth: "Use Auth" (stored only)
};

/// The two labels that show the report's first lines.
enum class ReportLabel {
    First,   // Label6
    Second,  // Label7: the weather text that goes into the packet
};

class SenderView {
public:
    virtual ~SenderView() = default;

    virtual std::string text(Edit edit) const = 0;
    /// Sets a box's text. A different text runs the box's change handler before this returns,
    /// exactly as typing would; the same text is no change.
    virtual void setText(Edit edit, const std::string& text) = 0;

    virtual bool checked(Box box) const = 0;
    /// Ticks or unticks a box; a change runs its click handler before this returns.
    virtual void setChecked(Box box, bool checked) = 0;

    virtual std::string caption(ReportLabel label) const = 0;
    virtual void setCaption(ReportLabel label, const std::string& text) = 0;

    /// Appends an entry to the log; line breaks inside it make further lines.
    virtual void appendLog(const std::string& entry) = 0;

    /// Gives the keyboard focus to the "Send" button.
    virtual void focusSendButton() = 0;
};

}  // namespace tolvane
