// The running program: the error display, the Qt event loop, the clock and the socket, the window,
// and the logic put together over them. Program entry makes one after the single-instance guard
// has let it run.
#pragma once

#include <QObject>
#include <memory>

#include "gateway/app/zephrix_app.h"
#include "gateway/upload/qt_upload_socket.h"
#include "gateway/window/tform1.h"
#include "platform/message_box_error_display.h"
#include "platform/qt_event_loop.h"

namespace zephrix {

/// The application title: the caption of the window and of message boxes, and the root of the
/// single-instance guard's name.
inline constexpr char kApplicationTitle[] = "Zephrix";

class ZephrixProgram : public QObject {
    Q_OBJECT
public:
    ZephrixProgram();
    ~ZephrixProgram() override;

    /// Runs FormCreate; then, where the desktop has no tray, makes sure the window can be seen.
    void start();
    TForm1& window() { return *form_; }

private:
    platform::MessageBoxErrorDisplay errors_{QString::fromLatin1(kApplicationTitle),
                                             platform::TextCoding::Utf8};
    platform::QtEventLoop loop_;
    platform::SystemClock clock_;
    QtUploadSocket socket_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<ZephrixApp> app_;
};

}  // namespace zephrix
