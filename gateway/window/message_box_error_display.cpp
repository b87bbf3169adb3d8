/*
 * Shows each error as a modal critical message box. The text is first passed through
 * ErrorDisplayText, and the call that builds and runs the box is handed to boxes_.
 */
#include "gateway/window/message_box_error_display.h"

#include <QApplication>
#include <QMessageBox>

namespace zephrix {

void MessageBoxErrorDisplay::showError(const std::string& message) {
    boxes_.show(ErrorDisplayText(message), [](const std::string& text) {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                        QString::fromStdString(text), QMessageBox::Ok);
        // Plain text, so markup-like characters in a message show as written.
        box.setTextFormat(Qt::PlainText);
        // exec blocks until the user presses OK, which gives showError its promise of returning
        // only after dismissal.
        box.exec();
    });
}

}  // namespace zephrix
