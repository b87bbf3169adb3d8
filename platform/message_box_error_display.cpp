#include "platform/message_box_error_display.h"

#include <QMessageBox>

namespace platform {

void MessageBoxErrorDisplay::showError(const std::string& text) {
    boxes_.show(text, [this](const std::string& message) {
        QMessageBox box(QMessageBox::Critical, caption_, ToQString(message, coding_),
                        QMessageBox::Ok, parent_);
        // The text may hold what the user typed, as the boxes show it.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

}  // namespace platform
