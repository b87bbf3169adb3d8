#include "sender/window/message_box_display.h"

#include <QMessageBox>

#include "sender/core/defaults.h"

namespace tolvane {

void MessageBoxDisplay::showError(const std::string& text) {
    boxes_.show(text, [this](const std::string& message) {
        QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kAppTitle),
                        QString::fromLatin1(message.data(), static_cast<qsizetype>(message.size())),
                        QMessageBox::Ok, parent_);
        // The text may hold what the user typed, byte for byte as the boxes show it.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

}  // namespace tolvane
