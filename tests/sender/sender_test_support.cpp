/*
 * Supporting code for the sender tests: an app bootstrap, a current-folder switch that is undone
 * on destruction, file and settings writers, a window harness that hands the window its recorded
 * services, and a scripted socket. The socket moves through Inactive, Connecting and Connected.
 * The session drives open, sendText, close and abandon, and the test drives establish, refuse,
 * arrive and peerClose, each of which fires the matching handler. Failures armed by failNextOpen
 * or failNextSend fire once and are then cleared.
 */
#include "tests/sender/sender_test_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/winsock_errors.h"
#include "tests/support/qt_application.h"

namespace sendertest {

void EnsureApp() {
    testsupport::QtApplication();
}

// folder_ is declared first, so the temporary folder exists before previous_ records the caller's
// folder, and the switch happens only in the body.
TempCurrentFolder::TempCurrentFolder() : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(folder_.path());
}

TempCurrentFolder::~TempCurrentFolder() {
    // The error_code overload keeps the destructor from throwing if the old folder has vanished;
    // in that case the current folder stays where it is.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The stream state is checked after the write, so a file that could not be opened or written
    // raises instead of leaving a test to read stale bytes.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<std::string> DefaultConfigLines() {
    // The tests overwrite lines by index: 6 is the comment, 7 and 8 the server and port, 9 and 10
    // the call and pass, 12 to 14 the proxy switch, host and port.
    return {"wxdata.txt", "false",          "10",    "false", "5524.00N", "03755.00E",
            "WX Test",    "euro.aprs2.net", "14580", "CALL",  "-1",       "UUDD",
            "false",      "192.168.1.1",    "3128",  "false", "user",     "password"};
}

void WriteConfig(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        // The last line ends in CR LF as well, so eighteen lines carry eighteen CR LF pairs.
        bytes += line + "\r\n";
    }
    WriteFile("config.txt", bytes);
}

WindowHarness::WindowHarness()
    : keyFile(folder.file("home-config/tolvane/credentials.key")),
      protector(keyFile, platform::CredentialProtector::KeyAccess::OwnerOnly) {
    // The application object must exist before any window or Qt loop is used.
    EnsureApp();
}

WindowHarness::~WindowHarness() {
    // The window is reset explicitly, while the clock, protector, loop and error display it refers
    // to are still alive.
    window_.reset();
}

tolvane::TForm1& WindowHarness::create(tolvane::ClientSocket& socket, platform::EventLoop* loop,
                                       std::function<QString(QWidget*)> pickFile) {
    // The new window is built (and reads config.txt) before the old one is released, so for a
    // moment both exist.
    window_ = std::make_unique<tolvane::TForm1>(
        tolvane::TForm1::Services{loop != nullptr ? *loop : qtLoop, clock, socket, protector,
                                  &errors, std::move(pickFile), lookAtFile});
    return *window_;
}

void ScriptedClientSocket::setAddress(const std::string& dotted) {
    if (active()) {
        throw platform::AppError(tolvane::kChangeWhileActiveMessage);
    }
    address = dotted;
}

void ScriptedClientSocket::setPort(int p) {
    if (active()) {
        throw platform::AppError(tolvane::kChangeWhileActiveMessage);
    }
    port = p;
}

void ScriptedClientSocket::open() {
    calls.push_back("open");
    if (active()) {
        throw platform::AppError(tolvane::kChangeWhileActiveMessage);
    }
    // exchange clears the flag, so only the next open fails; that failed open neither counts in
    // opens nor leaves Inactive.
    if (std::exchange(failOpen_, false)) {
        throw tolvane::SocketError(10024, "no socket");
    }
    ++opens;
    state_ = State::Connecting;
}

int ScriptedClientSocket::sendText(const std::string& text) {
    calls.push_back("send");
    if (state_ != State::Connected) {
        // As the real one: nothing to send on, and a pending attempt is dropped.
        state_ = State::Inactive;
        const int code = platform::WinsockErrorFromErrno(ENOTCONN);
        throw tolvane::SocketError(
            code, tolvane::SocketErrorMessage(platform::SystemErrorText(ENOTCONN), code, "send"));
    }
    if (failCode_ != 0) {
        const int code = std::exchange(failCode_, 0);
        const std::string message = tolvane::SocketErrorMessage(failText_, code, "send");
        // The disconnected handler runs before the throw, so the session sees the close before the
        // error.
        if (state_ == State::Connected && handlers_.disconnected) {
            handlers_.disconnected();
        }
        state_ = State::Inactive;
        throw tolvane::SocketError(code, message);
    }
    sent.push_back(text);
    return static_cast<int>(text.size());
}

void ScriptedClientSocket::close() {
    calls.push_back("close");
    // Only an established connection reports a disconnect; closing a pending attempt fires no
    // handler.
    if (state_ == State::Connected && handlers_.disconnected) {
        handlers_.disconnected();
    }
    state_ = State::Inactive;
}

void ScriptedClientSocket::abandon() {
    calls.push_back("abandon");
    ++abandons;
    state_ = State::Inactive;
}

std::string ScriptedClientSocket::readAll() {
    // The buffered bytes are handed over and the buffer is emptied, so a second call returns an
    // empty string.
    return std::exchange(pending_, std::string());
}

void ScriptedClientSocket::establish() {
    if (state_ != State::Connecting) {
        throw std::logic_error("no attempt is pending");
    }
    state_ = State::Connected;
    handlers_.connected();
}

void ScriptedClientSocket::refuse(int code) {
    // Unlike establish, refuse does not check that an attempt is pending.
    state_ = State::Inactive;
    handlers_.error(code);
}

void ScriptedClientSocket::arrive(const std::string& bytes) {
    if (state_ != State::Connected) {
        throw std::logic_error("no connection is open");
    }
    pending_ += bytes;
    handlers_.read();
}

void ScriptedClientSocket::peerClose() {
    if (state_ != State::Connected) {
        throw std::logic_error("no connection is open");
    }
    state_ = State::Inactive;
    handlers_.disconnected();
}

void ScriptedClientSocket::failNextSend(int code, const std::string& text) {
    failCode_ = code;
    failText_ = text;
}

}  // namespace sendertest
