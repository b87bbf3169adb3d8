// Shared ground of Tolvane's tests: the application object, a temporary current folder, an error
// display that records instead of blocking, a scripted connection object and a fixed clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <memory>

#include "platform/credential_protector.h"
#include "platform/event_loop.h"
#include "platform/qt_event_loop.h"
#include "sender/session/client_socket.h"
#include "sender/window/tform1.h"
#include "tests/support/recording_error_display.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace sendertest {

using namespace std::chrono_literals;

/// The one QApplication of the test program (offscreen unless told otherwise).
void EnsureApp();

using testsupport::RunEvents;
using testsupport::WaitUntil;

/// A fresh folder that is the current folder for the object's life.
class TempCurrentFolder {
public:
    TempCurrentFolder();
    ~TempCurrentFolder();
    TempCurrentFolder(const TempCurrentFolder&) = delete;
    TempCurrentFolder& operator=(const TempCurrentFolder&) = delete;
    const std::string& path() const { return folder_.path(); }
    /// `name` inside the folder.
    std::string file(const std::string& name) const { return folder_ / name; }

private:
    testsupport::TempFolder folder_{"tolvane-test"};
    std::string previous_;
};

/// Writes `bytes` to `path` as they are.
void WriteFile(const std::string& path, const std::string& bytes);
using testsupport::ReadWholeFile;

using testsupport::RecordingErrorDisplay;

/// Always the same UTC time.
class FixedClock : public platform::Clock {
public:
    explicit FixedClock(platform::DateTime utc) : utc_(utc) {}
    platform::DateTime localNow() const override { return utc_; }
    platform::DateTime utcNow() const override { return utc_; }

private:
    platform::DateTime utc_;
};

/// A connection object driven by the test: it records what the session asks of it, and the test
/// decides when the connection is established, fails or brings data. As strict as the real one:
/// a send needs an established connection, and data comes only on one.
class ScriptedClientSocket : public tolvane::ClientSocket {
public:
    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
    bool active() const override { return state_ != State::Inactive; }
    void setAddress(const std::string& dotted) override;
    void setPort(int port) override;
    void open() override;
    int sendText(const std::string& text) override;
    std::size_t queued() const override { return queued_; }
    void close() override;
    void abandon() override;
    std::string readAll() override;

    // The test's side.
    void establish();                       // the pending attempt connects: the connected event
    void refuse(int code);                  // the pending attempt fails: the error event
    void arrive(const std::string& bytes);  // the peer sends on the open connection: the read event
    void peerClose();                       // the peer closes: the disconnect event
    /// The next send fails with this error after closing the connection, as the real one does.
    void failNextSend(int code, const std::string& text);
    void failNextOpen() { failOpen_ = true; }
    /// Bytes the system has still to take of what was sent.
    void setQueued(std::size_t bytes) { queued_ = bytes; }

    std::string address;
    int port = 0;
    int opens = 0;
    int abandons = 0;
    std::vector<std::string> sent;
    std::vector<std::string> calls;  // "open", "send", "close", "abandon" in order

private:
    enum class State { Inactive, Connecting, Connected };
    Handlers handlers_;
    State state_ = State::Inactive;
    std::string pending_;
    bool failOpen_ = false;
    std::size_t queued_ = 0;
    int failCode_ = 0;
    std::string failText_;
};

/// The eighteen lines of a settings file holding every default, credentials in plain text as an
/// older store wrote them.
std::vector<std::string> DefaultConfigLines();
/// Writes "config.txt" in the current folder: each line followed by CR LF.
void WriteConfig(const std::vector<std::string>& lines);

/// Tolvane's window in a temporary current folder, with its errors recorded, a fixed clock, a key
/// file inside the folder and the connection object the test chooses.
class WindowHarness {
public:
    WindowHarness();
    ~WindowHarness();

    /// Creates the window (which loads "config.txt"). `loop` defaults to the Qt one.
    tolvane::TForm1& create(tolvane::ClientSocket& socket, platform::EventLoop* loop = nullptr,
                            std::function<QString(QWidget*)> pickFile = {});
    tolvane::TForm1& window() { return *window_; }
    void destroy() { window_.reset(); }

    TempCurrentFolder folder;
    RecordingErrorDisplay errors;
    FixedClock clock{platform::DateTime{2026, 3, 5, 7, 9, 41, 0}};
    platform::QtEventLoop qtLoop;
    std::string keyFile;
    platform::CredentialProtector protector;
    /// How the windows made from now on look at the report file; empty for the file itself.
    tolvane::FileLook lookAtFile;

private:
    std::unique_ptr<tolvane::TForm1> window_;
};

}  // namespace sendertest
